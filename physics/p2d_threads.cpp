// The worker pool. Threads sleep on a condition variable between jobs; a job hands out its
// indices through an atomic counter, and the caller takes part in it, then waits until every
// index is done. It does not wait for threads that have not woken yet (on a busy machine one
// may wake late); such a thread finds the job's indices taken, or joins the next job. A new
// job is set up only once no thread is still reading the last one. The pool belongs to the process
// that made it: a child made by fork has none of its threads (and maybe a locked mutex), so it
// starts a pool of its own and leaves the parent's records alone.
#include "physics/p2d_threads.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

struct pool_rec {
    std::vector<std::thread> threads{};
    std::mutex mutex{};
    std::condition_variable start{};    // a new job or stopping
    std::condition_variable finished{}; // every index of the job is done
    std::condition_variable left{};     // no pool thread is inside a job
    std::atomic<uint64_t> generation{}; // counts jobs; a change wakes the threads
    std::atomic<bool> stopping{};
    int32_t inside{}; // pool threads taking indices of a job (under mutex)
    // The job: set under mutex while no pool thread is inside.
    p2d_task_fnc task{};
    void* context{};
    int32_t count{};
    std::atomic<int32_t> next{}; // next index to hand out
    std::atomic<int32_t> done{}; // indices finished
};

pool_rec* the_pool = nullptr; // made on first use, never destroyed (see the file comment)
pid_t pool_owner = 0;

void stop_threads();

// The pool of this process.
pool_rec& current_pool() {
    if (the_pool == nullptr || pool_owner != getpid()) {
        if (the_pool == nullptr) std::atexit(stop_threads);
        the_pool = new pool_rec{};
        pool_owner = getpid();
    }
    return *the_pool;
}

void run_indices(pool_rec& pool, int32_t worker) {
    for (;;) {
        const int32_t i = pool.next.fetch_add(1, std::memory_order_relaxed);
        if (i >= pool.count) return;
        pool.task(pool.context, i, worker);
        if (pool.done.fetch_add(1, std::memory_order_acq_rel) + 1 == pool.count) {
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.finished.notify_all();
        }
    }
}

// Polls for the next job for a moment (at most 200 us) before sleeping: a step hands out its
// jobs a few hundred microseconds apart, and waking a sleeping thread can take longer than
// that on a busy machine.
void await_job(const pool_rec& pool, uint64_t seen) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (pool.generation.load(std::memory_order_acquire) == seen &&
           !pool.stopping.load(std::memory_order_relaxed) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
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
    if (the_pool == nullptr || pool_owner != getpid()) return;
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
        pool.next.store(0, std::memory_order_relaxed);
        pool.done.store(0, std::memory_order_relaxed);
        ++pool.generation;
    }
    pool.start.notify_all();
    run_indices(pool, 0);
    std::unique_lock<std::mutex> lock(pool.mutex);
    pool.finished.wait(
        lock, [&pool, count] { return pool.done.load(std::memory_order_acquire) == count; });
}
