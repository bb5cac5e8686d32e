#pragma once
// Image regions and network inputs of the gaze pipeline. Frames here are planar: an
// n-dimensional cv::Mat of one-channel elements shaped (N, C, H, W), a batch of images with
// their colour planes first. Samples keep their element type and order (8-bit blue, green, red
// from the camera): nothing is converted, scaled or normalised.

#include <opencv2/core/mat.hpp>
#include <opencv2/core/types.hpp>
#include <vector>

#include "eye_module/core/result_objs.hpp"

namespace vantor::eye {

// An image of rows x columns x channels (the camera's layout) as a planar frame
// (1, channels, rows, columns): planar[0][c][y][x] = image[y][x][c]. The image is not changed.
// ValueError for an empty image or one that is not two-dimensional.
cv::Mat to_planar(const cv::Mat& image);

// The number of axes the array has, its channels counting as one more axis where it has more
// than one (an interleaved H x W x 3 image has three, a planar frame four).
int array_rank(const cv::Mat& array);

// The whole-pixel rectangle of a region in a frame of width x height: the near corner
// `position` and the far corner `position` + `size` (added in single precision), each truncated
// toward zero and clamped to [0, width] x [0, height]. Empty when the far corner is not beyond
// the near one on an axis, or when a value is not finite. Every crop of a face region is this
// rectangle, so whoever maps points of a crop back to the frame uses it too.
cv::Rect region_rect(const FaceResult& roi, int width, int height);

// A copy of the region of a planar frame (N, C, H, W): every batch entry and plane, the rows
// and columns of region_rect. May have no rows or no columns. ValueError for a frame that is
// not four-dimensional.
cv::Mat cut_roi(const cv::Mat& frame, const FaceResult& roi);
std::vector<cv::Mat> cut_rois(const cv::Mat& frame, const std::vector<FaceResult>& rois);
// The same region as cut_roi, as a view into the frame (no copy) that lives no longer than it;
// an empty region gives cut_roi's empty crop.
cv::Mat roi_view(const cv::Mat& frame, const FaceResult& roi);

// A planar frame or crop with a batch of one brought to `target_shape` (n, c, h, w): resampled
// bilinearly (OpenCV's default) when its height and width differ, else the same samples, in a
// new array of the frame's element type. AssertionError "Expected a frame with <entries>
// dimensions, but got <axes>" when the axis counts differ, AssertionError "Only batch size 1 is
// supported" for another batch; ValueError for an image with no rows or columns, a shape of
// other than four entries or one whose values cannot hold the frame's samples.
cv::Mat resize_input(const cv::Mat& frame, const std::vector<int>& target_shape);

// The samples of an array, in storage order, as floats (the networks' input form).
std::vector<float> to_floats(const cv::Mat& array);

}  // namespace vantor::eye
