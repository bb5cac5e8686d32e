#pragma once
// The real recogniser: a model folder loaded by the offline recognition library.

#include <filesystem>
#include <memory>

#include "speech_module/recogniser.hpp"

namespace vantor {

struct VoskModel;
struct VoskRecognizer;
struct VoskLibrary;

class VoskRecogniser : public Recogniser {
  public:
    // RuntimeError when the library cannot be loaded, the folder holds no usable model or
    // the recogniser cannot be made at that rate.
    static std::unique_ptr<VoskRecogniser> create(const std::filesystem::path& model_folder,
                                                  int sample_rate);
    ~VoskRecogniser() override;

    bool accept_waveform(std::span<const std::byte> audio) override;
    std::string result() override;
    std::string partial_result() override;
    void reset() override;

  private:
    VoskRecogniser(const VoskLibrary& lib, VoskModel* model, VoskRecognizer* recognizer);

    const VoskLibrary& lib_;
    VoskModel* model_;
    VoskRecognizer* recognizer_;
};

}  // namespace vantor
