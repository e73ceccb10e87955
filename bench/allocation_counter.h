// Heap allocation counting for the benchmarks' allocation counters: replaces the global
// operator new and delete of the whole benchmark program. Include it in exactly one source
// file of a program (the replacements are ordinary definitions).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

// Every operator new of the program so far.
inline std::atomic<uint64_t> allocation_count{0};

namespace allocation_counter_detail {
inline void* counted(std::size_t size) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
inline void* counted_nothrow(std::size_t size) noexcept {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}
inline void* counted_aligned(std::size_t size, std::align_val_t align) {
    allocation_count.fetch_add(1, std::memory_order_relaxed);
    const std::size_t a = static_cast<std::size_t>(align);
    if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
    throw std::bad_alloc();
}
} // namespace allocation_counter_detail

void* operator new(std::size_t size) { return allocation_counter_detail::counted(size); }
void* operator new[](std::size_t size) { return allocation_counter_detail::counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter_detail::counted_nothrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocation_counter_detail::counted_nothrow(size);
}
void* operator new(std::size_t size, std::align_val_t align) {
    return allocation_counter_detail::counted_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocation_counter_detail::counted_aligned(size, align);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
