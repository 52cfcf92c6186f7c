#pragma once

#include "engine/jobs/JobHandle.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>

namespace engine {

/// Runs jobs on a pool of worker threads. A job runs once all its dependencies have finished;
/// handles let later jobs wait for it and the main thread complete it.
///
/// Threading contract: jobs are scheduled and completed on the main thread only. A job sees only
/// what its function captured (by value) and writes only what it was handed: its range of a span,
/// its selection's components, its own command-buffer writer. A job never schedules or completes
/// other jobs; inside a job, ParallelFor splits work over the pool and returns when it is done.
///
/// With a worker count of 1 no extra thread runs: every job runs on the main thread when something
/// completes it, which makes a missing dependency show as a wrong result rather than a rare race.
class JobSystem {
public:
    /// Sets how many threads run jobs, the main thread included while it waits: the game's
    /// `--threads N`. Completes every job in flight first. Values below 1 count as 1. Main thread.
    static void SetWorkerCount(int count);

    /// Back to one job thread per hardware thread (the start-up setting). Main thread.
    static void UseDefaultWorkerCount();

    /// How many threads run jobs now (the hardware's thread count until SetWorkerCount is called).
    static int GetWorkerCount();

    /// Schedules work to run once dependency has finished.
    static JobHandle Schedule(std::function<void()> work, const JobHandle& dependency = {});

    /// Schedules work to run once every dependency has finished.
    static JobHandle Schedule(std::function<void()> work, std::span<const JobHandle> dependencies);

    /// Schedules body(begin, end) over ranges covering [0, count), run in parallel once dependency
    /// has finished; ranges hold at least grainSize indices where count allows.
    static JobHandle ScheduleParallelFor(int count, int grainSize,
                                         std::function<void(int begin, int end)> body,
                                         const JobHandle& dependency = {});

    /// A handle that completes when all of the given jobs have.
    static JobHandle Combine(std::span<const JobHandle> handles);

    static JobHandle Combine(std::initializer_list<JobHandle> handles);

    /// Returns once the job has finished. The main thread runs the job and whatever it waits for
    /// itself when no worker has started them yet, so this also works with one thread.
    static void Complete(const JobHandle& handle);

    /// Returns once every scheduled job has finished (the main thread helps run them).
    static void CompleteAll();

    /// Runs body(begin, end) over ranges covering [0, count) on the pool and returns when all
    /// ranges are done. The calling thread takes part and runs no unrelated job meanwhile.
    static void ParallelFor(int count, int grainSize,
                            const std::function<void(int begin, int end)>& body);

    /// Index of the calling thread among the job threads, in [0, GetMaxThreadIndexCount()): a slot
    /// for per-thread storage that no other thread uses at the same time.
    static int GetCurrentThreadIndex();

    /// Upper bound of GetCurrentThreadIndex, fixed for the life of the process.
    static int GetMaxThreadIndexCount();

    /// Id of the job running on the calling thread, 0 outside jobs. Ids grow in scheduling order,
    /// so ordering by them is the same whichever threads ran the jobs.
    static uint32_t GetCurrentJobId();

    /// True on a thread that is running a job's function.
    static bool IsInJob() { return GetCurrentJobId() != 0; }
};

} // namespace engine
