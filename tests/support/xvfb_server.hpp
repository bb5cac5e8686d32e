#pragma once
// A private Xvfb server for one test fixture, so tests that move the pointer or press keys do
// not fight over the shared display of the suite.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

extern char** environ;

namespace vantor::testing {

class XvfbServer {
  public:
    // Starts Xvfb with one screen of `geometry` ("1280x1024x24"); running() tells whether it
    // came up, and why_not() why it did not.
    explicit XvfbServer(const std::string& geometry = "1280x1024x24") {
        int fds[2];
        if (pipe(fds) != 0) {
            why_not_ = "cannot make a pipe";
            return;
        }
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        std::string fd_text = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb",           "-displayfd", fd_text.c_str(), "-screen",  "0",
                              geometry.c_str(), "-nolisten",  "tcp",           "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The server must not hold the test's output open: a killed test would leave ctest
        // waiting on the orphaned server.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc =
            posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            pid_ = -1;
            close(fds[0]);
            why_not_ = "Xvfb is not installed";
            return;
        }
        std::string number;
        pollfd pfd{fds[0], POLLIN, 0};
        while (number.find('\n') == std::string::npos) {
            if (poll(&pfd, 1, 15000) <= 0) break;
            char buf[32];
            const ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, static_cast<std::size_t>(n));
        }
        close(fds[0]);
        if (number.find('\n') == std::string::npos) {
            why_not_ = "Xvfb did not report a display number";
            return;
        }
        display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~XvfbServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool running() const { return !display_.empty(); }
    const std::string& why_not() const { return why_not_; }
    const std::string& display() const { return display_; }

  private:
    pid_t pid_ = -1;
    std::string display_;
    std::string why_not_;
};

}  // namespace vantor::testing
