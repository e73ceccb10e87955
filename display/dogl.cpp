// GLUT window layer: creation, callbacks, frame timing, the title and input translation.
#include "display/dogl.h"

#include "display/gl_api.h"
#include "display/key_repeat.h"
#include "display/tim.h"

#include <cmath>
#include <cstdlib>

glwin_rec* glw = nullptr;
sdi_resize_proc dogl_on_resize = nullptr;
std::int32_t xres = 0;
std::int32_t yres = 0;
std::int32_t gl_dt = 0;
tshiftstate dogl_shift = 0;

namespace {

int no_modifiers() { return 0; }

bool exiting = false;    // the process has begun to exit
bool close_sent = false; // a close request was delivered

// Frame-timer period, milliseconds. The timer's value counts the milliseconds since the title
// was last refreshed; the title is refreshed when it reaches a second.
constexpr unsigned timer_period_ms = 20;
constexpr int title_tick_value = 1000;

constexpr double us_per_second = 1000000.0; // timer readings are microseconds

// GLUT's mouse buttons: GLUT_LEFT_BUTTON, GLUT_MIDDLE_BUTTON, GLUT_RIGHT_BUTTON, and the two
// wheel directions, which freeglut reports as buttons 3 and 4 without naming them.
constexpr int glut_wheel_up_button = 3;
constexpr int glut_wheel_down_button = 4;

void send_event(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key) {
    if (glw && glw->event_handler) glw->event_handler(code, x, y, key, dogl_shift);
}

void key_event(std::int32_t code, std::uint16_t key) {
    if (!glw) return;
    docsh(*glw);
    send_event(code, 0, 0, key);
}

} // namespace

dogl_modifiers_proc dogl_get_modifiers = no_modifiers;

void docsh(const glwin_rec& w) {
    tshiftstate s = 0;
    const int m = dogl_get_modifiers();
    if (m & dogl_mod_shift) s |= ssShift | sslShift;
    if (m & dogl_mod_ctrl) s |= ssCtrl;
    if (m & dogl_mod_alt) s |= ssAlt;
    if (w.left) s |= ssLeft;
    if (w.right) s |= ssRight;
    if (w.middle) s |= ssMiddle;
    if (w.wheel_up) s |= ssup;
    if (w.wheel_down) s |= ssdown;
    dogl_shift = s;
}

frame_times_rec dogl_frame_times(glwin_rec& w, std::int32_t slot) {
    w.frame_count += 1;
    if (static_cast<double>(rtdt(slot) - w.last_mark_time) > us_per_second) {
        w.fps = w.frame_count;
        w.frame_count = 0;
        w.last_mark_time = rtdt(slot);
    }
    const double secs_exact = static_cast<double>(rtdt(slot)) / us_per_second - w.time_base;
    const auto secs = static_cast<std::int32_t>(std::nearbyint(secs_exact));
    w.smoothed_secs = (w.smoothed_secs + secs) / 2;
    frame_times_rec r{};
    r.t = w.smoothed_secs / 1000.0;
    const double now = static_cast<double>(rtdt(slot));
    r.dt = (now - w.last_frame_time) / us_per_second;
    w.last_frame_time = now;
    return r;
}

std::string dogl_fps_title(const glwin_rec& w) {
    return w.title + " (FPS=" + std::to_string(w.fps) + ")";
}

void displaywindow() {
    if (!glw) return;
    const frame_times_rec ft = dogl_frame_times(*glw, gl_dt);
    if (glw->frame_handler) glw->frame_handler(ft.t, ft.dt);
}

void ontimer(int value) {
    if (gla.glutPostRedisplay) gla.glutPostRedisplay();
    if (value >= title_tick_value) {
        if (glw && gla.glutSetWindowTitle) gla.glutSetWindowTitle(dogl_fps_title(*glw).c_str());
        value = 0;
    }
    if (gla.glutTimerFunc)
        gla.glutTimerFunc(timer_period_ms, ontimer, value + static_cast<int>(timer_period_ms));
}

void keyinp(unsigned char key, int, int) {
    if (key_repeat_pass_press(key_repeat, key_repeat_char_key(key_repeat, key), false))
        key_event(sdi_ev_key_down, key);
}
void keyupinp(unsigned char key, int, int) {
    key_repeat_release(key_repeat, key_repeat_char_key(key_repeat, key));
    key_event(sdi_ev_key_up, key);
}
void keysinp(int key, int, int) {
    if (key_repeat_pass_press(key_repeat, key_repeat_special_key(key), key_repeat_is_modifier(key)))
        key_event(sdi_ev_key_down, static_cast<std::uint16_t>(key + sdi_special_key_offset));
}
void keyupsinp(int key, int, int) {
    key_repeat_release(key_repeat, key_repeat_special_key(key));
    key_event(sdi_ev_key_up, static_cast<std::uint16_t>(key + sdi_special_key_offset));
}

void msmove(int x, int y) { send_event(sdi_ev_move, x, y, 0); }

void msdown(int button, int state, int x, int y) {
    if (!glw) return;
    switch (button) {
    case GLUT_LEFT_BUTTON:
        glw->left = state == GLUT_DOWN;
        break;
    case GLUT_MIDDLE_BUTTON:
        glw->middle = state == GLUT_DOWN;
        break;
    case GLUT_RIGHT_BUTTON:
        glw->right = state == GLUT_DOWN;
        break;
    case glut_wheel_up_button:
        glw->wheel_up = state != GLUT_UP;
        break;
    case glut_wheel_down_button:
        glw->wheel_down = state != GLUT_UP;
        break;
    default:
        break;
    }
    docsh(*glw);
    if (state == GLUT_DOWN)
        send_event(sdi_ev_btn_down, x, y, 0);
    else if (state == GLUT_UP)
        send_event(sdi_ev_btn_up, x, y, 0);
}

void resoglwin(int width, int height) {
    if (glw) {
        glw->width = width;
        glw->height = height == 0 ? 1 : height;
    }
    scrx = width;
    scry = height;
    if (gla.glViewport) {
        gla.glViewport(0, 0, width, height);
        gla.glMatrixMode(GL_PROJECTION);
        gla.glLoadIdentity();
        gla.glMatrixMode(GL_MODELVIEW);
        gla.glLoadIdentity();
    }
    if (glw) {
        xres = glw->width;
        yres = glw->height;
    }
    if (dogl_on_resize) dogl_on_resize(scrx, scry);
}

void closewin() {
    // freeglut calls this again while the process exits; that is no new request.
    if (exiting || close_sent) return;
    close_sent = true;
    send_event(sdi_ev_close, 0, 0, 0);
}

void dogl_mark_exiting() { exiting = true; }

namespace {
void mark_exiting_at_exit() { dogl_mark_exiting(); }
} // namespace

bool createoglwin(glwin_rec* w, int argc, char** argv) {
    if (!w || !gla.glutInit) return false;
    glw = w;
    char program_name[] = "tessaly";
    char* default_argv[] = {program_name, nullptr};
    int default_argc = 1;
    if (argc > 0 && argv)
        gla.glutInit(&argc, argv);
    else
        gla.glutInit(&default_argc, default_argv);
    // Registered after glutInit, so it runs before freeglut's own clean-up at exit.
    std::atexit(mark_exiting_at_exit);
    dogl_get_modifiers = gla.glutGetModifiers;
    gla.glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    gla.glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    gla.glutInitWindowSize(w->width, w->height);
    gla.glutInitWindowPosition(0, 0);
    if (gla.glutCreateWindow(w->title.c_str()) <= 0) return false;
    if (w->fullscreen) gla.glutFullScreen();
    gla.glutSetCursor(GLUT_CURSOR_CROSSHAIR);
    // One press and one release per physical press: the window system's auto-repeat would
    // turn a held key into a stream of releases and presses (a held 1 would drop its part).
    // The server's detectable auto-repeat with our filter holds however far the program lags
    // behind; GLUT's own check, which does not, is the fallback.
    gla.glutIgnoreKeyRepeat(key_repeat_start() ? 0 : 1);
    gla.glutDisplayFunc(displaywindow);
    gla.glutKeyboardFunc(keyinp);
    gla.glutKeyboardUpFunc(keyupinp);
    gla.glutSpecialFunc(keysinp);
    gla.glutSpecialUpFunc(keyupsinp);
    gla.glutMotionFunc(msmove);
    gla.glutPassiveMotionFunc(msmove);
    gla.glutMouseFunc(msdown);
    gla.glutReshapeFunc(resoglwin);
    gla.glutCloseFunc(closewin);
    gla.glutTimerFunc(timer_period_ms, ontimer, 0);
    return true;
}

void doglmain() {
    gl_dt = getdt();
    stdt(gl_dt);
    if (gla.glutMainLoop) gla.glutMainLoop();
}
