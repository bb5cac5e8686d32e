#pragma once
// Head pose: the yaw, pitch and roll angles as outlined text in the top-left corner, and three
// coloured axis lines from the centre of the face box.

#include <memory>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/value.hpp"
#include "tools/display_elements/display_element.hpp"

namespace vantor {

class HeadPosElement : public DisplayElement {
  public:
    // The named parameters of draw_text after `text` and `uv_top_left`, with their defaults.
    struct TextStyle {
        cv::Scalar color{255, 255, 255};
        double fontScale = 0.5;
        int thickness = 1;
        int fontFace = cv::FONT_HERSHEY_SIMPLEX;
        std::optional<cv::Scalar> outline_color = cv::Scalar(0, 0, 0);  // no value: no outline
        double line_spacing = 1.5;  // distance of line tops, in line heights
    };

    static std::shared_ptr<DisplayElement> create(const DisplayArgs& args);

    // "headInfo" (yaw, pitch, roll in degrees), "headTl", "headBr" (face-box corners in
    // pixels): each no value by default; every update replaces all three.
    void update(const DisplayArgs& args) override;
    void update_display(cv::Mat& image) override;

    // The angles as text, then the axes; nothing when angles or corners are missing.
    cv::Mat& drawHeadPos(cv::Mat& frame);

    // The text for the angles: "yaw: <v> \r\n pitch: <v> \r\n roll: <v> \r\n".
    static std::string head_pos_text(const ValueList& angles);

    // Writes `text` line by line (CR, LF, CRLF and the other line separators) from the top-left
    // corner `uv_top_left`, which must have exactly two components (AssertionError otherwise).
    static cv::Mat& draw_text(cv::Mat& img, const std::string& text,
                              const std::vector<double>& uv_top_left, const TextStyle& style);
    static cv::Mat& draw_text(cv::Mat& img, const std::string& text,
                              const std::vector<double>& uv_top_left);

  private:
    std::optional<ValueList> head_info_;
    std::optional<std::vector<double>> head_tl_;
    std::optional<std::vector<double>> head_br_;
};

}  // namespace vantor
