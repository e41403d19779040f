// "vantrel://" links: parsing and every kind of link, the kids check of play links.

#include "features/links/links.h"
#include "testing/input_fakes.h"
#include "vantrel_names.h"

#include <gtest/gtest.h>

namespace vt::links {
namespace {

// Writes each effect as a line of text into one list, so a test can compare what happened and in
// which order.
class FakeLinkActions final : public LinkActions {
  public:
    void bringToFront() override { done << "front"; }
    void pushDetails(const QString& type, const QString& id, const QJsonObject&) override {
        done << "details " + type + " " + id;
    }
    void pushPlayer(const QJsonObject& start, const QJsonObject& meta, const QString& videoId,
                    const QString& label) override {
        done << "player " + start.value("url").toString() + " " + meta.value("name").toString() +
                    " " + videoId + " [" + label + "]";
    }
    void showSearch(const QString& words) override { done << "search [" + words + "]"; }
    void startBestStream(const QJsonObject& meta, const QString& videoId,
                         PlayStartDone finish) override {
        done << "best " + meta.value("type").toString() + " " + meta.value("id").toString() + " " +
                    videoId;
        // Answers before startBestStream() returns, so whatever the opener does with the result
        // follows the "best" line directly.
        finish(streamFound ? QJsonObject{{"ok", true}, {"url", "http://s"}}
                           : QJsonObject{{"ok", false}});
    }
    bool kidsProfile() const override { return kids; }

    QStringList done;
    bool streamFound = true;
    bool kids = false;
};

// The opener keeps references to the other two members, so it has to come after them.
struct Rig {
    input::test::FakeCore core;
    FakeLinkActions actions;
    LinkOpener opener{core, actions};
};

TEST(LinkPartsTest, ReadsHostAndPathDecoded) {
    // Covers three rules at once: outer spaces are trimmed, "%20" is decoded, and the empty part
    // between the two slashes is dropped.
    EXPECT_EQ(linkParts("  vantrel://search/star%20wars//clone "),
              (QStringList{"search", "star wars", "clone"}));
    EXPECT_EQ(linkParts("vantrel://details/series/tt1:1:2"),
              (QStringList{"details", "series", "tt1:1:2"}));
    // The scheme alone is a valid address with no parts: an empty list, unlike the missing value
    // returned for the texts below.
    EXPECT_EQ(linkParts("vantrel://"), QStringList{});
    EXPECT_FALSE(linkParts("https://details/movie/tt1"));
    EXPECT_FALSE(linkParts("not a link at all"));
    EXPECT_FALSE(linkParts(""));
    EXPECT_EQ(episodeLabel("tt1:1:2"), "S1:E2");
    // The label copies the text of the parts without reading them as numbers, so leading zeros
    // stay.
    EXPECT_EQ(episodeLabel("tt1:01:002"), "S01:E002");
    EXPECT_EQ(episodeLabel("tt1:1"), "");
}

TEST(LinkOpenerTest, EveryKindOfLink) {
    struct Case {
        const char* link;
        QStringList effects;
    };
    // A link with at least one part brings the window to the front even if nothing follows:
    // "details/movie" has two parts where three are needed, and "warp" is no known kind. The last
    // three entries stop before that, having no parts or not being a "vantrel" address.
    const Case cases[] = {
        {"vantrel://details/series/tt1234567:1:2", {"front", "details series tt1234567"}},
        {"vantrel://search/star%20wars/clone", {"front", "search [star wars clone]"}},
        {"vantrel://search", {"front", "search []"}},
        {"vantrel://details/movie", {"front"}},
        {"vantrel://warp/a/b", {"front"}},
        {"vantrel://", {}},
        {"mailto:someone@example.com", {}},
        {"::nonsense::", {}},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.opener.open(c.link);
        EXPECT_EQ(rig.actions.done, c.effects) << c.link;
    }
}

TEST(LinkOpenerTest, PlayLinkStartsTheBestStreamWithTheFoundTitle) {
    Rig rig;
    rig.core.replies[vt::names::cmd::meta_find] =
        QJsonValue(QJsonObject{{"id", "tt1234567"}, {"name", "Show"}});
    rig.opener.open("vantrel://play/series/tt1234567:1:2");
    // The stream is started with the title id "tt1234567" and the full episode id side by side.
    // The name "Show" comes from the lookup, as the record built from the link has an empty one.
    EXPECT_EQ(rig.actions.done, (QStringList{"front", "best series tt1234567 tt1234567:1:2",
                                             "player http://s Show tt1234567:1:2 [S1:E2]"}));
    ASSERT_EQ(rig.core.calls.size(), 1u);
    EXPECT_EQ(rig.core.calls[0].args, (QJsonObject{{"type", "series"}, {"id", "tt1234567"}}));
}

TEST(LinkOpenerTest, PlayLinkFallsBackToDetailsAndSurvivesAFailedLookup) {
    Rig rig;
    rig.actions.streamFound = false;
    rig.opener.open("vantrel://play/series/tt1234567:1:2");
    EXPECT_EQ(rig.actions.done.last(), "details series tt1234567");
    // On an ordinary profile the lookup waits for a stream, so when none is found it is never
    // made.
    EXPECT_EQ(rig.core.callsOf(vt::names::cmd::meta_find), 0);

    Rig failing;
    failing.core.replies[vt::names::cmd::meta_find] = tl::unexpected(QString("No such title."));
    failing.opener.open("vantrel://play/movie/tt7654321");
    // The two spaces in a row are the empty name, and the brackets are empty because an id without
    // ":" has no episode label.
    EXPECT_EQ(failing.actions.done.last(),
              "player http://s  tt7654321 []"); // the built record, no label
}

TEST(LinkOpenerTest, KidsProfileNeverPlaysABlockedTitleFromALink) {
    struct Case {
        tl::expected<QJsonValue, QString> found;
        QString last;
    };
    // A blocked title and a failed check end the same way; the player opens just for a title that
    // was found and is not marked as blocked.
    const Case cases[] = {
        {QJsonValue(QJsonObject{{"name", "Gore"}, {"kidsBlocked", true}}), "details movie tt9"},
        {tl::unexpected(QString("Offline.")), "details movie tt9"},
        {QJsonValue(QJsonObject{{"name", "Cartoon"}}), "player http://s Cartoon tt9 []"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.actions.kids = true;
        rig.core.replies[vt::names::cmd::meta_find] = c.found;
        rig.opener.open("vantrel://play/movie/tt9");
        EXPECT_EQ(rig.actions.done.last(), c.last);
        // One lookup is enough even when the title plays, because the record from the check is
        // passed on to the player.
        EXPECT_EQ(rig.core.callsOf(vt::names::cmd::meta_find), 1);
        // A "best" line may appear only together with the player, which shows that the check comes
        // before any stream is started.
        EXPECT_EQ(rig.actions.done.filter("best").size(), c.last.startsWith("player") ? 1 : 0);
    }
}

} // namespace
} // namespace vt::links
