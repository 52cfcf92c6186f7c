#pragma once

#include <memory>

namespace engine {

namespace detail {
struct JobNode;
} // namespace detail

/// Names a scheduled job so that later jobs can wait for it and the main thread can complete it.
/// The default handle names no job and counts as completed. Copies name the same job.
class JobHandle {
public:
    JobHandle() = default;

    /// True when the job has finished running (and for the default handle). Any thread.
    bool IsCompleted() const;

    /// True when the handle names a job, finished or not.
    explicit operator bool() const { return _node != nullptr; }

private:
    friend class JobSystem;

    explicit JobHandle(std::shared_ptr<detail::JobNode> node)
        : _node(std::move(node)) {}

    std::shared_ptr<detail::JobNode> _node;
};

} // namespace engine
