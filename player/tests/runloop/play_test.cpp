// "play" as a process under the tests' own X server (Xvfb, openbox, llvmpipe): Debian's gambatte
// on the generated Game Boy image and the test core, driven through the pipes the way Vantrel
// drives them; the window, the picture and the files are checked from outside.
#include "display.h"
#include "pipe_server.h"
#include "player_process.h"
#include "test_roms.h"
#include "tree_path.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <png.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vt::player_test::PipeServer;
using vt::player_test::PlayerProcess;

const std::string kPlayer = vt::test::tree_path(VT_STAGE_DIR) + "/vantrel-retro";
const std::string kGambatte = std::string(VT_LIBRETRO_CORES) + "/gambatte_libretro.so";
const std::string kTestCore = vt::test::tree_path(VT_TEST_CORES) + "/full_libretro.so";

struct Png {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};
std::optional<Png> read_png(const fs::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    Png png{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, png.rgb.data(), 0, nullptr)) return std::nullopt;
    return png;
}

class Play : public ::testing::Test {
  protected:
    void SetUp() override {
        vt::player_test::Display::shared();
        char tmpl[] = "/tmp/vt-play-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ASSERT_TRUE(vt::test_roms::write_file(dir_ / "Probe.gb", vt::test_roms::game_boy()));
        ASSERT_TRUE(fs::exists(kGambatte)) << "run scripts/install-deps.sh";
        title_ = "Vantrel test " + std::to_string(::getpid());
        launch_ = {{"rom", (dir_ / "Probe.gb").string()},
                   {"core", kGambatte},
                   {"title", title_},
                   {"infoDir", "/usr/share/libretro/info"},
                   {"systemDir", (dir_ / "system").string()},
                   {"saveDir", (dir_ / "saves").string()},
                   {"stateDir", (dir_ / "states").string()},
                   {"logDir", (dir_ / "log").string()},
                   {"screenshot", (dir_ / "pause.png").string()},
                   {"vantrelPid", ::getpid()},
                   {"pipe", (dir_ / "game").string()},
                   {"settings", ordered_json::object()},
                   {"configDir", (dir_ / "cfg").string()}};
    }
    void TearDown() override {
        player_.reset();
        fs::remove_all(dir_);
    }
    void start(std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy"}) {
        std::ofstream(dir_ / "launch.json") << launch_.dump();
        env.push_back("XDG_RUNTIME_DIR=" + dir_.string());
        player_ = std::make_unique<PlayerProcess>(
            std::vector<std::string>{kPlayer, "play", "--config", (dir_ / "launch.json").string()},
            env);
    }
    std::string log_text() const {
        std::ifstream in(dir_ / "log" / "vantrel-retro.log");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // The colours of a point of the screen (its centre unless told) over a second.
    static std::set<std::uint32_t> centre_colours(int x = 960, int y = 540) {
        std::set<std::uint32_t> seen;
        for (int i = 0; i < 9; ++i) {
            const auto shot = vt::player_test::screenshot();
            seen.insert(shot.at(x, y));
            std::this_thread::sleep_for(std::chrono::milliseconds(37 + 13 * i));
        }
        return seen;
    }
    // Waits (up to 10 s) for a line of the log.
    bool logged(const std::string& text) const {
        for (int i = 0; i < 500; ++i) {
            if (log_text().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    static bool viewable(const std::string& window) {
        const auto geometry = vt::player_test::window_geometry(window);
        return geometry && geometry->viewable;
    }
    static bool becomes(const std::string& window, bool shown) {
        for (int i = 0; i < 100; ++i) {
            if (viewable(window) == shown) return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    fs::path dir_;
    std::string title_;
    ordered_json launch_;
    std::unique_ptr<PlayerProcess> player_;
};

TEST_F(Play, GambatteUnderThePipes) {
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    const auto started = server.wait_for("started");
    ASSERT_TRUE(started) << log_text();
    const auto event = ordered_json::parse(*started);
    EXPECT_EQ(event["core"], "Gambatte");
    EXPECT_EQ(event["width"], 160);
    EXPECT_EQ(event["height"], 144);
    EXPECT_GT(event["fps"].get<double>(), 59);
    EXPECT_GT(event["sample_rate"].get<double>(), 30000);

    // A borderless window over the whole screen, with a moving picture letter-boxed in it.
    const auto window = vt::player_test::find_window(title_);
    ASSERT_TRUE(window);
    const auto geometry = vt::player_test::window_geometry(*window);
    ASSERT_TRUE(geometry);
    EXPECT_EQ(geometry->x, 0);
    EXPECT_EQ(geometry->y, 0);
    EXPECT_EQ(geometry->width, 1920);
    EXPECT_EQ(geometry->height, 1080);
    EXPECT_GE(centre_colours().size(), 2u);
    EXPECT_EQ(vt::player_test::screenshot().at(20, 540), 0u); // the black bar beside the picture

    server.send("{\"t\":\"pause\"}\n");
    const auto paused = server.wait_for("paused");
    ASSERT_TRUE(paused);
    EXPECT_EQ(*paused, "{\"t\":\"paused\",\"screenshot\":\"" + (dir_ / "pause.png").string() +
                           "\",\"fast_forward\":false,\"discs\":[],\"disc\":0}");
    const auto picture = read_png(dir_ / "pause.png");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->width, 160u);
    EXPECT_EQ(picture->height, 144u);

    server.send("{\"t\":\"pauseShown\"}\n");
    EXPECT_TRUE(becomes(*window, false));
    server.send("{\"t\":\"resume\"}\n");
    EXPECT_EQ(server.wait_for("resumed"), "{\"t\":\"resumed\"}");
    EXPECT_TRUE(becomes(*window, true));

    // A quarter turn narrows the picture (1200 to 972 wide): where its left edge stood is a
    // black bar now.
    EXPECT_GE(centre_colours(400, 540).size(), 2u);
    server.send("{\"t\":\"settings\",\"settings\":{\"video_rotation\":\"1\"}}\n");
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(centre_colours(400, 540), std::set<std::uint32_t>{0u});
    EXPECT_GE(centre_colours().size(), 2u);
    server.send("{\"t\":\"settings\",\"settings\":{}}\n");

    server.send("{\"t\":\"saveSlot\",\"slot\":1}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":1,\"ok\":true}");
    EXPECT_TRUE(fs::exists(dir_ / "states" / "Probe.state1"));
    EXPECT_TRUE(read_png(dir_ / "states" / "Probe.state1.png"));
    server.send("{\"t\":\"loadSlot\",\"slot\":1}\n");
    EXPECT_EQ(server.wait_for("stateLoaded"), "{\"t\":\"stateLoaded\",\"slot\":1,\"ok\":true}");

    server.send("{\"t\":\"quit\"}\n");
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"quit\"}");
    EXPECT_EQ(player_->wait(), 0);
    std::ifstream srm(dir_ / "saves" / "Probe.srm", std::ios::binary);
    const std::vector<char> save{std::istreambuf_iterator<char>(srm), {}};
    ASSERT_EQ(save.size(), 8192u);
    EXPECT_EQ(save[0], 0x42);
}

TEST_F(Play, CommandsOutOfTurn) {
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started"));
    std::this_thread::sleep_for(300ms); // a picture to pause on
    // A resume without a pause, then two pauses: one "paused" only.
    server.send("{\"t\":\"resume\"}\n{\"t\":\"pause\"}\n{\"t\":\"pause\"}\n");
    ASSERT_TRUE(server.wait_for("paused"));
    // While paused a slot holds the frozen frame: its thumbnail is the pause picture.
    server.send("{\"t\":\"saveSlot\",\"slot\":2}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":2,\"ok\":true}");
    const auto frozen = read_png(dir_ / "pause.png");
    const auto thumbnail = read_png(dir_ / "states" / "Probe.state2.png");
    ASSERT_TRUE(frozen && thumbnail);
    EXPECT_EQ(frozen->rgb, thumbnail->rgb);
    // A slot that isn't there; the same shader twice; no shader.
    server.send("{\"t\":\"loadSlot\",\"slot\":7}\n");
    EXPECT_EQ(server.wait_for("stateLoaded"), "{\"t\":\"stateLoaded\",\"slot\":7,\"ok\":false}");
    const std::string shader =
        "{\"t\":\"settings\",\"settings\":{\"video_rotation\":\"1\"},\"shader\":\"crt.slangp\"}\n";
    server.send(shader + shader);
    server.send("{\"t\":\"settings\",\"settings\":{}}\n");
    // A quit ends the run: the save behind it in the same pass is never taken.
    server.send("{\"t\":\"quit\"}\n{\"t\":\"saveSlot\",\"slot\":3}\n");
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"quit\"}");
    EXPECT_EQ(player_->wait(), 0);
    for (const auto& line : server.events()) {
        EXPECT_EQ(line.find("\"resumed\""), std::string::npos) << line;
        EXPECT_EQ(line.find("\"slot\":3"), std::string::npos) << line;
    }
    EXPECT_EQ(
        std::count_if(server.events().begin(), server.events().end(),
                      [](const std::string& l) { return l.starts_with("{\"t\":\"paused\""); }),
        1);
    EXPECT_FALSE(fs::exists(dir_ / "states" / "Probe.state3"));
    const std::string text = log_text();
    const std::string once = "shader now crt.slangp";
    EXPECT_NE(text.find(once), std::string::npos) << text;
    EXPECT_EQ(text.find(once), text.rfind(once));
    EXPECT_NE(text.find("shader now off"), std::string::npos);
    EXPECT_NE(text.find("<- Quit"), std::string::npos);
}

// A slot whose file can't be read (a folder at its path): the start slot and "loadSlot" both
// give way, the game plays on and its battery save is written at the end.
TEST_F(Play, AnUnreadableSlotIsRefusedAndTheGamePlaysOn) {
    fs::create_directories(dir_ / "states" / "Probe.state3");
    launch_["slot"] = 3;
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started")) << log_text();
    server.send("{\"t\":\"loadSlot\",\"slot\":3}\n");
    EXPECT_EQ(server.wait_for("stateLoaded"), "{\"t\":\"stateLoaded\",\"slot\":3,\"ok\":false}");
    EXPECT_GE(centre_colours().size(), 2u); // still running
    server.send("{\"t\":\"saveSlot\",\"slot\":1}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":1,\"ok\":true}");
    server.send("{\"t\":\"quit\"}\n");
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"quit\"}");
    EXPECT_EQ(player_->wait(), 0);
    EXPECT_TRUE(fs::exists(dir_ / "saves" / "Probe.srm"));
    const std::string text = log_text();
    const std::string refused =
        "couldn't read " + (dir_ / "states" / "Probe.state3").string() + ": Is a directory";
    const auto first = text.find(refused);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(refused, first + 1), std::string::npos) << text; // start slot and command
    EXPECT_NE(text.find("couldn't load slot 3"), std::string::npos) << text;
    EXPECT_EQ(text.find("panic"), std::string::npos) << text;
}

TEST_F(Play, TheCheatsCommandSwitchesAMemoryCheatOn) {
    // A memory cheat writing 5A 5B ... 61 into work RAM at 0x200: off at start (no
    // apply_cheats_after_load), on after the cheats command; the slots' states show which.
    const fs::path file = dir_ / "cheats" / "Gambatte" / "Probe.cht";
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "cheats = \"1\"\ncheat0_handler = \"1\"\ncheat0_enable = \"true\"\n"
                           "cheat0_address = \"0x200\"\ncheat0_value = \"0x5A\"\n"
                           "cheat0_repeat_count = \"8\"\ncheat0_repeat_add_to_value = \"1\"\n";
    launch_["cheatsDir"] = (dir_ / "cheats").string();
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started"));
    const auto holds_pattern = [&](int slot) {
        std::ifstream in(dir_ / "states" / ("Probe.state" + std::to_string(slot)),
                         std::ios::binary);
        const std::string state(std::istreambuf_iterator<char>(in), {});
        return !state.empty() &&
               state.find("\x5A\x5B\x5C\x5D\x5E\x5F\x60\x61") != std::string::npos;
    };
    std::this_thread::sleep_for(200ms);
    server.send("{\"t\":\"saveSlot\",\"slot\":1}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":1,\"ok\":true}");
    EXPECT_FALSE(holds_pattern(1));
    server.send("{\"t\":\"cheats\"}\n");
    ASSERT_TRUE(logged("cheats: 1 on")) << log_text();
    std::this_thread::sleep_for(200ms);
    server.send("{\"t\":\"saveSlot\",\"slot\":2}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":2,\"ok\":true}");
    EXPECT_TRUE(holds_pattern(2));
    server.send("{\"t\":\"quit\"}\n");
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"quit\"}");
    EXPECT_EQ(player_->wait(), 0);
    EXPECT_NE(log_text().find("cheats: 1 in " + file.string()), std::string::npos);
}

TEST_F(Play, AShaderPresetChangesThePicture) {
    // The invert fixture: on the screen each colour is 255 minus the game's, which the pause
    // picture (the game's own frame) shows; without a shader, or with a broken one, they match.
    fs::create_directories(dir_ / "shaders");
    const std::string vertex =
        "#version 450\nlayout(std140, set = 0, binding = 0) uniform UBO { mat4 MVP; } global;\n"
        "#pragma stage vertex\nlayout(location = 0) in vec4 Position;\n"
        "layout(location = 1) in vec2 TexCoord;\nlayout(location = 0) out vec2 vTexCoord;\n"
        "void main() { gl_Position = global.MVP * Position; vTexCoord = TexCoord; }\n"
        "#pragma stage fragment\nlayout(location = 0) in vec2 vTexCoord;\n"
        "layout(location = 0) out vec4 FragColor;\n"
        "layout(set = 0, binding = 2) uniform sampler2D Source;\n";
    std::ofstream(dir_ / "shaders" / "invert.slang")
        << vertex
        << "void main() { FragColor = vec4(1.0 - texture(Source, vTexCoord).rgb, 1.0); }\n";
    std::ofstream(dir_ / "shaders" / "broken.slang") << vertex << "void main() { FragColor = ; }\n";
    std::ofstream(dir_ / "shaders" / "invert.slangp") << "shaders = 1\nshader0 = invert.slang\n";
    std::ofstream(dir_ / "shaders" / "broken.slangp") << "shaders = 1\nshader0 = broken.slang\n";
    const auto screen_and_frame = [&](PipeServer& server) {
        std::this_thread::sleep_for(300ms);
        server.send("{\"t\":\"pause\"}\n");
        EXPECT_TRUE(server.wait_for("paused"));
        std::this_thread::sleep_for(100ms);
        const std::uint32_t screen = vt::player_test::screenshot().at(960, 540) & 0xFFFFFF;
        const auto picture = read_png(dir_ / "pause.png");
        EXPECT_TRUE(picture);
        if (!picture) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
        const std::uint8_t* p = &picture->rgb[(72 * picture->width + 80) * 3];
        return std::pair{screen, std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2]};
    };
    const std::string invert = (dir_ / "shaders" / "invert.slangp").string();
    launch_["shader"] = invert;
    {
        PipeServer server(launch_["pipe"]);
        start({"SDL_AUDIODRIVER=dummy", "XDG_CACHE_HOME=" + (dir_ / "cache").string()});
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(server.wait_for("started"));
        const auto [screen, game] = screen_and_frame(server);
        EXPECT_EQ(screen, 0xFFFFFF - game);
        server.send("{\"t\":\"resume\"}\n{\"t\":\"settings\",\"settings\":{}}\n");
        ASSERT_TRUE(logged("shader now off"));
        const auto [plain, same] = screen_and_frame(server);
        EXPECT_EQ(plain, same);
        server.send("{\"t\":\"quit\"}\n");
        EXPECT_TRUE(server.wait_for("ended"));
        EXPECT_EQ(player_->wait(), 0);
        const std::string text = log_text();
        EXPECT_NE(text.find("shader " + invert + " ready in "), std::string::npos) << text;
    }
    // A broken preset never starts; one whose pass can't be made fails in the first frame, is
    // logged once and dropped. Both show the plain picture.
    std::ofstream(dir_ / "shaders" / "huge.slangp")
        << "shaders = 1\nshader0 = invert.slang\nscale_type0 = absolute\nscale0 = 100000\n";
    const std::string broken = (dir_ / "shaders" / "broken.slangp").string();
    const std::string huge = (dir_ / "shaders" / "huge.slangp").string();
    for (const auto& [preset, line] : {std::pair{broken, "shader " + broken + " can't be used: "},
                                       std::pair{huge, std::string("shader stopped working: ")}}) {
        launch_["shader"] = preset;
        fs::remove_all(dir_ / "log");
        PipeServer server(launch_["pipe"]);
        start({"SDL_AUDIODRIVER=dummy", "XDG_CACHE_HOME=" + (dir_ / "cache").string()});
        ASSERT_TRUE(server.accept());
        ASSERT_TRUE(server.wait_for("started"));
        const auto [screen, game] = screen_and_frame(server);
        EXPECT_EQ(screen, game) << preset;
        server.send("{\"t\":\"quit\"}\n");
        EXPECT_TRUE(server.wait_for("ended"));
        EXPECT_EQ(player_->wait(), 0);
        const std::string text = log_text();
        EXPECT_NE(text.find(line), std::string::npos) << text;
        EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    }
}

TEST_F(Play, WithoutAPipeClosingTheWindowEndsTheRun) {
    launch_.erase("pipe");
    start();
    const auto window = vt::player_test::find_window(title_);
    ASSERT_TRUE(window) << log_text();
    ASSERT_TRUE(logged("-> {\"t\":\"started\"")) << log_text();
    std::this_thread::sleep_for(300ms); // frames run: the game writes its battery RAM
    // Alt+F4 through openbox: the window is asked to close.
    ASSERT_TRUE(vt::player_test::activate(*window));
    vt::player_test::run_tool({"xdotool", "key", "--clearmodifiers", "alt+F4"});
    EXPECT_EQ(player_->wait(), 0) << log_text();
    const std::string text = log_text();
    EXPECT_NE(text.find("-> {\"t\":\"started\""), std::string::npos);
    EXPECT_NE(text.find("-> {\"t\":\"ended\",\"reason\":\"quit\"}"), std::string::npos);
    EXPECT_EQ(text.find("ipc:"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(dir_ / "saves" / "Probe.srm")) << text;
}

TEST_F(Play, AMissingBiosEndsWithAnError) {
    fs::create_directories(dir_ / "info");
    std::ofstream(dir_ / "info" / "full_libretro.info")
        << "firmware_count = \"1\"\nfirmware0_path = \"vt_bios.bin\"\nfirmware0_opt = \"false\"\n";
    launch_["core"] = kTestCore;
    launch_["infoDir"] = (dir_ / "info").string();
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    EXPECT_EQ(server.wait_for("error"),
              "{\"t\":\"error\",\"message\":\"This game needs its BIOS file "
              "(vt_bios.bin) in " +
                  (dir_ / "system").string() + ".\"}");
    EXPECT_EQ(server.next_event(), "{\"t\":\"ended\",\"reason\":\"error\"}");
    EXPECT_EQ(player_->wait(), 1);
}

TEST_F(Play, ACoreThatDrawsWithOpenGl) {
    // Its context on a hidden window beside the output's; the framebuffer grows with the
    // audio and video information the core announces on frame 3 (512 x 448 at most; the
    // geometry's larger maximum before it doesn't count); its context_destroy comes
    // before the game is unloaded.
    launch_["core"] = vt::test::tree_path(VT_TEST_CORES) + "/gl33_libretro.so";
    const std::string trace = (dir_ / "trace").string();
    PipeServer server(launch_["pipe"]);
    start({"SDL_AUDIODRIVER=dummy", "VT_TEST_CORE_TRACE=" + trace});
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started"));
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"closed\"}");
    EXPECT_EQ(player_->wait(), 0);
    const std::string text = log_text();
    EXPECT_NE(text.find("hardware rendering: framebuffer 64\u00D732\n"), std::string::npos);
    EXPECT_NE(text.find("hardware rendering: framebuffer 512\u00D7448\n"), std::string::npos)
        << text;
    std::ifstream in(trace);
    const std::string words(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(words.find("context reset\n"), std::string::npos) << words;
    EXPECT_NE(words.find("context destroy\nunload\ndeinit\n"), std::string::npos) << words;
}

TEST_F(Play, TheCoresShutdownEndsClosed) {
    launch_["core"] = kTestCore; // it asks to shut down after frame 5
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started"));
    EXPECT_EQ(server.wait_for("ended"), "{\"t\":\"ended\",\"reason\":\"closed\"}");
    EXPECT_EQ(player_->wait(), 0);
}

// Another window takes the focus: without vt_run_unfocused the picture stands still.
TEST_F(Play, UnfocusedItRunsNoFrames) {
    PipeServer server(launch_["pipe"]);
    start();
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started"));
    ::Display* x = XOpenDisplay(nullptr);
    ASSERT_NE(x, nullptr);
    const Window other = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 64, 64, 0, 0, 0);
    XStoreName(x, other, "vt-other");
    XMapWindow(x, other);
    XFlush(x);
    const auto id = vt::player_test::find_window("vt-other");
    ASSERT_TRUE(id);
    ASSERT_TRUE(vt::player_test::activate(*id));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(centre_colours().size(), 1u);
    // Commands still work while it waits.
    server.send("{\"t\":\"saveSlot\",\"slot\":4}\n");
    EXPECT_EQ(server.wait_for("stateSaved"), "{\"t\":\"stateSaved\",\"slot\":4,\"ok\":true}");
    const auto game = vt::player_test::find_window(title_);
    ASSERT_TRUE(game);
    ASSERT_TRUE(vt::player_test::activate(*game));
    EXPECT_GE(centre_colours().size(), 2u);
    XDestroyWindow(x, other);
    XCloseDisplay(x);
    server.send("{\"t\":\"quit\"}\n");
    EXPECT_EQ(player_->wait(), 0);
}

// Pixels of the overlay's corner of the picture (the Game Boy's 1200 x 1080 picture starts at
// x 360; the overlay 24 px inside it) that differ from the picture's own flat colour, taken from
// its lower middle in the same shot: the overlay's dark box and its text.
std::size_t overlay_pixels() {
    const auto shot = vt::player_test::screenshot();
    const std::uint32_t flat = shot.at(960, 900);
    const auto differs = [flat](std::uint32_t p) {
        for (int shift = 0; shift < 24; shift += 8) {
            const int a = static_cast<int>((p >> shift) & 0xFF);
            const int b = static_cast<int>((flat >> shift) & 0xFF);
            if (std::abs(a - b) > 48) return true;
        }
        return false;
    };
    std::size_t marked = 0;
    for (int y = 24; y < 360; ++y)
        for (int x = 384; x < 1100; ++x)
            marked += differs(shot.at(x, y));
    return marked;
}

// The left channel of SDL's disk driver file (48000 Hz stereo float) from `from` frames on.
std::vector<float> played(const fs::path& file, std::size_t from, std::size_t to) {
    std::ifstream in(file, std::ios::binary);
    std::vector<float> values(2 * (to - from));
    in.seekg(static_cast<std::streamoff>(from * 8));
    in.read(reinterpret_cast<char*>(values.data()),
            static_cast<std::streamsize>(values.size() * 4));
    values.resize(static_cast<std::size_t>(in.gcount()) / 4);
    return values;
}

double pitch(const std::vector<float>& interleaved) {
    std::vector<double> periods;
    double last = -1;
    for (std::size_t i = 2; i + 1 < interleaved.size(); i += 2)
        if (interleaved[i - 2] < 0 && interleaved[i] >= 0) {
            const double at = static_cast<double>(i / 2);
            if (last >= 0) periods.push_back(at - last);
            last = at;
        }
    if (periods.empty()) return 0;
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    return 48000.0 / periods[periods.size() / 2];
}

std::size_t frames_in(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    return ec ? 0 : static_cast<std::size_t>(size / 8);
}

TEST_F(Play, SoundSpeedModesAndTheOverlay) {
    const fs::path sound = dir_ / "played.raw";
    launch_["settings"] = {{"rewind_enable", "true"}};
    PipeServer server(launch_["pipe"]);
    start({"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound.string()});
    ASSERT_TRUE(server.accept());
    ASSERT_TRUE(server.wait_for("started")) << log_text();
    const auto window = vt::player_test::find_window(title_);
    ASSERT_TRUE(window);
    ASSERT_TRUE(vt::player_test::activate(*window));
    std::this_thread::sleep_for(1500ms);

    // The tone, then silence while paused.
    const std::size_t playing = frames_in(sound);
    server.send("{\"t\":\"pause\"}\n");
    ASSERT_TRUE(server.wait_for("paused"));
    std::this_thread::sleep_for(200ms); // the device's last buffer
    const std::size_t paused_from = frames_in(sound);
    std::this_thread::sleep_for(800ms);
    const std::size_t paused_to = frames_in(sound);
    server.send("{\"t\":\"resume\"}\n");
    ASSERT_TRUE(server.wait_for("resumed"));
    ASSERT_TRUE(vt::player_test::activate(*window));

    // Holding L fast-forwards (the line comes when it is let go); holding R rewinds with its
    // label over the picture; F3 shows the statistics box.
    EXPECT_EQ(overlay_pixels(), 0u);
    vt::player_test::run_tool({"xdotool", "keydown", "l"});
    std::this_thread::sleep_for(1000ms);
    vt::player_test::run_tool({"xdotool", "keyup", "l"});
    ASSERT_TRUE(logged("fast-forward: ")) << log_text();
    vt::player_test::run_tool({"xdotool", "keydown", "r"});
    std::this_thread::sleep_for(400ms);
    const std::size_t rewinding = overlay_pixels();
    vt::player_test::run_tool({"xdotool", "keyup", "r"});
    EXPECT_GT(rewinding, 50u);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(overlay_pixels(), 0u);
    vt::player_test::run_tool({"xdotool", "keydown", "F3"}); // a press a frame or more long
    std::this_thread::sleep_for(100ms);
    vt::player_test::run_tool({"xdotool", "keyup", "F3"});
    std::this_thread::sleep_for(300ms);
    const std::size_t stats = overlay_pixels();
    // The box shows; its small lines light fewer pixels than the rewind label's large one.
    EXPECT_GT(stats, 50u);

    server.send("{\"t\":\"quit\"}\n");
    ASSERT_TRUE(server.wait_for("ended"));
    EXPECT_EQ(player_->wait(), 0);

    const std::string text = log_text();
    EXPECT_NE(text.find("audio: 48000 Hz, 2 channels, 64 ms buffer"), std::string::npos) << text;
    EXPECT_NE(text.find(" Hz: each frame 1 refresh(es), "), std::string::npos) << text;
    const auto ff = text.find("fast-forward: ");
    ASSERT_NE(ff, std::string::npos);
    const std::string line = text.substr(ff, text.find('\n', ff) - ff);
    EXPECT_NE(line.find(" frames in "), std::string::npos) << line;
    EXPECT_NE(line.find("\u00d7 normal speed)"), std::string::npos) << line;

    ASSERT_GT(playing, 48000u);
    EXPECT_NEAR(pitch(played(sound, playing - 24000, playing)), 512, 512 * 0.02);
    ASSERT_GT(paused_to, paused_from + 24000);
    const auto silence = played(sound, paused_from, paused_to);
    EXPECT_TRUE(std::all_of(silence.begin(), silence.end(), [](float v) { return v == 0; }));
}

} // namespace
