#pragma once
// The offline recogniser library, loaded at run time. The functions are declared here from
// its documented C interface rather than taken from a header.

#include <filesystem>
#include <vector>

namespace vantor {

struct VoskModel;
struct VoskRecognizer;

struct VoskLibrary {
    void (*set_log_level)(int level);
    VoskModel* (*model_new)(const char* model_path);
    void (*model_free)(VoskModel* model);
    VoskRecognizer* (*recognizer_new)(VoskModel* model, float sample_rate);
    void (*recognizer_free)(VoskRecognizer* recognizer);
    int (*recognizer_accept_waveform)(VoskRecognizer* recognizer, const char* data, int length);
    const char* (*recognizer_result)(VoskRecognizer* recognizer);
    const char* (*recognizer_partial_result)(VoskRecognizer* recognizer);
    const char* (*recognizer_final_result)(VoskRecognizer* recognizer);
    void (*recognizer_reset)(VoskRecognizer* recognizer);
};

// Where libvosk.so is looked for, in order: the package cache (.cache/npm/...) beside the data
// folder, the one in the nearest folder up from the executable that has it, then the system's
// library search path.
std::vector<std::filesystem::path> vosk_library_candidates();

// Loads the library once per process (a failure is retried on the next call) and silences
// its log. RuntimeError naming the places looked in when it cannot be loaded.
const VoskLibrary& vosk_library();

}  // namespace vantor
