// Element id lookup table over the scene with the same answers as id_to_ne (the highest
// object index wins; within an object the first live element), for the loader and relinking,
// which resolve many ids at once. Valid while no element or object changes its id or `used`
// except through add().
#pragma once

#include "sim/tsl_rec.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

struct scene_id_index {
    // Ids from 0 to flat.size() - 1 (the usual, dense ones) sit in a flat table, object -1
    // marking a free entry; other ids in the ordered map.
    std::vector<std::pair<int32_t, int32_t>> flat{};
    std::map<int32_t, std::pair<int32_t, int32_t>> at{}; // id -> (object, element)

    // Indexes every live element of every live object.
    void build() {
        at.clear();
        std::size_t count = 0;
        int64_t top = -1;
        for (const ob_rec& o : ob) {
            if (!o.used) continue;
            for (const ob_elem_rec& e : o.elems) {
                if (!e.used) continue;
                ++count;
                if (e.id > top) top = e.id;
            }
        }
        const std::size_t limit = std::min(static_cast<std::size_t>(top + 1), 4 * count + 64);
        flat.assign(limit, {-1, -1});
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
        if (id >= 0 && static_cast<std::size_t>(id) < flat.size()) {
            std::pair<int32_t, int32_t>& entry = flat[static_cast<std::size_t>(id)];
            if (entry.first != obi) entry = {obi, eli}; // free, or an earlier object
            return;
        }
        auto [it, fresh] = at.try_emplace(id, obi, eli);
        if (!fresh && it->second.first != obi) it->second = {obi, eli};
    }
    // As id_to_ne.
    bool find(int32_t id, int32_t& obi, int32_t& eli) const {
        if (id == -1) return false;
        obi = -1;
        eli = -1;
        if (id >= 0 && static_cast<std::size_t>(id) < flat.size()) {
            const std::pair<int32_t, int32_t>& entry = flat[static_cast<std::size_t>(id)];
            if (entry.first == -1) return false;
            obi = entry.first;
            eli = entry.second;
            return true;
        }
        const auto it = at.find(id);
        if (it == at.end()) return false;
        obi = it->second.first;
        eli = it->second.second;
        return true;
    }
};
