// A posting function for a started core under a load of commands: it keeps only the ids of the
// requests answered, so the events of thousands of changes (each a whole library) aren't held.
#pragma once

#include <vantrel_core.h>

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_set>

namespace vt::test {

class ReplyIds {
  public:
    static bool post(std::int64_t, const vt_message* message) {
        if (message->kind != VT_MESSAGE_STRING) return true;
        const std::string_view text(message->text);
        constexpr std::string_view head = R"({"t":"r","id":)";
        if (!text.starts_with(head)) return true;
        std::int64_t id = 0;
        std::from_chars(text.data() + head.size(), text.data() + text.size(), id);
        auto& s = state();
        {
            std::lock_guard guard(s.m);
            s.ids.insert(id);
        }
        s.cv.notify_all();
        return true;
    }
    // Whether request id was answered within limit; its id is forgotten then.
    static bool await(std::int64_t id, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        auto& s = state();
        std::unique_lock lock(s.m);
        if (!s.cv.wait_for(lock, limit, [&] { return s.ids.contains(id); })) return false;
        s.ids.erase(id);
        return true;
    }

  private:
    struct State {
        std::mutex m;
        std::condition_variable cv;
        std::unordered_set<std::int64_t> ids; // guarded by m
    };
    static State& state() {
        static State* kept = new State();
        return *kept;
    }
};

} // namespace vt::test
