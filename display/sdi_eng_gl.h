// The OpenGL presentation engine behind the window host: owns the window record, allocates
// the screen buffer and after every application frame draws the whole buffer as one
// texture over the window through a direct or a palette shader program.
#pragma once

#include "display/dogl.h"
#include "display/sdisdl.h"

#include <array>
#include <cstdint>
#include <string>

// The three OpenGL names of one shader program, in this order.
struct ogl_shader {
    std::uint32_t fragment{}; // fragment shader
    std::uint32_t vertex{};   // vertex shader
    std::uint32_t program{};  // linked program, 0 when linking failed
};

// The engine entry points behind setsdi and the others.
extern const sdi_engine_rec sdi_gl_engine;

// The one window record.
extern glwin_rec sdi_glwin;
// The program in use (only one kind is ever built).
extern ogl_shader sdi_shader;
// Location of the uniform "pal" in the program.
extern std::int32_t sdi_pal_location;
// The texture the buffer is uploaded into every frame.
extern std::uint32_t sdi_texture;
// The palette as (red, green, blue, alpha) floats for the palette program.
extern std::array<std::array<float, 4>, 256> sdi_float_pal;

// Shader sources, exactly as compiled.
extern const char* const sdi_vertex_source;
extern const char* const sdi_pal_fragment_source;
extern const char* const sdi_straight_fragment_source;

// Compiles and links one program into shader; false (program 0) when a source is empty or
// linking fails. The label is not used.
bool mkshader(const std::string& vertex_source, const std::string& fragment_source,
              ogl_shader& shader, const std::string& label);
// Builds the palette program and stores the "pal" location.
bool mk_pal_shader();
// Builds the direct program and stores the "pal" location.
bool mk_straight_shader();
// Converts thepal into sdi_float_pal.
void set_pal();
// Spreads the scrx * scry index bytes of src into the first byte of each 4-byte texel of dst.
void xlat_palgl(std::uint8_t* dst, const std::uint8_t* src);

// One frame: the application's frame callback, then the presentation.
void maintim(double t, double dt);
// Uploads the buffer, draws the quadrilateral and swaps.
void sdi_gl_present();
// Draws the buffer into the back buffer without swapping (for read-back in tests).
void sdi_gl_draw();
// Passes the event unchanged to the application.
void frmevent(std::int32_t code, std::int32_t x, std::int32_t y, std::uint16_t key,
              tshiftstate shift);
// Reallocates the screen buffer at the new size and calls sdi_on_resize.
void sdi_resize(std::int32_t width, std::int32_t height);

// Called after every presented frame, may be null (tests and benchmarks).
extern void (*sdi_gl_after_present)();
// Reads w x h pixels at window (x, y) (origin bottom-left, as OpenGL counts) of the front
// buffer (front true) or the back buffer as RGBA bytes into out (4 * w * h bytes).
void sdi_gl_read_pixels(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, bool front,
                        std::uint8_t* out);
// Waits until OpenGL has finished every command.
void sdi_gl_finish();
