// Engine items in scene files: the element items thrust, thr_key, fuel and fuel_mass and the
// [sim] key throttle, as the reader reads them, the writer writes them and the checker judges
// them. Files without them read and write exactly as before: the writer adds the element
// items only to engines and the throttle only when it is not the default.
#pragma once

#include "sim/tsl_saveload.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Element item names of engines, in the order the writer writes them.
const std::vector<std::string_view>& engine_item_keys();

// Reads an engine item (key, value) into e and reports bad values to d when given; false when
// key names no engine item.
bool read_engine_item(scene_diag_rec* d, int32_t line, std::string_view key, std::string_view v,
                      ob_elem_rec& e);
// Reports an engine that cannot burn for want of a key.
void check_engine(scene_diag_rec* d, int32_t line, const ob_elem_rec& e);
// Appends "thrust:N;thr_key:"K";fuel:S;fuel_mass:KG;" for an engine (thr_key only when set),
// nothing for any other element.
void put_engine_items(std::string& out, const ob_elem_rec& e);

// Reads the [sim] throttle value and reports a bad one to d when given.
void read_throttle(scene_diag_rec* d, int32_t line, std::string_view v);
// Appends "throttle=T\n" when the throttle is not the default.
void put_throttle(std::string& out);
