// The key help. Its rows are rebuilt from the records in every frame it shows, into fixed
// buffers, so a deletion or a relink shows at once and nothing allocates.
#include "app/key_help.h"

#include "graphics/text_common.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Gathers which keys the scene's hinges, parts and welds react to and shows them, with the fixed
// keys, in a box of one or more columns. scene_key_uses counts the uses per key, build_rows turns
// them into rows, fit works out the column sizes, place puts the box on the screen, and
// draw_key_help draws it. The rows live in rows_now, which key_help_rect and draw_key_help both
// refill. Whether the help or just its hint shows depends on help_on and auto_frames together.
constexpr fixed_key_rec fixed_key_table[] = {
    {"Space", "pause or resume"},
    {"=", "springs off or on"},
    {"t, g", "throttle up, down (tenths)"},
    {"0", "regroup the scene along its welds"},
    {"Up, Down", "zoom in, out (the wheel too)"},
    {"Drag", "pan (left or right button)"},
    {". ,", "speed-up faster, slower (x1 to x64)"},
    {"m", "map (c: it follows the craft)"},
    {"v", "view turns with the ground"},
    {"i", "flight panel on or off"},
    {"b", "build mode: the craft editor"},
    {"h, F1", "this help on or off"},
    {"Esc", "save and quit"},
};

bool help_on = false;                            // switched on with h or F1
std::int32_t auto_frames = key_help_auto_frames; // frames left of showing by itself

// Finds the record for a key name or appends a new zeroed one, so the callers can simply increment
// a counter in the result.
key_use_rec& use_of(key_uses_rec& u, const std::string& name) {
    // The name is cut to the record's size before the search, because the stored names are cut as
    // well; a long name would otherwise never match its own entry.
    char cut[sizeof(key_use_rec::name)];
    std::snprintf(cut, sizeof cut, "%s", name.c_str());
    for (std::int32_t i = 0; i < u.count; ++i)
        if (std::strcmp(u.keys[i].name, cut) == 0) return u.keys[i];
    // With the table full, callers still get a record to increment. It is cleared on each such
    // call and never listed.
    static key_use_rec overflow;
    if (u.count == key_help_max_keys) {
        ++u.dropped;
        overflow = key_use_rec{};
        return overflow;
    }
    key_use_rec& k = u.keys[u.count++];
    k = key_use_rec{};
    std::memcpy(k.name, cut, sizeof cut);
    return k;
}

void sort_by_name(key_uses_rec& u) {
    std::sort(u.keys, u.keys + u.count, [](const key_use_rec& a, const key_use_rec& b) {
        return std::strcmp(a.name, b.name) < 0;
    });
}

// One row of the help box: a title, a section heading or a key with its text.
enum class row_kind { title, section, key, note };

struct help_row {
    row_kind kind = row_kind::key;
    const char* key = "";
    const char* text = "";
};

// Besides the scene's keys there are at most 18 rows: the title, two section headings, two notes
// and the 13 fixed keys. Adding fixed keys uses up the rest of the 24, after which add drops rows
// silently.
constexpr std::int32_t max_rows = key_help_max_keys + 24;
constexpr std::int32_t text_size = 96;

// The rows hold pointers into the keys and texts arrays of the same object, so a copy's rows would
// still point into the original.
struct help_rows {
    help_row rows[max_rows];
    char keys[key_help_max_keys][32] = {};
    // The extra slot at the end is for the line that counts the dropped keys.
    char texts[key_help_max_keys + 1][text_size] = {};
    std::int32_t n = 0;
    void add(row_kind k, const char* key, const char* text) {
        if (n < max_rows) rows[n++] = help_row{k, key, text};
    }
};

help_rows rows_now; // the frame's rows (module storage: too big for the stack of a frame)

void build_rows(help_rows& h) {
    h.n = 0;
    // Static storage keeps the table off the stack; scene_key_uses resets its counts on each call.
    static key_uses_rec uses;
    scene_key_uses(uses);
    h.add(row_kind::title, "Keys", "");
    h.add(row_kind::section, "This scene", "");
    for (std::int32_t i = 0; i < uses.count; ++i) {
        h.add(row_kind::key, key_label(uses.keys[i].name, h.keys[i], 32),
              describe_key_use(uses.keys[i], h.texts[i], text_size));
    }
    if (uses.count == 0) h.add(row_kind::note, "", "binds no keys");
    if (uses.dropped > 0) {
        std::snprintf(h.texts[key_help_max_keys], text_size, "and %d more keys", int(uses.dropped));
        h.add(row_kind::note, "", h.texts[key_help_max_keys]);
    }
    h.add(row_kind::section, "Always", "");
    for (const fixed_key_rec& k : fixed_key_table) h.add(row_kind::key, k.key, k.what);
    h.add(row_kind::note, "", "h or F1 hides this help");
}

struct help_geometry {
    ui_rect box;
    std::int32_t per_column = 0;
    std::int32_t key_w = 0;  // key column, px
    std::int32_t text_w = 0; // text column, px
    std::int32_t column_w = 0;
};

constexpr std::int32_t column_gap = 16;

// Columns for the rows within max_w x max_h; the box's top-left at (0, 0).
help_geometry fit(const help_rows& h, std::int32_t max_w, std::int32_t max_h) {
    help_geometry g;
    // The key column is as wide as the widest key plus 10 px, so it has to be known before the
    // text widths below are worked out.
    for (std::int32_t i = 0; i < h.n; ++i)
        if (h.rows[i].kind == row_kind::key)
            g.key_w = std::max(g.key_w, ui_text_width(h.rows[i].key) + 10);
    for (std::int32_t i = 0; i < h.n; ++i) {
        const help_row& r = h.rows[i];
        if (r.kind == row_kind::key)
            g.text_w = std::max(g.text_w, ui_text_width(r.text));
        else
            g.text_w =
                std::max(g.text_w, ui_text_width(r.key) + 6 + ui_text_width(r.text) - g.key_w);
    }
    // At least one row per column, even with no height to spare, keeps the division below valid.
    g.per_column = std::max(1, (max_h - 2 * ui_pad) / ui_line);
    // Rounds up: 40 rows at 18 to a column give 57 / 18, which is 3 columns.
    const std::int32_t columns = (h.n + g.per_column - 1) / g.per_column;
    g.column_w = g.key_w + g.text_w;
    std::int32_t w = columns * g.column_w + (columns - 1) * column_gap + 2 * ui_pad;
    if (w > max_w) { // narrow screen: cut the texts rather than overflow
        const std::int32_t avail = (max_w - 2 * ui_pad - (columns - 1) * column_gap) / columns;
        // The key column keeps its full width and the texts take the whole cut, down to a width of
        // 0.
        g.column_w = std::max(g.key_w, avail);
        g.text_w = g.column_w - g.key_w;
        w = max_w;
    }
    // Columns fill from the first, so the first one is the tallest and sets the box's height.
    const std::int32_t rows_in_first = std::min(h.n, g.per_column);
    g.box = ui_rect{0, 0, std::max(0, w), rows_in_first * ui_line + 2 * ui_pad};
    return g;
}

help_geometry place(const help_rows& h, const overlay_layout_rec& l) {
    // Beside the inset first (the whole height), under it when the box does not fit there;
    // under it, right of the panel and the buttons, so that it covers neither.
    const std::int32_t beside = l.width - ui_gap - (l.inset.right() + ui_gap);
    help_geometry g = fit(h, l.width, l.height - 2 * ui_gap); // its own width
    g.box.x = l.width - ui_gap - g.box.w;
    g.box.y = ui_gap;
    if (g.box.w > beside) {
        const std::int32_t left = std::max(l.buttons.right(), l.left_column_right) + ui_gap;
        const std::int32_t top = l.below_inset;
        // Both the width and the height on offer have changed, so the rows are divided into
        // columns afresh.
        g = fit(h, l.width - ui_gap - left, l.height - ui_gap - top);
        g.box.x = std::max(left, l.width - ui_gap - g.box.w);
        g.box.y = top;
    }
    return g;
}

const crgba& row_colour(row_kind k) {
    switch (k) {
    case row_kind::title:
        return ui_title;
    case row_kind::section:
        return ui_warning;
    case row_kind::note:
        return ui_label;
    default:
        return ui_value;
    }
}

constexpr const char* hint_text = "h or F1: key help";

} // namespace

void scene_key_uses(key_uses_rec& out) {
    out.count = 0;
    out.dropped = 0;
    // One key may serve several records, and its counts add up: a key that runs two hinges forward
    // and drops one part ends with forward 2 and drops 1. Unused records and empty key names are
    // passed over.
    for (const hinge_rec& h : hinges) {
        if (!h.used) continue;
        if (!h.fwd_key.empty()) ++use_of(out, h.fwd_key).forward;
        if (!h.bck_key.empty()) ++use_of(out, h.bck_key).backward;
    }
    for (const ob_rec& o : ob) {
        if (!o.used) continue;
        for (const ob_elem_rec& e : o.elems) {
            if (!e.used) continue;
            if (!e.del_key.empty()) ++use_of(out, e.del_key).drops;
            // An element with a key but no thrust is not counted as an engine.
            if (!e.thr_key.empty() && e.thrust > 0) ++use_of(out, e.thr_key).engines;
        }
    }
    for (const link_rec& l : links)
        if (l.used && !l.key.empty()) ++use_of(out, l.key).welds;
    // Sorting comes last; use_of searches the whole table and needs no order while it fills.
    sort_by_name(out);
}

// The name must match exactly to be replaced, and other names pass through unchanged. The result
// is buf itself, cut to n - 1 characters, so it lasts only as long as the caller's buffer.
const char* key_label(const char* name, char* buf, std::int32_t n) {
    const char* shown = name;
    if (std::strcmp(name, "tab") == 0) shown = "Tab";
    if (std::strcmp(name, "[") == 0) shown = "Left bracket";
    if (std::strcmp(name, "]") == 0) shown = "Right bracket";
    if (std::strcmp(name, " ") == 0) shown = "Space";
    std::snprintf(buf, std::size_t(n), "%s", shown);
    return buf;
}

const char* describe_key_use(const key_use_rec& k, char* buf, std::int32_t n) {
    buf[0] = 0;
    std::size_t used = 0;
    // Adds one phrase for a count above zero, with a comma before all but the first. Two forward
    // motors and one weld give "runs 2 motors forward, releases 1 weld on release".
    const auto part = [&](std::int32_t count, const char* one, const char* many, const char* tail) {
        if (count <= 0 || used + 1 >= std::size_t(n)) return;
        const int w =
            std::snprintf(buf + used, std::size_t(n) - used, "%s%s%d %s%s", used ? ", " : "", one,
                          int(count), count == 1 ? many : many + std::strlen(many) + 1, tail);
        // snprintf reports the uncut length, so used is held at n - 1; the test at the top then
        // skips the remaining phrases.
        if (w > 0) used = std::min(std::size_t(n) - 1, used + std::size_t(w));
    };
    // Each "many" holds the singular and the plural, separated by a NUL.
    part(k.forward, "runs ", "motor\0motors", " forward");
    part(k.backward, "runs ", "motor\0motors", " backward");
    part(k.drops, "drops ", "part\0parts", " on release");
    part(k.welds, "releases ", "weld\0welds", " on release");
    part(k.engines, "burns ", "engine\0engines", " while held");
    return buf;
}

const fixed_key_rec* fixed_keys(std::int32_t* n) {
    *n = std::int32_t(std::size(fixed_key_table));
    // The table has static storage, so the pointer stays valid; n must not be null.
    return fixed_key_table;
}

bool key_help_visible() { return help_on || auto_frames > 0; }

void key_help_toggle() {
    const bool was = key_help_visible();
    // Clearing the countdown lets one press hide a help that came up by itself; otherwise it would
    // stay until the frames ran out.
    auto_frames = 0;
    help_on = !was;
}

void key_help_restart() {
    auto_frames = key_help_auto_frames;
    help_on = false;
}

void key_help_frame() {
    // Stops at 0, the value at which the help no longer shows by itself.
    if (auto_frames > 0) --auto_frames;
}

ui_rect key_help_rect(const overlay_layout_rec& l) {
    build_rows(rows_now);
    return place(rows_now, l).box;
}

ui_rect key_help_hint_rect(const overlay_layout_rec& l) {
    return ui_rect{l.buttons.right() + 8, l.height - ui_line - 6, ui_text_width(hint_text) + 6,
                   ui_line + 2};
}

void draw_key_help(ptypspr dst, const overlay_layout_rec& l) {
    if (!key_help_visible()) {
        const ui_rect r = key_help_hint_rect(l);
        ui_box(dst, r, ui_fill, ui_fill);
        ui_text(dst, r.x + 3, r.y + 1, hint_text, ui_label, r.w - 3);
        return;
    }
    build_rows(rows_now);
    const help_geometry g = place(rows_now, l);
    ui_box(dst, g.box, ui_fill, ui_border);
    for (std::int32_t i = 0; i < rows_now.n; ++i) {
        const help_row& r = rows_now.rows[i];
        // Rows run down each column before the next one starts: with 18 to a column, row 20 lands
        // in the second column, third line.
        const std::int32_t column = i / g.per_column;
        const std::int32_t x = g.box.x + ui_pad + 1 + column * (g.column_w + column_gap);
        const std::int32_t y = g.box.y + ui_pad + (i % g.per_column) * ui_line;
        if (r.kind == row_kind::key) {
            ui_text(dst, x, y, r.key, ui_title, g.key_w - 4);
            ui_text(dst, x + g.key_w, y, r.text, ui_value, g.text_w);
        } else {
            const std::int32_t kw = ui_text_width(r.key);
            ui_text(dst, x, y, r.key, row_colour(r.kind), g.column_w);
            // A row without a key part starts its text at the column's left edge; otherwise 6 px
            // separate the two, the same gap that fit allows for.
            ui_text(dst, x + (kw ? kw + 6 : 0), y, r.text, row_colour(r.kind),
                    g.column_w - (kw ? kw + 6 : 0));
        }
    }
}
