// The program's command line. With no options the program opens its window and behaves as
// the sandbox always does; the options add a headless runner, event replay and recording,
// screenshots, a save target, a size, a base directory and the scene checker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Everything the command line can ask for.
struct app_options_rec {
    std::string base;                     // --base: data directory ("" = the program's own)
    bool headless = false;                // --headless: no window, synthetic clock
    std::int32_t frames = 1;              // --frames: headless frames (0 = start-up only)
    std::int32_t width = 1920;            // --size: screen buffer width
    std::int32_t height = 1080;           // --size: screen buffer height
    bool size_given = false;              // --size given
    std::string events_file;              // --events: input events to replay (headless)
    std::string record_file;              // --record: where to write delivered events
    std::string screenshot_file;          // --screenshot: PNG of the last frame (headless)
    std::string save_file;                // --save: scene file after the last frame (headless)
    std::string telemetry_file;           // --telemetry: CSV row per frame (headless)
    std::string plot_file;                // --plot: PNG of altitude and speed (headless)
    bool no_render = false;               // --no-render: simulate without drawing
    std::vector<std::string> check_files; // --check: scene files to check
    bool check = false;                   // --check given
    bool verbose = false;                 // -v / --verbose: a line per file checked
    bool help = false;                    // --help
    bool version = false;                 // --version
};

// Largest accepted screen width or height.
inline constexpr std::int32_t app_max_screen_side = 8192;
// Smallest screen the layout is made for: from this size up the button panel in the
// bottom-left corner (x 10 to 160, 175 pixels high) stays left of the middle half of the
// screen, where the tracked craft is drawn, and below the inset map. Smaller sizes work,
// with a note that the buttons may cover the craft.
inline constexpr std::int32_t app_min_supported_width = 800;
inline constexpr std::int32_t app_min_supported_height = 480;

// Parses argv[1..argc-1]. On a usage error returns false with error holding one line.
bool parse_app_options(int argc, const char* const* argv, app_options_rec& options,
                       std::string& error);
// The --help text.
std::string app_usage();
// The --version line, e.g. "tessaly 0.1.0".
std::string app_version();
// ce_curdir for --base dir: dir with a "/" appended unless it already ends in one.
std::string base_dir_from_option(const std::string& dir);
