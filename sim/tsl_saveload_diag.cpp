// Findings of the scene reader (see the header). Whether text has a number's form (a written
// zero rather than text that reads as zero) is asked of the conversions themselves.
#include "sim/tsl_saveload_diag.h"

#include "base/strtool.h"
#include "base/strval.h"
#include "sim/tsl_link_keys.h"
#include "sim/tsl_scene_keys.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// Re-reads value text that the scene reader has already taken and appends a warning to the
// caller's sink wherever the result differs from what was written. The value checks trim or split
// the text, run the same kind of conversion as the reader and pass the parts down to one shared
// number test. Two helpers build spelling hints for unknown keys and sections, and a last check
// looks at a finished element's geometry. The scene itself is left unchanged, and the sink pointer
// is used without a null test, so callers must test it first.
void warn(scene_diag_rec* d, int32_t line, const std::string& msg) {
    d->items.push_back({line, diag_severity::warning, msg});
}

std::string quoted(std::string_view s) { return "\"" + shown(s) + "\""; }

// Counts the insertions, deletions and replacements that turn a into b, keeping one row of the
// usual table: after pass i, row[j] is the distance from the first i characters of a to the first
// j of b. A swap of neighbours costs two, so "angel" to "angle" gives 2.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // row[j] still holds the previous pass's value here. It must be saved before the
            // overwrite, because the next column needs it as its diagonal.
            const std::size_t up = row[j];
            const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + cost});
            diag = up;
        }
    }
    return row[b.size()];
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds only the letters A to Z, so the result does not depend on the locale and other bytes must
// match exactly.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The first separator of a pair or triple after blanks are collapsed: a comma, else a blank
// or tab (as the pair and triple conversions split).
std::size_t split_at(std::string_view s, std::size_t from) {
    const std::size_t comma = s.find(',', from);
    if (comma != std::string_view::npos) return comma;
    return s.find_first_of(" \t", from);
}

} // namespace

std::string shown(std::string_view text) {
    if (text.size() <= 60) return std::string{text};
    return std::string{text.substr(0, 57)} + "...";
}

std::string nearest_hint(std::string_view key, const std::vector<std::string_view>& known) {
    std::string_view best{};
    std::size_t best_d = static_cast<std::size_t>(-1);
    for (std::string_view k : known) {
        // The cut to 64 characters bounds the work that a very long key in a file can cause. The
        // strict comparison below keeps the earlier name on a tie, so the order of known matters.
        const std::size_t dist = edit_distance(std::string_view{key}.substr(0, 64), k);
        if (dist < best_d) best_d = dist, best = k;
    }
    // Only a near miss gets a hint: at most one edit per three characters of the key (rounded
    // to nearest), and at least one ("foo" is not a near miss of "zoom", "angel" is of "angle").
    const std::size_t limit = std::max<std::size_t>(1, (key.size() + 1) / 3);
    // best stays empty when known is empty. For "angel" the limit is (5 + 1) / 3 = 2 and the
    // distance to "angle" is 2, so the hint is given; for "foo" the limit is 1 and "zoom" is 2
    // away.
    if (best.empty() || best_d > limit) return std::string{};
    return " (did you mean " + quoted(best) + "?)";
}

std::string section_case_hint(std::string_view s) {
    static const std::string_view known[] = {scene_section(scene_part::sim),
                                             scene_section(scene_part::body),
                                             scene_section(scene_part::hinge),
                                             scene_section(scene_part::spring),
                                             scene_links_section,
                                             link_keys_section};
    // The reader asks for this hint after exact comparison has failed, so a match here can differ
    // in letter case only.
    for (std::string_view k : known)
        if (equal_ignoring_case(s, k))
            return " (section names are case-sensitive: did you mean " + quoted(k) + "?)";
    return std::string{};
}

namespace {

// The shared part of check_real and check_coord: value is the text read at the precision
// the reader uses, range names that precision.
void check_number(scene_diag_rec* d, int32_t line, std::string_view t, double value,
                  const char* what, const char* range) {
    // Unreadable text and a written zero both convert to 0, so the form of the text is examined
    // only for that result. Text that converts to another finite value gives no finding.
    if (value == 0.0 && !is_real_text(t)) {
        warn(d, line, std::string{what} + " value " + quoted(t) + " is not a number: read as 0");
    } else if (!std::isfinite(value)) {
        warn(d, line,
             std::string{what} + " value " + quoted(t) + " is beyond the range of " + range +
                 ": read as 0");
    }
}

} // namespace

void check_real(scene_diag_rec* d, int32_t line, std::string_view text, const char* what) {
    const std::string_view t = strtrim(text);
    // Uses the raw conversion rather than scene_real, which turns an infinity into 0: "1e400"
    // would then look like a written zero and its range finding would be lost.
    check_number(d, line, t, vale(t), what, "a double");
}

void check_coord(scene_diag_rec* d, int32_t line, std::string_view text, const char* what) {
    const std::string_view t = strtrim(text);
    // Converting as a float first matters: "1e39" fits a double but becomes infinite in single
    // precision, and widening keeps it infinite for the test.
    check_number(d, line, t, double(valf(t)), what, "single precision");
}

void check_damp(scene_diag_rec* d, int32_t line, std::string_view text, double value) {
    check_real(d, line, text, "damp");
    // value has already been through the reader's range rule, so "-1e400" arrives as 0 and gets
    // the range finding alone.
    if (value < 0.0)
        warn(d, line,
             "damp value " + quoted(strtrim(text)) +
                 " is negative: the spring feeds energy into the motion instead of taking it out");
}

void check_int(scene_diag_rec* d, int32_t line, std::string_view text, int32_t value,
               const char* what) {
    const std::string_view t = strtrim(text);
    // Only a zero is ambiguous; any other result is accepted without looking at the text.
    if (value != 0) return;
    // Text such as "-00" has nothing but signs and zeros and is a real zero, so it passes
    // silently. Integer text with any other digit that still read as 0 was too large.
    if (!is_int_text(t))
        warn(d, line, std::string{what} + " value " + quoted(t) + " is not an integer: read as 0");
    else if (t.find_first_not_of("+-0") != std::string_view::npos)
        warn(d, line,
             std::string{what} + " value " + quoted(t) + " does not fit in 32 bits: read as 0");
}

void check_hex(scene_diag_rec* d, int32_t line, std::string_view text, const char* what) {
    const std::string_view t = strtrim(text);
    // Bad characters are tested before length, so a value with both faults gets one finding. Empty
    // text gives none.
    if (t.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos)
        warn(d, line,
             std::string{what} + " value " + quoted(text) +
                 " has characters that are not hexadecimal digits: they count as 0");
    else if (t.size() > 8)
        warn(d, line,
             std::string{what} + " value " + quoted(t) +
                 " has more than 8 digits: only the last 8 count");
}

void check_pair(scene_diag_rec* d, int32_t line, std::string_view text, const char* what) {
    // Collapsing blanks first lets a run of them between two numbers act as one separator. The
    // views taken below point into s, which must outlive them.
    const std::string s = strsinsym(text, ' ');
    const std::size_t p = split_at(s, 0);
    if (p == std::string_view::npos) {
        // Without a separator x reads as 0 and the whole text as y: one finding says both.
        const std::string_view whole = strtrim(s);
        const double y = vale(whole);
        if (y == 0.0 && !is_real_text(whole)) {
            warn(d, line,
                 std::string{what} + " value " + quoted(whole) +
                     " is neither a pair nor a number: x and y read as 0");
            return;
        }
        warn(d, line,
             std::string{what} + " value " + quoted(whole) + " is not a pair: x reads as 0");
        // The whole text is still checked as y, so "1e400" gets a second finding for its range
        // while "5" gets only the one above.
        check_real(d, line, whole, what);
        return;
    }
    const std::string_view sv{s};
    const std::string_view x = strtrim(sv.substr(0, p));
    const std::string_view y = strtrim(sv.substr(p + 1));
    check_real(d, line, x, what);
    check_real(d, line, y, what);
}

void check_quoted(scene_diag_rec* d, int32_t line, std::string_view text, const char* what) {
    // The size test catches a lone quote, which is both first and last character. The text is not
    // trimmed, because the reader strips the outer characters as they stand: a blank before the
    // opening quote is what gets dropped, and the quote stays in the value.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        warn(d, line,
             std::string{what} + " value " + quoted(text) +
                 " is not in double quotes: its first and last characters are dropped");
}

void check_colour(scene_diag_rec* d, int32_t line, std::string_view text, vec rgb) {
    const std::string s = strsinsym(text, ' ');
    const std::string_view sv{s};
    const std::size_t p1 = split_at(sv, 0);
    // A missing first separator is carried over, since npos + 1 wraps to 0 and would start the
    // search again from the beginning.
    const std::size_t p2 = p1 == std::string_view::npos ? p1 : split_at(sv, p1 + 1);
    if (p1 == std::string_view::npos || p2 == std::string_view::npos) {
        warn(d, line,
             "color value " + quoted(strtrim(sv)) +
                 " does not hold three numbers: missing channels read as 0");
    } else {
        const std::string_view parts[3] = {strtrim(sv.substr(0, p1)),
                                           strtrim(sv.substr(p1 + 1, p2 - p1 - 1)),
                                           strtrim(sv.substr(p2 + 1))};
        for (const std::string_view part : parts) check_real(d, line, part, "color channel");
    }
    // These are the channels as the reader took them, so one beyond the range of a double is 0
    // here and is not reported a second time.
    const double vals[3] = {rgb.x, rgb.y, rgb.z};
    for (double v : vals) {
        // Rounds as the reader does before it stores the channel, halves to even: 255.4 becomes
        // 255 and passes, while 255.5 becomes 256, is reported and is stored as 0.
        const double r = std::nearbyint(v);
        if (!(r >= 0.0 && r <= 255.0)) {
            warn(d, line,
                 "color channel " + stre(v, -99) + " is outside 0 to 255: taken modulo 256");
            // One such finding per colour is enough, so later channels are not tested.
            return;
        }
    }
}

// Runs on complete elements after the whole text is read, because the type, vertices and radius
// may come in any order within an element's text.
void check_element_shape(scene_diag_rec* d, int32_t line, const ob_elem_rec& e) {
    const std::string n = std::to_string(e.surf.size());
    switch (e.type) {
    case elem_none:
        return;
    case elem_quad: {
        if (e.surf.size() != 4) {
            warn(d, line, "quadrilateral with " + n + " vertices instead of 4: no fixture");
            return;
        }
        std::vector<vec2> pts{};
        elem_points(e, e.surf, pts);
        // The absolute value makes the vertex order irrelevant. The negated comparison reports an
        // area equal to the limit, and NaN as well.
        if (!(std::fabs(points_area(pts)) > min_piece_area))
            warn(d, line, "quadrilateral of zero area: no fixture");
        return;
    }
    case elem_outline: {
        // Tested before decomposition, so an oversized outline never reaches outline_pieces.
        if (e.surf.size() > static_cast<std::size_t>(max_outline_vertices)) {
            warn(d, line,
                 "outline with " + n + " vertices, more than the limit of " +
                     std::to_string(max_outline_vertices) + ": no fixture");
            return;
        }
        apolygon_rec pieces{};
        int32_t dropped = 0;
        // The decomposition is run only for its two counts; the pieces are discarded on return.
        const int32_t count = outline_pieces(e, pieces, dropped);
        if (dropped > 0)
            warn(d, line, std::to_string(dropped) + " zero-area piece(s) of the outline dropped");
        // When pieces were dropped, the finding above already explains an empty result, so this
        // one is kept for outlines that yielded nothing at all.
        if (count <= 0 && dropped == 0)
            warn(d, line,
                 e.surf.size() < 3 ? "outline with " + n + " vertices (fewer than 3): no fixture"
                                   : std::string{"outline does not decompose into convex pieces "
                                                 "(self-intersecting?): no fixture"});
        return;
    }
    case elem_circle:
        if (!(e.rad > 0.0)) warn(d, line, "circle radius " + stre(e.rad, 6) + " is not positive");
        return;
    default:
        // The type is an integer taken straight from the file, so any value can arrive here.
        warn(d, line, "unknown element type " + std::to_string(e.type) + ": no fixture");
        return;
    }
}
