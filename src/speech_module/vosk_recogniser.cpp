/*
 * Wraps one speech model and one recogniser of the offline recognition library behind the
 * Recogniser interface. create() loads both through the shared library table and returns an object
 * that owns the two handles and frees them together. Audio blocks go in through accept_waveform(),
 * text comes out of result() or partial_result(), and reset() starts afresh.
 */
#include "speech_module/vosk_recogniser.hpp"

#include <climits>
#include <string>
#include <vector>

#include "core/errors.hpp"
#include "speech_module/vosk_library.hpp"

namespace vantor {

std::unique_ptr<VoskRecogniser> VoskRecogniser::create(const std::filesystem::path& model_folder,
                                                       int sample_rate) {
    const VoskLibrary& lib = vosk_library();
    VoskModel* model = lib.model_new(model_folder.c_str());
    if (model == nullptr) {
        throw RuntimeError(std::vector<std::string>{"[Speech Module] ", model_folder.string(),
                                                    " holds no usable speech model"});
    }
    VoskRecognizer* recognizer = lib.recognizer_new(model, static_cast<float>(sample_rate));
    if (recognizer == nullptr) {
        // Frees the model that was already loaded, so a failed recogniser leaves nothing behind.
        lib.model_free(model);
        throw RuntimeError("[Speech Module] cannot make a recogniser at " +
                           std::to_string(sample_rate) + " Hz");
    }
    return std::unique_ptr<VoskRecogniser>(new VoskRecogniser(lib, model, recognizer));
}

VoskRecogniser::VoskRecogniser(const VoskLibrary& lib, VoskModel* model, VoskRecognizer* recognizer)
    : lib_(lib), model_(model), recognizer_(recognizer) {}

VoskRecogniser::~VoskRecogniser() {
    // The recogniser is freed first, while the model it was made from still exists.
    lib_.recognizer_free(recognizer_);
    lib_.model_free(model_);
}

bool VoskRecogniser::accept_waveform(std::span<const std::byte> audio) {
    // The library takes the byte count as an int, so a larger block cannot be passed on.
    if (audio.size() > static_cast<std::size_t>(INT_MAX)) {
        throw RuntimeError("audio block too large for the recogniser");
    }
    const int r = lib_.recognizer_accept_waveform(
        recognizer_, reinterpret_cast<const char*>(audio.data()), static_cast<int>(audio.size()));
    if (r < 0) throw RuntimeError("the recogniser rejected an audio block");
    // A return of 0, or any positive code other than 1, gives false.
    return r == 1;
}

namespace {
// A null text pointer from the library becomes an empty string.
std::string text_or_empty(const char* s) { return s ? std::string(s) : std::string(); }
}  // namespace

std::string VoskRecogniser::result() { return text_or_empty(lib_.recognizer_result(recognizer_)); }

std::string VoskRecogniser::partial_result() {
    return text_or_empty(lib_.recognizer_partial_result(recognizer_));
}

void VoskRecogniser::reset() { lib_.recognizer_reset(recognizer_); }

}  // namespace vantor
