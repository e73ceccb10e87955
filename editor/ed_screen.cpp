// The build-mode screen: its window and widgets (parts palette, tools, the save and load
// dialogs) and the mapping of mouse and keys to edits; the drawing is in ed_draw.cpp.
//
// [SECTION] state and layout
// [SECTION] picking and messages
// [SECTION] commands
// [SECTION] dialogs
// [SECTION] input
// [SECTION] entry points
#include "editor/editor.h"

#include "base/asys.h"
#include "editor/ed_file.h"
#include "editor/ed_screen.h"
#include "editor/ed_view.h"
#include "gui/gg_list.h"
#include "gui/gg_sys.h"
#include "gui/gg_textfield.h"
#include "gui/gg_toggle.h"
#include "gui/gg_widgets.h"
#include "gui/grpgui.h"
#include "sim/engine.h"
#include "sim/tsl_held_keys.h"
#include "sim/tsl_rec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// [SECTION] state and layout ----------------------------------------------------------------

ed_screen_rec screen_state{};
// True from editor_enter to editor_leave. Frames and events are ignored while it is false.
bool active = false;
// Value that editor_leave copies back into running; launch sets it to true first so that the
// simulation runs.
bool running_before = false;
// Panel hidden during build mode and shown again on leaving; may be null.
gg_wndtype* game_panel = nullptr;
gg_wndtype window{};
// The window and its widgets are built on the first entry and kept for later ones.
bool made = false;

// Tool buttons, by tag.
enum tool_tag : int32_t {
    // Palette buttons use their kind index as tag, so tool tags start well above them. The first
    // four must stay consecutive and in the order of tool_down, because make_window finds a
    // button's state by tag - t_select: t_hinge gives slot 2.
    t_select = 100,
    t_weld,
    t_hinge,
    t_spring,
    t_rotate,
    t_mirror,
    t_delete,
    t_key,
    t_key2,
    t_track,
    t_undo,
    t_redo,
    t_new,
    t_save,
    t_load,
    t_launch,
    t_leave,
    t_help,
    t_dialog_ok = 200,
    t_dialog_cancel,
};

struct tool_spec {
    const char* caption;
    int32_t tag;
};
// The order here is the order of the rows in the right column.
constexpr tool_spec tool_specs[] = {
    {"Select/move (v)", t_select},
    {"Weld (w)", t_weld},
    {"Hinge (h)", t_hinge},
    {"Spring (p)", t_spring},
    {"Turn (r/R)", t_rotate},
    {"Mirror (m)", t_mirror},
    {"Delete (Del)", t_delete},
    {"Set key (k)", t_key},
    {"2nd key (K)", t_key2},
    {"Track (t)", t_track},
    {"Undo (z)", t_undo},
    {"Redo (y)", t_redo},
    {"New (n)", t_new},
    {"Save... (s)", t_save},
    {"Load... (o)", t_load},
    {"Launch (l)", t_launch},
    {"Leave (b)", t_leave},
    {"Help (F1)", t_help},
};
constexpr int32_t tool_count = int32_t(sizeof tool_specs / sizeof tool_specs[0]);

// Position in these vectors is the row number that layout uses.
std::vector<pgg_btnrec> palette_buttons;
std::vector<pgg_btnrec> tool_buttons;
std::vector<char> palette_down_store; // linked states (bool as char: vector<bool> has no refs)
bool tool_down[5] = {};               // select, weld, hinge, spring, help
pgg_toggle_rec grid_toggle = nullptr;

enum class dialog { none, save, load };
// Anything but none sends the keys to the dialog and blocks the canvas and the tool buttons.
dialog open_dialog = dialog::none;
// The dialog widgets exist all the time after make_window; show_dialog shows those the open dialog
// needs.
pgg_textfield_rec name_field = nullptr;
pgg_list_rec file_list = nullptr;
pgg_btnrec dialog_ok = nullptr;
pgg_btnrec dialog_cancel = nullptr;
std::string dialog_title{};

constexpr int32_t pick_reach = 7; // pixels around a joint marker that pick it

// Widgets are created at (0, 0) and placed here, on every frame and whenever a dialog opens or
// closes, so they follow the screen size. The dialog widgets are used without a null test, so they
// must exist before the first call.
void layout() {
    window.width = scrx;
    window.height = scry;
    for (std::size_t i = 0; i < palette_buttons.size(); ++i) {
        palette_buttons[i]->widget->x = margin;
        palette_buttons[i]->widget->y = top + row_step * int32_t(i);
    }
    for (std::size_t i = 0; i < tool_buttons.size(); ++i) {
        tool_buttons[i]->widget->x = scrx - column_w - margin;
        tool_buttons[i]->widget->y = top + row_step * int32_t(i);
    }
    if (grid_toggle) {
        grid_toggle->widget->x = margin;
        grid_toggle->widget->y = top + row_step * int32_t(palette_buttons.size()) + 6;
    }
    const ed_dialog_box box = ed_dialog_geometry(open_dialog == dialog::load);
    const int32_t x = box.x, y = box.y, w = box.w, h = box.h;
    // The name field and the file list share one spot, since at most one of them is shown.
    name_field->widget->x = x + 10;
    name_field->widget->y = y + 26;
    file_list->widget->x = x + 10;
    file_list->widget->y = y + 26;
    dialog_ok->widget->x = x + 10;
    dialog_ok->widget->y = y + h - 28;
    dialog_cancel->widget->x = x + w / 2 + 5;
    dialog_cancel->widget->y = y + h - 28;
}

// [SECTION] picking and messages -------------------------------------------------------------

void say(std::string m) { screen_state.message = std::move(m); }

// A pending key binding is dropped with the pick, or the next key would be bound to something no
// longer picked.
void pick_none(ed_screen_rec& s) {
    s.pick = ed_pick::none;
    s.picked = -1;
    s.wait = ed_wait_key::none;
}

// A negative index turns the kind into none, so pick and picked can't disagree. A pending key
// binding belongs to the former pick and ends here.
void pick(ed_screen_rec& s, ed_pick what, int32_t index) {
    s.pick = index < 0 ? ed_pick::none : what;
    s.picked = index;
    s.wait = ed_wait_key::none;
}

// A joint marker within pick_reach pixels of (x, y): the hinge or spring, else -1.
int32_t joint_at(const ed_screen_rec& s, int32_t x, int32_t y, ed_pick& what) {
    const ed_craft_rec& c = s.craft;
    const auto near = [&](vec2 p) {
        const vec2 q = to_px(s, p);
        // Measured in pixels, so a marker is equally easy to hit at any zoom.
        return std::hypot(q.x - x, q.y - y) <= pick_reach;
    };
    // Counts down so that of overlapping markers the joint with the higher index wins. Hinges go
    // before springs and springs before welds.
    for (int32_t i = int32_t(c.hinges.size()) - 1; i >= 0; --i)
        if (joint_live(c, c.hinges[std::size_t(i)]) &&
            near(hinge_anchor(c, c.hinges[std::size_t(i)]))) {
            what = ed_pick::hinge;
            return i;
        }
    for (int32_t i = int32_t(c.springs.size()) - 1; i >= 0; --i) {
        const spring_rec& r = c.springs[std::size_t(i)];
        if (!joint_live(c, r)) continue;
        const vec2 a = spring_end(c, r.ob_a, r.pos_a), b = spring_end(c, r.ob_b, r.pos_b);
        // A spring's marker is the midpoint between its two ends.
        if (near(nmulv(addv(a, b), 0.5))) {
            what = ed_pick::spring;
            return i;
        }
    }
    // A weld's marker lies midway between its parts' centres.
    for (int32_t i = int32_t(c.links.size()) - 1; i >= 0; --i) {
        const link_rec& l = c.links[std::size_t(i)];
        if (!joint_live(c, l)) continue;
        const vec2 m =
            nmulv(addv(c.parts[std::size_t(l.ob_a)].pos, c.parts[std::size_t(l.ob_b)].pos), 0.5);
        // Welds have a smaller reach, 4 pixels instead of pick_reach, which leaves more of the
        // parts around them clickable.
        if (std::hypot(to_px(s, m).x - x, to_px(s, m).y - y) <= 4) {
            what = ed_pick::weld;
            return i;
        }
    }
    // what keeps the caller's value when nothing is hit.
    return -1;
}

// Text of v with the given number of decimals: fixed(1.5, 2) gives "1.50". snprintf cuts a result
// that would not fit in b.
std::string fixed(double v, int decimals) {
    char b[64];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

std::string key_or_none(const std::string& k) { return k.empty() ? "none" : ed_key_label(k); }

// Key name for a key code as scene files name keys, "" for keys without a name.
std::string key_name(std::uint16_t code) {
    if (code == 9) return "tab";
    // Printable ASCII without the space: 97 gives "a", while 32 and 127 have no name.
    if (code > 32 && code < 127) return std::string(1, char(code));
    return {};
}

// The buttons are linked to these variables by pointer, so writing them is enough to show which
// button is down. Call it after a change of tool, kind or help.
void refresh_buttons() {
    ed_screen_rec& s = screen_state;
    for (std::size_t i = 0; i < palette_down_store.size(); ++i)
        palette_down_store[i] = s.tool == ed_tool::place && s.kind == int32_t(i);
    tool_down[0] = s.tool == ed_tool::select;
    tool_down[1] = s.tool == ed_tool::weld;
    tool_down[2] = s.tool == ed_tool::hinge;
    tool_down[3] = s.tool == ed_tool::spring;
    tool_down[4] = s.help;
}

// Run after every edit, undo and pick, because an edit can remove what is picked. It first drops
// picks that no longer exist, then builds the info line from what is left.
void after_change() {
    ed_screen_rec& s = screen_state;
    if (s.pick == ed_pick::part && !ed_part_live(s.craft, s.picked)) pick_none(s);
    // An undo can shorten the vector, so the bound is tested before the record is read.
    if (s.pick == ed_pick::hinge && (std::size_t(s.picked) >= s.craft.hinges.size() ||
                                     !s.craft.hinges[std::size_t(s.picked)].used))
        pick_none(s);
    if (s.pick == ed_pick::spring && (std::size_t(s.picked) >= s.craft.springs.size() ||
                                      !s.craft.springs[std::size_t(s.picked)].used))
        pick_none(s);
    if (s.pick == ed_pick::weld && (std::size_t(s.picked) >= s.craft.links.size() ||
                                    !s.craft.links[std::size_t(s.picked)].used))
        pick_none(s);
    // A half-made pair whose first part has gone must start over.
    if (!ed_part_live(s.craft, s.first)) s.first = -1;
    ed_refresh_info(s);
    refresh_buttons();
}

// Shows the outcome of an edit and brings picks, info line and buttons up to date. A caller that
// wants the new item picked must do so first, since the info line describes the pick.
void report(const ed_result& r) {
    say(r.message);
    after_change();
}

// [SECTION] commands -------------------------------------------------------------------------

void set_tool(ed_tool t) {
    ed_screen_rec& s = screen_state;
    s.tool = t;
    // Changing tools abandons a half-made pair, so a part chosen for a weld can't end up in a
    // hinge.
    s.first = -1;
    // Outside the placing tool a ghost appears only during a drag, which turns it on by itself.
    s.ghost_shown = t == ed_tool::place;
    s.wait = ed_wait_key::none;
    if (t == ed_tool::weld)
        say("Weld: pick two parts to weld them, or two welded parts to part them");
    if (t == ed_tool::hinge)
        say("Hinge: pick the body part, then the part that turns (the pivot is its centre)");
    if (t == ed_tool::spring)
        say("Spring: pick two parts to join them by a spring, or to remove one");
    if (t == ed_tool::select) say("Select: click a part to pick it, drag to move it");
    refresh_buttons();
}

void choose_kind(int32_t kind) {
    ed_screen_rec& s = screen_state;
    // The number and letter keys are fixed, so they can ask for a kind the palette does not have.
    if (kind < 0 || std::size_t(kind) >= ed_palette().size()) return;
    s.kind = kind;
    // Goes before the ghost and the message, because set_tool resets the state of the former tool.
    set_tool(ed_tool::place);
    ob_rec p = ed_make_part(kind, s.cursor);
    // Computed at once from the last cursor position, so that Enter can place the part without a
    // mouse move. The -1 says that the ghost is no part of the craft yet; dragging passes the
    // part's own index instead.
    s.ghost = ed_snap(s.craft, p, s.cursor, -1, s.grid);
    say(std::string("Placing ") + ed_palette()[std::size_t(kind)].name +
        ": click, or Enter at the cross (arrows move it); Esc stops");
}

void place_at(vec2 p) {
    ed_screen_rec& s = screen_state;
    const ed_result r = ed_place(s.craft, s.history, s.kind, p, s.grid);
    // The new part is picked before report, so the info line describes it.
    if (r.ok) pick(s, ed_pick::part, r.index);
    report(r);
}

// Called twice for a joint: the first call stores the part, the second makes the edit with both. A
// click on empty canvas passes -1 and leaves a stored first part as it is.
void pair_pick(int32_t part) {
    ed_screen_rec& s = screen_state;
    if (part < 0) return say("Pick a part (no part there)");
    if (s.first < 0) {
        s.first = part;
        return say("Now pick the second part (Esc to start again)");
    }
    const int32_t a = s.first;
    // Cleared before the edit, so the next click starts a new pair whether the edit succeeds or
    // not.
    s.first = -1;
    ed_result r{};
    if (s.tool == ed_tool::weld) r = ed_weld(s.craft, s.history, a, part);
    if (s.tool == ed_tool::hinge) r = ed_hinge(s.craft, s.history, a, part);
    if (s.tool == ed_tool::spring) r = ed_spring(s.craft, s.history, a, part);
    // The same call also removes a hinge that is already there, so success alone does not mean
    // there is one to pick. The start of the message tells the cases apart, which ties this test
    // to the wording used by ed_hinge.
    if (r.ok && s.tool == ed_tool::hinge && r.message.rfind("Hinged", 0) == 0)
        pick(s, ed_pick::hinge, r.index);
    // As with hinges, a removed spring must not be picked.
    if (r.ok && s.tool == ed_tool::spring && r.message.rfind("Sprung", 0) == 0)
        pick(s, ed_pick::spring, r.index);
    report(r);
}

void turn(int32_t steps) {
    ed_screen_rec& s = screen_state;
    // While placing, the last placed part may still be picked; turning it here would act on
    // something other than the ghost.
    if (s.tool == ed_tool::place) return say("Turn works on placed parts: pick one first");
    if (s.pick != ed_pick::part) return say("Pick a part to turn");
    report(ed_rotate(s.craft, s.history, s.picked, steps, s.grid));
}

// Decides what the next key press will bind; take_key does the binding. second is false for k and
// true for K, and the order of the tests gives each kind of pick its meaning for the two.
void wait_key(bool second) {
    ed_screen_rec& s = screen_state;
    // A thrust above 0 is what makes a part an engine here.
    if (s.pick == ed_pick::part && second && ed_part_live(s.craft, s.picked) &&
        s.craft.parts[std::size_t(s.picked)].elems[0].thrust > 0.0) {
        s.wait = ed_wait_key::engine_burn;
        return say("Press the key that burns this engine in flight (e, r, 1, 2, 3, the brackets, "
                   "a, d, s, w); Esc cancels");
    }
    if (s.pick == ed_pick::part && !second) {
        s.wait = ed_wait_key::part_delete;
        return say("Press the key that drops this part in flight (Tab, 1, 2, q, x); "
                   "Backspace clears, Esc cancels");
    }
    if (s.pick == ed_pick::weld && !second) {
        s.wait = ed_wait_key::weld_release;
        return say("Press the key that releases this weld in flight (Tab, 1, 2, q, x); "
                   "Backspace clears, Esc cancels");
    }
    if (s.pick == ed_pick::hinge) {
        s.wait = second ? ed_wait_key::hinge_backward : ed_wait_key::hinge_forward;
        return say(std::string("Press the key that drives the hinge ") +
                   (second ? "backward" : "forward") +
                   " (1, 2, 3, the brackets, a, d, s, w); Backspace clears, Esc cancels");
    }
    // Reached only with K on a part that has no thrust.
    if (s.pick == ed_pick::part)
        return say(
            "A part has a drop key (k); engines also a burn key (K); hinges two keys (k, K)");
    if (s.pick == ed_pick::spring)
        return say("Springs have no keys (= switches all springs in flight)");
    say("Pick a part or a hinge first, then bind a key");
}

// Ends the wait started by wait_key. The edit goes by s.picked, which still fits because changing
// the pick would have cancelled the wait.
void take_key(std::uint16_t code) {
    ed_screen_rec& s = screen_state;
    const ed_wait_key w = s.wait;
    // Reset before anything else, so a refused key ends the wait too and the following key is an
    // ordinary command again.
    s.wait = ed_wait_key::none;
    if (code == 27) return say("No key bound");
    // Backspace (8) and Delete (127) give an empty name, which clears the binding.
    const std::string name = code == 8 || code == 127 ? std::string() : key_name(code);
    // Other keys without a name also come out empty and must be stopped here, or they would clear
    // the binding.
    if (name.empty() && !(code == 8 || code == 127))
        return say("That key has no name the game knows: nothing bound");
    if (w == ed_wait_key::part_delete)
        return report(ed_set_part_key(s.craft, s.history, s.picked, name));
    if (w == ed_wait_key::engine_burn)
        return report(ed_set_engine_key(s.craft, s.history, s.picked, name));
    if (w == ed_wait_key::weld_release)
        return report(ed_set_weld_key(s.craft, s.history, s.picked, name));
    // Only the two hinge waits are left at this point, so anything but forward means backward.
    report(ed_set_hinge_key(s.craft, s.history, s.picked, w == ed_wait_key::hinge_forward, name));
}

// a: + (1) or - (-1); b: > (2) or < (0.5); d: ] (1.5) or [ (1 / 1.5).
void tune(double a, double b, double d = 1.0) {
    // Callers change one argument and leave the others neutral (0, 1 and 1). The signs and ratios
    // are translated here into the steps that each kind of item takes.
    ed_screen_rec& s = screen_state;
    if (s.pick == ed_pick::part && ed_part_live(s.craft, s.picked) &&
        s.craft.parts[std::size_t(s.picked)].elems[0].thrust > 0.0) {
        if (d != 1.0)
            return say("The bracket keys change the damping of springs; engines use + - < >");
        return report(ed_tune_engine(s.craft, s.history, s.picked,
                                     a > 0   ? 1.25
                                     : a < 0 ? 0.8
                                             : 1.0,
                                     b > 1   ? 5.0
                                     : b < 1 ? -5.0
                                             : 0.0));
    }
    // Handled before hinges because ed_tune_hinge has no damping argument and the key would pass
    // without effect.
    if (d != 1.0 && s.pick != ed_pick::spring)
        return say("Pick a spring to change its damping (bracket keys)");
    // A hinge gets the raw sign and ratio; the size of its steps is not decided here.
    if (s.pick == ed_pick::hinge) return report(ed_tune_hinge(s.craft, s.history, s.picked, a, b));
    if (s.pick == ed_pick::spring)
        return report(ed_tune_spring(s.craft, s.history, s.picked,
                                     a > 0   ? 1.25
                                     : a < 0 ? 0.8
                                             : 1.0,
                                     b > 1   ? 0.25
                                     : b < 1 ? -0.25
                                             : 0.0,
                                     d));
    say("Pick an engine, a hinge or a spring to change its values (+ - < >, brackets for damping)");
}

// Declared early because run_tool and the keys start commands whose bodies stand further down.
void launch();
void open_save();
void open_load();

void undo() {
    ed_screen_rec& s = screen_state;
    std::string label;
    if (!ed_undo(s.craft, s.history, &label)) return say("Nothing to undo");
    // Wraps the label as a successful result without an index, so that report also drops picks the
    // undo has made stale.
    report({true, label, -1});
}
void redo() {
    ed_screen_rec& s = screen_state;
    std::string label;
    if (!ed_redo(s.craft, s.history, &label)) return say("Nothing to redo");
    report({true, label, -1});
}

// Shared by the tool buttons and many of the keys, so both give the same checks and messages.
void run_tool(int32_t tag) {
    ed_screen_rec& s = screen_state;
    switch (tag) {
    case t_select:
        return set_tool(ed_tool::select);
    case t_weld:
        return set_tool(ed_tool::weld);
    case t_hinge:
        return set_tool(ed_tool::hinge);
    case t_spring:
        return set_tool(ed_tool::spring);
    case t_rotate:
        return turn(1);
    case t_mirror:
        if (s.pick != ed_pick::part) return say("Pick a part to mirror");
        return report(ed_mirror(s.craft, s.history, s.picked));
    case t_delete:
        // Joints are deleted by repeating the call that made them: on two parts already joined it
        // takes the joint away, and this goes into the history like any edit. The index is used
        // unchecked because after_change has dropped stale picks.
        if (s.pick == ed_pick::hinge)
            return report(ed_hinge(s.craft, s.history, s.craft.hinges[std::size_t(s.picked)].ob_a,
                                   s.craft.hinges[std::size_t(s.picked)].ob_b));
        if (s.pick == ed_pick::weld)
            return report(ed_weld(s.craft, s.history, s.craft.links[std::size_t(s.picked)].ob_a,
                                  s.craft.links[std::size_t(s.picked)].ob_b));
        if (s.pick == ed_pick::spring)
            return report(ed_spring(s.craft, s.history, s.craft.springs[std::size_t(s.picked)].ob_a,
                                    s.craft.springs[std::size_t(s.picked)].ob_b));
        if (s.pick != ed_pick::part) return say("Pick a part, hinge or spring to delete");
        return report(ed_delete(s.craft, s.history, s.picked));
    case t_key:
        return wait_key(false);
    case t_key2:
        return wait_key(true);
    case t_track:
        if (s.pick != ed_pick::part) return say("Pick the part the view should follow in flight");
        return report(ed_set_track(s.craft, s.history, s.picked));
    case t_undo:
        return undo();
    case t_redo:
        return redo();
    case t_new:
        // The picked index belongs to the old craft, so it goes before the parts are replaced.
        pick_none(s);
        // An empty craft is put in as an edit, which is what lets undo bring the old one back.
        return report(ed_replace(s.craft, s.history, ed_craft_rec{},
                                 "Started a new craft (z brings the old one back)"));
    case t_save:
        return open_save();
    case t_load:
        return open_load();
    case t_launch:
        return launch();
    case t_leave:
        return editor_leave();
    case t_help:
        s.help = !s.help;
        return refresh_buttons();
    default:
        return;
    }
}

// [SECTION] dialogs --------------------------------------------------------------------------

void show_dialog(dialog d) {
    // Opens, switches and closes the dialogs; none hides all four widgets.
    open_dialog = d;
    name_field->widget->shown = d == dialog::save;
    file_list->widget->shown = d == dialog::load;
    dialog_ok->widget->shown = d != dialog::none;
    dialog_cancel->widget->shown = d != dialog::none;
    dialog_ok->caption = d == dialog::save ? "Save (Enter)" : "Load (Enter)";
    if (d == dialog::save) gg_textfield_focus(name_field);
    // Makes the list the selected widget, so the arrow keys work without a click on it first.
    if (d == dialog::load) { sel_widget = file_list->widget->index; }
    // Takes the keyboard away from a widget that has just been hidden.
    if (d == dialog::none) sel_widget = -1;
    // The box geometry depends on which dialog is open.
    layout();
}

void open_save() {
    ed_screen_rec& s = screen_state;
    // Permission to replace a file lasts for one opening of the dialog at most.
    s.confirm_replace = false;
    gg_textfield_set(name_field, s.file_name);
    dialog_title = "Save the craft in scn/ as:";
    show_dialog(dialog::save);
    say("Type a name (letters, digits, - and underscore) and press Enter; Esc cancels");
}

void open_load() {
    // Read from disk at every opening, so a craft saved a moment ago is listed.
    const std::vector<std::string> files = ed_list_files(ce_curdir + "scn/");
    gg_list_set_items(file_list, files);
    // Picks the first entry so that Enter works straight away; an empty list has no item 0 to
    // select.
    if (!files.empty()) gg_list_select(file_list, 0);
    dialog_title = files.empty() ? "No scene files in scn/" : "Load a craft from scn/:";
    show_dialog(dialog::load);
    say(files.empty() ? "There is nothing to load: save a craft first (Esc closes)"
                      : "Pick a file (arrows), Enter or click it again to load; Esc cancels");
}

void do_save() {
    ed_screen_rec& s = screen_state;
    const std::string name = name_field->text;
    // Permission holds for one name. When "ship" exists, the first Enter is refused and
    // remembered, and a second Enter replaces the file. Changing the text to "ship2" in between
    // takes the permission back.
    if (name != s.file_name) s.confirm_replace = false;
    const ed_file_result r = ed_save(s.craft, ce_curdir + "scn/", name, s.confirm_replace);
    say(r.message);
    if (r.exists) {
        s.confirm_replace = true;
        // Stored although nothing was saved, because the test above compares the next try with it.
        s.file_name = name;
        return;
    }
    s.confirm_replace = false;
    // The dialog stays open after a failure, so the name can be corrected.
    if (!r.ok) return;
    s.file_name = name;
    show_dialog(dialog::none);
}

void do_load() {
    ed_screen_rec& s = screen_state;
    // An empty list has nothing selected, and the index below would be out of range.
    if (file_list->selected < 0) return say("Pick a file first");
    const std::string file = file_list->items[std::size_t(file_list->selected)];
    // Loaded into a separate record, so a bad file leaves the craft, its picks and the dialog as
    // they were.
    ed_craft_rec loaded{};
    const ed_file_result r = ed_load(ce_curdir + "scn/" + file, loaded);
    if (!r.ok) return say(file + ": " + r.message);
    pick_none(s);
    // Recorded as an edit, so undo returns to the craft from before the load.
    ed_replace(s.craft, s.history, loaded, "Loaded " + file);
    // Takes off ".scn" so the save dialog proposes the plain name: "lander.scn" becomes "lander".
    s.file_name = file.size() > 4 ? file.substr(0, file.size() - 4) : file;
    // Show the craft: centre the view on its parts.
    bool any = false;
    ed_box all{};
    for (int32_t i = 0; i < int32_t(s.craft.parts.size()); ++i) {
        if (!ed_part_live(s.craft, i)) continue;
        const ed_box b = ed_part_box(s.craft.parts[std::size_t(i)]);
        // Grows the common box part by part. The first box is taken as it is, because merging it
        // with the zero box would pull the origin in and move the centre.
        all = any ? ed_box{{std::min(all.lo.x, b.lo.x), std::min(all.lo.y, b.lo.y)},
                           {std::max(all.hi.x, b.hi.x), std::max(all.hi.y, b.hi.y)}}
                  : b;
        any = true;
    }
    // Without a live part the view stays where it is.
    if (any) s.centre = nmulv(addv(all.lo, all.hi), 0.5);
    show_dialog(dialog::none);
    report({true, "Loaded scn/" + file + " (" + std::to_string(ed_live_parts(s.craft)) + " parts)",
            -1});
}

// Enter in the name field does the same as the Save button.
void on_name_enter(pgg_textfield_rec) { do_save(); }
// Activating a list entry does the same as the Load button.
void on_list_activate(pgg_list_rec) { do_load(); }

void launch() {
    ed_screen_rec& s = screen_state;
    if (ed_live_parts(s.craft) == 0) return say("Nothing to launch: place some parts first");
    ed_launch(s.craft);
    // Must be set before editor_leave, which copies it into running: a game that was paused when
    // build mode began still runs after a launch.
    running_before = true;
    editor_leave();
}

// [SECTION] input ----------------------------------------------------------------------------

void on_button(pgg_btnrec b) {
    // The dialog's own buttons come before the test for an open dialog, which would otherwise
    // block them too.
    if (b->tag == t_dialog_ok) return open_dialog == dialog::save ? do_save() : do_load();
    if (b->tag == t_dialog_cancel) {
        show_dialog(dialog::none);
        return say("Cancelled");
    }
    if (open_dialog != dialog::none) return say("Finish the dialog first (Esc cancels)");
    // A tag inside the palette's range is a kind index; higher tags are tools.
    if (b->tag >= 0 && b->tag < int32_t(ed_palette().size())) return choose_kind(b->tag);
    run_tool(b->tag);
}

// Only reports the change: the toggle is linked to screen_state.grid, so there is no state to set
// here.
void on_grid(pgg_toggle_rec t) {
    say(t->on ? "Grid snapping on" : "Grid snapping off (parts still snap to edges)");
}

void canvas_down(int32_t x, int32_t y, tshiftstate shift) {
    ed_screen_rec& s = screen_state;
    if (shift & (ssRight | ssMiddle)) {
        // The right button first ends placing; without the placing tool it pans, as the middle
        // button does with any tool.
        if (s.tool == ed_tool::place && (shift & ssRight)) {
            set_tool(ed_tool::select);
            return say("Stopped placing");
        }
        s.panning = true;
        return;
    }
    if (!(shift & ssLeft)) return;
    const vec2 p = to_ed(s, x, y);
    // Kept so that the arrow keys carry on from the last click.
    s.cursor = p;
    // The ghost is the snapped position the player sees, so the part lands there rather than under
    // the pointer.
    if (s.tool == ed_tool::place) return place_at(s.ghost_shown ? s.ghost : p);
    const int32_t part = ed_part_at(s.craft, p);
    // Weld, hinge and spring take every left click as a part choice, also a miss, which pair_pick
    // answers with a message.
    if (s.tool != ed_tool::select) return pair_pick(part);
    ed_pick what = ed_pick::none;
    // Joints are tested before parts because their markers lie on or between parts and could not
    // be reached otherwise.
    const int32_t joint = joint_at(s, x, y, what);
    if (joint >= 0) {
        pick(s, what, joint);
        say(what == ed_pick::hinge
                ? "Hinge picked: k / K bind its keys, + - < > change speed and torque"
            : what == ed_pick::spring
                ? "Spring picked: + - stiffness, < > length, the bracket keys damping"
                : "Weld picked: k binds the key that releases it, Del removes it");
        return after_change();
    }
    if (part < 0) {
        pick_none(s);
        say("");
        return after_change();
    }
    pick(s, ed_pick::part, part);
    s.dragging = true;
    // Distance from the part's centre to the pointer. Subtracting it during the drag keeps the
    // part from jumping its centre to the pointer.
    s.grab = subv(p, s.craft.parts[std::size_t(part)].pos);
    // Starts at the part's own position, so a click without movement is seen as no move in
    // canvas_up.
    s.ghost = s.craft.parts[std::size_t(part)].pos;
    say("Part picked: drag to move; r turns, m mirrors, k binds a key, Del deletes");
    after_change();
}

void canvas_move(int32_t x, int32_t y, tshiftstate shift) {
    ed_screen_rec& s = screen_state;
    if (s.panning && (shift & (ssRight | ssMiddle))) {
        // Turns the pixels moved since the last event into metres: at 50 pixels per metre, 100
        // pixels to the right move the centre 2 m to the left. The y sign is the other way round
        // because screen y grows downward.
        const double k = ppm(s);
        s.centre.x -= (x - s.px) / k;
        s.centre.y += (y - s.py) / k;
    }
    const vec2 p = to_ed(s, x, y);
    if (s.tool == ed_tool::place) {
        ob_rec part = ed_make_part(s.kind, p);
        s.ghost = ed_snap(s.craft, part, p, -1, s.grid);
        s.ghost_shown = true;
    }
    // The left button is tested again, so the ghost stops following once it is no longer held.
    if (s.dragging && ed_part_live(s.craft, s.picked) && (shift & ssLeft)) {
        const ob_rec& part = s.craft.parts[std::size_t(s.picked)];
        // The drag changes just the ghost; the part itself moves once, on release, and so makes
        // one step in the history.
        s.ghost = ed_snap(s.craft, part, subv(p, s.grab), s.picked, s.grid);
        s.ghost_shown = true;
    }
}

void canvas_up() {
    ed_screen_rec& s = screen_state;
    s.panning = false;
    if (!s.dragging) return;
    s.dragging = false;
    // Hides the ghost of the drag but keeps the one that shows where a new part would go.
    s.ghost_shown = s.tool == ed_tool::place;
    if (!ed_part_live(s.craft, s.picked)) return;
    const vec2 at = s.craft.parts[std::size_t(s.picked)].pos;
    // The ghost was copied from this position, so an exact comparison tells a plain click from a
    // drag, and a click adds no empty step to the history.
    if (s.ghost.x == at.x && s.ghost.y == at.y) return;
    // The ghost is already snapped; moving there snaps again to the same place.
    report(ed_move(s.craft, s.history, s.picked, addv(s.ghost, vec2{0, 0}), s.grid));
}

void zoom_by(double f) {
    ed_screen_rec& s = screen_state;
    // Keeps the scale between 4 and 400 pixels per metre: 350 times 1.25 would be 437.5 and
    // becomes 400.
    s.ppm = std::clamp(ppm(s) * f, 4.0, 400.0);
}

// Arrow keys: the placing cross, else the picked part by one grid step, else the view.
void arrow(int32_t dx, int32_t dy) {
    ed_screen_rec& s = screen_state;
    // dy is positive for the up key, since y grows upward in the editor.
    const vec2 d{dx * ed_grid, dy * ed_grid};
    if (s.tool == ed_tool::place) {
        // Moves the raw cursor and snaps only the ghost. Repeated presses therefore add up even
        // when a single step snaps back to the same place.
        s.cursor = addv(s.cursor, d);
        ob_rec part = ed_make_part(s.kind, s.cursor);
        s.ghost = ed_snap(s.craft, part, s.cursor, -1, s.grid);
        s.ghost_shown = true;
        return;
    }
    if (s.pick == ed_pick::part && ed_part_live(s.craft, s.picked)) {
        const vec2 at = addv(s.craft.parts[std::size_t(s.picked)].pos, d);
        // Moved with grid snapping off, whatever the toggle says, so the part goes from where it
        // is and not from the nearest grid point.
        return report(ed_move(s.craft, s.history, s.picked, at, false));
    }
    // The view moves four grid steps at a time.
    s.centre = addv(s.centre, nmulv(d, 4));
}

// j picks the next weld, hinge or spring (in that order), so joints are reached without the
// mouse too; with a part picked, only the joints on that part.
void next_joint() {
    ed_screen_rec& s = screen_state;
    const ed_craft_rec& c = s.craft;
    // Taken from the current pick. After the first j a joint is picked instead of the part, so
    // further presses go through all live joints.
    const int32_t part = s.pick == ed_pick::part ? s.picked : -1;
    struct entry {
        ed_pick kind;
        int32_t index;
    };
    std::vector<entry> all;
    const auto on = [&](int32_t a, int32_t b) { return part < 0 || a == part || b == part; };
    for (int32_t i = 0; i < int32_t(c.links.size()); ++i)
        if (joint_live(c, c.links[std::size_t(i)]) &&
            on(c.links[std::size_t(i)].ob_a, c.links[std::size_t(i)].ob_b))
            all.push_back({ed_pick::weld, i});
    for (int32_t i = 0; i < int32_t(c.hinges.size()); ++i)
        if (joint_live(c, c.hinges[std::size_t(i)]) &&
            on(c.hinges[std::size_t(i)].ob_a, c.hinges[std::size_t(i)].ob_b))
            all.push_back({ed_pick::hinge, i});
    for (int32_t i = 0; i < int32_t(c.springs.size()); ++i)
        if (joint_live(c, c.springs[std::size_t(i)]) &&
            on(c.springs[std::size_t(i)].ob_a, c.springs[std::size_t(i)].ob_b))
            all.push_back({ed_pick::spring, i});
    if (all.empty())
        return say(part < 0 ? "No welds, hinges or springs yet"
                            : "This part has no welds, hinges or springs");
    std::size_t at = 0;
    // Finds the place after the current pick, or 0 when no listed joint is picked. With three
    // joints and the last one picked, at becomes 3 and the remainder leads back to 0.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].kind == s.pick && all[i].index == s.picked) at = i + 1;
    const entry e = all[at % all.size()];
    pick(s, e.kind, e.index);
    after_change();
    say(e.kind == ed_pick::weld
            ? "Weld picked (j for the next joint): k binds its release key, Del removes it"
        : e.kind == ed_pick::hinge
            ? "Hinge picked (j for the next joint): k / K bind its keys, + - < > tune it"
            : "Spring picked (j for the next joint): + - < > and the bracket keys tune it");
}

void next_part() {
    ed_screen_rec& s = screen_state;
    const int32_t n = int32_t(s.craft.parts.size());
    // Also guarantees that n is not 0 and that the search below finds a live part.
    if (ed_live_parts(s.craft) == 0) return say("No parts yet: pick one from the palette (1-9, 0)");
    int32_t i = s.pick == ed_pick::part ? s.picked : -1;
    for (int32_t k = 0; k < n; ++k) {
        // Goes round from the part after the picked one; with nothing picked, -1 leads to index 0.
        // When just one part is live, the n steps come back to it.
        i = (i + 1) % n;
        if (ed_part_live(s.craft, i)) break;
    }
    // Tab only picks here. The part goes into the pair when Enter hands it to pair_pick.
    if (s.tool == ed_tool::weld || s.tool == ed_tool::hinge || s.tool == ed_tool::spring) {
        pick(s, ed_pick::part, i);
        after_change();
        return say("Tab picks the next part; Enter uses it for the tool");
    }
    pick(s, ed_pick::part, i);
    after_change();
    say("Part picked (Tab for the next one)");
}

// Keys are offered in a fixed order: an open dialog, a pending key binding, the palette digits,
// then the commands. Letters typed into a name or bound to a part thus never run a command.
void key_down(std::uint16_t code, tshiftstate) {
    ed_screen_rec& s = screen_state;
    if (open_dialog != dialog::none) {
        if (code == 27) {
            show_dialog(dialog::none);
            return say("Cancelled");
        }
        gg_keypress(0, 0, code);
        return;
    }
    if (s.wait != ed_wait_key::none) return take_key(code);
    // The digits, e and f choose kinds 0 to 11 and must match the key captions in make_window: '1'
    // is kind 0 and '0' is kind 9.
    if (code >= '1' && code <= '9') return choose_kind(code - '1');
    if (code == '0') return choose_kind(9);
    switch (code) {
    // Esc undoes one layer per press: first the help, then the tool or a half-made pair, then the
    // pick.
    case 27:
        if (s.help) {
            s.help = false;
            return refresh_buttons();
        }
        if (s.tool != ed_tool::select || s.first >= 0) return set_tool(ed_tool::select);
        pick_none(s);
        after_change();
        return say("");
    case 'b':
        return editor_leave();
    case 'v':
        return set_tool(ed_tool::select);
    case 'w':
        return set_tool(ed_tool::weld);
    case 'h':
        return set_tool(ed_tool::hinge);
    case 'p':
        return set_tool(ed_tool::spring);
    case 'r':
        return turn(1);
    case 'R':
        return turn(-1);
    case 'm':
        return run_tool(t_mirror);
    case 8:
    case 127:
        return run_tool(t_delete);
    case 'k':
        return wait_key(false);
    case 'K':
        return wait_key(true);
    case 't':
        return run_tool(t_track);
    case 'z':
    // 26 and 25 are the ASCII codes of Ctrl+Z and Ctrl+Y.
    case 26:
        return undo();
    case 'y':
    case 25:
        return redo();
    case 'n':
        return run_tool(t_new);
    case 's':
        return open_save();
    case 'o':
        return open_load();
    case 'l':
        return launch();
    case 'g':
        // Flips the same flag that the grid toggle is linked to, so the widget agrees with the
        // key.
        s.grid = !s.grid;
        return say(s.grid ? "Grid snapping on" : "Grid snapping off (parts still snap to edges)");
    case '?':
    case 129:
        return run_tool(t_help);
    case '+':
    case '=':
        return tune(1.0, 1.0);
    case '-':
        return tune(-1.0, 1.0);
    case '>':
    case '.':
        return tune(0.0, 2.0);
    case '<':
    case ',':
        return tune(0.0, 0.5);
    case ']':
        return tune(0.0, 1.0, 1.5);
    case '[':
        // The inverse of the ] step, so one press of each cancels out.
        return tune(0.0, 1.0, 1.0 / 1.5);
    case 'e':
        return choose_kind(10);
    case 'f':
        return choose_kind(11);
    case 9:
        return next_part();
    case 'j':
        return next_joint();
    case 13:
    case ' ':
        // Places at the ghost, which choose_kind, the arrows and mouse moves keep up to date.
        if (s.tool == ed_tool::place) return place_at(s.ghost);
        // Lets the pair tools work without a mouse: Tab picks a part and Enter hands it over.
        if (s.pick == ed_pick::part && s.tool != ed_tool::select) return pair_pick(s.picked);
        return say("Enter places a part (pick one from the palette first)");
    case gg_key_left:
        return arrow(-1, 0);
    case gg_key_right:
        return arrow(1, 0);
    case gg_key_up:
        return arrow(0, 1);
    case gg_key_down:
        return arrow(0, -1);
    case gg_key_page_up:
        return zoom_by(1.25);
    case gg_key_page_down:
        return zoom_by(0.8);
    default: {
        // An unused key is named in the answer when it has a name.
        const std::string n = key_name(code);
        return say(n.empty() ? "That key does nothing in build mode (F1 lists the keys)"
                             : "Key " + ed_key_label(n) +
                                   " does nothing in build mode (F1 lists the keys)");
    }
    }
}

// Needs to run before anything touches the widgets; editor_enter sees to that.
void make_window() {
    if (made) return;
    made = true;
    gg_addwswin(&window, 0, 0, scrx, scry, false, "Build", nullptr, nullptr, nullptr);
    window.decorated = false;
    window.passthrough = true;
    const std::vector<ed_part_kind>& pal = ed_palette();
    // Sized before the buttons are made, because each button keeps a pointer into it. Resizing it
    // later would leave those pointers dangling.
    palette_down_store.assign(pal.size(), 0);
    for (std::size_t i = 0; i < pal.size(); ++i) {
        // Captions only; the keys themselves are handled in key_down. Kinds beyond these twelve
        // get a caption without a key.
        constexpr const char* keys[] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "e", "f"};
        const std::string caption =
            (i < sizeof keys / sizeof keys[0] ? std::string(keys[i]) + " " : std::string()) +
            pal[i].name;
        palette_buttons.push_back(gg_addbtn(&window, 0, 0, column_w, row_h, caption, int32_t(i),
                                            on_button,
                                            reinterpret_cast<bool*>(&palette_down_store[i])));
    }
    for (int32_t i = 0; i < tool_count; ++i) {
        bool* linked = nullptr;
        // Links the four tools that stay chosen. The other commands act once and have no lasting
        // state to show, apart from help, which has slot 4.
        if (tool_specs[i].tag >= t_select && tool_specs[i].tag <= t_spring)
            linked = &tool_down[tool_specs[i].tag - t_select];
        if (tool_specs[i].tag == t_help) linked = &tool_down[4];
        tool_buttons.push_back(gg_addbtn(&window, 0, 0, column_w, row_h, tool_specs[i].caption,
                                         tool_specs[i].tag, on_button, linked));
    }
    grid_toggle = gg_addtoggle(&window, 0, 0, column_w, row_h, "Grid snap (g)", 0, on_grid,
                               &screen_state.grid);
    name_field =
        gg_addtextfield(&window, 0, 0, 280, 20, int32_t(ed_max_name) + 4, 0, on_name_enter);
    file_list = gg_addlist(&window, 0, 0, 280, 190, 0, nullptr, on_list_activate);
    dialog_ok = gg_addbtn(&window, 0, 0, 135, 20, "Save (Enter)", t_dialog_ok, on_button, nullptr);
    dialog_cancel =
        gg_addbtn(&window, 0, 0, 135, 20, "Cancel (Esc)", t_dialog_cancel, on_button, nullptr);
    dialog_ok->caption.reserve(16);
    // Must come after the last widget is made, since it and layout use them all. It also hides the
    // dialog widgets until one is asked for.
    show_dialog(dialog::none);
    screen_state.message.reserve(256);
}

} // namespace

// [SECTION] entry points ---------------------------------------------------------------------

ed_screen_rec& ed_screen() { return screen_state; }

// Rebuilds the info line from the part count, the picked item's values and the step that undo
// would take back. It changes nothing but the text, so it can be called at any time.
void ed_refresh_info(ed_screen_rec& s) {
    const ed_craft_rec& c = s.craft;
    std::string& out = s.info;
    out = std::to_string(ed_live_parts(c)) + " parts";
    if (s.pick == ed_pick::part && ed_part_live(c, s.picked)) {
        const ob_rec& p = c.parts[std::size_t(s.picked)];
        const ob_elem_rec& e = p.elems[0];
        // The angle is stored in radians and shown in whole degrees: pi / 2 reads as 90.
        out += "  -  " + ed_part_name(c, s.picked) + " at " + fixed(p.pos.x, 2) + ", " +
               fixed(p.pos.y, 2) + ", turned " + fixed(e.ang * 180.0 / M_PI, 0) +
               " deg, drop key " + key_or_none(e.del_key);
        if (e.thrust > 0.0)
            out += ", thrust " + fixed(e.thrust, 0) + " N, fuel " + fixed(e.fuel, 0) +
                   " s, burn key " + key_or_none(e.thr_key);
        if (c.track == s.picked) out += ", tracked";
    } else if (s.pick == ed_pick::hinge && std::size_t(s.picked) < c.hinges.size()) {
        const hinge_rec& h = c.hinges[std::size_t(s.picked)];
        out += "  -  hinge: forward key " + key_or_none(h.fwd_key) + ", backward key " +
               key_or_none(h.bck_key) + ", speed " + fixed(h.motor_speed, 1) + " rad/s, torque " +
               fixed(h.motor_torque, 0);
    } else if (s.pick == ed_pick::weld && std::size_t(s.picked) < c.links.size()) {
        out += "  -  weld: release key " + key_or_none(c.links[std::size_t(s.picked)].key);
    } else if (s.pick == ed_pick::spring && std::size_t(s.picked) < c.springs.size()) {
        const spring_rec& r = c.springs[std::size_t(s.picked)];
        out += "  -  spring: length " + fixed(r.len, 2) + " m, stiffness " + fixed(r.k, 1) +
               ", damping " + fixed(r.damp, 1);
    }
    // The last entry of done is the one undo takes next.
    if (!s.history.done.empty()) out += "  -  z undoes: " + s.history.done.back().label;
}

bool editor_active() { return active; }

bool editor_fits() { return scrx >= editor_min_width && scry >= editor_min_height; }

void editor_enter(gg_wndtype* app_panel) {
    // A second call would store the paused state in running_before and the game would stay paused
    // after leaving.
    if (active) return;
    make_window();
    active = true;
    // Saved before the simulation is stopped, for editor_leave to restore.
    running_before = running;
    running = false;
    // Keys held when build mode began are let go: their releases will come to the editor.
    for (const char* k : {"1", "2", "3", "[", "]", "a", "d", "s", "w"})
        if (motor_key_held(k)) motor_key_up(k);
    engine_keys_release();
    game_panel = app_panel;
    if (game_panel) game_panel->visible = false;
    window.visible = true;
    gg_topwindow(&window);
    layout();
    // A drag or pan cut short by leaving must not go on at the next entry.
    screen_state.panning = screen_state.dragging = false;
    after_change();
    // Comes after make_window, whose dialog reset and the refresh above leave the message line
    // free for the greeting.
    say(editor_fits()
            ? "Build mode: pick a part (left column), click to place it. F1 shows every key."
            : "This screen is smaller than 640 x 480: some tools are cut off (F1 lists the keys)");
}

void editor_leave() {
    if (!active) return;
    active = false;
    // Closes an open dialog, so that the next visit does not begin inside it.
    show_dialog(dialog::none);
    window.visible = false;
    if (game_panel) game_panel->visible = true;
    running = running_before;
}

void editor_frame(double, bool draw) {
    if (!active) return;
    // Repeated each frame, drawn or not, so clicks meet the widgets where the current screen size
    // puts them.
    layout();
    if (draw)
        ed_draw_screen(screen_state, ed_dialog_view{open_dialog != dialog::none,
                                                    open_dialog == dialog::load, dialog_title});
}

void editor_event(std::int32_t kind, std::int32_t x, std::int32_t y, std::uint16_t key,
                  tshiftstate shift) {
    if (!active) return;
    ed_screen_rec& s = screen_state;
    switch (kind) {
    case sdi_ev_key_down:
        key_down(key, shift);
        break;
    case sdi_ev_move:
        gg_mousemove(shift, x, y);
        // active is tested again because a widget handler run by the call above may have left
        // build mode.
        if (active) canvas_move(x, y, shift);
        // Updated after canvas_move, which needs the previous position to work out how far to pan.
        s.px = x;
        s.py = y;
        break;
    case sdi_ev_btn_down:
        // A pan starts from the point of the press, not from the last move.
        s.px = x;
        s.py = y;
        // A press on a widget belongs to that widget alone, so it can't also place or pick a part
        // behind it.
        if (gg_widget_at(&window, x, y)) {
            gg_mousedwn(shift, x, y);
            return;
        }
        // The two factors are inverse, so one step each way returns to the same scale within the
        // limits.
        if (shift & ssup) return zoom_by(1.1);
        if (shift & ssdown) return zoom_by(1 / 1.1);
        gg_mousedwn(shift, x, y);
        // While a dialog is open, a press beside it must not edit the craft.
        if (open_dialog != dialog::none) return say("Finish the dialog first (Esc cancels)");
        canvas_down(x, y, shift);
        break;
    case sdi_ev_btn_up:
        gg_mouseup(shift, x, y);
        // Ends a drag or pan wherever the button is released, over a widget too, unless that
        // release has closed build mode.
        if (active) canvas_up();
        break;
    default:
        break;
    }
}
