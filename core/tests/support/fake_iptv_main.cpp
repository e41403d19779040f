// The fake IPTV provider as a program, for tests that start the whole interface: it serves
// every file of a folder under its own name ("/<name>"), prints its root
// ("http://127.0.0.1:<port>") on the first line of its output, then serves until its input
// closes.
//
//   vt_fake_iptv --dir FOLDER
#include "support/fake_iptv.h"
#include "support/scratch.h"

#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--dir") {
        std::cerr << "usage: vt_fake_iptv --dir FOLDER\n";
        return 2;
    }
    vt::test::FakeIptv iptv;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2], ec)) {
        if (!entry.is_regular_file()) continue;
        const auto name = entry.path().filename().string();
        const bool gz = name.ends_with(".gz");
        iptv.serve("/" + name, vt::test::slurp(entry.path()),
                   gz ? "application/gzip" : "audio/x-mpegurl");
    }
    if (ec) {
        std::cerr << "vt_fake_iptv: " << argv[2] << " can't be read\n";
        return 1;
    }
    std::cout << iptv.base() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}
