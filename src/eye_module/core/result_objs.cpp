/*
 * Builds the pipeline's records from raw network values: a face box from one detection row, the
 * head's three angles from an output map or three floats, and landmark points from a flat list of
 * (x, y) pairs. FaceResult's box starts as fractions of the frame. resize_roi, rescale_roi and
 * clip each rewrite position and size in place, so they must run in that order. LandMarkResult
 * names its first five points after checking that there are at least five.
 */
#include "eye_module/core/result_objs.hpp"

#include <algorithm>
#include <string>

#include "core/errors.hpp"

namespace vantor::eye {

FaceResult::FaceResult(std::span<const float> row) {
    if (row.size() < kRowLength) {
        throw ValueError("A detection row holds seven values, not " + std::to_string(row.size()));
    }
    // Values 0 and 1 of the row are not read. Values 3-4 and 5-6 are the near and far corners as
    // fractions of the frame, held in position and size until resize_roi runs.
    confidence = row[2];
    position = cv::Vec2f(row[3], row[4]);
    size = cv::Vec2f(row[5], row[6]);
}

void FaceResult::resize_roi(int frame_width, int frame_height) {
    const float w = static_cast<float>(frame_width);
    const float h = static_cast<float>(frame_height);
    position[0] = position[0] * w;
    position[1] = position[1] * h;
    // The far corner scaled, less the already scaled near corner.
    size[0] = size[0] * w - position[0];
    size[1] = size[1] * h - position[1];
}

void FaceResult::rescale_roi(double roi_scale_factor) {
    // Single precision throughout, the factor's excess taken in double first.
    const float grow = static_cast<float>(roi_scale_factor - 1.0);
    const float factor = static_cast<float>(roi_scale_factor);
    for (int i = 0; i < 2; ++i) {
        // Moving back by half the growth keeps the centre fixed: with size 320 and factor 1.15,
        // the position moves back 160 * 0.15 = 24 and the size becomes 368.
        position[i] = position[i] - (size[i] * 0.5f) * grow;
        size[i] = size[i] * factor;
    }
}

void FaceResult::clip(int width, int height) {
    const float bounds[] = {static_cast<float>(width), static_cast<float>(height)};
    for (int i = 0; i < 2; ++i) {
        // Each value is clamped to [0, bound] on its own; on a 640-wide frame, x = -24 becomes 0
        // and a width of 700 becomes 640.
        position[i] = std::min(std::max(position[i], 0.0f), bounds[i]);
        size[i] = std::min(std::max(size[i], 0.0f), bounds[i]);
    }
}

namespace {

float head_angle_first_value(const OutputMap& output, const char* name) {
    const OutputArray& array = output.at(name);
    // An empty angle output gives a ValueError rather than a call to front() on an empty vector.
    if (array.values.empty()) {
        throw ValueError(std::vector<std::string>{"The head-pose output ", name, " is empty"});
    }
    return array.values.front();
}

}  // namespace

HeadResult::HeadResult(const OutputMap& output)
    : head_position_x(head_angle_first_value(output, "angle_y_fc")),
      head_position_y(head_angle_first_value(output, "angle_p_fc")),
      head_position_z(head_angle_first_value(output, "angle_r_fc")) {}

HeadResult::HeadResult(float yaw, float pitch, float roll)
    : head_position_x(yaw), head_position_y(pitch), head_position_z(roll) {}

LandMarkResult::LandMarkResult(std::vector<cv::Vec2f> outputs) : points(std::move(outputs)) {
    if (points.size() < 5) {
        throw ValueError("A landmark record needs at least five points, not " +
                         std::to_string(points.size()));
    }
    left_eye = (*this)[0];
    right_eye = (*this)[1];
    nose_tip = (*this)[2];
    left_lip_corner = (*this)[3];
    right_lip_corner = (*this)[4];
}

LandMarkResult LandMarkResult::from_values(std::span<const float> values) {
    if (values.size() % 2 != 0 || values.size() < 10) {
        throw ValueError("Landmark values come in (x, y) pairs, at least five of them, not " +
                         std::to_string(values.size()) + " values");
    }
    std::vector<cv::Vec2f> points;
    points.reserve(values.size() / 2);
    // Point i comes from values 2i and 2i+1, so 10 values give 5 points; the size check above
    // guarantees no value is left over.
    for (size_t i = 0; i + 1 < values.size(); i += 2) {
        points.emplace_back(values[i], values[i + 1]);
    }
    return LandMarkResult(std::move(points));
}

const cv::Vec2f& LandMarkResult::operator[](size_t i) const {
    if (i >= points.size()) {
        throw IndexError("Landmark row " + std::to_string(i) + " is past the last of " +
                         std::to_string(points.size()));
    }
    return points[i];
}

}  // namespace vantor::eye
