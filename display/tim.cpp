// Timer slots on a monotonic millisecond clock.
#include "display/tim.h"

#include <array>
#include <ctime>

namespace {

struct tim_slot_rec {
    std::int64_t start{}; // clock reading when started, microseconds
    bool used{};          // handed out
};

std::array<tim_slot_rec, tim_slot_count> slots{};

// Takes and starts slot 0 when the program starts.
struct tim_startup {
    tim_startup() { tim_reset(); }
};
const tim_startup startup{};

} // namespace

std::int64_t tim_monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::int64_t ms = std::int64_t{ts.tv_sec} * 1000 + std::int64_t{ts.tv_nsec} / 1000000;
    return ms * 1000;
}

tim_clock_proc tim_clock = tim_monotonic_us;

std::int32_t getdt() {
    for (std::int32_t i = tim_slot_count - 1; i >= 1; --i) {
        if (!slots[i].used) {
            slots[i].used = true;
            return i;
        }
    }
    return 0;
}

void stdt(std::int32_t slot) {
    if (slot < 0 || slot >= tim_slot_count) return;
    slots[slot].start = tim_clock();
}

std::int64_t rtdt(std::int32_t slot) {
    if (slot < 0 || slot >= tim_slot_count) return 0;
    return tim_clock() - slots[slot].start;
}

void tim_reset() {
    slots = {};
    slots[0].used = true;
    stdt(0);
}
