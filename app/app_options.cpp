// Command-line parsing: every option is checked for its value and its range, and options
// that make no sense together are refused with a reason.
#include "app/app_options.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string_view>
#include <sys/stat.h>

#ifndef TESSALY_VERSION
// Used only when the build doesn't define the version; app_version joins it to the program name,
// so it has to be a string literal.
#define TESSALY_VERSION "unknown"
#endif

namespace {

// A whole-text decimal integer in [lo, hi].
bool read_int(std::string_view text, std::int32_t lo, std::int32_t hi, std::int32_t& value) {
    // Parsed in 64 bits so that a value such as 3000000000 is read correctly and then refused by
    // the range test. A leading plus sign or blank is refused, and value keeps its old content on
    // failure.
    std::int64_t v = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(first, last, v);
    if (text.empty() || ec != std::errc() || end != last || v < lo || v > hi) return false;
    value = static_cast<std::int32_t>(v);
    return true;
}

// Splits at the first "x" or "X": "1920x1080" gives 1920 and 1080, while "800x600x2" fails because
// "600x2" is not a whole number. The width is stored before the height is read, so w may have
// changed when the result is false.
bool read_size(std::string_view text, std::int32_t& w, std::int32_t& h) {
    const std::size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos) return false;
    return read_int(text.substr(0, x), 1, app_max_screen_side, w) &&
           read_int(text.substr(x + 1), 1, app_max_screen_side, h);
}

// Options that take one value.
bool takes_value(std::string_view opt) {
    // Decides whether parse_app_options looks for a value. An option added here also needs a line
    // in apply_value, or its value is accepted and dropped.
    return opt == "--base" || opt == "--frames" || opt == "--size" || opt == "--events" ||
           opt == "--record" || opt == "--screenshot" || opt == "--save" || opt == "--telemetry" ||
           opt == "--plot";
}

// Stores the value of one option; returns the reason when it is not acceptable.
std::string apply_value(std::string_view opt, std::string_view value, app_options_rec& o) {
    // An empty text in app_options_rec means the option was not given, so "--save=" has to be
    // refused here or it would pass silently as no option at all.
    if (value.empty()) return "option " + std::string(opt) + " needs a non-empty value";
    // opt equals at most one of these names, so the order of the tests doesn't matter.
    if (opt == "--base") o.base = value;
    if (opt == "--events") o.events_file = value;
    if (opt == "--record") o.record_file = value;
    if (opt == "--screenshot") o.screenshot_file = value;
    if (opt == "--save") o.save_file = value;
    if (opt == "--telemetry") o.telemetry_file = value;
    if (opt == "--plot") o.plot_file = value;
    // Zero is allowed and means start-up only; a negative count is refused.
    if (opt == "--frames" &&
        !read_int(value, 0, std::numeric_limits<std::int32_t>::max(), o.frames))
        return "--frames needs a whole number of frames from 0 up, not \"" + std::string(value) +
               "\"";
    if (opt == "--size" && !read_size(value, o.width, o.height))
        return "--size needs WIDTHxHEIGHT with both from 1 to " +
               std::to_string(app_max_screen_side) + ", not \"" + std::string(value) + "\"";
    return {};
}

bool ends_in_png(std::string_view name) {
    // Without this test the subtraction below would wrap around for a short name, and substr would
    // throw.
    if (name.size() < 4) return false;
    std::string ext{name.substr(name.size() - 4)};
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold in a non-ASCII name. "shot.PNG" is accepted.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".png";
}

// True when both names are one file: the same text, or two names of one existing file.
bool same_file(const std::string& a, const std::string& b) {
    // The text is compared first because stat fails for a file that doesn't exist yet.
    if (a == b) return true;
    struct stat sa {};
    struct stat sb {};
    // Device and inode together identify a file, so "a.txt" and "./a.txt" match, as do hard and
    // symbolic links to one file. If either name can't be looked up, the files count as different.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Combinations that cannot work.
std::string check_combination(const app_options_rec& o, bool frames_given) {
    // The first rule broken supplies the message, so the order of these tests decides what the
    // user is told when several apply.
    if (o.check && o.check_files.empty()) return "--check needs at least one scene file";
    if (o.verbose && !o.check) return "--verbose works only with --check";
    if (!o.screenshot_file.empty() && !ends_in_png(o.screenshot_file))
        return "--screenshot writes a PNG image: the file name must end in .png, not \"" +
               o.screenshot_file + "\"";
    // Opening the recording for writing empties the file, which would destroy the script named by
    // --events.
    if (!o.events_file.empty() && !o.record_file.empty() && same_file(o.events_file, o.record_file))
        return "--record would overwrite the events file it replays (\"" + o.record_file +
               "\"): record to another file";
    if (!o.screenshot_file.empty() && o.no_render)
        return "--screenshot needs drawing: it does not work with --no-render";
    // Everything below applies to a window run only. --record is not listed there because it works
    // in both modes.
    if (o.headless) return {};
    // A separate flag is needed because frames defaults to 1, so an explicit "--frames 1" could
    // not be told from no option.
    if (frames_given) return "--frames works only with --headless";
    if (!o.events_file.empty()) return "--events works only with --headless";
    if (!o.screenshot_file.empty()) return "--screenshot works only with --headless";
    if (!o.save_file.empty()) return "--save works only with --headless";
    if (!o.telemetry_file.empty()) return "--telemetry works only with --headless";
    if (!o.plot_file.empty()) return "--plot works only with --headless";
    return {};
}

} // namespace

bool parse_app_options(int argc, const char* const* argv, app_options_rec& options,
                       std::string& error) {
    // Starts from the defaults, so nothing survives from an earlier call. After a failure options
    // may hold the values accepted before the bad argument, and callers should use only error.
    options = app_options_rec{};
    error.clear();
    bool frames_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i] ? argv[i] : "";
        // Once --check is seen, the rest of the command line belongs to it: in "--check -v a.scn
        // --help" the last word is a file name, not an option. Other options therefore have to
        // come before --check.
        if (options.check) {
            // "-v" right after --check is the option; every other argument is a file.
            if (options.check_files.empty() && (arg == "-v" || arg == "--verbose"))
                options.verbose = true;
            else
                options.check_files.emplace_back(arg);
            continue;
        }
        std::string_view opt = arg;
        std::string_view value;
        bool inline_value = false;
        const std::size_t eq = arg.find('=');
        // Only arguments starting with "--" are split, and at the first "=", so "--save=a=b.scn"
        // gives the value "a=b.scn". A short form such as "-v=1" stays whole and ends up as an
        // unknown option.
        if (arg.starts_with("--") && eq != std::string_view::npos) {
            opt = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            inline_value = true;
        }
        if (takes_value(opt)) {
            if (!inline_value) {
                // Checked before i moves on, so the last argument can't lead to a read beyond
                // argv.
                if (i + 1 >= argc || !argv[i + 1]) {
                    error = "option " + std::string(opt) + " needs a value";
                    return false;
                }
                // Advancing i keeps the loop from reading the value as an option of its own. The
                // next argument is taken whatever it looks like, so a value may start with a dash.
                value = argv[++i];
            }
            error = apply_value(opt, value, options);
            if (!error.empty()) return false;
            // Set only after the value was accepted. check_combination needs this flag, and
            // tessaly_main uses size_given to decide whether a recording's own size applies.
            if (opt == "--frames") frames_given = true;
            if (opt == "--size") options.size_given = true;
            continue;
        }
        // Options with a value have already continued the loop, so "--headless=1" is refused here
        // instead of being taken as plain "--headless".
        if (inline_value) {
            error = "option " + std::string(opt) + " takes no value";
            return false;
        }
        if (arg == "--headless")
            options.headless = true;
        else if (arg == "--no-render")
            options.no_render = true;
        else if (arg == "--check")
            options.check = true;
        else if (arg == "--verbose" || arg == "-v")
            options.verbose = true;
        else if (arg == "--help" || arg == "-h")
            options.help = true;
        else if (arg == "--version")
            options.version = true;
        else {
            error = (arg.starts_with("-") ? "unknown option " : "unexpected argument ") +
                    std::string("\"") + std::string(arg) + "\"";
            return false;
        }
    }
    // Run after the loop so that the order of options doesn't matter: "--frames 10 --headless" is
    // as good as the reverse.
    error = check_combination(options, frames_given);
    return error.empty();
}

// The defaults and the smallest supported size are typed into this text, not taken from
// app_options.h, so a change there has to be repeated here.
std::string app_usage() {
    return "Usage: tessaly [OPTION]...\n"
           "       tessaly --check FILE...\n"
           "The Tessaly rocket and vehicle sandbox. With no options it opens its window and\n"
           "continues from scn/current.scn (or scn/default.scn on the first start).\n"
           "\n"
           "  --base DIR         read and write scn/ under DIR instead of the program's folder\n"
           "  --headless         run without a window, on a synthetic clock (0.02 s a frame)\n"
           "  --frames N         headless: frames to run (default 1; 0 = start-up only)\n"
           "  --size WxH         screen size in pixels (default 1920x1080; the smallest\n"
           "                     supported is 800x480, below it the buttons may cover the craft)\n"
           "  --events FILE      headless: replay input events, one per line:\n"
           "                     FRAME CODE X Y KEY SHIFT (SHIFT decimal or 0x hex; # comment);\n"
           "                     codes 1 close, 3 key up, 4 key down, 5 move, 6 button up,\n"
           "                     7 button down, 100 reshape to X x Y; a '# size WxH' line\n"
           "                     gives the screen size when --size is not given\n"
           "  --record FILE      write every delivered input event to FILE in that format\n"
           "  --screenshot FILE  headless: after the last frame, write the screen as PNG\n"
           "                     (FILE must end in .png; not with --no-render)\n"
           "  --save FILE        headless: after the last frame, save the scene to FILE\n"
           "  --telemetry FILE   headless: one CSV row per frame for the tracked craft:\n"
           "                     t,x,y,vx,vy,planet,alt,speed,vspeed,apo,peri,fuel,throttle\n"
           "  --plot FILE        headless: after the run, altitude and speed against time as PNG\n"
           "  --no-render        simulate without drawing (for benchmarks)\n"
           "  --check FILE...    check scene files and report what the loader would drop;\n"
           "                     exit 0 clean, 1 warnings, 2 errors or unreadable files\n"
           "  -v, --verbose      with --check (before the files): also one line per file\n"
           "                     checked, \"FILE: ok\" or its counts\n"
           "  --help             show this text\n"
           "  --version          show the version\n"
           "\n"
           "A headless run exits 0 without saving, unless an event (Esc, the Exit button or a\n"
           "close request) ends it, which saves scn/current.scn as in the window.\n";
}

std::string app_version() { return std::string("tessaly ") + TESSALY_VERSION; }

std::string base_dir_from_option(const std::string& dir) {
    // An empty dir has to stay empty: with a "/" added it would name the root directory, and
    // back() must not be called on an empty string. "data" becomes "data/", and "data/" is
    // returned as it is.
    if (dir.empty() || dir.back() == '/') return dir;
    return dir + "/";
}
