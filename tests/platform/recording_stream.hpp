#pragma once
// An event stream that keeps the devices made on it and the events written to it.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/uinput/event_stream.hpp"

namespace vantor::platform::testing {

struct Recorded {
    std::vector<DeviceSpec> specs;
    std::vector<InputEvent> events;
    bool refuse_writes = false;
};

class RecordingStream final : public EventStream {
  public:
    explicit RecordingStream(std::shared_ptr<Recorded> out) : out_(std::move(out)) {}
    void create(const DeviceSpec& spec) override { out_->specs.push_back(spec); }
    bool write(std::span<const InputEvent> events) override {
        if (out_->refuse_writes) return false;
        out_->events.insert(out_->events.end(), events.begin(), events.end());
        return true;
    }
    std::string last_error() const override { return "refused by the test"; }

  private:
    std::shared_ptr<Recorded> out_;
};

}  // namespace vantor::platform::testing
