// Prints the hands the hand tracker finds in image files or in the frames of one video, as one
// JSON document on standard output, for checking tracking accuracy on any footage:
//   hand_landmarks_dump [--mode static|video] [--model full|lite] [--order beside|sequential]
//                       <images... | video>
// The input is used as it is (not mirrored). The mode defaults to static for images and to
// video for a video file. The order says whether the palm detector runs beside the tracked
// hands (the default) or after them; the output is the same either way.
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "data_path.hpp"
#include "inference/mediapipe/hand/hand_tracker.hpp"
#include "landmarks_dump.hpp"

namespace {

using vantor::mediapipe::HandModelComplexity;
using vantor::mediapipe::HandTracker;
using vantor::mediapipe::HandTrackerOptions;
namespace dump = vantor::landmarks_dump;

nlohmann::ordered_json frame_json(HandTracker& tracker, const dump::Frame& frame) {
    nlohmann::ordered_json hands = nlohmann::ordered_json::array();
    for (const auto& hand : tracker.process(dump::to_rgb(frame.bgr))) {
        nlohmann::ordered_json points = nlohmann::ordered_json::array();
        for (const auto& p : hand.landmarks) points.push_back({p.x, p.y, p.z});
        hands.push_back({{"label", hand.label},
                         {"score", hand.handedness_score},
                         {"landmarks", std::move(points)}});
    }
    return {{"source", frame.source}, {"hands", std::move(hands)}};
}

}  // namespace

int main(int argc, char** argv) {
    const dump::Program program{"hand_landmarks_dump",
                                "hand_landmarks_dump [--mode static|video] [--model full|lite] "
                                "[--order beside|sequential] <image files... | one video file>",
                                {{"--mode", {"static", "video"}},
                                 {"--model", {"full", "lite"}},
                                 {"--order", {"beside", "sequential"}}},
                                {}};
    return dump::run(program, argc, argv, [](const dump::Arguments& arguments) {
        HandTrackerOptions options;
        options.static_image_mode = arguments.static_mode();
        options.model_complexity = arguments.value("--model", "full") == "lite"
                                       ? HandModelComplexity::lite
                                       : HandModelComplexity::full;
        options.detect_beside_tracking = arguments.value("--order", "beside") == "beside";
        auto tracker =
            std::make_shared<HandTracker>(vantor::data_path() / "ml_models" / "mediapipe", options);
        return dump::Dumper{
            [tracker](const dump::Frame& frame) { return frame_json(*tracker, frame); }, {}};
    });
}
