// Numbered microsecond timer slots on a monotonic clock with millisecond resolution.
#pragma once

#include <cstdint>

// Number of timer slots; slot 0 is taken and started when the program starts.
constexpr std::int32_t tim_slot_count = 101;

// The clock every slot reads, in microseconds (whole milliseconds times 1000). By default a
// monotonic clock; the headless host and tests replace it with a synthetic one.
using tim_clock_proc = std::int64_t (*)();
extern tim_clock_proc tim_clock;

// The default clock: monotonic milliseconds since an arbitrary origin, times 1000.
std::int64_t tim_monotonic_us();

// Takes the highest-numbered free slot (100 down to 1) and returns it; 0 when all are taken.
std::int32_t getdt();

// Starts the slot: its start time becomes now.
void stdt(std::int32_t slot);

// Microseconds since the slot was started.
std::int64_t rtdt(std::int32_t slot);

// Frees every slot but 0 and restarts slot 0 (for tests and a host that opens again).
void tim_reset();
