/*
 * Covers the job system's contract: dependency order, combined handles, parallel ranges, job ids
 * and what completing a handle runs. The parameterised tests repeat with 1, 4 and 8 job threads,
 * because with one thread jobs run only when something completes them, while with more they may
 * run at any time after scheduling. Jobs share state with the test through shared pointers
 * captured by value. The tests read that state after Complete, which also makes plain reads
 * without a lock possible.
 */
#include "engine/jobs/JobSystem.h"

#include "engine/core/Assert.h"
#include "engine/runtime/ProcessStateGuard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using engine::JobHandle;
using engine::JobSystem;

using engine::ASSERTS_ENABLED;

// Runs each test with a given number of job threads and puts the default back afterwards.
class JobSystemWithThreads : public testing::TestWithParam<int> {
protected:
    // The guard below is a member, so it exists before SetUp changes the thread count and is
    // destroyed with the fixture after the test body.
    void SetUp() override { JobSystem::SetWorkerCount(GetParam()); }

    engine::ProcessStateGuard _processState;
};

// A list that jobs append to; the lock only guards the vector, the order is what is tested.
struct Journal {
    std::mutex Mutex;
    std::vector<int> Entries;

    void Add(int value) {
        const std::lock_guard lock(Mutex);
        Entries.push_back(value);
    }
};

TEST_P(JobSystemWithThreads, ChainedJobsRunInDependencyOrder) {
    auto journal = std::make_shared<Journal>();
    JobHandle previous;
    for (int i = 0; i < 64; ++i) {
        // The first job gets a default handle, which counts as complete, so the chain needs no
        // special case at its start.
        previous = JobSystem::Schedule([journal, i] { journal->Add(i); }, previous);
    }
    // Waiting for the last job is enough, since each depends on the one before it. After that no
    // job touches the journal, so it is read without its lock.
    JobSystem::Complete(previous);
    std::vector<int> expected(64);
    for (int i = 0; i < 64; ++i) {
        expected[i] = i;
    }
    EXPECT_EQ(journal->Entries, expected);
}

TEST_P(JobSystemWithThreads, CombinedHandleWaitsForEveryBranch) {
    auto sum = std::make_shared<std::atomic<int>>(0);
    // Starts at -1, so a final job that never ran cannot be mistaken for one that saw a sum of 0.
    auto seen = std::make_shared<int>(-1);
    std::vector<JobHandle> branches;
    for (int i = 1; i <= 10; ++i) {
        branches.push_back(JobSystem::Schedule([sum, i] { sum->fetch_add(i); }));
    }
    const JobHandle all = JobSystem::Combine(branches);
    const JobHandle after = JobSystem::Schedule([sum, seen] { *seen = sum->load(); }, all);
    JobSystem::Complete(after);
    // 1 + 2 + ... + 10 is 55. If the last job started before some branch had finished, it would
    // store a smaller sum.
    EXPECT_EQ(*seen, 55);
    EXPECT_TRUE(all.IsCompleted());
}

TEST_P(JobSystemWithThreads, ParallelForVisitsEveryIndexOnce) {
    struct Case {
        const char* Name;
        int Count;
        int Grain;
    };

    // The counts cover the edges of splitting: no work at all, a single index, 10007 = 1429 * 7 +
    // 4, which leaves a short last range, and a grain larger than the whole count.
    const Case cases[] = {{"Empty", 0, 1},
                          {"One", 1, 1},
                          {"PrimeCountSmallGrain", 10007, 7},
                          {"GrainLargerThanCount", 50, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Atomic counters let two ranges that overlap by mistake be counted as 2 without a data
        // race between them.
        auto visits = std::make_shared<std::vector<std::atomic<int>>>(c.Count);
        const JobHandle job =
            JobSystem::ScheduleParallelFor(c.Count, c.Grain, [visits](int begin, int end) {
                for (int i = begin; i < end; ++i) {
                    (*visits)[i].fetch_add(1);
                }
            });
        JobSystem::Complete(job);
        // Wrong indices are counted first and checked once, so a broken split gives one failure
        // instead of thousands. Both skipped and repeated indices count.
        int wrong = 0;
        for (const auto& v : *visits) {
            wrong += v.load() != 1 ? 1 : 0;
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_P(JobSystemWithThreads, JobSeesItsOwnIdAndNoneOutside) {
    // Slots start at 0, the id reported outside a job, so a job that did not run fails the first
    // comparison below. Each job writes only its own slot.
    auto ids = std::make_shared<std::vector<uint32_t>>(3, 0);
    JobHandle previous;
    for (int i = 0; i < 3; ++i) {
        previous =
            JobSystem::Schedule([ids, i] { (*ids)[i] = JobSystem::GetCurrentJobId(); }, previous);
    }
    JobSystem::Complete(previous);
    EXPECT_EQ(JobSystem::GetCurrentJobId(), 0u);
    // Ids follow the scheduling order: command buffers use them to order their records.
    EXPECT_LT(0u, (*ids)[0]);
    EXPECT_LT((*ids)[0], (*ids)[1]);
    EXPECT_LT((*ids)[1], (*ids)[2]);
}

// Turns a parameter into a test name suffix, for example 4 into "4Threads"; googletest accepts
// only letters, digits and underscores there.
std::string ThreadsName(const testing::TestParamInfo<int>& param) {
    return std::to_string(param.param) + "Threads";
}

INSTANTIATE_TEST_SUITE_P(Threads, JobSystemWithThreads, testing::Values(1, 4, 8), ThreadsName);

TEST(JobSystemOneThread, CompleteRunsOnlyWhatTheJobNeeds) {
    const engine::ProcessStateGuard restore;
    JobSystem::SetWorkerCount(1);
    auto log = std::make_shared<Journal>();
    const JobHandle first = JobSystem::Schedule([log] { log->Add(1); });
    // Scheduled between the two chained jobs, so a Complete that simply drained the queue up to
    // `second`, or from its newest end, would also log 99.
    const JobHandle unrelated = JobSystem::Schedule([log] { log->Add(99); });
    const JobHandle second = JobSystem::Schedule([log] { log->Add(2); }, first);

    // With no worker thread, nothing has run yet; completing `second` runs its chain only.
    EXPECT_TRUE(log->Entries.empty());
    JobSystem::Complete(second);
    EXPECT_EQ(log->Entries, (std::vector<int>{1, 2}));
    EXPECT_FALSE(unrelated.IsCompleted());

    // Runs what is still pending, so the unrelated job is logged last although it was scheduled
    // before `second`.
    JobSystem::CompleteAll();
    EXPECT_TRUE(unrelated.IsCompleted());
    EXPECT_EQ(log->Entries, (std::vector<int>{1, 2, 99}));
}

TEST(JobSystemOneThread, DefaultHandleIsComplete) {
    const JobHandle none;
    EXPECT_TRUE(none.IsCompleted());
    // Has to return at once, so code may complete a handle that was never assigned a job.
    JobSystem::Complete(none);
}

TEST(JobSystemDeathTest, SchedulingInsideAJobIsRefused) {
    if (!ASSERTS_ENABLED) {
        GTEST_SKIP() << "asserts are compiled out";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Scheduling the outer job is allowed; the assert fires once it runs. Complete sits inside the
    // statement because with a single thread nothing would run the job otherwise.
    EXPECT_DEATH(
        {
            const JobHandle outer = JobSystem::Schedule([] { JobSystem::Schedule([] {}); });
            JobSystem::Complete(outer);
        },
        "main thread");
}

} // namespace
