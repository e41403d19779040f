#include "platform/raw_input.h"

namespace vt::platform {
namespace {

// Reads no device yet: the evdev/hidraw readers come later and replace this.
class NullRawInput final : public RawInput {
  public:
    void start(RecordSink, DeviceSink) override {}
    void stop() override {}
};

} // namespace

std::unique_ptr<RawInput> make_raw_input() {
    return std::make_unique<NullRawInput>();
}

} // namespace vt::platform
