#include "engine/jobs/JobSystem.h"

#include "engine/core/Assert.h"

#include <oneapi/tbb/blocked_range.h>
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/info.h>
#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace engine::detail {

// One scheduled job. Pending counts unfinished dependencies plus one while scheduling is under
// way; whoever takes it to zero spawns the job. Claimed makes sure exactly one thread runs it: a
// worker that picks up the spawned task, or the main thread completing it first.
struct JobNode {
    std::function<void()> Work;
    uint32_t Id = 0;
    std::atomic<int> Pending{1};
    std::atomic<bool> Claimed{false};
    std::atomic<bool> Done{false};

    std::mutex Mutex;
    bool Finished = false;                              // guarded by Mutex
    std::vector<std::shared_ptr<JobNode>> Successors;   // guarded by Mutex
    std::vector<std::shared_ptr<JobNode>> Predecessors; // guarded by Mutex; dropped when finished
};

} // namespace engine::detail

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace engine {

namespace {

using detail::JobNode;

// Says to ThreadSanitizer what oneTBB's queues and its task-memory pool guarantee: Debian's oneTBB
// is not built with TSan, so the order they give is invisible to it. No-ops without TSan.
void Publish(const void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(address));
#else
    (void)address;
#endif
}

void Receive(const void* address) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(address));
#else
    (void)address;
#endif
}

// A callable handed to oneTBB, which runs or copies it on another thread. Each copy publishes
// itself once made, and whoever runs or copies it receives that first. So TSan sees the order the
// library gives and still checks everything the work itself touches.
template <class Work>
class HandOff {
public:
    explicit HandOff(Work work)
        : _work(std::move(work)) {
        Publish(this);
    }

    HandOff(const HandOff& other)
        : _work((Receive(&other), other._work)) {
        Publish(this);
    }

    HandOff(HandOff&& other) noexcept
        : _work((Receive(&other), std::move(other._work))) {
        Publish(this);
    }

    HandOff& operator=(const HandOff&) = delete;
    HandOff& operator=(HandOff&&) = delete;
    ~HandOff() = default;

    template <class... Args>
    void operator()(Args&&... args) const {
        Receive(this);
        _work(std::forward<Args>(args)...);
    }

private:
    Work _work;
};

using NodePtr = std::shared_ptr<JobNode>;

struct Pool {
    tbb::task_group Group;
    std::unique_ptr<tbb::global_control> Control;
    uint32_t NextId = 1; // main thread only
    // With no worker thread, ready jobs wait here for the main thread instead of in the task
    // group: a job the main thread ran itself would otherwise leave a spent task in its queue,
    // and nothing would ever take it out.
    bool RunInline = tbb::info::default_concurrency() <= 1;
    std::vector<std::shared_ptr<detail::JobNode>> Ready; // main thread only, when RunInline

    ~Pool() { Group.wait(); }
};

Pool& GetPool() {
    static Pool pool;
    return pool;
}

thread_local uint32_t tCurrentJob = 0;

// Marks the calling thread as running a job; restores the previous mark, since a thread waiting
// inside one job's parallel loop may run a range of the same job again.
class JobScope {
public:
    explicit JobScope(uint32_t job)
        : _previous(tCurrentJob) {
        tCurrentJob = job;
    }

    ~JobScope() { tCurrentJob = _previous; }

    JobScope(const JobScope&) = delete;
    JobScope& operator=(const JobScope&) = delete;

private:
    uint32_t _previous;
};

void Spawn(const NodePtr& node);

void Release(const NodePtr& node) {
    // acq_rel: the thread that spawns must see every dependency's writes.
    if (node->Pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Spawn(node);
    }
}

void Execute(const NodePtr& node) {
    {
        const JobScope scope(node->Id);
        if (node->Work) {
            node->Work();
        }
    }
    node->Work = nullptr; // the captures go now, not when the last handle does

    std::vector<NodePtr> successors;
    std::vector<NodePtr> predecessors;
    {
        const std::lock_guard lock(node->Mutex);
        node->Finished = true;
        successors.swap(node->Successors);
        predecessors.swap(node->Predecessors);
    }
    node->Done.store(true, std::memory_order_release);
    node->Done.notify_all();
    for (const NodePtr& successor : successors) {
        Release(successor);
    }
}

void TryRun(const NodePtr& node) {
    if (!node->Claimed.exchange(true, std::memory_order_acq_rel)) {
        Execute(node);
    }
}

void Spawn(const NodePtr& node) {
    Pool& pool = GetPool();
    if (pool.RunInline) {
        pool.Ready.push_back(node);
        return;
    }
    pool.Group.run(HandOff([node, group = &pool.Group] {
        TryRun(node);
        Publish(group); // the group's wait (in the library) orders this before what follows it
    }));
}

NodePtr MakeNode(std::function<void()> work) {
    Expect(!JobSystem::IsInJob(), "jobs are scheduled on the main thread, never inside a job");
    auto node = std::make_shared<JobNode>();
    node->Work = std::move(work);
    node->Id = GetPool().NextId++;
    return node;
}

void AddDependency(const NodePtr& node, const NodePtr& dependency) {
    if (!dependency || dependency->Done.load(std::memory_order_acquire)) {
        return;
    }
    const std::lock_guard lock(dependency->Mutex);
    if (dependency->Finished) {
        return;
    }
    dependency->Successors.push_back(node);
    node->Pending.fetch_add(1, std::memory_order_relaxed);
    const std::lock_guard nodeLock(node->Mutex);
    node->Predecessors.push_back(dependency);
}

void CompleteNode(const NodePtr& node) {
    if (node->Done.load(std::memory_order_acquire)) {
        return;
    }
    std::vector<NodePtr> predecessors;
    {
        const std::lock_guard lock(node->Mutex);
        predecessors = node->Predecessors;
    }
    for (const NodePtr& predecessor : predecessors) {
        CompleteNode(predecessor);
    }
    // Every dependency has finished: run the job here unless a worker already has it.
    if (!node->Claimed.exchange(true, std::memory_order_acq_rel)) {
        Execute(node);
    } else {
        node->Done.wait(false, std::memory_order_acquire);
    }
}

} // namespace

bool JobHandle::IsCompleted() const {
    return !_node || _node->Done.load(std::memory_order_acquire);
}

void JobSystem::SetWorkerCount(int count) {
    CompleteAll();
    Pool& pool = GetPool();
    pool.Control.reset();
    pool.Control = std::make_unique<tbb::global_control>(
        tbb::global_control::max_allowed_parallelism, static_cast<size_t>(std::max(1, count)));
    pool.RunInline = GetWorkerCount() <= 1;
}

void JobSystem::UseDefaultWorkerCount() {
    CompleteAll();
    Pool& pool = GetPool();
    pool.Control.reset();
    pool.RunInline = GetWorkerCount() <= 1;
}

int JobSystem::GetWorkerCount() {
    return static_cast<int>(
        tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

JobHandle JobSystem::Schedule(std::function<void()> work, const JobHandle& dependency) {
    return Schedule(std::move(work), std::span<const JobHandle>(&dependency, 1));
}

JobHandle JobSystem::Schedule(std::function<void()> work, std::span<const JobHandle> dependencies) {
    NodePtr node = MakeNode(std::move(work));
    for (const JobHandle& dependency : dependencies) {
        AddDependency(node, dependency._node);
    }
    Release(node); // drops the scheduling count; spawns at once when nothing is pending
    return JobHandle(std::move(node));
}

JobHandle JobSystem::ScheduleParallelFor(int count, int grainSize,
                                         std::function<void(int begin, int end)> body,
                                         const JobHandle& dependency) {
    return Schedule(
        [count, grainSize, body = std::move(body)] { ParallelFor(count, grainSize, body); },
        dependency);
}

JobHandle JobSystem::Combine(std::span<const JobHandle> handles) {
    return Schedule(std::function<void()>{}, handles);
}

JobHandle JobSystem::Combine(std::initializer_list<JobHandle> handles) {
    return Combine(std::span<const JobHandle>(handles.begin(), handles.size()));
}

void JobSystem::Complete(const JobHandle& handle) {
    Expect(!IsInJob(), "a job cannot wait for another job; pass it as a dependency instead");
    if (handle._node) {
        CompleteNode(handle._node);
    }
    Pool& pool = GetPool();
    if (pool.RunInline) {
        std::erase_if(pool.Ready, [](const NodePtr& node) {
            return node->Claimed.load(std::memory_order_relaxed);
        });
    }
}

void JobSystem::CompleteAll() {
    Expect(!IsInJob(), "a job cannot wait for other jobs");
    Pool& pool = GetPool();
    // Last ready first, as a worker's own queue would run them; finishing one may ready more.
    while (!pool.Ready.empty()) {
        const NodePtr node = std::move(pool.Ready.back());
        pool.Ready.pop_back();
        TryRun(node);
    }
    pool.Group.wait();
    Receive(&pool.Group);
}

void JobSystem::ParallelFor(int count, int grainSize,
                            const std::function<void(int begin, int end)>& body) {
    if (count <= 0) {
        return;
    }
    if (count <= grainSize) {
        body(0, count); // one range: handing it to the pool would only cost
        return;
    }
    const uint32_t job = tCurrentJob;
    // Isolated, so that a thread waiting for its ranges never picks up an unrelated job (which
    // could be long, or could wait for this one).
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(
            tbb::blocked_range<int>(0, count, static_cast<size_t>(std::max(1, grainSize))),
            HandOff([&](const tbb::blocked_range<int>& range) {
                const JobScope scope(job);
                body(range.begin(), range.end());
                Publish(&body); // the loop's end (in the library) orders this before its return
            }));
    });
    Receive(&body);
}

int JobSystem::GetCurrentThreadIndex() {
    const int index = tbb::this_task_arena::current_thread_index();
    const int result = index < 0 ? 0 : index; // a thread outside the pool: only the main thread
    Expect(result < GetMaxThreadIndexCount(), "thread index beyond the pool's slots");
    return result;
}

int JobSystem::GetMaxThreadIndexCount() {
    static const int count = std::max({tbb::info::default_concurrency(),
                                       static_cast<int>(std::thread::hardware_concurrency()),
                                       tbb::this_task_arena::max_concurrency(), 1});
    return count;
}

uint32_t JobSystem::GetCurrentJobId() {
    return tCurrentJob;
}

} // namespace engine
