// Input event scripts: the text form of the events the program replays (--events) and
// records (--record). One event per line, "FRAME CODE X Y KEY SHIFT", decimal numbers,
// SHIFT also as 0x hexadecimal; "#" starts a comment that runs to the end of the line.
// An event of frame N is delivered to the event callback before frame N runs (frames count
// from 1); events are delivered in file order, so frames never decrease down the file.
// Besides the display host's codes, code 100 is a window reshape to X x Y pixels, and a
// comment line "# size WxH" gives the screen size the recorded session started with.
#pragma once

#include "display/sdi_rec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Event code of a window reshape (x, y = the new size). The window host calls it a resize,
// not an event; recordings write it so that replays reallocate the screen at the same point.
inline constexpr std::int32_t app_ev_reshape = 100;

// Screen size named by a script's "# size WxH" line; 0 x 0 when it has none.
struct app_script_size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// One input event as the event callback receives it, with the frame it comes before.
struct app_event_rec {
    std::int32_t frame = 1; // delivered before this frame, >= 1
    std::int32_t code = 0;  // event code: 1, 3, 4, 5, 6, 7 or app_ev_reshape
    std::int32_t x = 0;     // pointer position (window pixels)
    std::int32_t y = 0;
    std::uint16_t key = 0; // key code
    tshiftstate shift = 0; // modifier and button flags
    bool operator==(const app_event_rec&) const = default;
};

// Parses script text; name is the file name used in messages. On a malformed line returns
// false with error = "NAME:LINE: REASON" and out holding the events before that line.
// size, when given, receives the "# size WxH" line's size.
bool parse_events(std::string_view text, std::string_view name, std::vector<app_event_rec>& out,
                  std::string& error, app_script_size* size = nullptr);
// Largest events file read_events_file reads (64 MiB, about three million events); a longer
// file, or one that never ends such as /dev/zero, is an error "PATH: file too large (more
// than 64 MiB)".
inline constexpr std::size_t max_events_file_bytes = std::size_t{64} << 20;

// Reads and parses the script file at path; an unreadable or too large file is an error
// naming it.
bool read_events_file(const std::string& path, std::vector<app_event_rec>& out, std::string& error,
                      app_script_size* size = nullptr);
// Reads the whole file at path, at most max_bytes of it, into text; on failure (a longer
// file included) error = "PATH: REASON".
bool read_whole_file(const std::string& path, std::string& text, std::string& error,
                     std::size_t max_bytes);
// The event as one script line without line end: "FRAME CODE X Y KEY 0xSHIFT".
std::string format_event(const app_event_rec& e);
// The first line of a recording: a comment naming the columns.
std::string events_header();
// The recording's size line: "# size WxH".
std::string events_size_line(std::int32_t width, std::int32_t height);
