#pragma once
// The real event stream: a virtual device made through the uinput character device. The device
// goes when the stream goes.

#include <string>

#include "platform/uinput/event_stream.hpp"

namespace vantor::platform {

class UinputStream final : public EventStream {
  public:
    explicit UinputStream(std::string path = "/dev/uinput");
    ~UinputStream() override;

    // RuntimeError naming the path and the system's reason when the file cannot be opened for
    // writing or refuses the device.
    void create(const DeviceSpec& spec) override;
    bool write(std::span<const InputEvent> events) override;
    std::string last_error() const override { return last_error_; }

  private:
    std::string path_;
    int fd_ = -1;
    bool created_ = false;
    std::string last_error_;
};

}  // namespace vantor::platform
