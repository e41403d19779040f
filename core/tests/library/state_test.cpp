// The profile's states as a pass posts them: their exact texts, and a cached pass after each kind
// of change against the same states built from scratch with the list readers and record writers;
// the kept message under every kind of splice, against the same arrays joined afresh.
#include "dispatch/bridge.h"
#include "library/finished_series.h"
#include "library/library.h"
#include "library/progress.h"
#include "library/state.h"
#include "library/state_message.h"
#include "profiles/current.h"
#include "profiles/keys.h"
#include "profiles/profiles.h"
#include "store/prefs_store.h"
#include "support/scratch.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <mutex>
#include <random>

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

// Without emptying the last events between passes: each save goes out once, with the text a
// whole build makes, though the bridge holds the message of the pass before.
TEST_F(ProfileStatesTest, SuccessiveSavesEachPostTheirStateOnce) {
    library::add_to_library(*rs, "default", title(0));
    for (int s = 0; s < 3; ++s)
        watch(*rs, "default", s, 1, 100);
    ++now;
    cached_pass();
    for (int i = 0; i < 6; ++i) {
        watch(*rs, "default", i % 3, 1 + i % 2, 100 + i * 170); // the last one finishes
        ++now;
        std::string finished_key;
        const auto expected = built_from_scratch(*rs, *prefs, &finished_key);
        {
            std::lock_guard guard(posted_lock);
            posted.clear();
        }
        facts = library::publish_profile_states(*rs, *prefs, cache);
        library::publish_profile_states(*rs, *prefs, cache); // nothing changed: nothing posted
        std::lock_guard guard(posted_lock);
        EXPECT_EQ(posted,
                  (std::map<std::string, std::string>{{"progress", expected.at("progress")}}))
            << i;
        EXPECT_EQ(facts.finished_key, finished_key) << i;
    }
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

// Thousands of saves leave the texts of as many replaced entries behind, until the part copies
// the live ones anew (past a megabyte of them): every pass before and after that, and the
// changes after it, still post what a build from scratch makes.
TEST_F(ProfileStatesTest, ManySavesOfTheSameEpisodesKeepThePassesAsBuilt) {
    library::add_to_library(*rs, "default", title(1));
    for (int s = 0; s < 3; ++s)
        watch(*rs, "default", s, 1, 100);
    expect_as_built("first");
    for (int i = 0; i < 6000; ++i) {
        ++now;
        watch(*rs, "default", i % 3, 1 + i % 2, 100 + i % 800);
        if (i % 1000 == 999) {
            expect_as_built("saves");
        } else {
            cached_pass();
        }
    }
    watch(*rs, "default", 7, 1, 500);
    library::remove_progress(*rs, "default", "tt0:1:2");
    expect_as_built("after the saves");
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

// Texts with serials, as the parts keep them: a changed text is a new item.
struct Item {
    std::uint64_t serial;
    std::string text;
};
using Items = std::vector<Item>;

std::vector<std::vector<library::Piece>> pieces_of(const std::vector<Items>& arrays) {
    std::vector<std::vector<library::Piece>> out;
    for (const auto& items : arrays) {
        out.emplace_back();
        for (const auto& item : items)
            out.back().push_back({item.serial, item.text.size(), item.text.data()});
    }
    return out;
}

// The message as a whole build writes it: {"t":"e","n":"s","v":{"a":[…],"b":[…]}}.
std::string joined(const std::vector<Items>& arrays) {
    std::string out = R"({"t":"e","n":"s","v":{"a":[)";
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        if (k) out += R"(],"b":[)";
        for (std::size_t i = 0; i < arrays[k].size(); ++i)
            out += (i ? "," : "") + arrays[k][i].text;
    }
    return out + "]}}";
}

library::StateMessage two_arrays() {
    return library::StateMessage("s", {R"({"a":[)", R"(],"b":[)", "]}}"});
}

std::uint64_t next_serial = 1;
Item item(std::string text) {
    return {next_serial++, std::move(text)};
}
Items items(std::initializer_list<const char*> texts) {
    Items out;
    for (const char* t : texts)
        out.push_back(item(t));
    return out;
}

// Each step changes array "a" from the same start; "b" stays, so a wrong tail move shows there.
TEST(StateMessage, EachKindOfChangeGivesTheJoinedText) {
    struct Case {
        const char* what;
        std::function<void(Items&)> change;
    };
    auto at = [](Items& a, std::size_t i) { return a.begin() + std::ptrdiff_t(i); };
    const std::vector<Case> cases = {
        {"same length in place", [](Items& a) { a[2] = item("[C]"); }},
        {"longer in place", [](Items& a) { a[0] = item("[a-longer]"); }},
        {"shorter at the end", [](Items& a) { a[4] = item("e"); }},
        {"moved to the front, longer",
         [&](Items& a) {
             a.erase(at(a, 3));
             a.insert(a.begin(), item("[d-moved]"));
         }},
        {"moved to the front from the end",
         [&](Items& a) {
             a.pop_back();
             a.insert(a.begin(), item("E"));
         }},
        {"moved to the front from the end, same length",
         [&](Items& a) {
             a.pop_back();
             a.insert(a.begin(), item("[E]"));
         }},
        {"moved back to the middle",
         [&](Items& a) {
             a.erase(at(a, 1));
             a.insert(at(a, 3), item("[bb]"));
         }},
        {"moved up from the end",
         [&](Items& a) {
             a.pop_back();
             a.insert(at(a, 1), item("[ee]"));
         }},
        {"moved from the middle to the end",
         [&](Items& a) {
             a.erase(at(a, 1));
             a.push_back(item("b"));
         }},
        {"moved to the end",
         [&](Items& a) {
             a.erase(a.begin());
             a.push_back(item("[aaa]"));
         }},
        {"inserted in the middle", [&](Items& a) { a.insert(at(a, 2), item("[x]")); }},
        {"appended", [](Items& a) { a.push_back(item("[z]")); }},
        {"removed first", [](Items& a) { a.erase(a.begin()); }},
        {"removed last", [](Items& a) { a.pop_back(); }},
        {"two apart",
         [](Items& a) {
             a[1] = item("[b2]");
             a[3] = item("[d22]");
         }},
        {"emptied", [](Items& a) { a.clear(); }},
        {"all new",
         [](Items& a) {
             a = items({"1", "2"});
         }},
    };
    for (const auto& c : cases) {
        std::vector<Items> arrays = {items({"[a]", "[b]", "[c]", "[d]", "[e]"}),
                                     items({"[p]", "[q]"})};
        auto message = two_arrays();
        message.update(pieces_of(arrays));
        const auto first = message.shared();
        message.update(pieces_of(arrays));
        EXPECT_EQ(message.shared(), first) << c.what << ": nothing changed, the same message";
        c.change(arrays[0]);
        message.update(pieces_of(arrays));
        EXPECT_EQ(*message.shared(), joined(arrays)) << c.what;
        EXPECT_EQ(*first,
                  joined({items({"[a]", "[b]", "[c]", "[d]", "[e]"}), items({"[p]", "[q]"})}))
            << c.what << ": the message the bridge holds is left as it was";
    }
}

TEST(StateMessage, EmptyArraysAndARecordSavedWithTheSameText) {
    std::vector<Items> arrays = {{}, {}};
    auto message = two_arrays();
    message.update(pieces_of(arrays));
    EXPECT_EQ(*message.shared(), R"({"t":"e","n":"s","v":{"a":[],"b":[]}})");
    arrays[1].push_back(item("1"));
    message.update(pieces_of(arrays));
    EXPECT_EQ(*message.shared(), R"({"t":"e","n":"s","v":{"a":[],"b":[1]}})");
    const auto before = message.shared();
    arrays[1][0] = item("1"); // a new serial, the same bytes
    message.update(pieces_of(arrays));
    EXPECT_EQ(message.shared(), before);
}

// Many passes of random changes to both arrays, with the bridge sometimes keeping an older
// message (a refused post), so that both ways of bringing the spare buffer up to date are taken.
TEST(StateMessage, RandomPassesKeepTheTextAndNeverChangeAHeldMessage) {
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return std::size_t(rng() % n); };
    auto text = [&] { return "{\"n\":" + std::string(1 + pick(12), char('a' + pick(26))) + "}"; };
    std::vector<Items> arrays(2);
    for (int i = 0; i < 40; ++i)
        arrays[pick(2)].push_back(item(text()));
    auto message = two_arrays();
    std::vector<std::pair<bridge::SharedText, std::string>> held;
    for (int pass = 0; pass < 400; ++pass) {
        for (int changes = 1 + int(pick(3)); changes > 0; --changes) {
            auto& a = arrays[pick(2)];
            const std::size_t n = a.size();
            switch (pick(4)) {
            case 0: // a save: the record moves to the front
                if (n) a.erase(a.begin() + std::ptrdiff_t(pick(n)));
                a.insert(a.begin(), item(text()));
                break;
            case 1:
                if (n) a[pick(n)] = item(text());
                break;
            case 2:
                a.insert(a.begin() + std::ptrdiff_t(pick(n + 1)), item(text()));
                break;
            default:
                if (n) a.erase(a.begin() + std::ptrdiff_t(pick(n)));
            }
        }
        message.update(pieces_of(arrays));
        ASSERT_EQ(*message.shared(), joined(arrays)) << "pass " << pass;
        if (held.size() > 2 || pick(3) == 0) held.clear();
        held.emplace_back(message.shared(), *message.shared());
        for (const auto& [shared, copy] : held)
            ASSERT_EQ(*shared, copy) << "pass " << pass;
    }
}

} // namespace
} // namespace vt
