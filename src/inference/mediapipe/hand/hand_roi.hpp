#pragma once
// Where to look for a hand: the region a palm detection or a hand's landmarks give for the
// landmark model's crop, square in pixels and turned so the fingers point up.

#include <vector>

#include "inference/mediapipe/detection.hpp"
#include "inference/mediapipe/hand/hand_landmark_model.hpp"
#include "inference/mediapipe/hand/palm_model.hpp"
#include "inference/mediapipe/landmark_projection.hpp"
#include "inference/mediapipe/normalized_rect.hpp"

namespace vantor::mediapipe {

// From a palm detection: the box turned wrist-to-knuckle upright, moved towards the fingers,
// squared and enlarged, by the palm model's numbers (by default half its height, 2.6 times).
// IndexError when a keypoint is missing.
NormalizedRect hand_rect_from_palm(const Detection& palm, int image_width, int image_height,
                                   const PalmModelOptions& options = {});

// From the 21 landmarks of a tracked hand (image-normalised): the box around the wrist, the
// thumb's lower joints and the knuckles and middle joints of the fingers, in the frame turned
// by the wrist-to-knuckles direction, moved towards the fingers, squared and enlarged by the
// landmark model's numbers (by default a tenth of its height, doubled). ValueError for fewer
// than 21 landmarks.
NormalizedRect hand_rect_from_landmarks(const std::vector<Landmark>& landmarks, int image_width,
                                        int image_height,
                                        const HandLandmarkModelOptions& options = {});

}  // namespace vantor::mediapipe
