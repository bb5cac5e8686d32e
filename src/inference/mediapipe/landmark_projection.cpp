/*
 * Turns a landmark model's flat output into image-normalised points. Each landmark is normalised
 * by the input size and freed of the crop's letterbox. It is then rotated about the crop centre
 * and scaled and shifted into the region the crop was taken from.
 */
#include "inference/mediapipe/landmark_projection.hpp"

#include <cmath>
#include <cstddef>
#include <string>

#include "core/errors.hpp"

namespace vantor::mediapipe {

std::vector<Landmark> project_landmarks(std::span<const float> raw,
                                        const LandmarkDecodingOptions& options,
                                        const LetterboxPadding& padding,
                                        const NormalizedRect& roi) {
    // x, y and z come from each landmark's first three values, so fewer than 3 is rejected; any
    // further values are skipped by the stride.
    if (options.num_landmarks < 0 || options.values_per_landmark < 3 ||
        raw.size() < static_cast<std::size_t>(options.num_landmarks) *
                         static_cast<std::size_t>(options.values_per_landmark)) {
        throw ValueError(std::vector<std::string>{
            "Landmark output too short: ", std::to_string(raw.size()), " values"});
    }
    // This is the share of the input that the image fills; no padding gives 1.
    const double sx = 1.0 - padding.left - padding.right;
    const double sy = 1.0 - padding.top - padding.bottom;
    const double c = std::cos(roi.rotation);
    const double s = std::sin(roi.rotation);
    std::vector<Landmark> out;
    out.reserve(static_cast<std::size_t>(options.num_landmarks));
    for (int k = 0; k < options.num_landmarks; ++k) {
        const float* r = raw.data() + static_cast<std::size_t>(k) * options.values_per_landmark;
        const double x = (r[0] / options.input_size - padding.left) / sx;
        const double y = (r[1] / options.input_size - padding.top) / sy;
        const double z = r[2] / options.input_size / options.normalize_z / sx;
        // Offsets from the crop centre are rotated by roi.rotation; e.g. with rotation π/2, (0.5,
        // 0) becomes (0, 0.5) before scaling by the roi's size.
        const double dx = x - 0.5;
        const double dy = y - 0.5;
        out.push_back({(c * dx - s * dy) * roi.width + roi.x_center,
                       (s * dx + c * dy) * roi.height + roi.y_center, z * roi.width});
    }
    return out;
}

}  // namespace vantor::mediapipe
