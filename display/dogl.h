// Window layer on top of GLUT: window creation, the GLUT callbacks, frame timing, the
// frames-per-second title and the translation of keys and buttons into numbered events.
#pragma once

#include "display/sdi_rec.h"

#include <cstdint>
#include <string>

// State of the one window.
struct glwin_rec {
    bool fullscreen{};             // go fullscreen after creating the window
    std::string title;             // base title
    std::int32_t frame_count{};    // frames since the last frames-per-second mark
    std::int32_t fps{};            // frame count of the last completed mark interval
    std::int32_t width{};          // client width, pixels
    std::int32_t height{};         // client height, pixels (a reshape to 0 stores 1)
    std::int32_t colour_depth{};   // 32, not read
    std::int32_t smoothed_secs{};  // smoothed elapsed seconds
    std::int32_t time_base{};      // subtracted from the elapsed seconds; always 0
    double last_frame_time{};      // timer reading at the previous frame, microseconds
    std::int64_t last_mark_time{}; // timer reading at the last fps mark, microseconds
    bool left{}, right{}, middle{}, wheel_up{}, wheel_down{}; // button states
    sdi_frame_proc frame_handler{};                           // called once per frame
    sdi_event_proc event_handler{};                           // called for every input event
};

// Times handed to one frame.
struct frame_times_rec {
    double t{};  // smoothed elapsed time (grows by about 0.001 per second)
    double dt{}; // seconds since the previous frame
};

extern glwin_rec* glw;                 // the window in use, or null
extern sdi_resize_proc dogl_on_resize; // called by reshape with the new size, may be null
extern std::int32_t xres, yres;        // size of the last reshape
extern std::int32_t gl_dt;             // timer slot of the display loop
extern tshiftstate dogl_shift;         // flags of the last key or button event

// Modifier query (GLUT_ACTIVE_* bits); glutGetModifiers once GLUT is loaded, else 0.
using dogl_modifiers_proc = int (*)();
extern dogl_modifiers_proc dogl_get_modifiers;

// GLUT modifier bits as glutGetModifiers reports them.
constexpr int dogl_mod_shift = 1;
constexpr int dogl_mod_ctrl = 2;
constexpr int dogl_mod_alt = 4;

// Creates the GLUT window described by w and registers every callback and the 20 ms timer.
// GLUT must be loaded (gl_api). Returns false when the window cannot be created.
bool createoglwin(glwin_rec* w, int argc, char** argv);
// Takes the loop's timer slot, starts it and enters glutMainLoop; does not return.
void doglmain();

// Frame timing steps 1 to 6 of one displayed frame, reading rtdt(slot) afresh at each use.
frame_times_rec dogl_frame_times(glwin_rec& w, std::int32_t slot);
// Title with the frame rate: base title + " (FPS=" + fps + ")".
std::string dogl_fps_title(const glwin_rec& w);
// Recomputes dogl_shift from the modifiers and w's button states.
void docsh(const glwin_rec& w);

// GLUT callbacks.
void displaywindow();
void ontimer(int value);
void keyinp(unsigned char key, int x, int y);
void keyupinp(unsigned char key, int x, int y);
void keysinp(int key, int x, int y);
void keyupsinp(int key, int x, int y);
void msmove(int x, int y);
void msdown(int button, int state, int x, int y);
void resoglwin(int width, int height);
void closewin();

// Once the process has begun to exit, close requests are no longer delivered.
void dogl_mark_exiting();
