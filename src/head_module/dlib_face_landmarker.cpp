/*
 * Wraps dlib's frontal face detector and a shape predictor loaded from a file behind the
 * FaceLandmarker interface. Models is defined only here, so no dlib type reaches the header. The
 * destructor is defaulted here, where Models is complete. find_first_face chains
 * detect_first_face, which turns dlib's rectangle into a cv::Rect, and fit, which turns it back
 * and copies the 68 parts into pixel points.
 */
#include "head_module/dlib_face_landmarker.hpp"

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/opencv.h>
#include <dlib/serialize.h>

#include <exception>
#include <string>
#include <vector>

#include "core/errors.hpp"

namespace vantor {

struct DlibFaceLandmarker::Models {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;
};

namespace {

void require_grey(const cv::Mat& grey) {
    if (grey.empty() || grey.type() != CV_8UC1) {
        throw ValueError("The face landmarker needs a non-empty 8-bit one-channel image");
    }
}

}  // namespace

DlibFaceLandmarker::DlibFaceLandmarker(const std::filesystem::path& predictor_file)
    : models_(std::make_unique<Models>()) {
    try {
        // Only dlib serialization errors are wrapped; other exceptions pass through unchanged.
        dlib::deserialize(predictor_file.string()) >> models_->predictor;
    } catch (const dlib::serialization_error&) {
        std::throw_with_nested(RuntimeError(std::vector<std::string>{
            "Cannot read the face landmark predictor ", predictor_file.string()}));
    }
    // A predictor with any other part count is refused, so fit can read exactly
    // FacePoints().size() parts.
    if (models_->predictor.num_parts() != FacePoints().size()) {
        throw RuntimeError(std::vector<std::string>{
            "The face landmark predictor ", predictor_file.string(), " does not fit 68 points"});
    }
}

DlibFaceLandmarker::~DlibFaceLandmarker() = default;

std::optional<FacePoints> DlibFaceLandmarker::find_first_face(const cv::Mat& grey) {
    const auto face = detect_first_face(grey);
    if (!face) return std::nullopt;
    return fit(grey, *face);
}

std::optional<cv::Rect> DlibFaceLandmarker::detect_first_face(const cv::Mat& grey) const {
    require_grey(grey);
    const dlib::cv_image<unsigned char> image(grey);
    // The second argument 0 means no upsampling, so faces too small for the detector at the
    // image's own size are not found.
    const std::vector<dlib::rectangle> faces = models_->detector(image, 0);
    if (faces.empty()) return std::nullopt;
    const auto& r = faces.front();
    return cv::Rect(static_cast<int>(r.left()), static_cast<int>(r.top()),
                    static_cast<int>(r.width()), static_cast<int>(r.height()));
}

FacePoints DlibFaceLandmarker::fit(const cv::Mat& grey, const cv::Rect& face) const {
    require_grey(grey);
    const dlib::cv_image<unsigned char> image(grey);
    // dlib rectangles include their right and bottom edges, hence the -1: a box 100 pixels wide at
    // x 10 spans columns 10 to 109.
    const dlib::rectangle box(face.x, face.y, face.x + face.width - 1, face.y + face.height - 1);
    const dlib::full_object_detection shape = models_->predictor(image, box);
    FacePoints points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& p = shape.part(static_cast<unsigned long>(i));
        // Part coordinates are converted to int.
        points[i] = cv::Point(static_cast<int>(p.x()), static_cast<int>(p.y()));
    }
    return points;
}

}  // namespace vantor
