// The engine's worker pool: a few threads made once and kept, which run the parts of a step
// that split into independent pieces (the narrow phase over contacts, the solve of separate
// islands). Every piece writes only its own results, and the callers commit them in a fixed
// order, so a step gives the same bytes for any number of threads.
#pragma once

#include <cstdint>

// A piece of parallel work: run for index in [0, count) by the thread numbered worker
// (0 is the calling thread, 1 .. thread count - 1 the pool's).
using p2d_task_fnc = void (*)(void* context, int32_t index, int32_t worker);

// The thread count a world gets when it asks for 0: the machine's cores, at most 4.
int32_t p2d_default_thread_count();
// Makes the pool hold count - 1 threads beside the caller (count < 1 counts as 1). The
// threads are made here and kept until the count changes or the program ends.
void p2d_set_thread_count(int32_t count);
// Threads of the pool, the caller included.
int32_t p2d_thread_count();
// Runs task for every index in [0, count), spread over the pool, and returns when all are
// done. Which thread runs which index varies; the task must not depend on it.
void p2d_parallel_for(int32_t count, p2d_task_fnc task, void* context);
// While held (a world step is running) the pool's threads poll for the next job instead of
// going to sleep between jobs; released, they sleep 200 us after their last job.
void p2d_hold_threads(bool hold);
