// The functions handed to the core: the environment and the frame callbacks. Each is noexcept
// and catches internally: nothing is thrown into a core; a refusal answers false.
#pragma once

#include <libretro.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vt::retro_player::frontend {

bool environment_callback(unsigned command, void* data) noexcept;

void video_refresh_callback(const void* data, unsigned width, unsigned height,
                            std::size_t pitch) noexcept;
void audio_sample_callback(std::int16_t left, std::int16_t right) noexcept;
std::size_t audio_sample_batch_callback(const std::int16_t* data, std::size_t frames) noexcept;
void input_poll_callback() noexcept;
std::int16_t input_state_callback(unsigned port, unsigned device, unsigned index,
                                  unsigned id) noexcept;
bool set_rumble_state(unsigned port, retro_rumble_effect effect, std::uint16_t strength) noexcept;
void core_log_printf(retro_log_level level, const char* format, ...) noexcept
    __attribute__((format(printf, 2, 3)));
void core_log(retro_log_level level, const std::string& text);

// Logs a failure caught inside a callback (called from a catch block); throws nothing.
void note_callback_failure(const char* where) noexcept;

// One label per index in [first, last): the core's label, else its path's stem, else
// "Disc <index + 1>". Called without the state lock (it calls the core).
std::vector<std::string> disc_labels(retro_get_image_path_t get_image_path,
                                     retro_get_image_label_t get_image_label, unsigned first,
                                     unsigned last);

} // namespace vt::retro_player::frontend
