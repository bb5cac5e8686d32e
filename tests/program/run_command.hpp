#pragma once
// Runs a shell command the way a user runs a program: no input, standard output and error
// together.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>

namespace vantor::program_testing {

// The command's exit status (-1 when it did not exit) and everything it printed.
inline std::pair<int, std::string> run_command(const std::string& command) {
    const std::string full = command + " 2>&1 </dev/null";
    FILE* pipe = popen(full.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("cannot start " + command);
    std::string output;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) output += buffer.data();
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

}  // namespace vantor::program_testing
