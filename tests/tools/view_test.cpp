// The preview window: its element table, and a real window on an X server of the test's own
// (keys, close requests and keep-on-top requests go to this process only).
#include "tools/view.hpp"

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <opencv2/highgui.hpp>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <thread>

#include "core/errors.hpp"
#include "platform/window_topmost.hpp"
#include "support/settings_override.hpp"
#include "support/temp_data.hpp"
#include "support/xvfb_server.hpp"
#include "tools/display_elements/area_of_interest_element.hpp"

namespace vantor::view_test {
namespace {

// OpenCV pixels are in BGR order, so (255, 0, 0) is pure blue; these are the overlay colours the
// window tests look for.
const cv::Vec3b kBlue(255, 0, 0), kGreen(0, 255, 0);

// A list of two numbers, the form that point parameters such as tl and br take.
Value pair(double x, double y) { return Value(ValueList{Value(x), Value(y)}); }

// The window toolkit binds to the display it first sees, so every window test of this process
// uses one X server of its own, pointed to by DISPLAY.
const testing::XvfbServer& private_display() {
    // A function-local static, so the server starts on the first call and lives for the rest of
    // the process. "1600x900x24" gives the screen width, height and depth.
    static testing::XvfbServer server("1600x900x24");
    // DISPLAY is overwritten (third argument 1) only when the server runs. The static bool makes
    // this happen once, before any window or XWatcher connection reads DISPLAY.
    static const bool pointed =
        server.running() && setenv("DISPLAY", server.display().c_str(), 1) == 0;
    (void)pointed;
    return server;
}

// The frame size comes back as (height, width): camera_h 480 first, then camera_w 640. The
// registry lists its eleven names in a fixed order.
TEST(View, TableFrameSizeAndUnknownNames) {
    testing::TempDataDir data;
    testing::override_setting(data, "general/camera/camera_w", 640);
    testing::override_setting(data, "general/camera/camera_h", 480);
    View view;
    EXPECT_EQ(view.get_frame_size(), std::make_pair(480, 640));
    EXPECT_EQ(
        view.registry_names(),
        (std::vector<std::string>{
            "area_of_interest_element", "extremity_circles_element", "exercise_display_element",
            "facebox_display_element", "head_pos_display_element", "face_landmark_display_element",
            "eye_gaze_display_element", "nose_box_display_element", "in_air_keyboard_element",
            "active_mode_name", "transcribe_element"}));

    // An unknown name throws RuntimeError with two message parts and creates nothing, as the empty
    // element_names check after it shows.
    try {
        view.update_display_element("ghost_element", {});
        ADD_FAILURE();
    } catch (const RuntimeError& e) {
        ASSERT_EQ(e.parts().size(), 2u);
        EXPECT_EQ(e.parts()[0], "Attempt to get an undefined display element :");
        EXPECT_EQ(e.parts()[1], "ghost_element");
    }
    EXPECT_TRUE(view.element_names().empty());

    // Built with the frame size on its first update; a second update reuses it.
    view.update_display_element("area_of_interest_element",
                                {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}});
    const auto aoi =
        std::dynamic_pointer_cast<AreaOfInterestElement>(view.element("area_of_interest_element"));
    ASSERT_TRUE(aoi);
    // With spacing 0.5 on a 640×480 frame, the margin on each side is 640·0.5/2 = 160 and
    // 480·0.5/2 = 120. The area therefore runs from (160, 120) to (480, 360).
    EXPECT_EQ(*aoi->aoi_start(), cv::Point(160, 120));
    EXPECT_EQ(*aoi->aoi_end(), cv::Point(480, 360));
    // An update without parameters keeps the same object (the pointer is equal) but leaves its
    // start empty, so earlier parameters do not carry over.
    view.update_display_element("area_of_interest_element", {});
    EXPECT_EQ(view.element("area_of_interest_element"), aoi);
    EXPECT_FALSE(aoi->aoi_start());

    // A first update that fails leaves the element created.
    EXPECT_THROW(view.update_display_element("active_mode_name", {}), TypeError);
    EXPECT_EQ(view.element_names(),
              (std::vector<std::string>{"area_of_interest_element", "active_mode_name"}));
}

TEST(View, HiddenViewShowsAndDrawsNothing) {
    testing::TempDataDir data;
    // The first argument is head_screen_top and the second hides the view.
    View view(true, /*hidden=*/true);
    view.update_display_element("area_of_interest_element",
                                {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}});
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar::all(40));
    ::testing::internal::CaptureStdout();
    view.update_display(frame);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // reshape(1) views the three-channel frame as one channel, so countNonZero counts every byte
    // that is no longer 40. A hidden view must leave the frame untouched and print nothing.
    EXPECT_EQ(cv::countNonZero(frame.reshape(1) != 40), 0);
    EXPECT_FALSE(view.window_open());
    EXPECT_FALSE(view.was_closed_by_user());
}

TEST(View, MissingSettingFailsTheConstructor) {
    testing::TempDataDir data;
    // With window_name missing, construction must pass on the store's KeyError.
    testing::override_setting(data, "general/view/window_name", nullptr);
    try {
        View view;
        ADD_FAILURE();
    } catch (const KeyError& e) {
        EXPECT_STREQ(e.what(), "JSON path does not exist");
    }
}

// A second connection to the private display: finds windows by title and watches the
// requests that the window manager would get.
class XWatcher {
  public:
    // Connects through DISPLAY, which private_display has already set. On failure it returns
    // early, leaving root and atoms unset, and ok() reports the error. Listening for substructure
    // events on the root lets client messages sent to the root with that mask reach this
    // connection, and the _NET_WM_STATE requests are sent that way.
    XWatcher() {
        conn_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(conn_) != 0) return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(conn_)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(conn_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(conn_);
        wm_state_ = atom("_NET_WM_STATE");
        above_ = atom("_NET_WM_STATE_ABOVE");
    }
    ~XWatcher() { xcb_disconnect(conn_); }
    bool ok() const { return xcb_connection_has_error(conn_) == 0; }

    // only_if_exists is 0, so the atom is created if it is absent; a failed reply gives
    // XCB_ATOM_NONE. Replies are allocated by xcb and released with free.
    xcb_atom_t atom(const char* name) {
        auto reply = xcb_intern_atom_reply(
            conn_, xcb_intern_atom(conn_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return a;
    }

    // A shown top-level window titled `title`, or none.
    xcb_window_t find(const std::string& title) {
        // Only direct children of the root are searched. WM_NAME is read as STRING up to 256
        // four-byte units. A match needs the exact title and a viewable map state, and if several
        // windows match, the last one wins.
        auto tree = xcb_query_tree_reply(conn_, xcb_query_tree(conn_, root_), nullptr);
        if (tree == nullptr) return XCB_WINDOW_NONE;
        xcb_window_t found = XCB_WINDOW_NONE;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            auto prop = xcb_get_property_reply(
                conn_,
                xcb_get_property(conn_, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256),
                nullptr);
            if (prop != nullptr) {
                const std::string name(static_cast<const char*>(xcb_get_property_value(prop)),
                                       xcb_get_property_value_length(prop));
                auto attributes = xcb_get_window_attributes_reply(
                    conn_, xcb_get_window_attributes(conn_, children[i]), nullptr);
                if (name == title && attributes != nullptr &&
                    attributes->map_state == XCB_MAP_STATE_VIEWABLE) {
                    found = children[i];
                }
                std::free(attributes);
            }
            std::free(prop);
        }
        std::free(tree);
        return found;
    }

    // Counts the "add above" requests for `window` that arrived so far.
    int above_requests(xcb_window_t window) {
        // Drains every queued event without blocking. 0x7f strips the bit that marks events
        // another client sent with xcb_send_event, which is how these messages arrive. data32[0]
        // == 1 is the add action and data32[1] is the first property. Counts build up in requests_
        // across calls.
        while (xcb_generic_event_t* event = xcb_poll_for_event(conn_)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->type == wm_state_ && m->data.data32[0] == 1 && m->data.data32[1] == above_) {
                    ++requests_[m->window];
                }
            }
            std::free(event);
        }
        // count() is checked first so that asking about an unseen window does not insert it with
        // zero.
        return requests_.count(window) ? requests_[window] : 0;
    }

    // (width, height) of a window; (0, 0) when it cannot be read.
    std::pair<int, int> size(xcb_window_t window) {
        // A failed reply, for example for XCB_WINDOW_NONE, gives (0, 0).
        auto reply = xcb_get_geometry_reply(conn_, xcb_get_geometry(conn_, window), nullptr);
        const std::pair<int, int> out =
            reply ? std::pair<int, int>{reply->width, reply->height} : std::pair<int, int>{0, 0};
        std::free(reply);
        return out;
    }

    // What a window manager sends when the user clicks the close button.
    void request_close(xcb_window_t window) {
        // Zeroed so that unused data words and padding go out as zeros. An empty event mask sent
        // to the window itself delivers the message to the client that created that window, here
        // the view's toolkit.
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(conn_, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(conn_);
    }

  private:
    xcb_connection_t* conn_ = nullptr;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    xcb_atom_t wm_state_ = XCB_ATOM_NONE;
    xcb_atom_t above_ = XCB_ATOM_NONE;
    // Add-above requests seen per window, built up by above_requests.
    std::map<xcb_window_t, int> requests_;
};

class ViewWindow : public ::testing::Test {
  protected:
    // The whole fixture is skipped when the private server cannot start or a second connection
    // fails. private_display() runs first, so XWatcher's connection uses the private DISPLAY. The
    // camera size and title are set before any View is built, because a View reads them when it is
    // constructed.
    void SetUp() override {
        if (!private_display().running()) GTEST_SKIP() << private_display().why_not();
        testing::override_setting(data_, "general/camera/camera_w", 320);
        testing::override_setting(data_, "general/camera/camera_h", 240);
        testing::override_setting(data_, "general/view/window_name", "Vantor preview test");
        watcher_ = std::make_unique<XWatcher>();
        if (!watcher_->ok()) GTEST_SKIP() << "cannot connect to the private X server";
    }
    // A uniform grey frame of the configured 320×240 size, so any pixel that is not 90 was drawn
    // by an overlay.
    static cv::Mat frame() { return cv::Mat(240, 320, CV_8UC3, cv::Scalar(90, 90, 90)); }
    // The X server and the toolkit carry out window changes in their own time, slower on a busy
    // machine: a wait ends when its condition holds, and gives up only after this long.
    static constexpr std::chrono::seconds kPatience{30};
    // Shows frames until `done` holds; false when it did not within kPatience.
    template <typename Done>
    bool show_until(View& view, Done done) {
        // Each try draws a fresh frame, which keeps the view handling window events, checks done,
        // then waits 10 ms.
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < give_up) {
            cv::Mat f = frame();
            view.update_display(f);
            if (done()) return true;
            usleep(10000);
        }
        return false;
    }
    // Lets the toolkit carry out pending window changes until `done` holds; false when it did
    // not within kPatience.
    template <typename Done>
    static bool pump_until(Done done) {
        // Draws nothing, for waits where the window must stay hidden; waitKey(5) lets the toolkit
        // handle its events. The last check after the deadline gives the condition one final
        // chance.
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < give_up) {
            if (done()) return true;
            cv::waitKey(5);
        }
        return done();
    }

    testing::TempDataDir data_;
    std::unique_ptr<XWatcher> watcher_;
};

TEST_F(ViewWindow, ShowsFramesWithOverlaysKeepsOnTopHidesAndShows) {
    // The third argument is the keep-on-top hook, and the requests it sends are what
    // above_requests counts.
    View view(true, false, platform::keep_window_on_top);
    view.update_display_element("area_of_interest_element",
                                {{"width_spacing", Value(0.5)}, {"height_spacing", Value(0.5)}});
    view.update_display_element("facebox_display_element",
                                {{"tl", pair(40, 40)}, {"br", pair(120, 100)}});
    view.update_display_element("active_mode_name", {{"name", Value("Mouse")}});

    ::testing::internal::CaptureStdout();
    cv::Mat shown = frame();
    view.update_display(shown);
    // The caller's frame carries the overlays; the later element draws over the earlier one.
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 200), kBlue);   // the area of interest alone
    EXPECT_EQ(shown.at<cv::Vec3b>(60, 120), kGreen);  // both: the face box is on top
    EXPECT_TRUE(view.window_open());
    const std::string title = view.window_name();
    // Waits until the window is viewable and has asked at least once to stay on top.
    ASSERT_TRUE(show_until(view, [&] {
        const auto w = watcher_->find(title);
        return w != XCB_WINDOW_NONE && watcher_->above_requests(w) > 0;
    })) << "window shown and asked to stay on top";
    const xcb_window_t window = watcher_->find(title);

    // One screenshot of the preview with its overlays, kept for inspection.
    const auto shots = std::filesystem::temp_directory_path() /
                       ("vantor-view-screenshot-" + std::to_string(getpid()));
    std::filesystem::create_directories(shots);
    const auto shot = shots / "preview.png";
    const std::string cmd = "import -display " + private_display().display() + " -window root " +
                            shot.string() + " 2>/dev/null";
    // import captures the whole private screen. If it is missing, the on-screen checks are skipped
    // rather than failed.
    if (std::system(cmd.c_str()) == 0) {
        const cv::Mat screen = cv::imread(shot.string());
        ASSERT_FALSE(screen.empty());
        int blue = 0, green = 0;
        // More than 100 pure blue and pure green pixels each show that the overlays reached the
        // screen, not just the caller's frame.
        for (auto it = screen.begin<cv::Vec3b>(); it != screen.end<cv::Vec3b>(); ++it) {
            blue += *it == kBlue;
            green += *it == kGreen;
        }
        EXPECT_GT(blue, 100) << "the area of interest is on screen";
        EXPECT_GT(green, 100) << "the face box is on screen";
        // stdout is flushed first because it is being captured; the path goes to stderr, which is
        // not captured.
        std::cout.flush();
        std::cerr << "preview screenshot: " << shot << std::endl;
    } else {
        std::cerr << "ImageMagick import is missing; no screenshot" << std::endl;
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    // After hide, the first update destroys the window and prints one line, and the second update
    // prints nothing more. Both leave the frame all 90.
    view.hide();
    ::testing::internal::CaptureStdout();
    cv::Mat f = frame();
    view.update_display(f);
    view.update_display(f);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "close: window destroyed\n");
    EXPECT_EQ(cv::countNonZero(f.reshape(1) != 90), 0) << "nothing drawn while hidden";
    EXPECT_FALSE(view.window_open());
    EXPECT_TRUE(pump_until([&] { return watcher_->find(title) == XCB_WINDOW_NONE; }))
        << "the hidden window is gone from the screen";
    EXPECT_NE(window, XCB_WINDOW_NONE);

    // A show followed by an update reopens the window. Because hide and show came from the
    // program, was_closed_by_user stays false.
    view.show();
    view.update_display(f);
    EXPECT_TRUE(view.window_open());
    EXPECT_TRUE(show_until(view, [&] { return watcher_->find(title) != XCB_WINDOW_NONE; }));
    EXPECT_FALSE(view.was_closed_by_user());
    ::testing::internal::CaptureStdout();
    // Each close prints the line, even when the window is already gone.
    view.close();
    view.close();
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "close: window destroyed\nclose: window destroyed\n");
}

// Needs xdotool to send Escape to the window. A 0 from find is XCB_WINDOW_NONE. rfind with
// position 0 checks that the output begins with the destroy line. Once set, the user-closed flag
// survives a later show.
TEST_F(ViewWindow, EscapeClosesAsTheUser) {
    View view;
    cv::Mat f = frame();
    view.update_display(f);
    ASSERT_TRUE(show_until(view, [&] { return watcher_->find(view.window_name()) != 0; }));
    const xcb_window_t window = watcher_->find(view.window_name());
    const std::string cmd = "xdotool key --window " + std::to_string(window) + " Escape";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(show_until(view, [&] { return view.was_closed_by_user(); }));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("close: window destroyed\n", 0), 0u) << out;
    EXPECT_FALSE(view.window_open());
    view.show();
    EXPECT_TRUE(view.was_closed_by_user());  // for the life of the view
    view.close();
}

TEST_F(ViewWindow, CloseButtonCountsAsTheUser) {
    View view;
    cv::Mat f = frame();
    view.update_display(f);
    ASSERT_TRUE(show_until(view, [&] { return watcher_->find(view.window_name()) != 0; }));
    // The message a close button would send must also destroy the window and set the user-closed
    // flag.
    watcher_->request_close(watcher_->find(view.window_name()));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(show_until(view, [&] { return view.was_closed_by_user(); }));
    EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("close: window destroyed\n", 0), 0u);
}

// A plain window: the frame fills it, with no toolkit toolbar or status bar around it.
TEST_F(ViewWindow, ThePlainWindowIsTheSizeOfTheFrame) {
    // Without head_screen_top the window must come to exactly the frame's 320×240. The result of
    // the wait is ignored, and the check after it reports the last size read.
    View view(/*head_screen_top=*/false);
    cv::Mat f = frame();
    view.update_display(f);
    ASSERT_TRUE(show_until(view, [&] { return watcher_->find(view.window_name()) != 0; }));
    std::pair<int, int> size;
    show_until(view, [&] {
        size = watcher_->size(watcher_->find(view.window_name()));
        return size == std::pair<int, int>{320, 240};
    });
    EXPECT_EQ(size, (std::pair<int, int>{320, 240}));
    ::testing::internal::CaptureStdout();
    view.close();
    ::testing::internal::GetCapturedStdout();
}

// Twenty updates and a 100 ms pause give any add-above request time to arrive; without the hook
// none may come.
TEST_F(ViewWindow, NoKeepOnTopRequestsWhenNotAsked) {
    View view(/*head_screen_top=*/false);
    cv::Mat f = frame();
    view.update_display(f);
    ASSERT_TRUE(show_until(view, [&] { return watcher_->find(view.window_name()) != 0; }));
    for (int i = 0; i < 20; ++i) {
        cv::Mat g = frame();
        view.update_display(g);
    }
    usleep(100000);
    EXPECT_EQ(watcher_->above_requests(watcher_->find(view.window_name())), 0);
    ::testing::internal::CaptureStdout();
    view.close();
    ::testing::internal::GetCapturedStdout();
}

// The host hides and shows the window from its own thread while the frame loop runs. Kept out
// of the ThreadSanitizer run: the window toolkit's own D-Bus thread races inside Qt there.
class ViewWindowHostThread : public ViewWindow {};

// The host thread toggles hide and show every 3 ms while this thread draws every 2 ms. The run
// stops after 10 toggles or 100 frames. At least one destroy line must appear, and because no user
// closed the window, the flag stays false.
TEST_F(ViewWindowHostThread, HideAndShowFromTheHostThread) {
    View view;
    std::atomic<bool> stop{false};
    std::atomic<int> toggles{0};
    std::thread host([&] {
        while (!stop.load()) {
            view.hide();
            usleep(3000);
            view.show();
            usleep(3000);
            EXPECT_FALSE(view.was_closed_by_user());
            toggles.fetch_add(1);
        }
    });
    ::testing::internal::CaptureStdout();
    for (int i = 0; i < 100 && toggles.load() < 10; ++i) {
        cv::Mat f = frame();
        view.update_display(f);
        usleep(2000);
    }
    stop.store(true);
    host.join();
    view.close();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("close: window destroyed"), std::string::npos);
    EXPECT_FALSE(view.was_closed_by_user());
}

}  // namespace
}  // namespace vantor::view_test
