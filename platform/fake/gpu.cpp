/*
 * Hands out a Gpu whose name and AV1 answer are stored at construction and never change, so asking
 * costs nothing and opens no device.
 */
#include "platform/gpu.h"

namespace vt::platform {
namespace {

class FixedGpu final : public Gpu {
  public:
    FixedGpu(std::string name, bool av1) : name_(std::move(name)), av1_(av1) {}
    std::string adapter_name() override { return name_; }
    bool decodes_av1() override { return av1_; }

  private:
    std::string name_;
    bool av1_;
};

} // namespace

std::shared_ptr<Gpu> fixed_gpu(std::string adapter_name, bool decodes_av1) {
    return std::make_shared<FixedGpu>(std::move(adapter_name), decodes_av1);
}

} // namespace vt::platform
