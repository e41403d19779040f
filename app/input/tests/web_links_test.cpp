// Only web addresses reach the desktop's opener.

#include "input/web_links.h"

#include <gtest/gtest.h>

namespace vt::input {
namespace {

TEST(WebLinks, OnlyHttpAndHttpsAddressesWithAHostAreOpened) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://www.themoviedb.org/settings/api", true},
        {"http://127.0.0.1:8080/configure", true},
        {"  HTTPS://real-debrid.com/device  ", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"stremio://addon/manifest.json", false},
        {"smb://host/share", false},
        {"https:///no-host", false},
        {"/relative/path", false},
        {"", false},
    };
    WebLinks links(nullptr);
    QList<QUrl> seen;
    // With a sink set, nothing reaches the desktop, so the test opens no browser.
    links.setSink([&](const QUrl& url) { seen.append(url); });
    for (const auto& c : cases) {
        // Emptied for each case, so the size counts this address alone.
        seen.clear();
        EXPECT_EQ(links.open(QString::fromUtf8(c.url)), c.opened) << c.url;
        EXPECT_EQ(seen.size(), c.opened ? 1 : 0) << c.url;
    }
}

} // namespace
} // namespace vt::input
