#pragma once
// The checkout's folder, for tests and benchmarks that read its fixtures (models, photos, the
// default data). The build writes it into the file "vantor_source_dir" at the top of the build
// folder; a program finds that file beside itself or one folder up (bench/), or takes the
// environment's VANTOR_SOURCE_DIR. It is read at run time, not compiled in, so the objects that
// one checkout built are reused from the compiler cache by a clone in another folder.
//
// A source that names VANTOR_SOURCE_DIR includes this header; the macro reads as the folder's
// text.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

inline std::string vantor_find_source_dir() {
    if (const char* env = std::getenv("VANTOR_SOURCE_DIR"); env != nullptr && *env != '\0') {
        return env;
    }
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    if (!error) {
        for (const auto& dir : {folder, folder.parent_path()}) {
            std::ifstream file(dir / "vantor_source_dir");
            if (!file) continue;
            std::string text((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            return text;
        }
    }
    std::cerr << "Cannot tell where the checkout is: no file vantor_source_dir beside this "
                 "program or one folder up, and VANTOR_SOURCE_DIR is not set\n";
    std::abort();
}

inline const char* vantor_source_dir() {
    static const std::string dir = vantor_find_source_dir();
    return dir.c_str();
}

#define VANTOR_SOURCE_DIR (::vantor_source_dir())
