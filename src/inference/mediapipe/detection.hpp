#pragma once
// A detector's candidate: an axis-aligned box, its keypoints and its score, in coordinates
// normalised to the frame they were found in.

#include <vector>

namespace vantor::mediapipe {

struct Point2 {
    double x;
    double y;
};

struct Detection {
    double score = 0.0;
    double xmin = 0.0;
    double ymin = 0.0;
    double xmax = 0.0;
    double ymax = 0.0;
    std::vector<Point2> keypoints;

    double width() const { return xmax - xmin; }
    double height() const { return ymax - ymin; }
};

}  // namespace vantor::mediapipe
