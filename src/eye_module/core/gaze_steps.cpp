#include "eye_module/core/gaze_steps.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "core/errors.hpp"
#include "eye_module/utils/helper.hpp"

namespace vantor::eye {

std::vector<float> image_input_values(const cv::Mat& planar, const std::vector<int>& input_shape) {
    return to_floats(resize_input(planar, input_shape));
}

std::vector<float> region_input_values(const cv::Mat& planar, const FaceResult& region,
                                       const std::vector<int>& input_shape) {
    return image_input_values(roi_view(planar, region), input_shape);
}

cv::Mat resized_eye(const cv::Mat& eye_image, int side) {
    if (eye_image.empty() || eye_image.dims != 2 || eye_image.type() != CV_8UC3) {
        throw ValueError(
            "An eye image must be a non-empty 8-bit image of three channels (rows x columns x 3)");
    }
    cv::Mat resized;
    cv::resize(eye_image, resized, cv::Size(side, side), 0, 0, cv::INTER_AREA);
    return resized;
}

std::vector<float> eye_input_values(const cv::Mat& eye_image, int side) {
    const cv::Mat resized = resized_eye(eye_image, side);
    // Each channel goes straight into its plane of the values: no planar image in between.
    const size_t plane = static_cast<size_t>(side) * static_cast<size_t>(side);
    std::vector<float> values(3 * plane);
    cv::Mat channel;
    for (int c = 0; c < 3; ++c) {
        cv::extractChannel(resized, channel, c);
        cv::Mat target(side, side, CV_32F, values.data() + static_cast<size_t>(c) * plane);
        channel.convertTo(target, CV_32F);
    }
    return values;
}

std::vector<FaceResult> faces_of_rows(std::span<const float> rows, size_t max_rows,
                                      double confidence_threshold, double roi_scale_factor,
                                      int width, int height) {
    // Never past what the network gave.
    const size_t count = std::min(max_rows, rows.size() / FaceResult::kRowLength);
    std::vector<FaceResult> faces;
    for (size_t r = 0; r < count; ++r) {
        FaceResult face(rows.subspan(r * FaceResult::kRowLength, FaceResult::kRowLength));
        bool finite = std::isfinite(face.confidence);
        for (int i = 0; i < 2; ++i) {
            finite = finite && std::isfinite(face.position[i]) && std::isfinite(face.size[i]);
        }
        if (!finite || static_cast<double>(face.confidence) < confidence_threshold) break;
        face.resize_roi(width, height);
        face.rescale_roi(roi_scale_factor);
        face.clip(width, height);
        faces.push_back(face);
    }
    return faces;
}

}  // namespace vantor::eye
