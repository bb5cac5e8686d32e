/*
 * Turns the pose network's heatmaps and affinity maps into 2-D poses. extract_poses scales every
 * map up. extract_keypoints then takes the peaks of each heatmap in type order and numbers them
 * with one running id. group_keypoints walks the keypoint pairs in table order, links keypoints
 * whose affinity along the segment between them is strong, and merges the links into pose entries.
 * Ids double as rows of the flattened keypoint table, so the calling order and the running total
 * passed to extract_keypoints must match.
 */
#include "eye_module/pose3d/modules/legacy_pose_extractor.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>
#include <string>

#include "core/errors.hpp"

namespace vantor::pose3d {

namespace {

// A peak closer than 6 pixels (squared distance under 36) to an earlier kept peak is dropped.
constexpr int kSuppressionRadius = 6;
constexpr int kSamples = 10;
// Ten samples along each candidate segment give nine equal steps.
constexpr double kSampleReciprocal = 1.0 / (kSamples - 1);
constexpr int kPafMaps = 2 * kKeypointPairs;

// A possible link between the i-th keypoint of type a and the j-th of type b, with its affinity
// score.
struct Candidate {
    size_t i;
    size_t j;
    double score;
};

// A chosen link, holding the global keypoint ids of its two ends.
struct Connection {
    int id_a;
    int id_b;
    double score;
};

// Every map must match the given size, so the grouping can index all of them with one set of
// bounds.
void check_maps(const std::vector<cv::Mat>& maps, size_t count, const char* what, cv::Size size) {
    if (maps.size() != count) {
        throw ValueError(std::string("The pose grouping needs ") + std::to_string(count) + " " +
                         what + ", not " + std::to_string(maps.size()));
    }
    for (const cv::Mat& map : maps) {
        if (map.type() != CV_32F || map.dims != 2 || map.size() != size || map.empty()) {
            throw ValueError(std::string("The pose grouping needs ") + what +
                             " of one non-empty single-precision size");
        }
    }
}

// The value at (row, col) of a map, 0 outside it.
float at_or_zero(const cv::Mat& map, int row, int col) {
    if (row < 0 || col < 0 || row >= map.rows || col >= map.cols) return 0.0f;
    return map.at<float>(row, col);
}

}  // namespace

// Appends one list for this heatmap's type to all_keypoints and returns its length, which the
// caller adds to the id base it passes next time.
int extract_keypoints(cv::Mat& heatmap, KeypointsByType& all_keypoints, int total_keypoint_num) {
    if (heatmap.type() != CV_32F || heatmap.dims != 2) {
        throw ValueError("A heatmap must be a single-precision 2-D map");
    }
    // Values below the threshold are set to 0 in the caller's heatmap itself, so the call changes
    // the map, and peaks are found on the thresholded values.
    for (int r = 0; r < heatmap.rows; ++r) {
        float* row = heatmap.ptr<float>(r);
        for (int c = 0; c < heatmap.cols; ++c) {
            if (row[c] < kKeypointThreshold) row[c] = 0.0f;
        }
    }
    // Strict maxima against the four direct neighbours (0 beyond the edge), listed by x and,
    // for equal x, by y.
    std::vector<cv::Point> peaks;
    // Columns are the outer loop and rows the inner one, which gives the order by x and then y. A
    // plateau of equal values yields no peak, because the comparisons are strict.
    for (int x = 0; x < heatmap.cols; ++x) {
        for (int y = 0; y < heatmap.rows; ++y) {
            const float v = heatmap.at<float>(y, x);
            if (v > at_or_zero(heatmap, y, x - 1) && v > at_or_zero(heatmap, y, x + 1) &&
                v > at_or_zero(heatmap, y - 1, x) && v > at_or_zero(heatmap, y + 1, x)) {
                peaks.emplace_back(x, y);
            }
        }
    }
    // The first of a close group survives, not the highest; a suppressed peak suppresses nothing.
    std::vector<char> suppressed(peaks.size(), 0);
    std::vector<Keypoint> records;
    for (size_t i = 0; i < peaks.size(); ++i) {
        if (suppressed[i]) continue;
        for (size_t j = i + 1; j < peaks.size(); ++j) {
            const int dx = peaks[j].x - peaks[i].x;
            const int dy = peaks[j].y - peaks[i].y;
            // Example: peaks (0, 0) and (3, 4) are 25 apart squared, under 36, so the second is
            // dropped.
            if (dx * dx + dy * dy < kSuppressionRadius * kSuppressionRadius) suppressed[j] = 1;
        }
        // Ids continue from total_keypoint_num, so the third kept peak with a base of 10 gets id
        // 12.
        records.push_back({peaks[i].x, peaks[i].y, heatmap.at<float>(peaks[i].y, peaks[i].x),
                           total_keypoint_num + static_cast<int>(records.size())});
    }
    const int count = static_cast<int>(records.size());
    all_keypoints.push_back(std::move(records));
    return count;
}

// Row 0 holds the x values and row 1 the y values; the columns are the n points, both ends
// included. Example: (0, 0) to (9, 18) with n 10 gives steps of 1 and 2.
cv::Mat linspace2d(const std::array<int, 2>& start, const std::array<int, 2>& stop, int n) {
    if (n < 2) throw ValueError("linspace2d needs at least 2 points, not " + std::to_string(n));
    const double reciprocal = 1.0 / (n - 1);
    cv::Mat points(2, n, CV_64F);
    for (int axis = 0; axis < 2; ++axis) {
        const double step = (stop[axis] - start[axis]) * reciprocal;
        for (int k = 0; k < n; ++k) points.at<double>(axis, k) = start[axis] + step * k;
    }
    return points;
}

GroupedKeypoints group_keypoints(const KeypointsByType& all_keypoints_by_type,
                                 const std::vector<cv::Mat>& pafs, int pose_entry_size,
                                 double min_paf_score) {
    if (pose_entry_size < kKeypointTypes + 2) {
        throw ValueError("A pose entry needs at least " + std::to_string(kKeypointTypes + 2) +
                         " slots, not " + std::to_string(pose_entry_size));
    }
    if (all_keypoints_by_type.size() != static_cast<size_t>(kKeypointTypes)) {
        throw ValueError("The pose grouping needs keypoints of 18 types, not " +
                         std::to_string(all_keypoints_by_type.size()));
    }
    // An empty list fails the count check before pafs[0] is read.
    check_maps(pafs, kPafMaps, "affinity maps", pafs.empty() ? cv::Size() : pafs[0].size());
    const int rows = pafs[0].rows;
    const int cols = pafs[0].cols;

    // Flattened in type order; a record's id is its row, and every record must lie on the maps.
    size_t total = 0;
    for (const auto& records : all_keypoints_by_type) total += records.size();
    // One row per keypoint: x, y, score and id, as doubles.
    cv::Mat all_keypoints(static_cast<int>(total), 4, CV_64F);
    int row = 0;
    for (const auto& records : all_keypoints_by_type) {
        for (const Keypoint& k : records) {
            // Ids must equal their row and lie inside the maps, so every midpoint and sample below
            // stays within the maps without further checks.
            if (k.id != row || k.x < 0 || k.y < 0 || k.x >= cols || k.y >= rows) {
                throw ValueError("Keypoint " + std::to_string(k.id) +
                                 " is out of order or off the affinity maps");
            }
            double* out = all_keypoints.ptr<double>(row);
            out[0] = k.x;
            out[1] = k.y;
            out[2] = k.score;
            out[3] = k.id;
            ++row;
        }
    }
    auto score_of = [&](int id) { return all_keypoints.at<double>(id, 2); };

    const size_t size = static_cast<size_t>(pose_entry_size);
    // Each entry holds one keypoint id per type (or -1), then the summed score, then the number of
    // keypoints it holds.
    const size_t score_slot = size - 2;
    const size_t count_slot = size - 1;
    std::vector<std::vector<double>> entries;
    auto new_entry = [&]() -> std::vector<double>& { return entries.emplace_back(size, -1.0); };
    // Half the map height is the segment length beyond which a link's score is penalised.
    const int height_n = rows / 2;

    // Pairs run in table order: pair 0 starts entries, and later pairs extend entries from
    // keypoints that earlier pairs already placed.
    for (int part_id = 0; part_id < kKeypointPairs; ++part_id) {
        const int a = kBodyPartsKptIds[static_cast<size_t>(part_id)][0];
        const int b = kBodyPartsKptIds[static_cast<size_t>(part_id)][1];
        const cv::Mat& field_x = pafs[static_cast<size_t>(kBodyPartsPafIds[part_id][0])];
        const cv::Mat& field_y = pafs[static_cast<size_t>(kBodyPartsPafIds[part_id][1])];
        const std::vector<Keypoint>& A = all_keypoints_by_type[static_cast<size_t>(a)];
        const std::vector<Keypoint>& B = all_keypoints_by_type[static_cast<size_t>(b)];
        if (A.empty() && B.empty()) continue;
        if (A.empty() || B.empty()) {
            // Keypoints without partners of this pair start entries of their own.
            const std::vector<Keypoint>& present = A.empty() ? B : A;
            const size_t slot = static_cast<size_t>(A.empty() ? b : a);
            for (const Keypoint& k : present) {
                // A keypoint already held by some entry at this slot is skipped, so it does not
                // start a duplicate entry.
                const bool held = std::any_of(entries.begin(), entries.end(),
                                              [&](const auto& e) { return e[slot] == k.id; });
                if (held) continue;
                std::vector<double>& entry = new_entry();
                entry[slot] = k.id;
                entry[count_slot] = 1;
                entry[score_slot] = k.score;
            }
            continue;
        }

        std::vector<Candidate> candidates;
        for (size_t i = 0; i < A.size(); ++i) {
            for (size_t j = 0; j < B.size(); ++j) {
                const Keypoint& pa = A[i];
                const Keypoint& pb = B[j];
                // Halves round to the even neighbour (the default rounding mode).
                const int mid_x = static_cast<int>(std::nearbyint((pa.x + pb.x) * 0.5));
                const int mid_y = static_cast<int>(std::nearbyint((pa.y + pb.y) * 0.5));
                const double dx = pb.x - pa.x;
                const double dy = pb.y - pa.y;
                const double length = std::sqrt(dx * dx + dy * dy);
                // Two keypoints on the same pixel give no direction and so no candidate.
                if (length == 0.0) continue;
                const double ux = dx / length;
                const double uy = dy / length;
                const double mid_projection =
                    ux * field_x.at<float>(mid_y, mid_x) + uy * field_y.at<float>(mid_y, mid_x);
                double success_ratio = 0.0;
                double score = 0.0;
                if (mid_projection > -100) {
                    // The points of linspace2d(pa, pb, 10), computed in place: this loop runs
                    // for every candidate pair of every frame.
                    const double step_x = (pb.x - pa.x) * kSampleReciprocal;
                    const double step_y = (pb.y - pa.y) * kSampleReciprocal;
                    double sum = 0.0;
                    int passed = 0;
                    for (int k = 0; k < kSamples; ++k) {
                        // Truncation picks the sample pixel; the coordinates are non-negative, so
                        // this is flooring.
                        const int col = static_cast<int>(pa.x + step_x * k);
                        const int r = static_cast<int>(pa.y + step_y * k);
                        const double projection =
                            ux * field_x.at<float>(r, col) + uy * field_y.at<float>(r, col);
                        if (projection > min_paf_score) {
                            sum += projection;
                            ++passed;
                        }
                    }
                    success_ratio = static_cast<double>(passed) / kSamples;
                    const double mean = passed > 0 ? sum / passed : 0.0;
                    // Example: maps 40 rows high give height_n 20; a link 25 long loses 0.2, while
                    // one of length 20 or less loses nothing.
                    score = mean + std::min(height_n / length - 1.0, 0.0);
                }
                // A ratio above 0.8 means at least 9 of the 10 samples passed.
                if (score > 0 && success_ratio > 0.8) candidates.push_back({i, j, score});
            }
        }
        // Stable sorting keeps equal scores in i-then-j order, so ties go to the earlier
        // keypoints.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& l, const Candidate& r) { return l.score > r.score; });

        const size_t limit = std::min(A.size(), B.size());
        std::vector<char> used_a(A.size(), 0);
        std::vector<char> used_b(B.size(), 0);
        std::vector<Connection> connections;
        for (const Candidate& c : candidates) {
            // The matching is greedy from the best score down: at most min(|A|, |B|) links, with
            // each keypoint used once.
            if (connections.size() >= limit) break;
            if (used_a[c.i] || used_b[c.j]) continue;
            connections.push_back({A[c.i].id, B[c.j].id, c.score});
            used_a[c.i] = 1;
            used_b[c.j] = 1;
        }
        if (connections.empty()) continue;

        const size_t sa = static_cast<size_t>(a);
        const size_t sb = static_cast<size_t>(b);
        auto start_entry = [&](const Connection& c) {
            std::vector<double>& entry = new_entry();
            entry[sa] = c.id_a;
            entry[sb] = c.id_b;
            entry[count_slot] = 2;
            entry[score_slot] = score_of(c.id_a) + score_of(c.id_b) + c.score;
        };
        // No entry can hold these types before pair 0, so its links start entries without a
        // search.
        if (part_id == 0) {
            for (const Connection& c : connections) start_entry(c);
        } else if (part_id == 17 || part_id == 18) {
            // These pairs close loops of the tree: they only fill empty slots.
            for (const Connection& c : connections) {
                for (std::vector<double>& entry : entries) {
                    // These fills leave the count and the score unchanged.
                    if (entry[sa] == c.id_a && entry[sb] == -1) {
                        entry[sb] = c.id_b;
                    } else if (entry[sb] == c.id_b && entry[sa] == -1) {
                        entry[sa] = c.id_a;
                    }
                }
            }
        } else {
            for (const Connection& c : connections) {
                bool extended = false;
                // Every entry holding the a end is extended, so one link can update several
                // entries and overwrite a b slot that is already set.
                for (std::vector<double>& entry : entries) {
                    if (entry[sa] != c.id_a) continue;
                    entry[sb] = c.id_b;
                    entry[count_slot] += 1;
                    entry[score_slot] += score_of(c.id_b) + c.score;
                    extended = true;
                }
                if (!extended) start_entry(c);
            }
        }
    }

    std::vector<const std::vector<double>*> kept;
    for (const auto& entry : entries) {
        // An entry needs at least 3 keypoints and a mean score of 0.2 per keypoint. Example: count
        // 3 with score 0.5 gives about 0.17, so it is dropped.
        if (entry[count_slot] < 3 || entry[score_slot] / entry[count_slot] < 0.2) continue;
        kept.push_back(&entry);
    }
    GroupedKeypoints result;
    result.all_keypoints = all_keypoints;
    if (!kept.empty()) {
        // pose_entries stays an empty Mat when no entry survives.
        result.pose_entries.create(static_cast<int>(kept.size()), pose_entry_size, CV_64F);
        for (size_t e = 0; e < kept.size(); ++e) {
            std::copy(kept[e]->begin(), kept[e]->end(),
                      result.pose_entries.ptr<double>(static_cast<int>(e)));
        }
    }
    return result;
}

cv::Mat extract_poses(const std::vector<cv::Mat>& heatmaps, const std::vector<cv::Mat>& pafs,
                      int upsample_ratio) {
    // Example: maps of 32 × 56 with ratio 4 become 128 × 224 before peaks are found, so the
    // coordinates are in upsampled pixels.
    if (upsample_ratio < 1) {
        throw ValueError("The upsample ratio must be at least 1, not " +
                         std::to_string(upsample_ratio));
    }
    const cv::Size size = heatmaps.empty() ? cv::Size() : heatmaps[0].size();
    check_maps(heatmaps, kKeypointTypes, "heatmaps", size);
    check_maps(pafs, kPafMaps, "affinity maps", size);

    // Bilinear scaling treats every channel alone, so one channel at a time gives the result of
    // scaling the channel-last stack.
    auto upsample = [&](const std::vector<cv::Mat>& maps) {
        std::vector<cv::Mat> out(maps.size());
        for (size_t c = 0; c < maps.size(); ++c) {
            cv::resize(maps[c], out[c], cv::Size(), upsample_ratio, upsample_ratio,
                       cv::INTER_LINEAR);
        }
        return out;
    };
    std::vector<cv::Mat> big_heatmaps = upsample(heatmaps);
    const std::vector<cv::Mat> big_pafs = upsample(pafs);

    KeypointsByType all_keypoints_by_type;
    int total = 0;
    for (cv::Mat& heatmap : big_heatmaps) {
        // The running total becomes each heatmap's id base, which the row check in group_keypoints
        // needs.
        total += extract_keypoints(heatmap, all_keypoints_by_type, total);
    }
    const GroupedKeypoints grouped = group_keypoints(all_keypoints_by_type, big_pafs);

    cv::Mat found_poses;
    const cv::Mat& entries = grouped.pose_entries;
    if (entries.rows == 0) return found_poses;
    // Each row holds x, y and score for every keypoint type, then the entry's summed score; types
    // an entry lacks stay -1.
    found_poses.create(entries.rows, kKeypointTypes * 3 + 1, CV_32F);
    found_poses.setTo(-1.0f);
    for (int e = 0; e < entries.rows; ++e) {
        const double* entry = entries.ptr<double>(e);
        float* out = found_poses.ptr<float>(e);
        for (int k = 0; k < kKeypointTypes; ++k) {
            if (entry[k] == -1) continue;
            const double* keypoint = grouped.all_keypoints.ptr<double>(static_cast<int>(entry[k]));
            out[3 * k] = static_cast<float>(keypoint[0]);
            out[3 * k + 1] = static_cast<float>(keypoint[1]);
            out[3 * k + 2] = static_cast<float>(keypoint[2]);
        }
        // entries.cols - 2 is the summed-score slot.
        out[kKeypointTypes * 3] = static_cast<float>(entry[entries.cols - 2]);
    }
    return found_poses;
}

}  // namespace vantor::pose3d
