// A private Xvfb server for one test. Xvfb picks a free display number itself and reports it
// through a pipe (-displayfd), so tests running side by side (ctest -j) never share a server
// and no lock files are guessed at. The server stops when the record goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

struct private_x_server {
    pid_t pid = -1;
    std::string display; // ":N", empty when the server did not start

    // screen is Xvfb's "WxHxDEPTH" of screen 0; keep_state starts it with -noreset (it then
    // keeps its state when its last client goes, instead of resetting).
    explicit private_x_server(const char* screen = "1920x1080x24", bool keep_state = false) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            if (keep_state)
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                         "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
            else
                ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen,
                         "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&p, 1, 60000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display = ":" + number;
    }
    ~private_x_server() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
    private_x_server(const private_x_server&) = delete;
    private_x_server& operator=(const private_x_server&) = delete;
};
