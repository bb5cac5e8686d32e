#include "vantor_api.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <iostream>
#include <mutex>
#include <thread>
#include <tuple>

#include "core/errors.hpp"
#include "core/model.hpp"
#include "mode_controller.hpp"
#include "module_table.hpp"
#include "platform/window_topmost.hpp"
#include "tools/config.hpp"
#include "tools/view.hpp"
#include "view_adapter.hpp"

namespace vantor {

namespace {
// How often a waiting run looks for a stop request, and how often stop looks for the end.
constexpr std::chrono::milliseconds kPollInterval{10};
}  // namespace

struct VantorAPI::State {
    std::mutex lock;  // the facade lock: start, run, init_modules, calibrate_module

    // Made in this order when the facade is first used; never replaced.
    ModeEditor mode_editor;
    GestureEditor gestures_editor;
    EventEditor events_editor;
    ConfigEditor& config_editor = Config::instance().get_editor();

    // The running system. Written by the frame thread; host threads take copies.
    std::mutex fields_mutex;
    std::shared_ptr<Camera> camera;                   // guarded by fields_mutex
    std::shared_ptr<View> view;                       // guarded by fields_mutex
    std::shared_ptr<Model> model;                     // guarded by fields_mutex
    std::shared_ptr<ModeController> mode_controller;  // guarded by fields_mutex

    std::atomic<bool> view_hidden{false};
    std::atomic<bool> active{false};
    // Each successful start is a new generation; a stop request names the generation it is
    // for, so an old request never ends a later start.
    std::atomic<std::uint64_t> generation{0};
    std::atomic<std::uint64_t> stop_request{0};
    std::atomic<std::uint64_t> ended_generation{0};
    // The thread inside start, run, init_modules or calibrate_module, if any.
    std::atomic<std::thread::id> frame_thread{};

    std::mutex seam_mutex;
    Camera::CaptureOpener capture_opener;                 // guarded by seam_mutex
    std::shared_ptr<platform::SystemInput> system_input;  // guarded by seam_mutex
};

namespace {

void refuse_on_frame_thread(const std::atomic<std::thread::id>& frame_thread,
                            const char* operation) {
    if (frame_thread.load() == std::this_thread::get_id()) {
        throw RuntimeError(std::vector<std::string>{
            "VantorAPI.", operation,
            " cannot be called from inside a frame (a handler); call it from the host's thread"});
    }
}

// The facade lock for one whole operation, marking the thread that holds it.
class FrameLock {
  public:
    FrameLock(std::mutex& lock, std::atomic<std::thread::id>& frame_thread)
        : guard_(lock), frame_thread_(frame_thread) {
        frame_thread_.store(std::this_thread::get_id());
    }
    ~FrameLock() { frame_thread_.store(std::thread::id()); }
    FrameLock(const FrameLock&) = delete;
    FrameLock& operator=(const FrameLock&) = delete;

  private:
    std::lock_guard<std::mutex> guard_;
    std::atomic<std::thread::id>& frame_thread_;
};

template <class F>
void keep_first_error(std::exception_ptr& first, F&& step) {
    try {
        step();
    } catch (...) {
        if (!first) first = std::current_exception();
    }
}

}  // namespace

namespace {
// Whether the facade's state was ever made: making it reads the data files, and a failure to
// read them leaves it unmade (the next use tries again).
std::atomic<bool> state_made{false};
}  // namespace

VantorAPI::State& VantorAPI::state() {
    static State s;
    state_made.store(true);
    return s;
}

namespace {

// Copies of the running system's objects, which stay valid while the caller uses them.
template <class State>
auto running_system(State& s) {
    std::lock_guard fields(s.fields_mutex);
    return std::tuple(s.camera, s.view, s.model, s.mode_controller);
}

}  // namespace

bool VantorAPI::get_state() { return state().active.load(); }

ConfigEditor& VantorAPI::get_config_editor() { return state().config_editor; }
ModeEditor& VantorAPI::get_mode_editor() { return state().mode_editor; }
GestureEditor& VantorAPI::get_gestures_editor() { return state().gestures_editor; }
EventEditor& VantorAPI::get_events_editor() { return state().events_editor; }

void VantorAPI::calibrate_module(const std::string& name) {
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "calibrate_module");
    FrameLock guard(s.lock, s.frame_thread);
    if (s.active.load()) throw RuntimeError("Can't calibrate. VT already running");
    const auto table = module_table();
    const auto found = table.find(name);
    if (found == table.end()) throw KeyError(std::vector<std::string>{"No module named ", name});
    found->second.type().calibrate();
}

void VantorAPI::init_modules(const std::vector<std::string>& names) {
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "init_modules");
    FrameLock guard(s.lock, s.frame_thread);
    if (s.active.load()) throw RuntimeError("Can't pre initialize modules. VT already running");
    const auto table = module_table();
    for (const auto& name : names) {
        const auto found = table.find(name);
        if (found == table.end()) {
            throw KeyError(std::vector<std::string>{"No module named ", name});
        }
        found->second.type().pre_initialize();
    }
}

void VantorAPI::start() {
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "start");
    FrameLock guard(s.lock, s.frame_thread);
    if (s.active.load()) throw RuntimeError("VT already running");

    Camera::CaptureOpener opener;
    std::shared_ptr<platform::SystemInput> system;
    {
        std::lock_guard seams(s.seam_mutex);
        opener = s.capture_opener;
        system = s.system_input;
    }
    std::shared_ptr<Camera> camera;
    std::shared_ptr<Model> model;
    std::shared_ptr<View> view;
    std::shared_ptr<ModeController> controller;
    try {
        // A wrong camera setting names its key itself; only a device that does not open is
        // reported as a camera that could not be opened.
        const auto request = Camera::configured_request();
        try {
            camera = std::make_shared<Camera>(opener, request);
        } catch (...) {
            std::throw_with_nested(
                RuntimeError(std::vector<std::string>{"No camera could be opened (camera number ",
                                                      std::to_string(request.camera_nr), ")"}));
        }
        model = std::make_shared<Model>();
        view = std::make_shared<View>(true, s.view_hidden.load(), platform::keep_window_on_top);
        controller =
            std::make_shared<ModeController>(model, std::make_shared<ViewAdapter>(view), system);
    } catch (...) {
        // Close in reverse what was made, so the next start can open the camera again.
        if (model) {
            try {
                const auto held = model->get_event_names();
                model->switch_events(std::vector<std::string>(held.begin(), held.end()), {});
            } catch (const std::exception& e) {
                std::cerr << "While closing after a failed start: " << describe_exception(e)
                          << std::endl;
            }
        }
        if (view) {
            try {
                view->close();
            } catch (const std::exception& e) {
                std::cerr << "While closing after a failed start: " << describe_exception(e)
                          << std::endl;
            }
        }
        if (camera) camera->close();
        throw;
    }
    {
        std::lock_guard fields(s.fields_mutex);
        s.camera = std::move(camera);
        s.model = std::move(model);
        s.view = std::move(view);
        s.mode_controller = std::move(controller);
    }
    s.generation.fetch_add(1);
    s.active.store(true);
}

void VantorAPI::end_system(State& s) {
    s.active.store(false);
    const auto [camera, view, model, controller] = running_system(s);
    std::exception_ptr first;
    if (view) keep_first_error(first, [&] { view->close(); });
    if (controller) keep_first_error(first, [&] { controller->close(); });
    if (camera) keep_first_error(first, [&] { camera->close(); });
    {
        std::lock_guard fields(s.fields_mutex);
        s.view.reset();
        s.camera.reset();
        s.model.reset();
        s.mode_controller.reset();
    }
    s.ended_generation.store(s.generation.load());
    if (first) std::rethrow_exception(first);
}

void VantorAPI::shut_down() {
    // Without its state nothing ever ran; making it here would only read the data files again
    // and fail again on what the failed start already reported.
    if (!state_made.load()) return;
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "shut_down");
    FrameLock guard(s.lock, s.frame_thread);
    if (s.active.load()) end_system(s);
}

void VantorAPI::stop() {
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "stop");
    const std::uint64_t generation = s.generation.load();
    if (!s.active.load()) throw RuntimeError("VT is not running");
    s.stop_request.store(generation);
    while (s.ended_generation.load() < generation) std::this_thread::sleep_for(kPollInterval);
    std::uint64_t mine = generation;
    s.stop_request.compare_exchange_strong(mine, 0);
}

void VantorAPI::run() {
    auto& s = state();
    refuse_on_frame_thread(s.frame_thread, "run");
    FrameLock guard(s.lock, s.frame_thread);
    const std::uint64_t generation = s.generation.load();
    const auto stop_pending = [&] { return s.stop_request.load() == generation; };
    if (!s.active.load()) return;
    if (stop_pending()) {
        end_system(s);
        return;
    }
    const auto [camera, view, model, controller] = running_system(s);
    // A stalled camera must not keep a stop waiting.
    std::optional<cv::Mat> image;
    while (!image) {
        if (stop_pending()) {
            end_system(s);
            return;
        }
        image = camera->read_for(kPollInterval);
    }
    try {
        controller->change_mode_if_needed();
        model->process_frame(*image);
        view->update_display(*image);
    } catch (...) {
        try {
            controller->release_all();
        } catch (const std::exception& e) {
            std::cerr << "While releasing held input after a failed frame: "
                      << describe_exception(e) << std::endl;
        }
        throw;
    }
    if (view->was_closed_by_user()) {
        std::cout << "closing" << std::endl;
        end_system(s);
    }
}

void VantorAPI::show_view() {
    auto& s = state();
    s.view_hidden.store(false);
    std::shared_ptr<View> view;
    {
        std::lock_guard fields(s.fields_mutex);
        view = s.view;
    }
    if (view) view->show();
}

void VantorAPI::hide_view() {
    auto& s = state();
    s.view_hidden.store(true);
    std::shared_ptr<View> view;
    {
        std::lock_guard fields(s.fields_mutex);
        view = s.view;
    }
    if (view) view->hide();
}

void VantorAPI::change_mode(const std::optional<std::string>& mode) {
    auto& s = state();
    std::shared_ptr<ModeController> controller;
    {
        std::lock_guard fields(s.fields_mutex);
        controller = s.mode_controller;
    }
    if (!s.active.load() || !controller) {
        throw RuntimeError("Can't change mode. VT not running");
    }
    controller->set_next_mode(mode);
}

void VantorAPI::set_capture_opener(Camera::CaptureOpener open) {
    auto& s = state();
    std::lock_guard seams(s.seam_mutex);
    s.capture_opener = std::move(open);
}

void VantorAPI::set_system_input(std::shared_ptr<platform::SystemInput> system) {
    auto& s = state();
    std::lock_guard seams(s.seam_mutex);
    s.system_input = std::move(system);
}

}  // namespace vantor
