// The worker pool: every index of a job runs exactly once whatever the thread and index
// counts (each thread starts at its own share of the indices), and the threads take over the
// share of a thread that is held up, so a late or slow thread never stalls a job. A child made
// by fork has none of its parent's threads and makes a pool of its own.
#include "physics/p2d_threads.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

struct hit_counts {
    std::unique_ptr<std::atomic<int32_t>[]> hits {};
};

void count_hit(void* context, int32_t index, int32_t) {
    static_cast<hit_counts*>(context)->hits[size_t(index)].fetch_add(1);
}

TEST(ThreadPool, EveryIndexRunsOnceForAnyCountOfIndicesAndThreads) {
    for (const int32_t threads : {1, 2, 3, 4, 8}) {
        p2d_set_thread_count(threads);
        for (const int32_t count : {0, 1, 2, 3, 4, 5, 7, 8, 9, 13, 64, 1000}) {
            hit_counts job{std::make_unique<std::atomic<int32_t>[]>(size_t(count) + 1)};
            for (const bool held : {false, true}) {
                for (int32_t i = 0; i < count; ++i) job.hits[size_t(i)] = 0;
                p2d_hold_threads(held);
                p2d_parallel_for(count, count_hit, &job);
                p2d_hold_threads(false);
                for (int32_t i = 0; i < count; ++i)
                    ASSERT_EQ(job.hits[size_t(i)].load(), 1)
                        << threads << " threads, " << count << " indices, index " << i;
            }
        }
    }
    p2d_set_thread_count(1);
}

// Index 0 waits until every other index is done (or two seconds pass). Whichever thread took
// it is held up with the rest of its share still to run, so the others must take that over.
struct held_job {
    std::atomic<int32_t> others_done{};
    int32_t count{};
    bool others_finished_while_held{};
};

void hold_first(void* context, int32_t index, int32_t) {
    held_job& job = *static_cast<held_job*>(context);
    if (index != 0) {
        job.others_done.fetch_add(1);
        return;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (job.others_done.load() < job.count - 1 && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    job.others_finished_while_held = job.others_done.load() == job.count - 1;
}

TEST(ThreadPool, OtherThreadsTakeOverTheShareOfAThreadThatIsHeldUp) {
    for (const int32_t threads : {2, 4}) {
        p2d_set_thread_count(threads);
        held_job job{};
        job.count = 40;
        p2d_parallel_for(job.count, hold_first, &job);
        EXPECT_TRUE(job.others_finished_while_held) << threads;
        EXPECT_EQ(job.others_done.load(), job.count - 1);
    }
    p2d_set_thread_count(1);
}

// The child's exit status: 0 when it starts with no threads of its own, and a job with a
// held-up index still finishes through threads it started.
int child_pool_status() {
    if (p2d_thread_count() != 1) return 1;
    p2d_set_thread_count(3);
    held_job job{};
    job.count = 40;
    p2d_parallel_for(job.count, hold_first, &job);
    return job.others_finished_while_held && job.others_done.load() == job.count - 1 ? 0 : 2;
}

TEST(ThreadPool, AChildMadeByForkRunsJobsOnAPoolOfItsOwn) {
    p2d_set_thread_count(4);
    held_job before{};
    before.count = 40;
    p2d_parallel_for(before.count, hold_first, &before);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(child_pool_status());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The parent's pool is untouched by the child.
    EXPECT_EQ(p2d_thread_count(), 4);
    held_job after{};
    after.count = 40;
    p2d_parallel_for(after.count, hold_first, &after);
    EXPECT_TRUE(after.others_finished_while_held);
    p2d_set_thread_count(1);
}

} // namespace
