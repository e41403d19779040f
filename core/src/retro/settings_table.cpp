// The settings' constant tables, as the games settings screens show them. The texts are the
// screens' own, with their typographic characters (− ½ ⅓ ¼ ° × …).
#include "retro/settings.h"

namespace vt::retro {
namespace {

using sv = std::string_view;
using Choice = std::pair<sv, sv>;

// The id isn't the preset's file name: "snes-crt" loads crt-consumer and "crt-lottes" loads
// fakelottes, so neither can be derived from the other. "off" is the one row with an empty preset
// path, which is how no shader is told from a shader. The paths are relative, so they need a
// shader folder in front of them.
constexpr ShaderEntry kShaders[] = {
    {"off", "Off", "", "Sharp, square pixels, exactly as the console made them."},
    {"zfast-crt", "zfast-crt", "crt/zfast-crt.slangp",
     "A light CRT look: scanlines and a soft mask. Fast on any PC."},
    {"snes-crt", "SNES CRT", "crt/crt-consumer.slangp",
     "crt-consumer: the ordinary living-room TV a SNES was played on, with gentle blur and glow."},
    {"crt-geom", "CRT-Geom", "crt/crt-geom.slangp",
     "The classic CRT shader: scanlines, a curved screen and rounded corners."},
    {"crt-easymode", "CRT-Easymode", "crt/crt-easymode.slangp",
     "Clean scanlines and a fine mask that stay crisp at any screen size."},
    {"crt-lottes", "CRT-Lottes", "crt/fakelottes.slangp",
     "A crisp arcade-monitor look with a strong shadow mask (the fast fake-lottes)."},
    {"crt-hyllian", "CRT-Hyllian", "crt/crt-hyllian-fast.slangp",
     "Sharp, bright scanlines; light enough for older PCs."},
};

// The sixteen buttons have one name and leave the second text empty. The last four rows are stick
// axes, one row for both directions, with the minus name first. Code that walks the rows has to
// test the second text before using it: 20 rows give 24 names.
constexpr SetupRole kRoles[] = {
    {"up", ""},
    {"down", ""},
    {"left", ""},
    {"right", ""},
    {"start", ""},
    {"select", ""},
    {"a", ""},
    {"b", ""},
    {"x", ""},
    {"y", ""},
    {"l", ""},
    {"r", ""},
    {"l2", ""},
    {"r2", ""},
    {"l3", ""},
    {"r3", ""},
    {"l_y_minus", "l_y_plus"},
    {"l_x_minus", "l_x_plus"},
    {"r_y_minus", "r_y_plus"},
    {"r_x_minus", "r_x_plus"},
};

// The third text is in RetroArch's binding notation: a plain number is a button, "h0up" is a
// direction of hat 0, and a signed number is one half of an axis. Up on a stick is the plus half
// and down the minus half, so "+1" is the left stick pushed up. The triggers move one way from
// rest and so have just a plus half, "+4" and "+5".
constexpr PadInput kPadInputs[] = {
    {"a", "btn", "0"},
    {"b", "btn", "1"},
    {"x", "btn", "2"},
    {"y", "btn", "3"},
    {"lb", "btn", "4"},
    {"rb", "btn", "5"},
    {"menu", "btn", "6"},
    {"view", "btn", "7"},
    {"ls", "btn", "8"},
    {"rs", "btn", "9"},
    {"dpad_up", "btn", "h0up"},
    {"dpad_down", "btn", "h0down"},
    {"dpad_left", "btn", "h0left"},
    {"dpad_right", "btn", "h0right"},
    {"lstick_left", "axis", "-0"},
    {"lstick_right", "axis", "+0"},
    {"lstick_down", "axis", "-1"},
    {"lstick_up", "axis", "+1"},
    {"rstick_left", "axis", "-2"},
    {"rstick_right", "axis", "+2"},
    {"rstick_down", "axis", "-3"},
    {"rstick_up", "axis", "+3"},
    {"lt", "axis", "+4"},
    {"rt", "axis", "+5"},
};

// In each of these lists the first text is the setting's value and the second its label. This one
// is in the order to be shown, not by number, so a position in the list can't stand for the value:
// "22" comes first and "0" second.
constexpr Choice kAspect[] = {{"22", "From the game"}, {"0", "4:3"},  {"15", "8:7"},
                              {"21", "Square pixels"}, {"1", "16:9"}, {"24", "Stretch to fill"}};
// The value counts quarter turns to the left: 2 is 180°, and 3 is 270° left, which is the same as
// 90° right.
constexpr Choice kRotation[] = {
    {"0", "Normal"}, {"1", "90° left"}, {"2", "Upside down"}, {"3", "90° right"}};
// With n black frames each game frame takes n + 1 screen refreshes. A 60 fps game therefore needs
// 60 × 2 = 120 Hz for one, 60 × 3 = 180 Hz for two and 60 × 4 = 240 Hz for three.
constexpr Choice kBlackFrames[] = {
    {"0", "Off"}, {"1", "1 frame"}, {"2", "2 frames"}, {"3", "3 frames"}};
constexpr Choice kSwapchain[] = {{"2", "2"}, {"3", "3"}, {"4", "4"}};
// The labels carry a typographic minus, the values an ASCII hyphen. A number has to be read from
// the value, as "−6 dB" wouldn't parse.
constexpr Choice kVolume[] = {{"-12", "−12 dB"}, {"-6", "−6 dB"}, {"-3", "−3 dB"},
                              {"0", "Normal"},   {"3", "+3 dB"},  {"6", "+6 dB"}};
constexpr Choice kLatency[] = {
    {"32", "32 ms"}, {"48", "48 ms"}, {"64", "64 ms"}, {"96", "96 ms"}, {"128", "128 ms"}};
constexpr Choice kRateControl[] = {
    {"0", "Off"}, {"0.002", "Gentle"}, {"0.005", "Normal"}, {"0.01", "Strong"}};
// The values are fractions of the speed. A 60.1 Hz game on a 60 Hz screen is about 0.2% off and
// fits the smallest step, "0.02"; a 50 Hz game there is about 17% off, beyond even "0.1".
constexpr Choice kTimingSkew[] = {
    {"0", "Never"}, {"0.02", "Up to 2%"}, {"0.05", "Up to 5%"}, {"0.1", "Up to 10%"}};
constexpr Choice kDeadzone[] = {{"0", "None"},   {"0.05", "5%"}, {"0.1", "10%"},
                                {"0.15", "15%"}, {"0.2", "20%"}, {"0.3", "30%"}};
// Bytes, with a megabyte taken as 1024 × 1024: 20 MB is 20 × 1048576 = 20971520.
constexpr Choice kRewindSize[] = {
    {"10485760", "10 MB"}, {"20971520", "20 MB"}, {"52428800", "50 MB"}, {"104857600", "100 MB"}};
constexpr Choice kRewindSteps[] = {
    {"1", "Every frame"}, {"2", "Every 2 frames"}, {"4", "Every 4 frames"}};
// The value divides the speed, so a larger one is slower: at 3 a 60 fps game runs at 20 fps.
constexpr Choice kSlowMotion[] = {{"2", "½ speed"}, {"3", "⅓ speed"}, {"4", "¼ speed"}};
// Seconds, except that 0 means no timed writing at all. That is why it stands last, after the
// longest interval, instead of first by number.
constexpr Choice kAutosave[] = {{"5", "Every 5 s"},
                                {"10", "Every 10 s"},
                                {"30", "Every 30 s"},
                                {"60", "Every minute"},
                                {"0", "Only on quit"}};

// An empty choice list marks an on/off setting whose default is "true" or "false". Any other
// default has to be spelled exactly like a value in its list, since both are texts: "0.005" is in
// kRateControl, "0.0050" would match nothing. Rows of one section stand together, so a new row
// belongs beside its section's others.
constexpr GameSetting kSettings[] = {
    {"video_smooth",
     "Picture",
     "Smooth pixels",
     "Softens the picture when it's scaled up. Off keeps sharp, square pixels.",
     "false",
     {}},
    {"video_scale_integer",
     "Picture",
     "Whole-number scaling",
     "Scales the picture by an exact number (2×, 3×…), so every pixel is the same size. Leaves a "
     "border.",
     "false",
     {}},
    {"video_vsync",
     "Picture",
     "Vsync",
     "Shows each frame in step with the screen, so the picture never tears.",
     "true",
     {}},
    {"aspect_ratio_index", "Picture", "Shape",
     "The picture's shape. From the game is how it looked on a TV; square pixels is the "
     "console's raw picture.",
     "22", kAspect},
    {"video_crop_overscan",
     "Picture",
     "Hide the rough edges",
     "Leaves out the edges of the picture that old TVs hid, where the emulator can.",
     "true",
     {}},
    {"video_rotation", "Picture", "Turn the picture", "For a screen that's on its side.", "0",
     kRotation},
    {"video_allow_rotate",
     "Picture",
     "Upright arcade games",
     "Turns games made for an upright arcade screen the right way up. Turn off if your screen is "
     "already on its side.",
     "true",
     {}},
    {"video_black_frame_insertion", "Picture", "Black frame insertion",
     "Shows black between frames so motion looks sharper, like a CRT. Needs a 120 Hz screen or "
     "faster (1 frame at 120 Hz, 2 at 180 Hz, 3 at 240 Hz), and makes the picture darker.",
     "0", kBlackFrames},
    {"video_max_swapchain_images", "Lag", "Frames waiting for the screen",
     "Fewer means less lag but needs a steadier PC. Hard GPU sync (Basic) overrides this with 1.",
     "3", kSwapchain},
    {"audio_volume", "Sound", "Volume", "The games' volume, on top of the system's own.", "0",
     kVolume},
    {"audio_latency", "Sound", "Sound buffer",
     "How much sound is kept ready. Smaller is more immediate; raise it if the sound crackles.",
     "64", kLatency},
    {"audio_sync",
     "Sound",
     "Pace the game by its sound",
     "Keeps the game at its own speed by its sound when vsync can't. Turn off only to test.",
     "true",
     {}},
    {"audio_rate_control_delta", "Sound", "Sound speed matching",
     "Nudges the sound's speed a little to keep the buffer level, so it never crackles or "
     "drifts.",
     "0.005", kRateControl},
    {"audio_max_timing_skew", "Sound", "Match the game to the screen",
     "How far a game's speed may be changed to match the screen's refresh rate (smooth "
     "scrolling). Further than this, the game keeps its own speed.",
     "0.05", kTimingSkew},
    {"input_analog_deadzone", "Controls", "Stick dead zone",
     "How far a stick must move before the game sees it. Raise it if a character drifts by "
     "itself.",
     "0", kDeadzone},
    {"rewind_buffer_size", "Rewind and fast-forward", "Rewind memory",
     "More memory rewinds further back.", "20971520", kRewindSize},
    {"rewind_granularity", "Rewind and fast-forward", "Rewind steps",
     "Keeping every frame rewinds smoothly; every few frames rewinds further for the same memory "
     "and is lighter on a slow PC.",
     "1", kRewindSteps},
    {"slowmotion_ratio", "Rewind and fast-forward", "Slow motion speed",
     "While the slow-motion hotkey is held.", "3", kSlowMotion},
    {"autosave_interval", "Saving", "Write the game's own saves",
     "How often the game's battery save is written to disk while playing, so a crash or power "
     "cut loses little. It's always written when you quit.",
     "10", kAutosave},
};

} // namespace

// These spans view the arrays without copying them, so rows keep their order and stay valid for
// the whole run of the program. The arrays are compile-time constants, which lets other static
// initialisers read the spans too.
const std::span<const ShaderEntry> SHADERS = kShaders;
const std::span<const SetupRole> SETUP_ROLES = kRoles;
const std::span<const PadInput> PAD_INPUTS = kPadInputs;
const std::span<const GameSetting> GAME_SETTINGS = kSettings;

} // namespace vt::retro
