/*
 * Loads libvosk.so with dlopen on first use and binds its functions into one VoskLibrary kept for
 * the process. Candidates are tried in order, and each failure is recorded, so the final error
 * lists every place tried with its reason.
 */
#include "speech_module/vosk_library.hpp"

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/errors.hpp"
#include "data_path.hpp"

namespace vantor {

namespace {

const std::filesystem::path kCacheRelative = ".cache/npm/vosk/package/lib/linux-x86_64/libvosk.so";

template <class Fn>
void bind(void* handle, const char* name, Fn& fn) {
    void* symbol = dlsym(handle, name);
    if (symbol == nullptr) {
        throw RuntimeError(
            std::vector<std::string>{"Speech recognition library lacks the function ", name});
    }
    // The symbol's address is cast to the field's function-pointer type, so each field's declared
    // signature must match the library's function.
    fn = reinterpret_cast<Fn>(symbol);
}

std::unique_ptr<VoskLibrary> load() {
    std::string tried;
    std::string reasons;
    void* handle = nullptr;
    for (const auto& candidate : vosk_library_candidates()) {
        std::error_code ec;
        // A bare file name skips the existence check, so dlopen searches the system library path.
        // An error from exists counts as missing.
        const bool bare = !candidate.has_parent_path();
        if (!bare && !std::filesystem::exists(candidate, ec)) {
            tried += "\n  " + candidate.string() + " (missing)";
            continue;
        }
        // RTLD_NOW resolves all of the library's symbols here, so an incomplete library fails at
        // load rather than at a later call.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle != nullptr) break;
        const char* why = dlerror();
        tried += "\n  " + candidate.string() + " (" + (why ? why : "cannot be loaded") + ")";
    }
    if (handle == nullptr) {
        throw RuntimeError(
            "Speech recognition library libvosk.so cannot be loaded; run scripts/setup.sh. "
            "Looked in:" +
            tried);
    }
    // The handle stays open for the rest of the process: recognisers may live until exit.
    auto lib = std::make_unique<VoskLibrary>();
    try {
        bind(handle, "vosk_set_log_level", lib->set_log_level);
        bind(handle, "vosk_model_new", lib->model_new);
        bind(handle, "vosk_model_free", lib->model_free);
        bind(handle, "vosk_recognizer_new", lib->recognizer_new);
        bind(handle, "vosk_recognizer_free", lib->recognizer_free);
        bind(handle, "vosk_recognizer_accept_waveform", lib->recognizer_accept_waveform);
        bind(handle, "vosk_recognizer_result", lib->recognizer_result);
        bind(handle, "vosk_recognizer_partial_result", lib->recognizer_partial_result);
        bind(handle, "vosk_recognizer_final_result", lib->recognizer_final_result);
        bind(handle, "vosk_recognizer_reset", lib->recognizer_reset);
    } catch (...) {
        // A missing function unloads the handle before the error propagates.
        dlclose(handle);
        throw;
    }
    lib->set_log_level(-1);
    return lib;
}

}  // namespace

std::vector<std::filesystem::path> vosk_library_candidates() {
    std::vector<std::filesystem::path> out;
    out.push_back(data_path().parent_path() / kCacheRelative);
    // Added only when it differs from the first candidate, so the same file is not tried twice.
    if (auto found = find_beside_executable(kCacheRelative); found && *found != out.front()) {
        out.push_back(*found);
    }
    out.emplace_back("libvosk.so");
    return out;
}

const VoskLibrary& vosk_library() {
    static std::mutex mutex;
    static std::unique_ptr<VoskLibrary> loaded;
    std::lock_guard<std::mutex> lock(mutex);
    // loaded stays null when load() throws, so the next call tries again. Once set, it is never
    // reset, so the returned reference lasts for the process.
    if (!loaded) loaded = load();
    return *loaded;
}

}  // namespace vantor
