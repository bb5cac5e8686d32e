#pragma once
// Turns the landmarks of the first face into two square eye boxes and the eye images under
// them, for the gaze step. Keeps no state.

#include <array>
#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <optional>
#include <utility>
#include <vector>

#include "eye_module/core/result_objs.hpp"
#include "eye_module/gaze_args.hpp"

namespace vantor::eye {

class MouseController {
  public:
    static constexpr double kEyeBoxScale = 1.8;

    explicit MouseController(const GazeArgs& args);

    // A square on the segment between two pixel points: side = scale x their distance, centred
    // on their midpoint, as [startX, startY, side, side], each truncated toward zero; not
    // clipped to any image. The first point is taken in single precision for the distance.
    // ValueError when a value is not finite or does not fit an int.
    static std::array<int, 4> create_eye_bounding_box(cv::Point2d point1, cv::Point2d point2,
                                                      double scale = kEyeBoxScale);

    // The eye images of the first face: points 0 to 3 of `landmarks` mapped from fractions of
    // the face's crop (region_rect of the first of `roi` in `org_frame`) to pixels; box A on
    // points 0 and 1, box B on points 2 and 3. Each image is its box intersected with the
    // frame, a view of `org_frame` (no copy). Returns (image of box B, image of box A), or no
    // value when either box has nothing inside the frame or a point is not finite. IndexError
    // when `roi` is empty.
    std::optional<std::pair<cv::Mat, cv::Mat>> landmark_post_processing(
        const LandMarkResult& landmarks, const std::vector<FaceResult>& roi,
        const cv::Mat& org_frame) const;

    // The two boxes (A on points 0 and 1, B on points 2 and 3) in frame pixels, unclipped, as
    // landmark_post_processing draws them; no value where that answers none for a non-finite
    // point.
    static std::optional<std::pair<cv::Rect, cv::Rect>> eye_boxes(const LandMarkResult& landmarks,
                                                                  const FaceResult& face,
                                                                  int frame_width,
                                                                  int frame_height);
};

}  // namespace vantor::eye
