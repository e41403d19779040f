// The profile's states as a pass posts them: their exact texts, and a cached pass after each kind
// of change against the same states built from scratch with the list readers and record writers.
#include "dispatch/bridge.h"
#include "library/finished_series.h"
#include "library/library.h"
#include "library/progress.h"
#include "library/state.h"
#include "profiles/current.h"
#include "profiles/keys.h"
#include "profiles/profiles.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>

namespace vt {
namespace {

std::mutex posted_lock;
std::map<std::string, std::string> posted; // state name → value text, guarded by posted_lock

bool keep_state(std::int64_t, const vt_message* message) {
    // {"t":"e","n":"<name>","v":<value>}
    std::string_view text = message->text;
    constexpr std::string_view head = R"({"t":"e","n":")";
    if (!text.starts_with(head)) return true;
    text.remove_prefix(head.size());
    auto end = text.find('"');
    std::lock_guard guard(posted_lock);
    posted[std::string(text.substr(0, end))] =
        std::string(text.substr(end + 6, text.size() - end - 7));
    return true;
}

// Every state text of one pass, posted from a clean slate so that each goes out.
std::map<std::string, std::string> states_of(const std::function<void()>& pass) {
    bridge::clear_last_events();
    {
        std::lock_guard guard(posted_lock);
        posted.clear();
    }
    pass();
    std::lock_guard guard(posted_lock);
    return posted;
}

// The states as the list readers and the record writers make them, one whole build.
std::map<std::string, std::string>
built_from_scratch(store::RecordStore& rs, store::PrefsStore& prefs, std::string* finished_key) {
    const auto list = profiles::profiles(rs);
    const auto now = profiles::current(rs, prefs);
    Json profiles_state = Json::object();
    profiles_state["list"] = Json::array();
    for (const auto& p : list)
        profiles_state["list"].push_back(media::write_profile(p));
    profiles_state["current"] = media::write_profile(now);

    const auto all = library::progress_list(rs, now.id);
    const auto hidden = library::continue_hidden(rs, now.id);
    Json progress = Json::object();
    progress["all"] = Json::array();
    for (const auto& p : all)
        progress["all"].push_back(media::write_watch_progress(p));
    progress["continue"] = Json::array();
    for (const auto& p : library::continue_watching(all, hidden))
        progress["continue"].push_back(media::write_watch_progress(p));
    *finished_key = library::finished_series_signature(all, hidden);
    return {{"profiles", json::dump(profiles_state)},
            {"library", json::dump(media::metas_to_value(library::library(rs, now.id)))},
            {"progress", json::dump(progress)}};
}

media::MetaPreview title(int i) {
    media::MetaPreview m;
    m.id = "tt" + std::to_string(i);
    m.type = i % 2 ? "movie" : "series";
    m.name = "Title " + std::to_string(i);
    m.poster = "https://images.example/" + std::to_string(i) + ".jpg";
    return m;
}

// Episode e of series s, watched to position of 1000 ms.
void watch(store::RecordStore& rs, const std::string& profile, int s, int e,
           std::int64_t position) {
    library::ProgressInput in;
    in.title = title(2 * s);
    in.video_id = in.title.id + ":1:" + std::to_string(e);
    in.position_ms = position;
    in.duration_ms = 1000;
    in.episode_label = "S1 E" + std::to_string(e);
    library::save_progress(rs, profile, in);
}

class ProfileStatesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        bridge::set_poster(&keep_state);
        bridge::set_port(1);
    }
    void TearDown() override { bridge::clear_last_events(); }

    std::map<std::string, std::string> cached_pass() {
        return states_of([&] { facts = library::publish_profile_states(*rs, *prefs, cache); });
    }
    // The cached pass posts exactly what a build from scratch makes.
    void expect_as_built(const char* step) {
        std::string finished_key;
        auto expected = built_from_scratch(*rs, *prefs, &finished_key);
        auto states = cached_pass();
        for (const auto& [name, text] : expected)
            EXPECT_EQ(states[name], text) << step << ": " << name;
        EXPECT_EQ(facts.finished_key, finished_key) << step;
        EXPECT_EQ(states.size(), 4u) << step; // and "addons"
    }

    test::ScratchDir dir;
    std::int64_t now = 1'700'000'000'000;
    std::shared_ptr<store::RecordStore> rs =
        store::open(dir / "records.json", [this] { return now; });
    std::shared_ptr<store::PrefsStore> prefs = store::load_prefs(dir / "prefs.json");
    library::StateCache cache;
    library::ProfileStates facts;
};

TEST_F(ProfileStatesTest, AFreshStorePostsTheBuiltInProfileAndEmptyLists) {
    auto states = cached_pass();
    EXPECT_EQ(states["profiles"],
              R"({"list":[{"id":"default","name":"Me","kids":false,"hasPin":false}],)"
              R"("current":{"id":"default","name":"Me","kids":false,"hasPin":false}})");
    EXPECT_EQ(states["library"], "[]");
    EXPECT_EQ(states["progress"], R"({"all":[],"continue":[]})");
    EXPECT_EQ(facts.profile_id, "default");
    EXPECT_EQ(facts.finished_key, "");

    const std::string kid = profiles::add_profile(*rs, "  Kid ", true);
    ASSERT_TRUE(profiles::set_profile_pin(*rs, profiles::default_profile(), kid, "1234"));
    EXPECT_EQ(cached_pass()["profiles"],
              R"({"list":[{"id":")" + kid + R"(","name":"Kid","kids":true,"hasPin":true},)" +
                  R"({"id":"default","name":"Me","kids":false,"hasPin":false}],)" +
                  R"("current":{"id":"default","name":"Me","kids":false,"hasPin":false}})");
}

TEST_F(ProfileStatesTest, APassAfterEachChangePostsWhatAWholeBuildMakes) {
    for (int i = 0; i < 12; ++i) {
        library::add_to_library(*rs, "default", title(i));
        watch(*rs, "default", i / 3, i % 3 + 1, 100 + 80 * i); // the later ones finished
        ++now;
    }
    expect_as_built("filled");
    expect_as_built("nothing changed");
    ASSERT_FALSE(facts.finished_key.empty());

    watch(*rs, "default", 1, 1, 500); // an older episode of series 1 is newest now
    ++now;
    expect_as_built("one progress save");
    EXPECT_NE(cached_pass()["progress"].find(R"({"all":[{"metaId":"tt2","videoId":"tt2:1:1")"),
              std::string::npos);

    watch(*rs, "default", 3, 2, 990); // finishes series 3 again: the finished key moves
    ++now;
    const std::string before = facts.finished_key;
    expect_as_built("a series finished");
    EXPECT_NE(facts.finished_key, before);

    library::remove_progress(*rs, "default", "tt2:1:1");
    library::remove_from_library(*rs, "default", "tt3");
    library::hide_from_continue(*rs, "default", "tt0");
    ++now;
    expect_as_built("removed and hidden");
    EXPECT_EQ(cached_pass()["library"].find(R"("id":"tt3")"), std::string::npos);

    // The hidden lists alone, as a hide or the account sync changes them.
    library::hide_from_continue(*rs, "default", "tt4");
    store::put(*rs, profiles::data_key("default", "hiddenLibrary"), Json::array({"tt3", "tt1"}));
    ++now;
    expect_as_built("only the hidden lists");
    EXPECT_EQ(cached_pass()["library"].find(R"("id":"tt1")"), std::string::npos);

    library::add_to_library(*rs, "default", title(3)); // back from the hidden list
    store::put(*rs, profiles::library_key("default", "tt7"), Json("not an object"));
    store::put(*rs, profiles::progress_key("default", "broken"), Json::object());
    store::put(*rs, profiles::saved_key("default", "tt5"),
               library::import_library_item("default", title(5), now + 9).second);
    ++now;
    expect_as_built("added again, unreadable and saved records");
}

TEST_F(ProfileStatesTest, ProfileSwitchRenameAndRemovalShowUp) {
    library::add_to_library(*rs, "default", title(1));
    watch(*rs, "default", 0, 1, 300);
    expect_as_built("first profile");

    const std::string other = profiles::add_profile(*rs, "Other", false);
    library::add_to_library(*rs, other, title(4));
    watch(*rs, other, 5, 2, 400);
    profiles::set_preferred_profile(*prefs, other);
    expect_as_built("other profile");
    EXPECT_EQ(facts.profile_id, other);
    EXPECT_NE(cached_pass()["library"].find(R"("id":"tt4")"), std::string::npos);

    ASSERT_TRUE(profiles::rename_profile(*rs, other, "Renamed"));
    watch(*rs, other, 5, 3, 450);
    expect_as_built("renamed");
    EXPECT_NE(
        cached_pass()["profiles"].find(R"("current":{"id":")" + other + R"(","name":"Renamed")"),
        std::string::npos);

    // Removing the current profile moves the preference; the first profile's states come back.
    auto next = profiles::remove_profile(*rs, other, other);
    ASSERT_TRUE(next);
    profiles::set_preferred_profile(*prefs, *next);
    watch(*rs, "default", 0, 2, 350);
    expect_as_built("current profile removed");
    EXPECT_EQ(facts.profile_id, "default");
}

TEST_F(ProfileStatesTest, AReaderFurtherBehindThanTheStoreRemembersStartsOver) {
    watch(*rs, "default", 0, 1, 300);
    expect_as_built("first");
    for (std::size_t i = 0; i <= store::RecordStore::recent_limit; ++i)
        store::put(*rs, profiles::data_key("default", "homeLayout"), Json(int(i)));
    watch(*rs, "default", 1, 1, 200);
    library::remove_progress(*rs, "default", "tt0:1:1");
    expect_as_built("far behind");
}

} // namespace
} // namespace vt
