// The worker pool. Threads sleep on a condition variable between steps; a job hands out its
// indices through an atomic counter, and the caller takes part in it, then waits until every
// index is done. It does not wait for threads that have not woken yet (on a busy machine one
// may wake late); such a thread finds the job's indices taken, or joins the next job. A new
// job is set up only once no thread is still reading the last one. The pool belongs to the process
// that made it: a child made by fork has none of its threads (and maybe a locked mutex), so it
// starts a pool of its own and leaves the parent's records alone.
#include "physics/p2d_threads.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One thread's share of a job's indices: a range handed out through its own counter (a line
// of its own, so that threads taking indices do not slow each other down).
struct alignas(64) job_part {
    std::atomic<int32_t> next{};
    int32_t end{};
};

struct pool_rec {
    std::vector<std::thread> threads{};
    std::mutex mutex{};
    std::condition_variable start{};    // a new job or stopping
    std::condition_variable finished{}; // every index of the job is done
    std::condition_variable left{};     // no pool thread is inside a job
    std::atomic<uint64_t> generation{}; // counts jobs; a change wakes the threads
    std::atomic<bool> stopping{};
    std::atomic<bool> held{}; // a step is running: threads poll for its next job
    int32_t inside{};         // pool threads taking indices of a job (under mutex)
    // The job: set under mutex while no pool thread is inside.
    p2d_task_fnc task{};
    void* context{};
    int32_t count{};
    std::unique_ptr<job_part[]> parts{}; // one per thread, made with the threads
    int32_t part_count{};
    std::atomic<int32_t> done{}; // indices finished
};

pool_rec* the_pool = nullptr; // made on first use, never destroyed (see the file comment)
bool process_hooks_set = false;

void stop_threads();

// In a child made by fork: the parent's pool is left as it is, and the next use makes one.
void forget_parents_pool() { the_pool = nullptr; }

// The pool of this process.
pool_rec& current_pool() {
    if (the_pool == nullptr) {
        if (!process_hooks_set) {
            std::atexit(stop_threads);
            pthread_atfork(nullptr, nullptr, forget_parents_pool);
            process_hooks_set = true;
        }
        the_pool = new pool_rec{};
    }
    return *the_pool;
}

// Runs the indices of the thread's own part, then helps with the others' (a thread that is
// late or slow leaves its part to the rest). Each thread starting at its own part means that
// in a scene that changes slowly a thread meets mostly the same islands and contacts step
// after step, still in its cache.
void run_indices(pool_rec& pool, int32_t worker) {
    const int32_t parts = pool.part_count;
    for (int32_t k = 0; k < parts; ++k) {
        job_part& part = pool.parts[size_t((worker + k) % parts)];
        for (;;) {
            const int32_t i = part.next.fetch_add(1, std::memory_order_relaxed);
            if (i >= part.end) break;
            pool.task(pool.context, i, worker);
            if (pool.done.fetch_add(1, std::memory_order_acq_rel) + 1 == pool.count) {
                std::lock_guard<std::mutex> lock(pool.mutex);
                pool.finished.notify_all();
            }
        }
    }
}

constexpr auto poll_time = std::chrono::microseconds(200);

// Polls for the next job while a step is running and for a moment (200 us) after, before
// sleeping: a step hands out its jobs with serial work between them that can take longer
// than 200 us, and waking a sleeping thread takes longer still on a busy machine.
void await_job(const pool_rec& pool, uint64_t seen) {
    auto until = std::chrono::steady_clock::now() + poll_time;
    while (pool.generation.load(std::memory_order_acquire) == seen &&
           !pool.stopping.load(std::memory_order_relaxed)) {
        const auto now = std::chrono::steady_clock::now();
        if (pool.held.load(std::memory_order_relaxed))
            until = now + poll_time;
        else if (now >= until)
            return;
        std::this_thread::yield();
    }
}

// Waits until every index of the job is done: polling at first, as the last index usually
// ends within moments of the caller's, then on the condition variable.
void await_done(pool_rec& pool, int32_t count) {
    const auto until = std::chrono::steady_clock::now() + poll_time;
    while (pool.done.load(std::memory_order_acquire) != count &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(
        lock, [&pool, count] { return pool.done.load(std::memory_order_acquire) == count; });
}

void worker_main(pool_rec* owner, int32_t worker) {
    pool_rec& pool = *owner;
    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(pool.mutex);
    for (;;) {
        lock.unlock();
        await_job(pool, seen);
        lock.lock();
        pool.start.wait(lock, [&] { return pool.stopping || pool.generation != seen; });
        if (pool.stopping) return;
        seen = pool.generation;
        ++pool.inside;
        lock.unlock();
        run_indices(pool, worker);
        lock.lock();
        if (--pool.inside == 0) pool.left.notify_all();
    }
}

// Joins the threads (at exit, or before the count changes).
void stop_threads() {
    if (the_pool == nullptr) return;
    pool_rec& pool = *the_pool;
    {
        std::lock_guard<std::mutex> lock(pool.mutex);
        pool.stopping = true;
    }
    pool.start.notify_all();
    for (std::thread& t : pool.threads) t.join();
    pool.threads.clear();
    pool.stopping = false;
}

} // namespace

int32_t p2d_default_thread_count() {
    const unsigned cores = std::thread::hardware_concurrency();
    return int32_t(std::clamp(cores, 1u, 4u));
}

void p2d_set_thread_count(int32_t count) {
    pool_rec& pool = current_pool();
    const size_t wanted = size_t(std::max(count, 1) - 1);
    if (wanted == pool.threads.size()) return;
    stop_threads();
    pool.part_count = int32_t(wanted) + 1;
    pool.parts = std::make_unique<job_part[]>(size_t(pool.part_count));
    pool.threads.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i)
        pool.threads.emplace_back(worker_main, &pool, int32_t(i + 1));
}

int32_t p2d_thread_count() { return int32_t(current_pool().threads.size()) + 1; }

void p2d_parallel_for(int32_t count, p2d_task_fnc task, void* context) {
    pool_rec& pool = current_pool();
    if (pool.threads.empty() || count <= 1) {
        for (int32_t i = 0; i < count; ++i) task(context, i, 0);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.left.wait(lock, [&pool] { return pool.inside == 0; });
        pool.task = task;
        pool.context = context;
        pool.count = count;
        const int64_t parts = pool.part_count;
        for (int64_t p = 0; p < parts; ++p) {
            pool.parts[size_t(p)].next.store(int32_t(p * count / parts), std::memory_order_relaxed);
            pool.parts[size_t(p)].end = int32_t((p + 1) * count / parts);
        }
        pool.done.store(0, std::memory_order_relaxed);
        ++pool.generation;
    }
    pool.start.notify_all();
    run_indices(pool, 0);
    await_done(pool, count);
}

void p2d_hold_threads(bool hold) { current_pool().held.store(hold, std::memory_order_relaxed); }
