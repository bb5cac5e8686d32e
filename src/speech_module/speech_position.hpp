#pragma once
// The spoken commands of one frame: the longest command in use that the current phrase
// contains is true; every other command has no value (none is ever false).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/position.hpp"
#include "core/raw_data.hpp"

namespace vantor {

class SpeechPosition : public Position {
  public:
    // `raw_data`: the frame's "speech" landmarks, whose only name is the phrase (nullptr when
    // the frame has none); `used_primitives`: the commands in use.
    SpeechPosition(std::shared_ptr<const LandmarkMap> raw_data,
                   const std::optional<PrimitiveNames>& used_primitives);

    // True for the matched command, no value for every other name.
    std::optional<bool> get_primitive(const std::string& name) const override;
    // Every command in use, matched or not.
    PrimitiveNames get_primitives_names() const override;
    // A speech position has no landmarks: get_landmark keeps the base's NotImplementedError.

  private:
    void calculate_primitives();

    // Longest first (in characters); equally long commands in byte order, so a tie between
    // two commands that both occur is always won by the same one.
    std::vector<std::string> primitives_names_;
    std::optional<std::string> matched_;
    std::string current_phrase_;
};

}  // namespace vantor
