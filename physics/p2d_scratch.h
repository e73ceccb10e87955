// Scratch arrays the engine keeps from step to step.
#pragma once

#include <cstddef>
#include <vector>

// Sizes v to n entries, growing its storage geometrically and never shrinking it, so that
// slowly rising counts do not reallocate at every step.
template <class T> void size_scratch(std::vector<T>& v, std::size_t n) {
    if (n > v.capacity()) v.reserve(n > 2 * v.capacity() ? n : 2 * v.capacity());
    v.resize(n);
}
