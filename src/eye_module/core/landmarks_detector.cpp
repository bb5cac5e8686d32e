/*
 * Wraps the landmark network on FaceCropModule. The constructor requires the first output to hold
 * at least five (x, y) pairs, keeps that output's name, and builds a LandmarkStep. get_landmarks
 * waits, then turns each finished request's output under that name into a LandMarkResult, in
 * order.
 */
#include "eye_module/core/landmarks_detector.hpp"

#include "core/errors.hpp"

namespace vantor::eye {

LandmarksDetector::LandmarksDetector(std::unique_ptr<inference::Network> model, std::string origin)
    : FaceCropModule(std::move(model), std::move(origin)) {
    const inference::TensorInfo& output = first_output();
    const size_t count = output.element_count();
    // For example, 70 values pass as 35 points, while 9 or 11 fail.
    if (count % 2 != 0 || count < 10) {
        reject_tensor(output, "must hold (x, y) pairs, at least five of them");
    }
    output_blob_ = output.name;
    step_.emplace(network());
}

std::vector<LandMarkResult> LandmarksDetector::get_landmarks() {
    wait();  // what get_outputs gives, read in place
    std::vector<LandMarkResult> records;
    records.reserve(outputs().size());
    for (const OutputMap& output : outputs()) {
        records.push_back(LandmarkStep::record(output.at(output_blob_).values));
    }
    return records;
}

}  // namespace vantor::eye
