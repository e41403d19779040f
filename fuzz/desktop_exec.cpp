// The desktop file's Exec key: any program path quoted by exec_line and read back by the
// desktop-entry rules (the key file's escapes, then the Exec quoting) is the same path, followed
// by the one field code %u.
#include "fuzz_input.h"

#include "platform/protocol.h"

#include <optional>
#include <string>
#include <vector>

namespace {

// The key file's string escapes: \s \n \t \r \\.
std::optional<std::string> unescape_value(std::string_view v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] != '\\') {
            out += v[i];
            continue;
        }
        if (++i == v.size()) return std::nullopt;
        switch (v[i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return std::nullopt;
        }
    }
    return out;
}

// The Exec arguments: split at spaces; inside double quotes a backslash escapes `"`, `` ` ``,
// `$` and `\`; a reserved character outside quotes is an error.
std::optional<std::vector<std::string>> exec_arguments(std::string_view line) {
    std::vector<std::string> args;
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ') {
            ++i;
            continue;
        }
        std::string arg;
        if (line[i] == '"') {
            for (++i;; ++i) {
                if (i == line.size()) return std::nullopt;
                if (line[i] == '"') break;
                if (line[i] == '\\') {
                    if (++i == line.size()) return std::nullopt;
                    if (std::string_view("\"`$\\").find(line[i]) == std::string_view::npos)
                        return std::nullopt;
                } else if (std::string_view("`$\"").find(line[i]) != std::string_view::npos) {
                    return std::nullopt;
                }
                arg += line[i];
            }
            ++i;
            if (i < line.size() && line[i] != ' ') return std::nullopt;
        } else {
            for (; i < line.size() && line[i] != ' '; ++i) {
                if (std::string_view("\t\n\"'\\><~|&;$*?#()`").find(line[i]) !=
                    std::string_view::npos)
                    return std::nullopt;
                arg += line[i];
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// The field codes of one argument: "%%" is a literal %; the program's argument holds no other.
std::optional<std::string> expand_percent(std::string_view arg) {
    std::string out;
    for (std::size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '%' && (++i == arg.size() || arg[i] != '%')) return std::nullopt;
        out += arg[i];
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string program(vt::fuzz::text(data, size));
    // A path holds no NUL; the writer is only ever given the running program's path.
    if (program.empty() || program.find('\0') != std::string::npos) return 0;
    const std::string line = vt::platform::exec_line(program);
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos)
        vt::fuzz::fail("the Exec value breaks the line");
    auto value = unescape_value(line);
    if (!value) vt::fuzz::fail("the Exec value is no valid key-file string");
    auto args = exec_arguments(*value);
    if (!args) vt::fuzz::fail("the Exec value does not split by the quoting rules");
    auto first = args->empty() ? std::nullopt : expand_percent((*args)[0]);
    if (args->size() != 2 || first != program || (*args)[1] != "%u")
        vt::fuzz::fail("the Exec value does not read back as the program and %u");
    return 0;
}
