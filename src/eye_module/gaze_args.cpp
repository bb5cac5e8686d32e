/*
 * Builds the four network paths of the gaze pipeline from one reading of the data folder; the
 * device and threshold fields keep their defaults.
 */
#include "eye_module/gaze_args.hpp"

#include "data_path.hpp"

namespace vantor::eye {

std::filesystem::path GazeArgs::model_path(const std::filesystem::path& data_folder,
                                           const std::string& name) {
    // Appending with += keeps any dots in the name, where replace_extension would cut at the last
    // one.
    std::filesystem::path file(name);
    file += ".xml";
    return data_folder / "ml_models" / "eye" / "intel" / name / "FP32" / file;
}

GazeArgs::GazeArgs() {
    const std::filesystem::path data = data_path();
    mode_face_detection = model_path(data, "face-detection-retail-0004");
    model_head_position = model_path(data, "head-pose-estimation-adas-0001");
    model_landmark_regressor = model_path(data, "facial-landmarks-35-adas-0002");
    model_gaze = model_path(data, "gaze-estimation-adas-0002");
}

}  // namespace vantor::eye
