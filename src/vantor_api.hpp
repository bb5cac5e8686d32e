#pragma once
// The entry of the whole system, process-wide: start builds the camera, the gesture model, the
// preview window and the mode controller; each run processes at most one camera frame; stop
// (from another thread) ends the system through the next run. The editors of the four data
// files are handed out for a settings front end.
//
// Threads: start, run, init_modules and calibrate_module run on the host's frame thread, one
// at a time under one lock; stop, change_mode, show_view, hide_view, get_state and the editor
// getters may come from any thread. Calling start, run or stop from inside a frame (a
// handler) is refused rather than deadlocking.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_input.hpp"
#include "tools/camera.hpp"
#include "tools/json_editors/config_editor.hpp"
#include "tools/json_editors/event_editor.hpp"
#include "tools/json_editors/gesture_editor.hpp"
#include "tools/json_editors/mode_editor.hpp"

namespace vantor {

class VantorAPI {
  public:
    VantorAPI() = delete;

    static bool get_state();

    // The same objects on every call. The mode, gestures and events editors read their files
    // once per process, when the facade is first used; the settings editor is the one every
    // subsystem reads through.
    static ConfigEditor& get_config_editor();
    static ModeEditor& get_mode_editor();
    static GestureEditor& get_gestures_editor();
    static EventEditor& get_events_editor();

    // Refused while running ("Can't calibrate. VT already running"); KeyError naming a module
    // that is not in the table.
    static void calibrate_module(const std::string& name);
    // The one-time set-up of each named module class, in order; refused while running ("Can't
    // pre initialize modules. VT already running"); KeyError naming an unknown module (those
    // before it stay set up).
    static void init_modules(const std::vector<std::string>& names);

    // Refused while running ("VT already running"). A failure closes in reverse what was made
    // and passes on; the next start begins afresh.
    static void start();
    // Ends the system through the next run and returns once its ending has completed (held
    // input released, window and camera closed). Refused while not running ("VT is not
    // running"). Needs a thread that keeps calling run.
    static void stop();
    // Honours a pending stop; while running, processes one camera frame. Does nothing while not
    // running. A frame that fails releases held input and passes the error on; the system stays
    // running.
    static void run();
    // For the frame thread after run or start failed: ends the system now if it runs. Every
    // closing step runs; the first failure is raised afterwards. After a start that could not
    // read the data files it does nothing (it does not read them again).
    static void shut_down();

    static void show_view();
    static void hide_view();
    // Requests a mode for the next frame (no value: the successor of the current mode).
    // Refused while not running ("Can't change mode. VT not running").
    static void change_mode(const std::optional<std::string>& mode = std::nullopt);

    // The system has no options of its own; hosts and tests choose its inputs here. An empty
    // opener opens the configured camera device; a null backend takes the machine's.
    static void set_capture_opener(Camera::CaptureOpener open);
    static void set_system_input(std::shared_ptr<platform::SystemInput> system);

  private:
    struct State;
    static State& state();
    static void end_system(State& s);
};

}  // namespace vantor
