// The application shell: presets, the frame callback, the two key tables, panning and zoom,
// the button panel and exit saving. Failures the player must know about (a preset file
// that cannot be read, a save that fails, a fault inside a frame) are reported on stderr.
#include "app/app_shell.h"

#include "app/app_options.h"
#include "app/instruments.h"
#include "app/predict.h"
#include "base/asys.h"
#include "base/strval.h"
#include "display/sdisdl.h"
#include "editor/editor.h"
#include "graphics/graph32.h"
#include "graphics/text32.h"
#include "gui/gg_sys.h"
#include "sim/engine.h"
#include "sim/speed_levels.h"
#include "sim/tsl.h"
#include "sim/tsl_draw.h"
#include "sim/tsl_held_keys.h"
#include "sim/tsl_rec.h"
#include "sim/tsl_saveload.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <system_error>

// Connects the display's frame and event callbacks to the simulation, the GUI, the instruments and
// the build-mode editor. Start-up builds the world and loads a scene before it opens the display,
// because the callbacks work on the scene globals. An event goes to the active editor first, then
// to the instruments, and reaches the shell's own handlers if neither takes it. A frame steps the
// simulation, draws the world, places the buttons and draws the GUI between locking and unlocking
// the screen. Exceptions in either callback end the process with status 1, while a normal exit
// saves the scene first.
gg_wndtype app_window{};
std::vector<pgg_btnrec> app_buttons;
// Index 6 is the place of "Running" in button_specs; app_make_gui sets it again from the number of
// buttons it has created.
std::int32_t app_running_button = 6;
bool app_render = true;

namespace {

// One key the tables bind: its code, the key name handed to the scene, and what it does.
struct key_binding {
    std::uint16_t code;
    const char* name;
    bool motor;  // motors on at press, off at release (following keys still held)
    bool remove; // delete_by_key on release, after the motor
};

// A code listed here ends the handling in key_pressed and key_released, so a shell command given
// the same code would not be reached. "1" uses both flags: press starts its motor, release stops
// the motor and then deletes by key.
constexpr key_binding key_bindings[] = {
    {9, "tab", false, true}, {49, "1", true, true},   {50, "2", true, true},
    {51, "3", true, false},  {91, "[", true, false},  {93, "]", true, false},
    {97, "a", true, false},  {100, "d", true, false}, {113, "q", false, true},
    {115, "s", true, false}, {119, "w", true, false}, {120, "x", false, true},
};

constexpr std::uint16_t key_esc = 27;
constexpr std::uint16_t key_space = 32;
constexpr std::uint16_t key_zero = 48;
constexpr std::uint16_t key_equals = 61;
constexpr std::uint16_t key_build = 98; // b

// zoom is world units per pixel, since draw_frame passes 1 / zoom as the scale. Dividing by a
// factor therefore magnifies: from zoom 3, arrow up gives 2.
constexpr double wheel_zoom_factor = 1.1;
constexpr double arrow_zoom_factor = 1.5;

// The result points into the constant table, so it stays valid for the whole run; null means the
// key is not bound.
const key_binding* find_binding(std::uint16_t code) {
    for (const key_binding& b : key_bindings)
        if (b.code == code) return &b;
    return nullptr;
}

// The buttons in creation order: caption and tag.
struct button_spec {
    const char* caption;
    std::int32_t tag;
};

// The order fixes the layout, as the k-th entry sits k steps above the bottom edge. "Running" must
// stay last, because app_make_gui takes the last entry's index for it.
constexpr button_spec button_specs[] = {
    {"Exit", tag_exit},          {"Reset to D", tag_reset_d}, {"Reset to C", tag_reset_c},
    {"Reset to B", tag_reset_b}, {"Reset to A", tag_reset_a}, {">>", tag_speedup},
    {"Running", tag_running},
};

const char* preset_caption(std::int32_t tag) {
    for (const button_spec& b : button_specs)
        if (b.tag == tag) return b.caption;
    return "preset";
}

std::int32_t load_scene(const std::string& name, vec2 offset) {
    return load_sim(scene_path(name), offset);
}

// Engines follow the keys by name while they are held; t and g step the throttle.
void engine_input(std::uint16_t code, bool down) {
    constexpr std::uint16_t key_throttle_up = 116;   // t
    constexpr std::uint16_t key_throttle_down = 103; // g
    // A larger code would lose its high bits in the cast to char and could pass for an ordinary
    // key.
    if (code < sdi_special_key_offset) {
        const char name = char(code);
        engine_key(std::string_view(&name, 1), down);
    }
    if (down && code == key_throttle_up) throttle_up();
    if (down && code == key_throttle_down) throttle_down();
}

// Engines see the release first, even for keys in the table. The switches below flip on release,
// so one press and release changes them once.
void key_released(std::uint16_t code) {
    engine_input(code, false);
    if (const key_binding* b = find_binding(code)) {
        if (b->motor) motor_key_up(b->name);
        if (b->remove) delete_by_key(b->name);
        return;
    }
    if (code == key_esc) app_save_and_exit();
    if (code == key_space) running = !running;
    if (code == key_equals) spr_run = !spr_run;
}

void key_pressed(std::uint16_t code) {
    engine_input(code, true);
    if (const key_binding* b = find_binding(code)) {
        if (b->motor) motor_key_down(b->name);
        return;
    }
    if (code == key_zero) update_linkage();
    if (code == key_build) editor_enter(&app_window);
    if (code == sdi_key_arrow_up) zoom = zoom / arrow_zoom_factor;
    if (code == sdi_key_arrow_down) zoom = zoom * arrow_zoom_factor;
}

void pointer_moved(std::int32_t x, std::int32_t y, tshiftstate shift) {
    // The drag is measured from mx and my, which are updated after the pan and also without a
    // button held, so a new drag starts at the latest position without a jump.
    if (shift & (ssLeft | ssRight)) {
        // In double: pointer positions far apart would overflow a 32-bit difference.
        pan.x = pan.x - (double(x) - double(mx)) * zoom;
        // Screen y grows downward and world y upward, hence the opposite sign. At zoom 2, a drag
        // of 10 pixels right and 5 down changes pan by (-20, +10), and the scene follows the
        // pointer.
        pan.y = pan.y + (double(y) - double(my)) * zoom;
    }
    mx = x;
    my = y;
    gg_mousemove(shift, x, y);
}

// Wheel turns arrive as button presses with ssup or ssdown set. The GUI gets the press in either
// case.
void button_pressed(std::int32_t x, std::int32_t y, tshiftstate shift) {
    if (shift & ssup) zoom = zoom / wheel_zoom_factor;
    if (shift & ssdown) zoom = zoom * wheel_zoom_factor;
    gg_mousedwn(shift, x, y);
}

void dispatch_event(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
                    tshiftstate shift) {
    // Close requests and reshapes pass the editor by, so the program can still be closed and its
    // screen resized in build mode.
    if (editor_active() && kind != sdi_ev_close && kind != app_ev_reshape)
        return editor_event(kind, x, y, key, shift);
    if (instruments_event(kind, x, y, key, shift)) return;
    switch (kind) {
    case sdi_ev_close:
        // This call does not return, so control cannot fall through into the key release case.
        app_save_and_exit();
    case sdi_ev_key_up:
        key_released(key);
        break;
    case sdi_ev_key_down:
        key_pressed(key);
        break;
    case sdi_ev_move:
        pointer_moved(x, y, shift);
        break;
    case sdi_ev_btn_up:
        gg_mouseup(shift, x, y);
        break;
    case sdi_ev_btn_down:
        button_pressed(x, y, shift);
        break;
    case app_ev_reshape:
        app_reshape(x, y);
        break;
    default:
        break;
    }
}

// The tracked element's world position and its body, when it has one.
bool tracked_body(pbody_rec& body, vec2& p) {
    std::int32_t obi = -1, eli = -1;
    // obi and eli index ob and its elems, so they may be used only after the id has resolved.
    if (!id_to_ne(trk_id, obi, eli)) return false;
    body = ob[std::size_t(obi)].body;
    // An object without a body has no world point to ask for. The caller then draws neither the
    // inset nor the speed.
    if (!body) return false;
    p = body_getworldpoint(body, ob[std::size_t(obi)].elems[std::size_t(eli)].off);
    return true;
}

void draw_inset_and_speed() {
    pbody_rec body = nullptr;
    vec2 p{};
    if (!tracked_body(body, p)) return;
    // The inset is centred on the first planet, or on the origin when there are none.
    const vec2 centre = planets.empty() ? vec2{} : planets[0].pos;
    const vec2 v = body->linear_velocity;
    gravdrw(centre, p);
    gravpred(5, centre, p, v);
    // The overlay is put down second so that it lies over the prediction.
    putsprt32(&sdiscrp, &predict_buffer, 0, 0);
    putsprt32(&sdiscrp, &overlay_buffer, 0, 0);
    const double speed = std::sqrt(v.x * v.x + v.y * v.y);
    wrftxt32(&sdiscrp, 10, 10, strcv(speed, 1, 3), 0);
}

void draw_frame() {
    drfrect32(&sdiscrp, 0, 0, scrx - 1, scry - 1, gclblack);
    // A true result means the instruments have drawn their own view in place of the scene.
    // Otherwise the view centre is pan plus trk, which makes pan an offset that survives movement
    // of the tracker.
    if (!instruments_draw_world(&sdiscrp))
        tsl_draw_scene(&sdiscrp, vec2{pan.x + trk.x, pan.y + trk.y}, 1 / zoom);
    draw_inset_and_speed();
    instruments_draw_overlays(&sdiscrp);
}

// The buttons follow the bottom edge when the screen size changes, and the window they hang
// on keeps the screen's size, so that they stay inside its mouse boxes.
void anchor_buttons() {
    app_window.width = scrx;
    app_window.height = scry;
    // On a screen 600 high, "Exit" (k = 0) goes to y = 575, "Running" (k = 6) to 425 and "Build"
    // (k = 7) to 400.
    for (std::size_t k = 0; k < app_buttons.size(); ++k)
        app_buttons[k]->widget->y = scry - app_button_step * std::int32_t(k + 1);
    // Copied on each pass because the space key and the button both change running. The index test
    // covers the time before the buttons exist.
    if (std::size_t(app_running_button) < app_buttons.size())
        app_buttons[std::size_t(app_running_button)]->down = running;
    // "Build" shows only where the build-mode screen fits (b works everywhere).
    if (std::size_t(app_running_button) + 1 < app_buttons.size())
        app_buttons[std::size_t(app_running_button) + 1]->widget->shown = editor_fits();
}

void run_frame(double t, double dt) {
    // Without the lock the whole frame is skipped, including the simulation step. Past this point
    // both paths must unlock and flip.
    if (!sdilock()) return;
    sdicursor(1);
    // Build mode replaces the simulation step, the scene and the button panel, so the world stands
    // still while the editor is active.
    if (editor_active()) {
        editor_frame(t, app_render);
        instruments_frame_end();
        sdiunlock();
        sdiflip();
        return;
    }
    if (running) sim_step(dt);
    if (app_render) draw_frame();
    // Done without rendering too, since the mouse boxes depend on these positions, and before the
    // GUI is drawn so that a resize shows in the same frame.
    anchor_buttons();
    if (app_render) gg_generaldraw(vec{0, 0, 0}, t, 0);
    instruments_frame_end();
    sdiunlock();
    sdiflip();
}

// Ends the program after a failure inside a frame (frame > 0) or an event (frame 0). The
// message is written without allocating: the failure may be that memory ran out.
[[noreturn]] void fail(std::int32_t frame, const char* what) {
    // The catch-all handlers pass null, having no message to give.
    if (!what) what = "unknown failure";
    if (frame > 0)
        std::fprintf(stderr, "tessaly: frame %d failed: %s\n", int(frame), what);
    else
        std::fprintf(stderr, "tessaly: input event failed: %s\n", what);
    std::fflush(stderr);
    // The scene is not saved on this path, so current.scn keeps its last saved state.
    std::exit(1);
}

} // namespace

// No separator is inserted, so ce_curdir must already end with any that is needed.
std::string scene_path(const std::string& name) { return ce_curdir + name; }

bool (*app_exit_outputs)() = nullptr;

// A negative size becomes 0. The buttons are not moved here; anchor_buttons picks up the new scrx
// and scry in the next frame.
void app_reshape(std::int32_t width, std::int32_t height) {
    const std::int32_t w = std::clamp<std::int32_t>(width, 0, app_max_screen_side);
    const std::int32_t h = std::clamp<std::int32_t>(height, 0, app_max_screen_side);
    scrx = w;
    scry = h;
    sdi_alloc_screen(w, h);
}

void app_report(const std::string& message) {
    std::fprintf(stderr, "tessaly: %s\n", message.c_str());
    std::fflush(stderr);
}

// The object and hinge records hold pointers into the world, so they are emptied right after it is
// freed and before a new one is built. trk_id is left alone, and the preset loaders set it.
void clr_sys() {
    b2_world_free(phys);
    ob.clear();
    hinges.clear();
    springs.clear();
    links.clear();
    init_tsl();
    mk_planets();
}

// With the error code, a failed existence check does not throw but counts as no saved file, and
// the default scene loads. A file that exists but cannot be read is not replaced by the default.
void load_sav() {
    const std::string saved = scene_path("scn/current.scn");
    std::error_code ec;
    if (std::filesystem::exists(saved, ec))
        trk_id = load_sim(saved, vec2{0, 0});
    else
        trk_id = load_scene("scn/default.scn", vec2{0, 0});
    upd_tracker();
}

void load_def() {
    trk_id = load_scene("scn/default.scn", vec2{0, 0});
    upd_tracker();
}

// Scenes are added to what is already there, so callers clear the world first. The boosters and
// the ship must all be loaded before the links, which look up their elements by id.
void load_b() {
    load_scene("scn/debris.scn", vec2{0, 0});
    const std::int32_t r1 = load_scene("scn/tiny_booster.scn", vec2{8.42, -7.5});
    const std::int32_t r2 = load_scene("scn/tiny_booster.scn", vec2{20.42, -7.5});
    trk_id = load_scene("scn/triangle_ship.scn", vec2{0, 0});
    for (const std::int32_t booster : {r1, r2}) {
        link_rec l;
        l.ob_a = l.ob_b = l.el_a = l.el_b = -1;
        l.key = "tab";
        // An id that does not resolve leaves the link in the list but unused, with -1 in the
        // indexes not filled in.
        l.used = id_to_ne(booster, l.ob_a, l.el_a) && id_to_ne(trk_id, l.ob_b, l.el_b);
        links.push_back(l);
    }
    // Relinking works on the links just added, so it has to come after the loop.
    update_linkage();
    upd_tracker();
}

// The debris scene's id is dropped; the craft loaded after it is the one tracked.
void load_c() {
    load_scene("scn/debris.scn", vec2{0, 0});
    trk_id = load_scene("scn/tiny_booster.scn", vec2{0, 0});
    upd_tracker();
}

void load_d() {
    load_scene("scn/debris.scn", vec2{0, 0});
    trk_id = load_scene("scn/lander_big.scn", vec2{0, 0});
    upd_tracker();
}

void app_make_gui() {
    if (!app_buttons.empty()) return; // windows and buttons live for the whole run
    wswcl_downed = gclred;
    gg_addwswin(&app_window, 0, 0, scrx, scry, true, "Total", nullptr, nullptr, nullptr);
    app_window.decorated = false;
    app_window.passthrough = true;
    std::int32_t k = 1;
    for (const button_spec& b : button_specs) {
        app_buttons.push_back(gg_addbtn(&app_window, app_button_x, scry - app_button_step * k,
                                        app_button_width, app_button_height, b.caption, b.tag,
                                        onbtns, nullptr));
        ++k;
    }
    // Taken before "Build" is appended: seven buttons give index 6. Moved below the next call, it
    // would point at "Build".
    app_running_button = std::int32_t(app_buttons.size()) - 1;
    app_buttons.push_back(gg_addbtn(&app_window, app_button_x, scry - app_button_step * k,
                                    app_button_width, app_button_height, "Build (b)", tag_build,
                                    onbtns, nullptr));
    app_buttons.back()->widget->shown = editor_fits();
}

// The scene loads before the display opens, so an unreadable file throws without a window
// appearing. The inset width and button positions use the screen size and therefore come after
// setsdi; a 1024-pixel screen gives a 768-pixel inset, a 640-pixel one 640.
void app_startup(std::int32_t width, std::int32_t height) {
    init_tsl();
    running = true;
    mk_planets();
    load_sav();
    setsdi(width, height, 32, false, "Tessaly", maintim_32, mainevent);
    init_predict(std::min<std::int32_t>(scrx, 768), 128);
    app_make_gui();
}

// Failures stop here instead of passing through the display code that calls back. Adding 1 names
// the frame in progress and keeps 0 free for events.
void maintim_32(double t, double dt) {
    try {
        run_frame(t, dt);
    } catch (const std::exception& e) { fail(sdi_frames_done + 1, e.what()); } catch (...) {
        fail(sdi_frames_done + 1, nullptr);
    }
}

void mainevent(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
               tshiftstate shift) {
    try {
        dispatch_event(kind, x, y, key, shift);
    } catch (const std::exception& e) { fail(0, e.what()); } catch (...) {
        fail(0, nullptr);
    }
}

void onbtns(pgg_btnrec btn) {
    const std::int32_t tag = btn->tag;
    if (tag == tag_exit) app_save_and_exit();
    if (tag == tag_speedup) {
        speedup = !speedup;
        speed_level = 1; // ">>" is x4 whatever level "." had reached
        btn->down = speedup;
    }
    // The button's pressed look is not set here, as anchor_buttons copies it from running.
    if (tag == tag_running) running = !running;
    if (tag == tag_build) editor_enter(&app_window);
    // Relies on the four reset tags being consecutive, 1 to 4. Other tags must not reach the
    // clearing below.
    if (tag < tag_reset_a || tag > tag_reset_d) return;
    clr_sys();
    instruments_scene_reset();
    try {
        if (tag == tag_reset_a) load_def();
        if (tag == tag_reset_b) load_b();
        if (tag == tag_reset_c) load_c();
        if (tag == tag_reset_d) load_d();
    } catch (const scene_io_error& e) {
        // The old scene is already gone, so what remains is whatever loaded before the failure: if
        // preset B fails at the ship, the debris and both boosters stay. Other exceptions leave
        // this handler.
        app_report(std::string(preset_caption(tag)) +
                   ": cannot read scene file, keeping what was loaded: " + e.what());
    }
}

// A failed save exits at once, without running app_exit_outputs.
void app_save_and_exit() {
    const std::string path = scene_path("scn/current.scn");
    try {
        save_sim(path);
    } catch (const std::exception& e) {
        app_report(std::string("cannot save the scene: ") + e.what());
        std::exit(1);
    }
    // No hook or a hook returning true gives status 0; false gives 1.
    std::exit(app_exit_outputs && !app_exit_outputs() ? 1 : 0);
}
