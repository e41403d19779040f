// The frame callbacks: pixel conversion of the three formats with the pitch, the kept frame's
// size, duplicated frames, audio gating, input state, rumble and the core's log lines.
#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "log/log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
namespace fe = vt::retro_player::frontend;
namespace co = vt::retro_player::core_options;

// The callbacks take no state argument, so they work on one shared state that must exist before
// the first call. A fresh one for each test keeps formats, samples and rumble values from leaking
// into the next.
class FrameCallbacks : public ::testing::Test {
  protected:
    void SetUp() override { fe::init_state("/s", "/v", "/c", co::new_store({}), 60); }
    void TearDown() override { fe::drop_state(); }
    void set_format(unsigned format) {
        ASSERT_TRUE(fe::environment_callback(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format));
    }
};

// RGB565 0x0821 holds 1 in each field: five bits widen as (1 << 3) | (1 >> 2) = 8 and six bits as
// (1 << 2) | (1 >> 4) = 4, giving 0xFF080408. With five bits throughout, 0RGB1555 turns 0x0421
// into 0xFF080808, and 0x8000 is black because the top bit carries no colour. XRGB8888 gets its
// top byte replaced by 0xFF.
TEST_F(FrameCallbacks, EachPixelFormatWidensByBitReplication) {
    struct Case {
        unsigned format;
        std::vector<std::uint16_t> pixels16;
        std::vector<std::uint32_t> pixels32;
        std::vector<std::uint32_t> expected;
    } cases[] = {
        {RETRO_PIXEL_FORMAT_RGB565,
         {0xF800, 0x07FF, 0x0821},
         {},
         {0xFFFF0000, 0xFF00FFFF, 0xFF080408}},
        {RETRO_PIXEL_FORMAT_0RGB1555,
         {0x7FFF, 0x8000, 0x0421},
         {},
         {0xFFFFFFFF, 0xFF000000, 0xFF080808}},
        {RETRO_PIXEL_FORMAT_XRGB8888, {}, {0x00123456, 0xAB000001}, {0xFF123456, 0xFF000001}},
    };
    for (const auto& c : cases) {
        set_format(c.format);
        const void* data =
            c.pixels16.empty() ? static_cast<const void*>(c.pixels32.data()) : c.pixels16.data();
        const unsigned width = static_cast<unsigned>(c.expected.size());
        const std::size_t pitch = c.pixels16.empty() ? width * 4 : width * 2;
        fe::video_refresh_callback(data, width, 1, pitch);
        const auto frame = fe::copy_last_frame();
        EXPECT_EQ(frame.pixels, c.expected) << c.format;
        EXPECT_EQ(frame.width, width);
        EXPECT_EQ(frame.height, 1u);
        // Handed to a sink (the probe's timed run) and kept raw, the frame converts later to the
        // same pixels; the pitch's tail is left out.
        fe::RawFrame raw;
        // The sink is a plain function with a context pointer, so the lambda can't capture and
        // reaches raw through its first argument. The handle from lock_state() is gone at the end
        // of this statement, before the callback runs.
        fe::lock_state()->raw_sink = {[](void* to, const std::uint8_t* d, unsigned w, unsigned h,
                                         std::size_t p, std::uint32_t f) {
                                          fe::keep_raw_frame(*static_cast<fe::RawFrame*>(to), d, w,
                                                             h, p, f);
                                      },
                                      &raw};
        // One pixel narrower with the same pitch, so the last pixel is now row tail and mustn't
        // show up in the converted frame.
        fe::video_refresh_callback(data, width - 1, 1, pitch);
        std::vector<std::uint32_t> later;
        {
            // The kept copy still has the first call's full width, so the sink took the second
            // frame instead. The sink must be cleared in here, because it points at raw, which
            // dies with this pass of the loop.
            auto state = fe::lock_state();
            EXPECT_EQ(state->frame_pixels, c.expected) << "the copy isn't touched";
            fe::convert_raw_frame(raw, later);
            state->raw_sink = {};
        }
        EXPECT_EQ(later, std::vector<std::uint32_t>(c.expected.begin(), c.expected.end() - 1))
            << c.format;
        // The colour table the probe's hashing pass converts with gives the same pixels.
        const std::uint32_t* colours = fe::rgb16_colours(c.format);
        // Only the 16-bit formats have a table; XRGB8888 answers null. A mismatch has to stop the
        // test, as the loop below indexes the table by raw pixel value.
        ASSERT_EQ(colours == nullptr, c.pixels16.empty()) << c.format;
        for (std::size_t i = 0; i < c.pixels16.size(); ++i)
            EXPECT_EQ(colours[c.pixels16[i]], c.expected[i]) << c.format;
    }
}

TEST_F(FrameCallbacks, ThePitchSkipsTheRowsTailAndTheFrameTakesItsNewSize) {
    set_format(RETRO_PIXEL_FORMAT_XRGB8888);
    std::vector<std::uint32_t> big(640 * 480, 0x00010203);
    fe::video_refresh_callback(big.data(), 640, 480, 640 * 4);
    // The largest frame sets the capacity. The 4-pixel and 76800-pixel frames that follow may
    // change the size but not the allocation.
    const auto capacity = fe::lock_state()->frame_pixels.capacity();
    // 2 x 2 pixels in rows of 3: the third of each row must not show.
    const std::uint32_t rows[] = {1, 2, 0xDEAD, 3, 4, 0xBEEF};
    // The pitch counts bytes: rows start 12 bytes apart, but only 2 * 4 = 8 of them are pixels.
    fe::video_refresh_callback(rows, 2, 2, 3 * 4);
    EXPECT_EQ(fe::copy_last_frame().pixels,
              (std::vector<std::uint32_t>{0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004}));
    fe::video_refresh_callback(big.data(), 320, 240, 320 * 4);
    auto s = fe::lock_state();
    EXPECT_EQ(s->frame_pixels.size(), 76800u);
    EXPECT_EQ(s->frame_pixels.capacity(), capacity);
}

TEST_F(FrameCallbacks, ADuplicatedOrDisabledFrameLeavesTheCopy) {
    set_format(RETRO_PIXEL_FORMAT_XRGB8888);
    const std::uint32_t one = 0x00112233;
    fe::video_refresh_callback(&one, 1, 1, 4);
    fe::set_frame_input({}, false);
    fe::video_refresh_callback(nullptr, 1, 1, 4);
    fe::video_refresh_callback(&one, 0, 1, 4);
    // In libretro this constant marks a frame drawn by the GPU. It isn't an address, so it mustn't
    // be read as pixels.
    fe::video_refresh_callback(RETRO_HW_FRAME_BUFFER_VALID, 1, 1, 0);
    // In libretro's enable mask bit 0 is video and bit 1 is audio, so 2 turns video off and the
    // valid frame below isn't kept.
    fe::lock_state()->av_enable = 2;
    const std::uint32_t other = 0x00445566;
    fe::video_refresh_callback(&other, 1, 1, 4);
    auto s = fe::lock_state();
    EXPECT_FALSE(s->frame_ready);
    EXPECT_EQ(s->frame_pixels, (std::vector<std::uint32_t>{0xFF112233}));
}

TEST_F(FrameCallbacks, AudioIsKeptOnlyWhileEnabled) {
    const std::int16_t batch[] = {1, 2, 3, 4};
    // The count is in stereo frames, so 2 stands for four values. The answer is the number of
    // frames taken, which is 0 for null data.
    EXPECT_EQ(fe::audio_sample_batch_callback(nullptr, 2), 0u);
    EXPECT_EQ(fe::audio_sample_batch_callback(batch, 2), 2u);
    fe::audio_sample_callback(-5, 5);
    EXPECT_EQ(fe::lock_state()->audio_samples, (std::vector<std::int16_t>{1, 2, 3, 4, -5, 5}));

    fe::set_frame_input({}, false);
    EXPECT_TRUE(fe::lock_state()->audio_samples.empty());
    EXPECT_GE(fe::lock_state()->audio_samples.capacity(), 4096u);
    // Handed to a sink (the probe's timed run), batches and single samples reach it in order and
    // the kept samples aren't touched.
    std::vector<std::int16_t> sunk;
    // The sink's count is in values, not frames: a batch of 2 frames must arrive as 4 values for
    // the comparison below to hold.
    fe::lock_state()->sample_sink = {[](void* to, const std::int16_t* data, std::size_t count) {
                                         auto& out = *static_cast<std::vector<std::int16_t>*>(to);
                                         out.insert(out.end(), data, data + count);
                                     },
                                     &sunk};
    EXPECT_EQ(fe::audio_sample_batch_callback(batch, 2), 2u);
    fe::audio_sample_callback(-5, 5);
    EXPECT_EQ(sunk, (std::vector<std::int16_t>{1, 2, 3, 4, -5, 5}));
    EXPECT_TRUE(fe::lock_state()->audio_samples.empty());
    // Only the video bit is left. Dropped audio is still answered as fully taken, 800 of 800, so
    // the core has nothing to send again.
    fe::lock_state()->av_enable = 1;
    std::vector<std::int16_t> many(1600, 7);
    EXPECT_EQ(fe::audio_sample_batch_callback(many.data(), 800), 800u);
    fe::audio_sample_callback(1, 1);
    EXPECT_EQ(sunk.size(), 6u) << "disabled audio reaches the sink neither";
    fe::lock_state()->sample_sink = {};
    EXPECT_EQ(fe::audio_sample_batch_callback(many.data(), 800), 800u);
    fe::audio_sample_callback(1, 1);
    EXPECT_TRUE(fe::lock_state()->audio_samples.empty());
    // Without a state the callback must still answer that it took the batch. TearDown then drops
    // the state a second time, so drop_state() has to bear that.
    fe::drop_state();
    EXPECT_EQ(fe::audio_sample_batch_callback(many.data(), 800), 800u);
}

TEST_F(FrameCallbacks, InputStateReadsMasksBitsAndAxes) {
    fe::FrameInput input;
    // 0x0101 sets bits 0 and 8, so ids 0 and 8 read 1 and id 1 reads 0. Port 3's mask comes back
    // as the int16 -32768.
    input.pad_buttons = {0x0101, 0, 0, 0x8000};
    // The axes lie at index * 2 + id: index 1 with id 1 is entry 3, -400.
    input.pad_axes[0] = {-100, 200, 300, -400};
    fe::set_frame_input(input, false);
    struct Case {
        unsigned port, device, index, id;
        std::int16_t expected;
    } cases[] = {
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK, 0x0101},
        {0, RETRO_DEVICE_JOYPAD, 0, 0, 1},
        {0, RETRO_DEVICE_JOYPAD, 0, 1, 0},
        {0, RETRO_DEVICE_JOYPAD, 0, 8, 1},
        {0, RETRO_DEVICE_JOYPAD, 0, 16, 0},
        {3, RETRO_DEVICE_JOYPAD, 0, 15, 1},
        {3, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK, std::int16_t(0x8000)},
        {4, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK, 0},
        {0, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_JOYPAD, 1), 0, 0, 1},
        {0, RETRO_DEVICE_ANALOG, 0, 0, -100},
        {0, RETRO_DEVICE_ANALOG, 0, 1, 200},
        {0, RETRO_DEVICE_ANALOG, 1, 0, 300},
        {0, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2), 1, 1, -400},
        {0, RETRO_DEVICE_ANALOG, 2, 0, 0},
        {0, RETRO_DEVICE_ANALOG, 0, 2, 0},
        {0, RETRO_DEVICE_MOUSE, 0, 0, 0},
    };
    // A subclass keeps its base device in the low byte and is answered like the base. Port 4 and
    // button 16 are one past the end and read 0.
    for (const auto& c : cases)
        EXPECT_EQ(fe::input_state_callback(c.port, c.device, c.index, c.id), c.expected)
            << c.port << " " << c.device << " " << c.index << " " << c.id;
    // Only the plain analog device on port 0 was asked for.
    EXPECT_EQ(fe::analog_read(), (std::array<bool, 4>{true, false, false, false}));
    // A subclassed analog read answers values but doesn't mark its port.
    fe::input_state_callback(1, RETRO_DEVICE_SUBCLASS(RETRO_DEVICE_ANALOG, 2), 0, 0);
    EXPECT_FALSE(fe::analog_read()[1]);
    // Setting new input doesn't clear the marks made earlier.
    fe::set_frame_input({}, false);
    EXPECT_TRUE(fe::analog_read()[0]);
}

TEST_F(FrameCallbacks, RumbleAnswersTrueAndStoresPorts0To3) {
    EXPECT_TRUE(fe::set_rumble_state(0, RETRO_RUMBLE_STRONG, 1000));
    EXPECT_TRUE(fe::set_rumble_state(3, RETRO_RUMBLE_WEAK, 200));
    // Port 7 has no slot: the answer is still true, but nothing is stored.
    EXPECT_TRUE(fe::set_rumble_state(7, RETRO_RUMBLE_STRONG, 9));
    auto s = fe::lock_state();
    EXPECT_EQ(s->rumble[0], (std::array<std::uint16_t, 2>{1000, 0}));
    EXPECT_EQ(s->rumble[3], (std::array<std::uint16_t, 2>{0, 200}));
}

// No fixture here, so the log lines are written without any frontend state in place.
TEST(CoreLog, LevelsNamesAndTheCut) {
    char tmpl[] = "/tmp/vt-retro-corelog-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    vt::retro_player::log::open(dir.string());
    fe::core_log_printf(RETRO_LOG_DEBUG, "hidden %d", 1);
    fe::core_log_printf(RETRO_LOG_INFO, "loaded %s at %d%%", "rom", 50);
    // 0xC3 opens a two-byte UTF-8 sequence, but a space follows, so the byte is invalid and is
    // replaced by U+FFFD, written EF BF BD.
    fe::core_log_printf(RETRO_LOG_WARN, "bad \xC3 byte");
    fe::core_log_printf(RETRO_LOG_ERROR, "%s", std::string(3000, 'x').c_str());
    fe::core_log_printf(static_cast<retro_log_level>(5), "odd");
    // The log is still open at this point, so its lines must already have reached the file.
    std::ifstream in(dir / "vantrel-retro.log");
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);)
        texts.push_back(line.substr(line.find("] ") + 2));
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "core info: loaded rom at 50%", "core warn: bad \xEF\xBF\xBD byte",
                         "core error: " + std::string(2047, 'x'), "core ?: odd"}));
    fs::remove_all(dir);
}

} // namespace
