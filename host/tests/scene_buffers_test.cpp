// Whether the window is drawn in software, read from the render nodes and the environment.
#include "scene_buffers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

using vt::host::draws_in_software;

namespace {

// A folder of its own for each case, so that two runs of the suite at once don't share one.
struct Devices {
    std::filesystem::path dir;
    explicit Devices(std::initializer_list<const char*> nodes) {
        // mkdtemp writes the unique name over the six X's in place, which is why it needs a
        // writable string.
        std::string pattern = (std::filesystem::temp_directory_path() / "vt-dri-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
        dir = pattern;
        // Ordinary one-byte files stand for the device nodes; their names are enough for the
        // check.
        for (const char* node : nodes)
            std::ofstream(dir / node).put('\0');
    }
    ~Devices() { std::filesystem::remove_all(dir); }
};

TEST(SceneBuffers, SoftwareWithoutARenderNodeOrWhenAskedFor) {
    // A card0 node alone doesn't count as a render node, so it still means software. With
    // renderD128 present the variable decides: "1" and "Yes" force software, while "0", "false"
    // and an empty value don't.
    const struct {
        std::initializer_list<const char*> nodes;
        const char* forced; // LIBGL_ALWAYS_SOFTWARE, unset when null
        bool software;
    } cases[] = {
        {{}, nullptr, true},
        {{"card0"}, nullptr, true},
        {{"card0", "renderD128"}, nullptr, false},
        {{"renderD128"}, "1", true},
        {{"renderD128"}, "Yes", true},
        {{"renderD128"}, "0", false},
        {{"renderD128"}, "false", false},
        {{"renderD128"}, "", false},
    };
    for (const auto& c : cases) {
        const Devices devices(c.nodes);
        // Sets or clears the variable for every case, so that none inherits the value of the one
        // before.
        if (c.forced)
            ::setenv("LIBGL_ALWAYS_SOFTWARE", c.forced, 1);
        else
            ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
        EXPECT_EQ(draws_in_software(devices.dir), c.software)
            << c.nodes.size() << " nodes, forced " << (c.forced ? c.forced : "(unset)");
    }
    ::unsetenv("LIBGL_ALWAYS_SOFTWARE");
    // A folder that doesn't exist counts as one without render nodes and raises no error.
    EXPECT_TRUE(draws_in_software(std::filesystem::temp_directory_path() / "vt-no-such-folder"));
}

TEST(SceneBuffers, OnlySoftwareDropsTheBuffersAndTheUsersSettingStays) {
    ::unsetenv("QSG_NO_DEPTH_BUFFER");
    ::setenv("QSG_NO_STENCIL_BUFFER", "user", 1);
    // The call with false comes first, while the depth variable is still unset, to show that
    // hardware drawing leaves it that way.
    vt::host::choose_scene_buffers(false);
    EXPECT_EQ(std::getenv("QSG_NO_DEPTH_BUFFER"), nullptr);
    vt::host::choose_scene_buffers(true);
    EXPECT_STREQ(std::getenv("QSG_NO_DEPTH_BUFFER"), "1");
    EXPECT_STREQ(std::getenv("QSG_NO_STENCIL_BUFFER"), "user");
}

} // namespace
