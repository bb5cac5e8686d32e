/*
 * Decides one frame's spoken command. The constructor sorts the commands in use longest first and
 * takes the phrase from the first landmark name. calculate_primitives then keeps the first command
 * found in the phrase.
 */
#include "speech_module/speech_position.hpp"

#include <algorithm>
#include <cstddef>

namespace vantor {

namespace {

// Characters, not bytes: recognised text is UTF-8.
std::size_t character_count(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx); for example, "é" is
        // two bytes but counts as 1.
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

}  // namespace

SpeechPosition::SpeechPosition(std::shared_ptr<const LandmarkMap> raw_data,
                               const std::optional<PrimitiveNames>& used_primitives) {
    if (used_primitives) {
        primitives_names_.assign(used_primitives->begin(), used_primitives->end());
        std::sort(primitives_names_.begin(), primitives_names_.end(),
                  [](const std::string& a, const std::string& b) {
                      const auto la = character_count(a);
                      const auto lb = character_count(b);
                      // For example, "turn left" (9) sorts before "left" (4), so the phrase "turn
                      // left now" matches "turn left". When "go" and "up" both occur, "go" wins.
                      return la != lb ? la > lb : a < b;
                  });
    }
    if (!raw_data || raw_data->empty()) return;
    current_phrase_ = raw_data->begin()->first;
    calculate_primitives();
}

void SpeechPosition::calculate_primitives() {
    for (const auto& command : primitives_names_) {
        if (current_phrase_.find(command) != std::string::npos) {
            matched_ = command;
            return;
        }
    }
}

std::optional<bool> SpeechPosition::get_primitive(const std::string& name) const {
    if (matched_ && *matched_ == name) return true;
    return std::nullopt;
}

PrimitiveNames SpeechPosition::get_primitives_names() const {
    return PrimitiveNames(primitives_names_.begin(), primitives_names_.end());
}

}  // namespace vantor
