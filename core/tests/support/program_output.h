// What a command line prints (xdotool's and xprop's answers, for one), run through the shell.
#pragma once

#include <cstdio>
#include <string>

namespace vt::test {

inline std::string output_of(const std::string& command) {
    std::string out;
    if (FILE* f = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f))
            out += buf;
        ::pclose(f);
    }
    return out;
}

} // namespace vt::test
