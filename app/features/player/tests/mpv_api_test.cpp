// libmpv opens with the first player, not with the interface: this program links the interface's
// library and nothing that needs libmpv, so the library is absent until a player asks for it.
#include "features/player/mpv_api.h"
#include "features/player/mpv_player.h"
#include "testing/qt_app.h"

#include <QThreadPool>
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

bool mpvLoaded() {
    void* library = ::dlopen("libmpv.so.2", RTLD_NOW | RTLD_NOLOAD);
    if (library) ::dlclose(library);
    return library != nullptr;
}

TEST(MpvApi, TheLibraryOpensInTheBackgroundOrWithTheFirstPlayer) {
    qtApp();
    ASSERT_FALSE(mpvLoaded()) << "libmpv came with the interface's library";
    vt::player::preload_mpv();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(mpvLoaded());
    const vt::player::MpvApi* api = vt::player::mpv_api();
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(vt::player::mpv_api(), api);
    qputenv("VANTREL_TEST_AO", "null");
    auto player = vt::player::MpvPlayer::create();
    ASSERT_TRUE(player.has_value()) << player.error().toStdString();
}

} // namespace
