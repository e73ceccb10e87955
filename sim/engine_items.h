// Engine items in scene files: the element items thrust, thr_key, fuel and fuel_mass and the
// [sim] key throttle, as the reader reads them, the writer writes them and the checker judges
// them. Files without them read and write exactly as before: the writer adds the element
// items only to engines and the throttle only when it is not the default.
#pragma once

#include "sim/tsl_saveload.h"
#include "sim/tsl_scene_keys.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The names, kinds and order of these items are rows of the key table (tsl_scene_keys.h).

// Reads an engine item (key, value) into e and reports bad values to d when given; false when
// key is no engine item.
bool read_engine_item(scene_diag_rec* d, int32_t line, scene_key key, std::string_view v,
                      ob_elem_rec& e);
// Reports an engine that cannot burn for want of a key.
void check_engine(scene_diag_rec* d, int32_t line, const ob_elem_rec& e);
// Appends the item of row r ("thrust:N;", "thr_key:"K";", "fuel:S;" or "fuel_mass:KG;") for an
// engine (thr_key only when set), nothing for any other element or row.
void put_engine_item(std::string& out, const scene_key_rec& r, const ob_elem_rec& e);

// Reads the [sim] throttle value and reports a bad one to d when given.
void read_throttle(scene_diag_rec* d, int32_t line, std::string_view v);
// Appends "throttle=T\n" (r is the throttle's row) when the throttle is not the default.
void put_throttle(std::string& out, const scene_key_rec& r);
