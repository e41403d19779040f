// A stand-in for libvantrel_core.so in the interface's and the program's tests. It exports
// the core's seven functions and answers calls from one worker thread, in order:
//   "fake.echo" args            → ok, v = args
//   "fake.fail" {"e"?: text}    → a failed reply, with "e" only when given
//   "fake.post" {"texts": [..]} → posts each text as it stands, then replies null
//   "fake.silent" {}            → no reply at all (the test answers through the port)
//   "fake.stats" {}             → v = {"calls": {name: count}, "inits": n, "lastInit": [...],
//                                  "lastArgs": {name: the arguments of its latest call}}
//   "image" {"url"}             → the file named by the script's "images" map, or null
//   "fake.script" {"replies"?, "after"?} → merges into the script (see below), replies null
// Anything else fails with "unknown method " and the name. The environment variable
// VT_FAKE_CORE_SCRIPT may name a JSON file {"init": [texts posted by vt_init],
// "images": {url: path}, "replies": {name: reply object, or a list answered in order, the
// last one repeating}, "after": {name: [texts posted after each reply to that call, with
// "__TOKEN__" replaced by the call's "token"]}, "byArg": {name: {argument: {value: reply
// object}}}}. When VT_FAKE_CORE_LOG names a
// file, each export appends a line with its name (and the version or command) to it, so the
// program tests can check the order of the calls; "remotes.log" also appends its line. When
// VT_FAKE_CORE_EXIT_FILE names a file, vt_init registers an exit handler that, like the real
// core's flush of its stores, takes a moment (300 ms) and then writes "flushed" to it. When
// VT_FAKE_CORE_INIT_MS is set, vt_init takes that many ms before it records its call, as the real
// core's start-up takes its time. The remote exports do nothing else.

#include "vantrel_core.h"
#include "vantrel_names.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

using json = nlohmann::json;

namespace {

struct Fake {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    std::thread worker;
    vt_poster poster = nullptr;
    int64_t port = 0;
    int inits = 0;
    json lastInit = json::array();
    std::map<std::string, int> calls;
    json lastArgs = json::object();           // the arguments of each command's latest call
    std::map<std::string, size_t> replyIndex; // worker thread
    json script = json::object();

    Fake() {
        if (const char* path = std::getenv("VT_FAKE_CORE_SCRIPT")) {
            std::ifstream in(path);
            script = json::parse(in, nullptr, false);
            if (script.is_discarded()) script = json::object();
        }
        worker = std::thread([this] { run(); });
        worker.detach();
    }

    void run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock l(lock);
                wake.wait(l, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    void later(std::function<void()> job) {
        std::lock_guard l(lock);
        jobs.push_back(std::move(job));
        wake.notify_one();
    }

    void post(const std::string& text) {
        if (!poster) return;
        vt_message m{VT_MESSAGE_STRING, text.c_str()};
        poster(port, &m);
    }

    void reply(int64_t id, bool ok, const json& body) {
        json r = {{"t", "r"}, {"id", id}, {"ok", ok}};
        if (ok)
            r["v"] = body;
        else if (!body.is_null())
            r["e"] = body;
        post(r.dump());
    }
};

void flush_at_exit() {
    const char* path = std::getenv("VT_FAKE_CORE_EXIT_FILE");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (std::FILE* f = path ? std::fopen(path, "w") : nullptr) {
        std::fputs("flushed\n", f);
        std::fclose(f);
    }
}

void note(const char* what, const char* detail = nullptr) {
    const char* path = std::getenv("VT_FAKE_CORE_LOG");
    if (!path) return;
    std::FILE* f = std::fopen(path, "a");
    if (!f) return;
    if (detail)
        std::fprintf(f, "%s %s\n", what, detail);
    else
        std::fprintf(f, "%s\n", what);
    std::fclose(f);
}

Fake& fake() {
    static Fake* f = new Fake; // never destroyed: the worker may still run at exit
    return *f;
}

void post_after(const std::string& name, const json& args) {
    Fake& f = fake();
    if (!f.script.contains("after") || !f.script["after"].contains(name)) return;
    const std::string token =
        args.is_object() && args.contains("token") ? args["token"].dump() : "null";
    for (const auto& t : f.script["after"][name]) {
        std::string text = t.get<std::string>();
        for (const std::string mark : {"\"__TOKEN__\"", "__TOKEN__"})
            for (size_t at; (at = text.find(mark)) != std::string::npos;)
                text.replace(at, mark.size(), token);
        f.post(text);
    }
}

void merge_script(const json& args) {
    Fake& f = fake();
    for (const char* part : {"replies", "after", "byArg"}) {
        if (!args.is_object() || !args.contains(part)) continue;
        for (auto& [k, v] : args[part].items()) {
            f.script[part][k] = v;
            f.replyIndex.erase(k);
        }
    }
}

void answer_scripted(int64_t id, const std::string& name, const json& args);

void answer(int64_t id, const std::string& name, const json& args) {
    answer_scripted(id, name, args);
    post_after(name, args);
}

void answer_scripted(int64_t id, const std::string& name, const json& args) {
    Fake& f = fake();
    {
        std::lock_guard l(f.lock);
        f.calls[name]++;
        f.lastArgs[name] = args;
    }
    if (name == "fake.script") {
        merge_script(args);
        return f.reply(id, true, nullptr);
    }
    // "byArg": {name: {argument: {value: reply}}}: a reply for one value of one argument.
    if (f.script.contains("byArg") && f.script["byArg"].contains(name) && args.is_object()) {
        for (auto& [arg, replies] : f.script["byArg"][name].items()) {
            const json value = args.value(arg, json());
            const std::string key = value.is_string() ? value.get<std::string>() : value.dump();
            if (!replies.contains(key)) continue;
            json r = replies[key];
            r["t"] = "r";
            r["id"] = id;
            return f.post(r.dump());
        }
    }
    if (f.script.contains("replies") && f.script["replies"].contains(name)) {
        json r = f.script["replies"][name];
        if (r.is_array()) {
            if (r.empty()) return;
            size_t& next = f.replyIndex[name];
            r = r[std::min(next, r.size() - 1)];
            ++next;
        }
        r["t"] = "r";
        r["id"] = id;
        return f.post(r.dump());
    }
    if (name == "fake.silent") return;
    if (name == "fake.echo") return f.reply(id, true, args);
    if (name == "fake.fail")
        return f.reply(id, false, args.is_object() && args.contains("e") ? args["e"] : json());
    if (name == "fake.post") {
        for (const auto& t : args.value("texts", json::array()))
            f.post(t.get<std::string>());
        return f.reply(id, true, nullptr);
    }
    if (name == "fake.stats") {
        json calls = json::object();
        {
            std::lock_guard l(f.lock);
            for (auto& [k, v] : f.calls)
                calls[k] = v;
        }
        json lastArgs;
        {
            std::lock_guard l(f.lock);
            lastArgs = f.lastArgs;
        }
        return f.reply(id, true,
                       {{"calls", calls},
                        {"inits", f.inits},
                        {"lastInit", f.lastInit},
                        {"lastArgs", lastArgs}});
    }
    if (name == vt::names::cmd::image) {
        std::string url = args.is_object() ? args.value("url", "") : "";
        if (url.empty()) return f.reply(id, false, "missing url");
        json images = f.script.value("images", json::object());
        if (images.contains(url)) return f.reply(id, true, images[url]);
        return f.reply(id, true, nullptr);
    }
    f.reply(id, false, "unknown method " + name);
}

} // namespace

extern "C" {

VT_EXPORT void vt_register_poster(vt_poster poster) {
    note("vt_register_poster");
    fake().poster = poster;
}

VT_EXPORT void vt_init(int64_t port, const char* data_dir, const char* cache_dir,
                       const char* version) {
    note("vt_init", version);
    if (const char* ms = std::getenv("VT_FAKE_CORE_INIT_MS"))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(ms)));
    Fake& f = fake();
    f.port = port;
    f.inits++;
    f.lastInit = json::array({port, data_dir, cache_dir, version});
    if (f.inits == 1 && std::getenv("VT_FAKE_CORE_EXIT_FILE")) std::atexit(flush_at_exit);
    for (const auto& t : f.script.value("init", json::array())) {
        std::string text = t.get<std::string>();
        f.later([text] { fake().post(text); });
    }
}

VT_EXPORT void vt_call(int64_t request, const char* name, const char* args_json) {
    note("vt_call", name);
    std::string n = name;
    json args = json::parse(args_json ? args_json : "null", nullptr, false);
    if (args.is_discarded()) args = nullptr;
    if (n == vt::names::cmd::remotes_log && args.is_object())
        note(vt::names::cmd::remotes_log, args.value("line", std::string()).c_str());
    fake().later([request, n, args] { answer(request, n, args); });
}

VT_EXPORT void vt_remote_start(void) {
    note("vt_remote_start");
}
VT_EXPORT uint16_t vt_remote_input(const void*, uint32_t) {
    return 0;
}
VT_EXPORT void vt_remote_device_change(const char*, int32_t) {}
VT_EXPORT bool vt_remote_appcommand(int32_t command) {
    note("vt_remote_appcommand", std::to_string(command).c_str());
    return false;
}
}
