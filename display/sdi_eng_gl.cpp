// OpenGL presentation: the window, the screen buffer, the texture and the shader programs.
#include "display/sdi_eng_gl.h"

#include "display/gl_api.h"

#include <cstdio>
#include <cstdlib>

// Shows a pixel buffer filled by the application in a GLUT window, uploading it as one texture for
// each frame. gl_setsdi prepares the window, buffer, texture and shader, and gl_sdiloop then hands
// control to the window loop, which calls back through maintim and frmevent. With 8-bit pixels, a
// flip must first spread the indices from sdiscr into sdiscr_real, and the shader turns them into
// colours; with 32-bit pixels sdiscr is uploaded directly. The globals scrx, scry and scrbitbin
// tie these steps together and must match the allocated buffers.
glwin_rec sdi_glwin{};
ogl_shader sdi_shader{};
std::int32_t sdi_pal_location = -1;
std::uint32_t sdi_texture = 0;
std::array<std::array<float, 4>, 256> sdi_float_pal{};
void (*sdi_gl_after_present)() = nullptr;

// Maps the window's top-left corner (-1, 1) to texture position (0, 0). The y sign is flipped
// because the buffer's first row is the top one.
const char* const sdi_vertex_source =
    "varying vec2 Pos;\nvoid main(void)\n{\n\tgl_Position=gl_ModelViewProjectionMatrix*gl_Vertex;"
    "\n\tPos=vec2(gl_Vertex.x/2.0+0.5,-gl_Vertex.y/2.0+0.5);\n}";

const char* const sdi_pal_fragment_source =
    "uniform vec4 pal[256];\nuniform sampler2D tex;\nvarying vec2 Pos;\n\nvoid main(void)\n{\n "
    "gl_FragColor=pal[int(255.0*texture2D(tex,Pos).r)]; \n}\n";

// The buffer's first byte arrives as red but is displayed as blue, so red and blue are exchanged
// here. Alpha is fixed at 1, which makes the fourth byte of a pixel irrelevant.
const char* const sdi_straight_fragment_source =
    "uniform vec4 pal[256];\nuniform sampler2D tex;\nvarying vec2 Pos;\n\nvoid main(void)\n{\n "
    "vec4 col=texture2D(tex,Pos);\n gl_FragColor=vec4(col.b,col.g,col.r,1.0); \n}\n";

namespace {

[[noreturn]] void fail_open(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::exit(1);
}

void make_texture() {
    GLuint tex = 0;
    gla.glGenTextures(1, &tex);
    sdi_texture = tex;
    gla.glBindTexture(GL_TEXTURE_2D, tex);
    // Nearest sampling matters in palette mode: blending two neighbouring indices would select an
    // unrelated colour. It also avoids the default mipmapped filter, which would need levels that
    // are not uploaded.
    gla.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gla.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gla.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gla.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gla.glBindTexture(GL_TEXTURE_2D, 0);
}

// The title, fullscreen flag and callbacks passed in are ignored here; maintim and frmevent reach
// the application through sdi_mainloop and sdi_event.
void gl_setsdi(std::int32_t width, std::int32_t height, std::int32_t bits, bool, const std::string&,
               sdi_frame_proc, sdi_event_proc) {
    std::string error;
    if (!gl_api_load(error)) fail_open(error);
    if (!gl_api_display_available(error)) fail_open(error);
    dogl_on_resize = sdi_resize;
    scrx = width;
    scry = height;
    sdi_glwin = glwin_rec{};
    sdi_glwin.fullscreen = false;
    sdi_glwin.title = "Vantix test";
    sdi_glwin.width = scrx;
    sdi_glwin.height = scry;
    sdi_glwin.colour_depth = 32;
    sdi_glwin.frame_handler = maintim;
    sdi_glwin.event_handler = frmevent;
    const sdi_host_options_rec& o = sdi_host_options();
    if (!createoglwin(&sdi_glwin, o.argc, o.argv)) fail_open("Could not create the window");
    // Set before sdi_alloc_screen, which sizes the buffers from it.
    scrbitbin = bits == 8 ? 1 : 4;
    sdi_alloc_screen(scrx, scry);
    // Needs the window created above, and must precede the shader builders, which call these entry
    // points.
    if (!gl_api_load_shaders(error)) fail_open(error);
    make_texture();
    if (scrbitbin == 1) {
        mk_pal_shader();
        set_pal();
    } else {
        mk_straight_shader();
    }
}

// In 8-bit mode new drawing stays invisible until this copies it, since the upload reads
// sdiscr_real. In 32-bit mode there is nothing to copy.
void gl_sdiflip() {
    if (scrbitbin == 1) xlat_palgl(sdiscr_real, sdiscr);
}

void gl_sdiloop() {
    sdi_frames_done = 0;
    doglmain();
}

bool gl_sdilock() { return true; }
std::int32_t gl_sdicursor(std::int32_t) { return 0; }

bool build_program(const char* fragment_source) {
    if (!mkshader(sdi_vertex_source, fragment_source, sdi_shader, "Pal program:")) return false;
    // The direct shader declares pal without using it, so OpenGL reports -1 for it; sdi_gl_draw
    // sends the palette only in 8-bit mode.
    sdi_pal_location = gla.glGetUniformLocation(sdi_shader.program, "pal");
    return true;
}

} // namespace

const sdi_engine_rec sdi_gl_engine{gl_setsdi, gl_sdiflip, gl_sdiloop, gl_sdilock, gl_sdicursor};

bool mkshader(const std::string& vertex_source, const std::string& fragment_source,
              ogl_shader& shader, const std::string&) {
    // Cleared first so that the early returns also leave program at 0.
    shader.program = 0;
    if (vertex_source.empty() || fragment_source.empty()) return false;
    if (!gla.glCreateProgram) return false;
    shader.program = gla.glCreateProgram();
    shader.vertex = gla.glCreateShader(GL_VERTEX_SHADER);
    shader.fragment = gla.glCreateShader(GL_FRAGMENT_SHADER);
    gla.glAttachShader(shader.program, shader.fragment);
    gla.glAttachShader(shader.program, shader.vertex);
    const GLchar* vs = vertex_source.c_str();
    gla.glShaderSource(shader.vertex, 1, &vs, nullptr);
    gla.glCompileShader(shader.vertex);
    const GLchar* fs = fragment_source.c_str();
    gla.glShaderSource(shader.fragment, 1, &fs, nullptr);
    gla.glCompileShader(shader.fragment);
    gla.glLinkProgram(shader.program);
    GLint status = 0;
    // A shader that failed to compile makes the link fail too, so this one status covers both
    // stages.
    gla.glGetProgramiv(shader.program, GL_LINK_STATUS, &status);
    if (status != 1) {
        gla.glDeleteProgram(shader.program);
        shader.program = 0;
        return false;
    }
    return true;
}

bool mk_pal_shader() { return build_program(sdi_pal_fragment_source); }
bool mk_straight_shader() { return build_program(sdi_straight_fragment_source); }

// Reverses the blue, green, red order of thepal and scales to 0..1: bytes {255, 7, 215} become
// about {0.843, 0.027, 1, 1}. A later change to thepal reaches the screen only after another call.
void set_pal() {
    for (std::size_t i = 0; i < 256; ++i) {
        const crgb& c = thepal[i];
        sdi_float_pal[i] = {static_cast<float>(c[2] / 255.0), static_cast<float>(c[1] / 255.0),
                            static_cast<float>(c[0] / 255.0), 1.0f};
    }
}

void xlat_palgl(std::uint8_t* dst, const std::uint8_t* src) {
    if (!dst || !src) return;
    const std::size_t w = scrx > 0 ? static_cast<std::size_t>(scrx) : 0;
    const std::size_t h = scry > 0 ? static_cast<std::size_t>(scry) : 0;
    // Only the red byte of each texel is written, the one the palette shader reads. Pixel 3 with
    // index 7 sets dst[12] to 7.
    for (std::size_t i = 0; i < w * h; ++i) dst[i * 4] = src[i];
}

void maintim(double t, double dt) {
    if (sdi_mainloop) sdi_mainloop(t, dt);
    // Counted after the callback returns and before presenting, so sdi_gl_after_present already
    // sees this frame included.
    sdi_frames_done += 1;
    sdi_gl_present();
}

void sdi_gl_draw() {
    gla.glViewport(0, 0, scrx, scry);
    gla.glMatrixMode(GL_PROJECTION);
    gla.glLoadIdentity();
    gla.glOrtho(-1, 1, -1, 1, 1000, -1000);
    gla.glMatrixMode(GL_MODELVIEW);
    gla.glLoadIdentity();
    gla.glDisable(GL_DEPTH_TEST);
    gla.glBindTexture(GL_TEXTURE_2D, sdi_texture);
    const void* data = scrbitbin == 1 ? static_cast<const void*>(sdiscr_real) : sdiscr;
    // The texture is specified anew on each draw, so a changed scrx or scry needs no new texture
    // object. Both modes supply four bytes per pixel.
    gla.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scrx, scry, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    gla.glUseProgram(sdi_shader.program);
    // Passes the nested arrays as one run of 256 * 4 floats.
    if (scrbitbin == 1) gla.glUniform4fv(sdi_pal_location, 256, sdi_float_pal[0].data());
    gla.glBegin(GL_QUADS);
    gla.glVertex2f(-1, -1);
    gla.glVertex2f(1, -1);
    gla.glVertex2f(1, 1);
    gla.glVertex2f(-1, 1);
    gla.glEnd();
    gla.glUseProgram(0);
    gla.glBindTexture(GL_TEXTURE_2D, 0);
}

void sdi_gl_present() {
    sdi_gl_draw();
    gla.glutSwapBuffers();
    if (sdi_gl_after_present) sdi_gl_after_present();
}

void frmevent(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key,
              tshiftstate shift) {
    sdi_deliver_event(code, x, y, key, shift);
}

// The old sdiscr and sdiscr_real pointers are invalid after the reallocation. The hook runs last
// so that the application finds the new size and buffer in place.
void sdi_resize(std::int32_t width, std::int32_t height) {
    scrx = width;
    scry = height;
    sdi_alloc_screen(width, height);
    if (sdi_on_resize) sdi_on_resize(width, height);
}

// Does nothing before OpenGL is loaded. For the back buffer, read after sdi_gl_draw: a swap leaves
// its contents undefined.
void sdi_gl_read_pixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool front,
                        std::uint8_t* out) {
    if (!gla.glReadPixels || !out) return;
    gla.glReadBuffer(front ? GL_FRONT : GL_BACK);
    gla.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gla.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out);
}

void sdi_gl_finish() {
    if (gla.glFinish) gla.glFinish();
}
