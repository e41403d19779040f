// The fake TMDB as a program, for tests that start the whole interface: it prints its API root
// ("http://127.0.0.1:<port>/3") on the first line of its output, then serves until its input
// closes. Canned answers come from a JSON file mapping a path (under "/3") to the body to send,
// or to {"status": <n>, "body": <JSON>}.
//
//   vt_fake_tmdb [--answers FILE] [--delay MS]
#include "runtime/json.h"
#include "support/fake_tmdb.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::cerr << "usage: vt_fake_tmdb [--answers FILE] [--delay MS]\n";
    return 2;
}

bool load_answers(vt::test::FakeTmdb& tmdb, const std::string& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const auto answers = vt::Json::parse(text.str(), nullptr, false);
    if (!in || !answers.is_object()) {
        std::cerr << "vt_fake_tmdb: " << file << " is not a JSON object\n";
        return false;
    }
    for (const auto& [path, answer] : answers.items()) {
        if (answer.is_object() && answer.contains("body")) {
            const int status = answer.value("status", 200);
            tmdb.answer(path, answer["body"].dump(), status);
        } else {
            tmdb.answer(path, answer.dump());
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    vt::test::FakeTmdb tmdb;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        if (arg == "--answers") {
            if (!load_answers(tmdb, argv[++i])) return 1;
        } else if (arg == "--delay") {
            tmdb.set_delay(std::chrono::milliseconds(std::stoll(argv[++i])));
        } else {
            return usage();
        }
    }
    std::cout << tmdb.api() << std::endl;
    // Serve until whoever started us closes our input (or ends).
    for (int c; (c = std::getchar()) != EOF;) {
    }
    return 0;
}
