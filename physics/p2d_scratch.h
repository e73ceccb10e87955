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

// Gives v at least n entries, growing it as size_scratch does but never shrinking its size,
// for arrays whose users keep their own counts: entries past the count in use keep whatever
// they held, so sizing the array again at each step writes nothing.
template <class T> void grow_scratch(std::vector<T>& v, std::size_t n) {
    if (n > v.size()) size_scratch(v, n);
}
