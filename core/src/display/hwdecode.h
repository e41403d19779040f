// Whether the graphics hardware decodes AV1: the answer per adapter is kept in "hwdecode.json"
// in the data folder, and a probe on a thread of its own runs only when that file does not
// answer for the current adapter.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vt::platform {
class Gpu;
}

namespace vt::display {

enum class Av1 { unknown, no, yes };

// Goes from unknown to no or yes once; every access takes the lock.
class Av1Cell {
  public:
    Av1 get() const;
    void set(bool decodes);

  private:
    mutable std::mutex lock_;
    Av1 value_ = Av1::unknown;
};

// The process's answer, read by the stream choice.
Av1Cell& av1_support();

// The name "hwdecode.json" is kept under: the primary display adapter's.
std::string primary_adapter_name();

// The answer "hwdecode.json" gives for this adapter: only a matching "gpu" text and an "av1"
// bool count; anything else (no file, not JSON, another adapter, "av1" not a bool) gives nothing.
std::optional<bool> stored_av1_answer(std::string_view file_bytes, const std::string& adapter);

struct ProbeDeps {
    std::shared_ptr<platform::Gpu> gpu;
    Av1Cell* cell = &av1_support();            // must outlive the probe
    std::chrono::milliseconds delay{10'000};   // before the device is opened
    std::function<void(std::string_view)> log; // the remote-control log unless replaced
    std::function<void()> done;                // after the file was written; for tests
};

// The probe: waits, asks the adapter, sets the cell, logs the answer and writes the file as
// {"gpu": adapter, "av1": bool}; a write failure is ignored.
void probe_av1_decoding(std::filesystem::path file, std::string adapter, ProbeDeps deps);

} // namespace vt::display

namespace vt::display {

// Start-up step: sets the cell from "hwdecode.json" in the data folder when it answers for the
// adapter; else starts the probe on a detached thread. Returns whether a probe was started.
bool start_hwdecode_probe(const std::filesystem::path& data_dir);
bool start_hwdecode_probe(const std::filesystem::path& data_dir, display::ProbeDeps deps);

} // namespace vt::display
