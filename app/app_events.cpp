// Reading and writing input event scripts, with a reason for every line it rejects.
#include "app/app_events.h"

#include "app/app_options.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

// Carriage return counts as a blank, so a script with CRLF line ends parses the same: the "\r"
// left before each "\n" is skipped like a trailing space.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Splits a line (comment already cut) into blank-separated words; at most max_words + 1 are
// kept, enough to tell that there are too many.
std::vector<std::string_view> split_words(std::string_view line, std::size_t max_words) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // The test against max_words runs before each word is read, so one word beyond the limit can
    // still be stored. With max_words 6, a line of ten words gives 7, which parse_words reports as
    // "more".
    while (i < line.size() && words.size() <= max_words) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t start = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        // Trailing blanks lead to a pass that finds no word; without this test an empty word would
        // be added and counted as a field.
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Reads a whole word as a decimal (or, when hex_ok, "0x" hexadecimal) integer within
// [lo, hi]. Returns an empty text on success, else the reason.
std::string read_number(std::string_view word, std::string_view what, std::int64_t lo,
                        std::int64_t hi, bool hex_ok, std::int64_t& value) {
    int base = 10;
    std::string_view digits = word;
    // A bare "0x" has only two characters and stays decimal. The conversion then stops at the "x"
    // and the word is reported as not a number.
    if (hex_ok && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // std::from_chars accepts a minus sign but no plus sign, so a leading "+" is dropped first.
    if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
    std::int64_t v = 0;
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(first, last, v, base);
    const std::string quoted = "\"" + std::string(word) + "\"";
    // This test comes before the range test. A word such as "12a" stops short of last and is
    // malformed, while a number too long for 64 bits is consumed whole and falls through to the
    // range message.
    if (digits.empty() || ec == std::errc::invalid_argument || end != last)
        return std::string(what) + " " + quoted + " is not " +
               (hex_ok ? "a decimal or 0x hexadecimal number" : "a decimal integer");
    if (ec == std::errc::result_out_of_range || v < lo || v > hi)
        return std::string(what) + " " + quoted + " is out of range (" + std::to_string(lo) +
               " to " + std::to_string(hi) + ")";
    value = v;
    return {};
}

// The wide parameter lets parse_words test the value before narrowing it. The list is repeated in
// the message there, so both must change together.
bool known_code(std::int64_t code) {
    return code == 1 || code == 3 || code == 4 || code == 5 || code == 6 || code == 7 ||
           code == app_ev_reshape;
}

// Parses one line's words into e; returns the reason it is malformed, or an empty text.
std::string parse_words(const std::vector<std::string_view>& w, std::int32_t previous_frame,
                        app_event_rec& e) {
    if (w.size() != 6)
        return "expected 6 fields (FRAME CODE X Y KEY SHIFT), found " +
               std::string(w.size() > 6 ? "more" : std::to_string(w.size()));
    constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();
    std::int64_t v[6] = {};
    // Each later read runs only while why is empty, so the leftmost bad field is the one reported.
    // SHIFT is the one field read with hexadecimal allowed.
    std::string why = read_number(w[0], "frame", 1, i32_max, false, v[0]);
    if (why.empty()) why = read_number(w[1], "event code", i32_min, i32_max, false, v[1]);
    if (why.empty() && !known_code(v[1]))
        why = "event code " + std::to_string(v[1]) + " is not one of 1, 3, 4, 5, 6, 7, 100";
    // A reshape's x and y are the new width and height.
    const bool reshape = v[1] == app_ev_reshape;
    // A reshape is held to 0 to 8192 because its numbers are a screen size; for the other codes x
    // and y may be any 32-bit value, negative ones included.
    const std::int64_t lo = reshape ? 0 : i32_min;
    const std::int64_t hi = reshape ? app_max_screen_side : i32_max;
    if (why.empty()) why = read_number(w[2], reshape ? "width" : "x", lo, hi, false, v[2]);
    if (why.empty()) why = read_number(w[3], reshape ? "height" : "y", lo, hi, false, v[3]);
    if (why.empty()) why = read_number(w[4], "key", 0, 0xFFFF, false, v[4]);
    if (why.empty()) why = read_number(w[5], "shift", 0, 0xFFFF, true, v[5]);
    // Equal frames pass, so several events may share one frame. After frame 5, a line with frame 4
    // is rejected.
    if (why.empty() && v[0] < previous_frame)
        why = "frame " + std::to_string(v[0]) + " comes after frame " +
              std::to_string(previous_frame) + " (frames must not decrease)";
    if (!why.empty()) return why;
    // The casts lose nothing because each value has passed its range check, and e is written only
    // once the whole line is accepted.
    e.frame = static_cast<std::int32_t>(v[0]);
    e.code = static_cast<std::int32_t>(v[1]);
    e.x = static_cast<std::int32_t>(v[2]);
    e.y = static_cast<std::int32_t>(v[3]);
    e.key = static_cast<std::uint16_t>(v[4]);
    e.shift = static_cast<tshiftstate>(v[5]);
    return {};
}

// Reads a "size WxH" comment (the text after "#"); other comments are ignored.
void read_size_comment(std::string_view comment, app_script_size* size) {
    if (!size) return;
    // A limit of 2 keeps up to three words, so "# size 800x600 wide" gives three and is ignored as
    // an ordinary comment.
    const std::vector<std::string_view> w = split_words(comment, 2);
    if (w.size() != 2 || w[0] != "size") return;
    const std::size_t x = w[1].find('x');
    if (x == std::string_view::npos) return;
    std::int64_t width = 0, height = 0;
    // Both halves must parse before size is written, so a bad height can't leave a half-set size.
    // A later valid size line replaces an earlier one.
    if (read_number(w[1].substr(0, x), "width", 1, app_max_screen_side, false, width).empty() &&
        read_number(w[1].substr(x + 1), "height", 1, app_max_screen_side, false, height).empty())
        *size = app_script_size{std::int32_t(width), std::int32_t(height)};
}

} // namespace

bool read_whole_file(const std::string& path, std::string& text, std::string& error,
                     std::size_t max_bytes) {
    text.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    char chunk[65536];
    bool ok = true;
    bool too_large = false;
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, f);
        text.append(chunk, n);
        // The limit is checked after each chunk, so text can exceed it by less than one chunk
        // before reading stops. A file of exactly max_bytes is accepted.
        if (text.size() > max_bytes) {
            too_large = true;
            break;
        }
        // A short read means either end of file or an error, and std::ferror tells them apart.
        if (n < sizeof chunk) {
            if (std::ferror(f)) ok = false;
            break;
        }
    }
    // Saved before std::fclose, which may change errno, so the message gives the reason for the
    // failed read.
    const int read_errno = errno;
    std::fclose(f);
    if (too_large) {
        text.clear();
        // clear alone normally keeps the capacity, which could be tens of megabytes here.
        text.shrink_to_fit();
        error = path + ": file too large (more than " + std::to_string(max_bytes >> 20) + " MiB)";
        return false;
    }
    if (!ok) error = path + ": " + std::strerror(read_errno);
    return ok;
}

bool parse_events(std::string_view text, std::string_view name, std::vector<app_event_rec>& out,
                  std::string& error, app_script_size* size) {
    out.clear();
    if (size) *size = app_script_size{};
    error.clear();
    std::int32_t line_no = 0;
    // Frames are at least 1, so the first event can't fail the order check.
    std::int32_t previous_frame = 1;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        // Steps over the line end. For a last line without "\n" this lands past text.size() and
        // ends the loop; a final "\n" doesn't produce an extra empty line.
        pos = eol + 1;
        // Blank and comment lines count too, so the number matches what an editor shows. The count
        // stops at its maximum because signed overflow is undefined.
        if (line_no < std::numeric_limits<std::int32_t>::max()) ++line_no;
        const std::size_t hash = line.find('#');
        // The comment is cut before the line is split, so an event may be followed by a comment on
        // the same line, and a size comment is read there too.
        if (hash != std::string_view::npos) {
            read_size_comment(line.substr(hash + 1), size);
            line = line.substr(0, hash);
        }
        const std::vector<std::string_view> words = split_words(line, 6);
        if (words.empty()) continue;
        app_event_rec e;
        const std::string why = parse_words(words, previous_frame, e);
        if (!why.empty()) {
            error = std::string(name) + ":" + std::to_string(line_no) + ": " + why;
            return false;
        }
        previous_frame = e.frame;
        out.push_back(e);
    }
    return true;
}

bool read_events_file(const std::string& path, std::vector<app_event_rec>& out, std::string& error,
                      app_script_size* size) {
    // Cleared here as well as in parse_events, so a file that can't be read leaves no old events
    // or size behind.
    out.clear();
    if (size) *size = app_script_size{};
    std::string text;
    if (!read_whole_file(path, text, error, max_events_file_bytes)) return false;
    return parse_events(text, path, out, error, size);
}

// The result can be read back by parse_words. Frame 12, code 7, x 100, y 50, key 0 and shift 0x100
// give "12 7 100 50 0 0x0100".
std::string format_event(const app_event_rec& e) {
    char shift[8];
    std::snprintf(shift, sizeof shift, "0x%04X", static_cast<unsigned>(e.shift));
    return std::to_string(e.frame) + " " + std::to_string(e.code) + " " + std::to_string(e.x) +
           " " + std::to_string(e.y) + " " + std::to_string(e.key) + " " + shift;
}

std::string events_header() { return "# FRAME CODE X Y KEY SHIFT"; }

// Must keep the form read_size_comment looks for: the word "size", a blank, then both numbers
// joined by a lowercase "x".
std::string events_size_line(std::int32_t width, std::int32_t height) {
    return "# size " + std::to_string(width) + "x" + std::to_string(height);
}
