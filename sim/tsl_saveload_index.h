// Element id lookup table over the scene with the same answers as id_to_ne (the highest
// object index wins; within an object the first live element), for the loader and relinking,
// which resolve many ids at once. Valid while no element or object changes its id or `used`
// except through add().
#pragma once

#include "sim/tsl_rec.h"

#include <cstdint>
#include <map>
#include <utility>

struct scene_id_index {
    std::map<int32_t, std::pair<int32_t, int32_t>> at{}; // id -> (object, element)

    // Indexes every live element of every live object.
    void build() {
        at.clear();
        for (std::size_t i = 0; i < ob.size(); ++i) {
            if (!ob[i].used) continue;
            for (std::size_t j = 0; j < ob[i].elems.size(); ++j) {
                const ob_elem_rec& e = ob[i].elems[j];
                if (e.used) add(static_cast<int32_t>(i), static_cast<int32_t>(j), e.id);
            }
        }
    }
    // Records a live element; obi must be at least every object index already recorded.
    void add(int32_t obi, int32_t eli, int32_t id) {
        if (id == -1) return;
        auto [it, fresh] = at.try_emplace(id, obi, eli);
        if (!fresh && it->second.first != obi) it->second = {obi, eli};
    }
    // As id_to_ne.
    bool find(int32_t id, int32_t& obi, int32_t& eli) const {
        if (id == -1) return false;
        obi = -1;
        eli = -1;
        const auto it = at.find(id);
        if (it == at.end()) return false;
        obi = it->second.first;
        eli = it->second.second;
        return true;
    }
};
