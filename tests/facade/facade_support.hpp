#pragma once
// Helpers of the facade tests: data files written per test, a fake modality put into the module
// table, a drawing surface that records, and a camera capture that makes frames.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <utility>
#include <vector>

#include "gesture_event_handlers/handler_view.hpp"
#include "module_table.hpp"
#include "support/core_fakes.hpp"
#include "support/temp_data.hpp"

namespace vantor::testing {

inline void write_data_file(const TempDataDir& data, const std::string& name,
                            const nlohmann::ordered_json& doc) {
    std::ofstream(data.path() / name) << doc.dump(4);
}

inline nlohmann::ordered_json read_data_file(const TempDataDir& data, const std::string& name) {
    std::ifstream in(data.path() / name);
    return nlohmann::ordered_json::parse(in);
}

// A modality of scripted hands ("Right") standing in for a module name while it lives; counts
// the module objects made.
class ScopedFakeModule {
  public:
    explicit ScopedFakeModule(std::string name = "hand",
                              std::vector<std::string> trackers = {"Right"})
        : name_(std::move(name)), modality_(std::move(trackers)) {
        set_module_class_override(name_,
                                  ModuleClass{[this]() -> ModuleType& { return *modality_.type; },
                                              [this] {
                                                  ++created;
                                                  return modality_.make_module();
                                              }});
    }
    ~ScopedFakeModule() { set_module_class_override(name_, std::nullopt); }
    ScopedFakeModule(const ScopedFakeModule&) = delete;
    ScopedFakeModule& operator=(const ScopedFakeModule&) = delete;

    FrameScript& script() { return *modality_.script; }
    ModuleType& type() { return *modality_.type; }

    std::atomic<int> created{0};

  private:
    std::string name_;
    FakeModality modality_;
};

class RecordingHandlerView : public HandlerView {
  public:
    std::pair<int, int> get_frame_size() const override { return {480, 640}; }
    void update_display_element(const std::string& name, const ValueDict& args) override {
        updates.emplace_back(name, args);
    }
    void update_display_element(const std::string& name, const DisplayArgs& args) override {
        display_updates.emplace_back(name, args);
    }
    // The names shown through "active_mode_name", in order.
    std::vector<std::string> mode_names() const {
        std::vector<std::string> names;
        for (const auto& [name, args] : updates) {
            if (name == "active_mode_name") names.push_back(args.at(0).second.as_string());
        }
        return names;
    }
    std::vector<std::pair<std::string, ValueDict>> updates;
    std::vector<std::pair<std::string, DisplayArgs>> display_updates;
};

// Endless grey frames with a frame counter drawn in; stall() makes reads block (no error) until
// released.
class SyntheticCapture : public cv::VideoCapture {
  public:
    struct Control {
        std::mutex mutex;
        std::condition_variable changed;
        bool stalled = false;
        bool released = false;
        int reads = 0;
        int releases = 0;
        void stall(bool on) {
            {
                std::lock_guard lock(mutex);
                stalled = on;
            }
            changed.notify_all();
        }
    };

    explicit SyntheticCapture(std::shared_ptr<Control> control) : control_(std::move(control)) {}

    bool read(cv::OutputArray image) override {
        std::unique_lock lock(control_->mutex);
        control_->changed.wait(lock, [this] { return !control_->stalled || control_->released; });
        if (control_->released) return false;
        ++control_->reads;
        lock.unlock();
        cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(90, 90, 90));
        frame.copyTo(image);
        // Paced like a fast camera, so the grabbing thread does not spin.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return true;
    }
    void release() override {
        {
            std::lock_guard lock(control_->mutex);
            control_->released = true;
            ++control_->releases;
        }
        control_->changed.notify_all();
    }
    bool isOpened() const override { return true; }
    bool set(int, double) override { return true; }

  private:
    std::shared_ptr<Control> control_;
};

}  // namespace vantor::testing
