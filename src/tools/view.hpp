#pragma once
// The preview window: shows each processed frame with the overlays of the display elements in
// a plain resizable window that keeps the frame's aspect ratio (no toolbar or status bar),
// keeps itself above other windows, and reports when the user has closed it (Esc or the close
// button). Everything except hide(), show() and was_closed_by_user() runs on the frame loop's
// thread; those three may come from the host's thread.

#include <atomic>
#include <functional>
#include <memory>
#include <opencv2/core/mat.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tools/display_elements/display_element.hpp"

namespace vantor {

class View {
  public:
    // Asks the window system to keep the window of that title above the others; false when it
    // could not (the host passes the platform's, platform::keep_window_on_top).
    using KeepOnTop = std::function<bool(const std::string& title)>;

    // Reads "general/camera/camera_h", "general/camera/camera_w" and
    // "general/view/window_name"; opens no window. With `head_screen_top`, every shown frame
    // calls `keep_on_top` (when given) for the window.
    explicit View(bool head_screen_top = true, bool hidden = false, KeepOnTop keep_on_top = {});
    ~View() = default;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Creates the element `name` on its first use and passes it `update_args`. A name outside
    // the table is the RuntimeError "Attempt to get an undefined display element :" with the
    // name as its second part; arguments the element does not take are a TypeError.
    void update_display_element(const std::string& name, const DisplayArgs& update_args = {});

    // Draws every element into `frame` (in order of creation), shows a copy, polls the keyboard
    // and the window state. While hidden it only closes an open window.
    void update_display(cv::Mat& frame);

    void hide() { hidden_.store(true); }
    void show() { hidden_.store(false); }
    // Destroys the windows now; prints "close: window destroyed" every time.
    void close();
    bool was_closed_by_user() const { return closed_by_user_.load(); }

    // (height, width) in pixels, as configured.
    std::pair<int, int> get_frame_size() const { return {height_, width_}; }
    int height() const { return height_; }
    int width() const { return width_; }
    const std::string& window_name() const { return window_name_; }
    bool window_open() const { return window_open_; }

    // The created element of that name, or null.
    std::shared_ptr<DisplayElement> element(const std::string& name) const;
    // Names of the created elements, in drawing order.
    std::vector<std::string> element_names() const;

    // Names of the table, in its order.
    std::vector<std::string> registry_names() const;

  private:
    struct Entry {
        std::string name;
        std::function<std::shared_ptr<DisplayElement>(const DisplayArgs&)> type;
        DisplayArgs args;
    };

    int height_;
    int width_;
    bool head_screen_top_;
    KeepOnTop keep_on_top_;
    std::string window_name_;
    std::vector<Entry> display_element_classes_;
    std::vector<std::pair<std::string, std::shared_ptr<DisplayElement>>> display_element_dict_;
    std::atomic<bool> hidden_;
    std::atomic<bool> closed_by_user_{false};
    bool window_open_ = false;  // frame loop's thread only
};

}  // namespace vantor
