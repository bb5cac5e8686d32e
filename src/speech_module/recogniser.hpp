#pragma once
// The speech recogniser seam: raw 16-bit mono audio in, JSON results out. Used by one thread
// at a time (the recognition loop).

#include <cstddef>
#include <span>
#include <string>

namespace vantor {

class Recogniser {
  public:
    virtual ~Recogniser() = default;

    // Feeds one block; true when it ended an utterance (then result() holds the final text).
    // A block the engine rejects is a RuntimeError.
    virtual bool accept_waveform(std::span<const std::byte> audio) = 0;
    // {"text": ...} for the utterance just ended.
    virtual std::string result() = 0;
    // {"partial": ...} for the utterance under way.
    virtual std::string partial_result() = 0;
    // Forgets the utterance under way.
    virtual void reset() = 0;

    Recogniser() = default;
    Recogniser(const Recogniser&) = delete;
    Recogniser& operator=(const Recogniser&) = delete;
};

}  // namespace vantor
