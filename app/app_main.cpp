// The program behind main(): starts the modules, reads the command line, runs the scene
// checker or the sandbox (window or headless), and after a headless run writes the
// screenshot and the scene the command line asked for.
#include "app/app_main.h"

#include "app/app_events.h"
#include "app/app_options.h"
#include "app/app_png.h"
#include "app/app_shell.h"
#include "app/flight_plot.h"
#include "app/predict.h"
#include "app/telemetry.h"
#include "base/asys.h"
#include "display/sdisdl.h"
#include "graphics/text_common.h"
#include "sim/tsl.h"
#include "sim/tsl_check.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

constexpr int status_usage = 2; // a command line or events file that cannot be used

std::FILE* record_out = nullptr;
std::string record_path;
int record_errno = 0; // the first write failure of the recording, 0 while there is none

// Notes a failed write (a full disk); the run goes on and reports it when it ends.
void check_record_write(bool ok) {
    if (!ok && record_errno == 0) record_errno = errno != 0 ? errno : EIO;
}

// Writes every delivered event to the recording, one flushed line each, so a recording of
// a session that is killed still holds every event up to that moment.
void record_event(std::int32_t frame, std::int32_t code, std::int32_t x, std::int32_t y,
                  std::uint16_t key, tshiftstate shift) {
    if (!record_out) return;
    const app_event_rec e{frame, code, x, y, key, shift};
    const bool written = std::fprintf(record_out, "%s\n", format_event(e).c_str()) >= 0;
    check_record_write(written && std::fflush(record_out) == 0);
}

// Closes the recording; false (reported) when any of it could not be written.
bool finish_recording() {
    if (!record_out) return true;
    check_record_write(std::fclose(record_out) == 0);
    record_out = nullptr;
    sdi_event_observer = nullptr;
    if (record_errno == 0) return true;
    app_report("cannot write the recording: " + record_path + ": " + std::strerror(record_errno));
    return false;
}

// A reshape of the window, recorded as an event of its own so a replay reallocates the
// screen at the same point.
void record_reshape(std::int32_t width, std::int32_t height) {
    record_event(sdi_frames_done + 1, app_ev_reshape, width, height, 0, 0);
}

bool open_recording(const std::string& path, std::int32_t width, std::int32_t height) {
    record_out = std::fopen(path.c_str(), "w");
    if (!record_out) {
        app_report("cannot write the recording: " + path + ": " + std::strerror(errno));
        return false;
    }
    record_path = path;
    record_errno = 0;
    const bool written = std::fprintf(record_out, "%s\n%s\n", events_header().c_str(),
                                      events_size_line(width, height).c_str()) >= 0;
    check_record_write(written && std::fflush(record_out) == 0);
    if (record_errno != 0) return finish_recording();
    sdi_event_observer = record_event;
    sdi_on_resize = record_reshape;
    return true;
}

std::string counted(int n, const char* what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

int run_check(const std::vector<std::string>& files, bool verbose) {
    int worst = 0;
    for (const std::string& f : files) {
        check_counts n{};
        worst = std::max(worst, check_scene_file(f, std::cout, &n));
        if (!verbose) continue;
        if (n.warnings == 0 && n.errors == 0)
            std::cout << f << ": ok\n";
        else
            std::cout << f << ": " << counted(n.warnings, "warning") << ", "
                      << counted(n.errors, "error") << "\n";
    }
    std::cout.flush();
    return worst;
}

// Chooses the host; false (reported) when the window cannot open here.
bool choose_host(const app_options_rec& o, std::vector<app_event_rec>& events, int argc,
                 char** argv) {
    sdi_host_options_rec h;
    if (o.headless) {
        h.kind = sdi_host_kind::headless;
        h.frames = o.frames;
        for (const app_event_rec& e : events)
            h.events.push_back(sdi_input_event_rec{e.frame, e.code, e.x, e.y, e.key, e.shift});
    } else {
        std::string reason;
        if (!sdi_window_available(reason)) {
            app_report("cannot open the window: " + reason +
                       " (run with --headless to fly without one)");
            return false;
        }
        h.kind = sdi_host_kind::window;
        h.argc = argc;
        h.argv = argv;
    }
    sdi_choose_host(h);
    return true;
}

// Opens what --telemetry and --plot write; false (reported) when the CSV cannot be written.
bool start_telemetry(const app_options_rec& o) {
    std::string error;
    if (!o.telemetry_file.empty() && !telemetry_open(o.telemetry_file, error)) {
        app_report("cannot write the telemetry: " + error);
        return false;
    }
    if (!o.plot_file.empty()) telemetry_collect(o.frames);
    return true;
}

// Closes the CSV and draws the plot; false (reported) on failure.
bool write_telemetry_outputs(const app_options_rec& o) {
    std::string error;
    bool ok = true;
    if (!telemetry_close(error)) {
        app_report("cannot write the telemetry: " + error);
        ok = false;
    }
    if (!o.plot_file.empty() && !write_flight_plot(o.plot_file, telemetry_samples(), error)) {
        app_report("cannot write the plot: " + error);
        ok = false;
    }
    return ok;
}

// What a run writes when it ends (the screenshot and the scene of a headless run, and the
// recording of any run); false (reported) on failure.
bool write_outputs(const app_options_rec& o) {
    bool ok = finish_recording();
    if (!o.screenshot_file.empty()) {
        std::string error;
        if (!write_png_screenshot(sdiscrp, o.screenshot_file, error)) {
            app_report("cannot write the screenshot: " + error);
            ok = false;
        }
    }
    if (!o.save_file.empty()) {
        try {
            save_sim(o.save_file);
        } catch (const std::exception& e) {
            app_report(std::string("cannot save the scene: ") + e.what());
            ok = false;
        }
    }
    if (!write_telemetry_outputs(o)) ok = false;
    return ok;
}

app_options_rec exit_options; // what an exit by event still writes

bool write_exit_outputs() { return write_outputs(exit_options); }

// Events the run will never reach are worth a note: the script was probably meant for a
// longer run.
void note_undelivered(const app_options_rec& o, const std::vector<app_event_rec>& events) {
    std::size_t late = 0;
    for (const app_event_rec& e : events) late += e.frame > o.frames;
    if (late == 0) return;
    app_report("note: " + std::to_string(late) + " event" + (late == 1 ? "" : "s") + " of " +
               o.events_file + " come" + (late == 1 ? "s" : "") + " after the last frame (" +
               std::to_string(o.frames) + ") and will not be delivered");
}

} // namespace

int tessaly_main(int argc, char** argv) {
    asys_start(argc > 0 ? argv[0] : nullptr);
    tsl_start();
    init_font();

    app_options_rec o;
    std::string error;
    if (!parse_app_options(argc, argv, o, error)) {
        app_report(error);
        std::fprintf(stderr, "Try 'tessaly --help' for the options.\n");
        return status_usage;
    }
    if (o.help) {
        std::fputs(app_usage().c_str(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("%s\n", app_version().c_str());
        return 0;
    }
    if (o.check) return run_check(o.check_files, o.verbose);

    if (!o.base.empty()) ce_curdir = base_dir_from_option(o.base);
    app_render = !o.no_render;
    std::vector<app_event_rec> events;
    app_script_size recorded;
    if (!o.events_file.empty()) {
        if (!read_events_file(o.events_file, events, error, &recorded)) {
            app_report(error);
            return status_usage;
        }
        // A recording replays at the size it was made at unless --size says otherwise.
        if (!o.size_given && recorded.width > 0) {
            o.width = recorded.width;
            o.height = recorded.height;
        }
        note_undelivered(o, events);
    }
    if (o.width < app_min_supported_width || o.height < app_min_supported_height)
        app_report("note: the smallest supported screen is " +
                   std::to_string(app_min_supported_width) + "x" +
                   std::to_string(app_min_supported_height) + "; at " + std::to_string(o.width) +
                   "x" + std::to_string(o.height) + " the buttons may cover the craft");
    if (!o.record_file.empty() && !open_recording(o.record_file, o.width, o.height)) return 1;
    exit_options = o;
    app_exit_outputs = write_exit_outputs;
    if (!choose_host(o, events, argc, argv)) return 1;
    if (!start_telemetry(o)) return 1;

    try {
        app_startup(o.width, o.height);
    } catch (const std::exception& e) {
        app_report(std::string("cannot start: ") + e.what());
        return 1;
    }
    sdiloop();

    const bool written = write_outputs(o);
    b2_world_free(phys);
    free_predict();
    return written ? 0 : 1;
}
