#pragma once
// The fixed settings of the gaze pipeline: where its four networks lie, the device each runs
// on, and the face detector's threshold and box growth. Part of the program, read from no file.

#include <filesystem>
#include <string>

namespace vantor::eye {

struct GazeArgs {
    // Model paths under the data folder of this moment (data_path()):
    // ml_models/eye/intel/<name>/FP32/<name>.xml, the .bin beside each.
    GazeArgs();

    // The topology file of the model-zoo network `name` in a data folder.
    static std::filesystem::path model_path(const std::filesystem::path& data_folder,
                                            const std::string& name);

    std::filesystem::path mode_face_detection;  // face-detection-retail-0004
    std::string d_fd = "CPU";
    double t_fd = 0.4;                          // the face detector's confidence threshold
    double exp_r_fd = 1.15;                     // the face detector's box growth
    std::filesystem::path model_head_position;  // head-pose-estimation-adas-0001
    std::string d_hp = "CPU";
    std::filesystem::path model_landmark_regressor;  // facial-landmarks-35-adas-0002
    std::string d_lm = "CPU";
    std::filesystem::path model_gaze;  // gaze-estimation-adas-0002
    std::string d_gm = "CPU";
};

}  // namespace vantor::eye
