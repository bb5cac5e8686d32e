#include "tools/display_elements/exercise_display_element.hpp"

#include <opencv2/imgproc.hpp>

#include "tools/display_elements/draw_helpers.hpp"
#include "tools/display_elements/element_args.hpp"

namespace vantor {

// The ElementArgs temporary is built only for its check against an empty list of accepted names,
// because the element takes no constructor state.
std::shared_ptr<DisplayElement> ExerciseDisplayElement::create(const DisplayArgs& args) {
    ElementArgs(args, "ExerciseDisplayElement", {});
    return std::make_shared<ExerciseDisplayElement>();
}

void ExerciseDisplayElement::update(const DisplayArgs& args) {
    const ElementArgs in(args, "update", {{"exericses_repeats_dict", true}});
    const Value& dict = in.value("exericses_repeats_dict");
    if (!dict.is_dict()) in.wrong("exericses_repeats_dict", "a dict of name to repeats");
    // The pairs are collected locally and moved in only after the loop, so an entry that fails its
    // check leaves the previous list in place.
    std::vector<std::pair<std::string, std::int64_t>> repeats;
    for (const auto& [name, count] : dict.as_dict()) {
        if (!count.is_int()) in.wrong("exericses_repeats_dict", "a dict of name to repeats");
        repeats.emplace_back(name, count.as_int());
    }
    exercise_repeats_ = std::move(repeats);
}

void ExerciseDisplayElement::update_display(cv::Mat& image) {
    for (std::size_t i = 0; i < exercise_repeats_.size(); ++i) {
        // The first line has its baseline at y 55, the second at 85, and so on. Once a baseline
        // passes 100 pixels below the frame, every later one is lower still.
        const long long y = 30LL * static_cast<long long>(i + 1) + 25;
        // Lines below the frame are invisible; stop before their origins leave int range.
        if (y > image.rows + 100LL) break;
        const auto& [name, repeats] = exercise_repeats_[i];
        cv::putText(image, name + ": " + decimal(repeats), cv::Point(10, static_cast<int>(y)),
                    font_, 0.8, colour("blue"), 2, 0);
    }
}

}  // namespace vantor
