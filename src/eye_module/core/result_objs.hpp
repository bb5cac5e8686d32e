#pragma once
// The records the gaze pipeline's networks hand to their consumers, one set per frame: a face
// box (FaceResult), the head's three angles (HeadResult) and the landmark points of one face
// (LandMarkResult). Values stay single precision, as the networks give them; face boxes stay
// fractional pixels until a consumer cuts pixels out of a frame.

#include <opencv2/core/matx.hpp>
#include <opencv2/core/types.hpp>
#include <span>
#include <vector>

#include "eye_module/utils/ie_module.hpp"

namespace vantor::eye {

// One detection row of the face network: image index, label, confidence, then the box corners
// xmin, ymin, xmax, ymax as fractions of the image.
struct FaceResult {
    static constexpr size_t kRowLength = 7;

    // ValueError for a row of fewer than seven values.
    explicit FaceResult(std::span<const float> row);

    // Fractions with two corners -> pixels with corner and extent.
    void resize_roi(int frame_width, int frame_height);
    // Scales the box about its centre.
    void rescale_roi(double roi_scale_factor = 1.0);
    // Clamps position and size, each coordinate on its own, to [0, width] and [0, height]. The
    // far corner position + size may still lie past the frame: consumers bound it themselves.
    void clip(int width, int height);

    float confidence = 0.0f;
    cv::Vec2f position;  // top-left corner (x, y)
    cv::Vec2f size;      // as built the bottom-right corner, from resize_roi on (width, height)
};

// The head pose of one face, in the head-pose network's units (degrees).
struct HeadResult {
    // From the output map of one finished head-pose request: the first value of each of
    // "angle_y_fc", "angle_p_fc" and "angle_r_fc" (KeyError when one is missing, ValueError
    // when one is empty).
    explicit HeadResult(const OutputMap& output);
    HeadResult(float yaw, float pitch, float roll);

    // Yaw, pitch, roll, in this order.
    std::vector<float> angles() const {
        return {head_position_x, head_position_y, head_position_z};
    }

    float head_position_x = 0.0f;  // yaw ("angle_y_fc")
    float head_position_y = 0.0f;  // pitch ("angle_p_fc")
    float head_position_z = 0.0f;  // roll ("angle_r_fc")
};

// The landmark points of one face as fractions of the face region's width and height. Rows 0
// to 4 have names of their own; every row is reachable by index.
struct LandMarkResult {
    // ValueError for fewer than five points.
    explicit LandMarkResult(std::vector<cv::Vec2f> outputs);
    // The network's output taken in pairs (x, y) in storage order; ValueError for an odd count
    // or fewer than ten values.
    static LandMarkResult from_values(std::span<const float> values);

    // Row i of points; IndexError past the end.
    const cv::Vec2f& operator[](size_t i) const;

    std::vector<cv::Vec2f> points;
    cv::Vec2f left_eye;          // row 0
    cv::Vec2f right_eye;         // row 1
    cv::Vec2f nose_tip;          // row 2
    cv::Vec2f left_lip_corner;   // row 3
    cv::Vec2f right_lip_corner;  // row 4
};

}  // namespace vantor::eye
