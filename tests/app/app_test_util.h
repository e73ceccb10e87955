// Helpers of the program tests: a scratch base directory with copies of the shipped scenes,
// running the built program with arguments (optionally with a file-size limit), events
// scripts, reading saved scenes and screenshots back.
#pragma once

#include <gtest/gtest.h>

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace app_test {

namespace fs = std::filesystem;

inline std::string program() { return TESSALY_BINARY_DIR "/tessaly"; }

inline std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void write_file(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// A scratch directory, removed at the end; with_scenes copies scn/*.scn (not current.scn).
struct temp_base {
    fs::path dir;
    explicit temp_base(bool with_scenes = true) {
        std::string pattern = (fs::temp_directory_path() / "tessaly_app_XXXXXX").string();
        dir = ::mkdtemp(pattern.data()) ? fs::path(pattern) : fs::path();
        fs::create_directories(dir / "scn");
        if (!with_scenes) return;
        for (const auto& e : fs::directory_iterator(fs::path(TESSALY_SOURCE_DIR) / "scn"))
            if (e.path().extension() == ".scn" && e.path().filename() != "current.scn")
                fs::copy_file(e.path(), dir / "scn" / e.path().filename());
    }
    ~temp_base() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    temp_base(const temp_base&) = delete;
    temp_base& operator=(const temp_base&) = delete;
    fs::path scn(const std::string& name) const { return dir / "scn" / name; }
    std::string path(const std::string& name) const { return (dir / name).string(); }
};

struct run_result {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

inline int count_files(const fs::path& dir) {
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

// Reads both pipes until the child closes them.
inline void drain(int out_fd, int err_fd, std::string& out, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    int open_fds = 2;
    char buf[4096];
    while (open_fds > 0) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0)
                (i == 0 ? out : err).append(buf, std::size_t(n));
            else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
}

// Runs the program with args; file_size_limit > 0 caps the size of every file it writes
// (its output goes through pipes, which the cap does not touch).
inline run_result run(const std::vector<std::string>& args, long file_size_limit = 0) {
    run_result r;
    int out_pipe[2], err_pipe[2];
    if (::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return r;
    std::vector<std::string> argv_text = {program()};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out_pipe[1], 1);
        ::dup2(err_pipe[1], 2);
        ::close(out_pipe[0]);
        ::close(err_pipe[0]);
        if (file_size_limit > 0) {
            ::signal(SIGXFSZ, SIG_IGN); // writes past the limit fail with EFBIG instead
            const rlimit lim{rlim_t(file_size_limit), rlim_t(file_size_limit)};
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    drain(out_pipe[0], err_pipe[0], r.out, r.err);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return r;
}

// Headless run in base with the given events (script text) and further arguments.
inline run_result run_headless(const temp_base& base, int frames, const std::string& events,
                               std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--base", base.dir.string(), "--headless", "--frames",
                                     std::to_string(frames)};
    if (!events.empty()) {
        write_file(base.dir / "events.txt", events);
        args.insert(args.end(), {"--events", base.path("events.txt")});
    }
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
}

// Saved scene after a headless run of frames with the events; the run must succeed quietly.
inline std::string state_after(const temp_base& base, int frames, const std::string& events,
                               const std::string& name = "after.scn") {
    const run_result r = run_headless(base, frames, events, {"--save", base.path(name)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return read_file(base.path(name));
}

// Lines of a scene text.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

inline int count_lines(const std::string& text, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : lines_of(text)) n += l.rfind(prefix, 0) == 0;
    return n;
}

// The value of the first "key=" line.
inline std::string value_of(const std::string& text, const std::string& key) {
    for (const std::string& l : lines_of(text))
        if (l.rfind(key + "=", 0) == 0) return l.substr(key.size() + 1);
    return {};
}

// The link lines after "[links]".
inline std::vector<std::string> link_lines(const std::string& text) {
    std::vector<std::string> out;
    bool in_links = false;
    for (const std::string& l : lines_of(text)) {
        if (!l.empty() && l[0] == '[')
            in_links = l == "[links]";
        else if (in_links && !l.empty())
            out.push_back(l);
    }
    return out;
}

// Everything from the first "[body]" line up to the first hinge, spring or links section.
inline std::string body_blocks(const std::string& text) {
    std::string out;
    bool in_bodies = false;
    for (const std::string& l : lines_of(text)) {
        if (l == "[body]") in_bodies = true;
        if (l == "[hinge]" || l == "[spring]" || l == "[links]") break;
        if (in_bodies) out += l + "\n";
    }
    return out;
}

inline std::string fixed6(double v) {
    char b[64];
    std::snprintf(b, sizeof b, "%.6f", v);
    return b;
}

// A PNG read back as 8-bit RGB rows, top row first.
struct rgb_image {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::uint32_t at(std::int32_t x, std::int32_t y) const {
        const std::size_t i = 3 * (std::size_t(y) * std::size_t(width) + std::size_t(x));
        return std::uint32_t(rgb[i]) << 16 | std::uint32_t(rgb[i + 1]) << 8 | rgb[i + 2];
    }
};

inline rgb_image read_png(const fs::path& p) {
    rgb_image img;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, p.c_str())) return img;
    image.format = PNG_FORMAT_RGB;
    img.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, img.rgb.data(), 0, nullptr)) {
        png_image_free(&image);
        img.rgb.clear();
        return img;
    }
    img.width = std::int32_t(image.width);
    img.height = std::int32_t(image.height);
    return img;
}

// Screen position of the middle of button k (1 = "Exit" ... 7 = "Running") on a screen of
// the given height: 150 x 20 at x = 10, y = height - 25 k.
inline std::int32_t button_x() { return 10 + 75; }
inline std::int32_t button_y(std::int32_t k, std::int32_t height) { return height - 25 * k + 10; }

// Script lines of a click on button k before frame f: move there, press, release.
inline std::string click(std::int32_t f, std::int32_t k, std::int32_t height = 1080) {
    const std::string at = std::to_string(button_x()) + " " + std::to_string(button_y(k, height));
    const std::string fr = std::to_string(f);
    return fr + " 5 " + at + " 0 0\n" + fr + " 7 " + at + " 0 0x0200\n" + fr + " 6 " + at +
           " 0 0\n";
}

// Script lines of a key press and release (code) before frames f and g.
inline std::string key(std::int32_t f, std::int32_t g, std::int32_t code) {
    return std::to_string(f) + " 4 0 0 " + std::to_string(code) + " 0\n" + std::to_string(g) +
           " 3 0 0 " + std::to_string(code) + " 0\n";
}

} // namespace app_test
