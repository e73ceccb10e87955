// PNG output through libpng's simplified writing interface, from a stdio file we open
// ourselves so that the system's reason for a failed open reaches the message.
#include "app/app_png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The buffer's pixels as tightly packed red, green, blue bytes, top row first.
std::vector<std::uint8_t> rgb_rows(const typspr& buffer) {
    const std::size_t n = std::size_t(buffer.width) * std::size_t(buffer.height);
    std::vector<std::uint8_t> rgb(n * 3);
    const crgba* px = pixels32(buffer);
    for (std::size_t i = 0; i < n; ++i) {
        rgb[3 * i + 0] = px[i][2];
        rgb[3 * i + 1] = px[i][1];
        rgb[3 * i + 2] = px[i][0];
    }
    return rgb;
}

} // namespace

bool write_png_screenshot(const typspr& buffer, const std::string& path, std::string& error) {
    if (!buffer.pixels || buffer.width <= 0 || buffer.height <= 0) {
        error = path + ": there is no screen buffer to write";
        return false;
    }
    const std::vector<std::uint8_t> rgb = rgb_rows(buffer);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(buffer.width);
    image.height = static_cast<png_uint_32>(buffer.height);
    image.format = PNG_FORMAT_RGB;
    const int ok = png_image_write_to_stdio(&image, f, 0, rgb.data(), 0, nullptr);
    const std::string png_message = image.message;
    png_image_free(&image);
    const bool flushed = std::fflush(f) == 0 && !std::ferror(f);
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (ok && flushed && closed) return true;
    error = path + ": " +
            (!ok && !png_message.empty() ? png_message : std::string(std::strerror(write_errno)));
    std::remove(path.c_str());
    return false;
}
