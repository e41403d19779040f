#include "shaders/source.h"

#include <base/files.h>
#include <charconv>
#include <filesystem>
#include <sstream>

namespace vt::retro_player::shaders {

namespace {

namespace fs = std::filesystem;

// The top file is depth 0, so 16 nested levels pass and the 17th fails. This limit is what ends a
// file that includes itself.
constexpr int kMaxIncludeDepth = 16;

enum class Stage { Both, Vertex, Fragment };

struct Reader {
    ShaderSource out;
    Stage stage = Stage::Both;
    bool version_seen = false;

    void emit(const std::string& line) {
        if (stage != Stage::Fragment) out.vertex += line + '\n';
        if (stage != Stage::Vertex) out.fragment += line + '\n';
    }

    tl::expected<void, std::string> read(const fs::path& path, int depth) {
        if (depth > kMaxIncludeDepth)
            return tl::unexpected(path.string() + " includes too deeply.");
        const auto text = retro_common::read_file(path.string());
        if (!text) return tl::unexpected("The shader " + path.string() + " can't be read.");
        std::istringstream lines(*text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            // getline cuts at the line feed only, so files with CRLF endings still carry the
            // carriage return here.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const auto first = line.find_first_not_of(" \t");
            // Trimmed only to recognise directives; emit gets the line with its indentation. The
            // view points into `line` and is stale after the next getline.
            const std::string_view l = first == std::string::npos
                                           ? std::string_view{}
                                           : std::string_view(line).substr(first);
            if (l.starts_with("#version")) {
                // The first #version replaces both texts, so it opens each of them and anything
                // emitted earlier is dropped. Later ones, such as those in included files, are
                // skipped.
                if (!version_seen) out.vertex = out.fragment = std::string(l) + '\n';
                version_seen = true;
                continue;
            }
            if (l.starts_with("#include")) {
                // With a single quote mark both searches find the same place, so close <= open
                // refuses it as well.
                const auto open = l.find('"'), close = l.rfind('"');
                if (open == std::string_view::npos || close <= open)
                    return tl::unexpected(path.string() + " line " + std::to_string(number) +
                                          ": a bad #include.");
                const fs::path target =
                    (path.parent_path() / std::string(l.substr(open + 1, close - open - 1)))
                        .lexically_normal();
                // The included lines land exactly where the directive stood, before the rest of
                // this file is read.
                if (auto done = read(target, depth + 1); !done) return done;
                continue;
            }
            if (l.starts_with("#pragma")) {
                std::istringstream words{std::string(l.substr(7))};
                std::string what;
                words >> what;
                if (what == "stage") {
                    std::string which;
                    words >> which;
                    if (which == "vertex")
                        stage = Stage::Vertex;
                    else if (which == "fragment")
                        stage = Stage::Fragment;
                    else
                        return tl::unexpected(path.string() + " line " + std::to_string(number) +
                                              ": unknown stage \"" + which + "\".");
                    continue;
                }
                if (what == "name") {
                    std::string name;
                    words >> name;
                    out.name = name;
                    continue;
                }
                if (what == "format") {
                    std::string format;
                    words >> format;
                    out.format = format;
                    continue;
                }
                if (what == "parameter") {
                    const std::string_view rest = l.substr(l.find("parameter") + 9);
                    if (auto p = parameter(std::string(rest)))
                        add_parameter(std::move(*p));
                    else
                        return tl::unexpected(path.string() + " line " + std::to_string(number) +
                                              ": a bad #pragma parameter.");
                    continue;
                }
            }
            emit(line);
        }
        return {};
    }

    // NAME "description" initial minimum maximum [step]
    static std::optional<Parameter> parameter(const std::string& text) {
        Parameter p;
        std::istringstream in(text);
        in >> p.name;
        const auto open = text.find('"'), close = text.rfind('"');
        if (p.name.empty() || open == std::string::npos || close <= open) return std::nullopt;
        p.description = text.substr(open + 1, close - open - 1);
        std::istringstream numbers(text.substr(close + 1));
        // The fourth value stays 0 when the line gives no step; fewer than three numbers make the
        // line bad.
        float values[4] = {0, 0, 0, 0};
        int read = 0;
        std::string word;
        while (read < 4 && numbers >> word) {
            // The number must use up the whole word, so "1.0f" is refused. from_chars ignores the
            // locale, so the decimal separator is always a dot.
            const auto [end, error] =
                std::from_chars(word.data(), word.data() + word.size(), values[read]);
            if (error != std::errc{} || end != word.data() + word.size()) return std::nullopt;
            ++read;
        }
        if (read < 3) return std::nullopt;
        p.initial = values[0];
        p.minimum = values[1];
        p.maximum = values[2];
        p.step = values[3];
        return p;
    }

    void add_parameter(Parameter p) {
        for (const Parameter& known : out.parameters)
            if (known.name == p.name) return; // the first declaration holds
        out.parameters.push_back(std::move(p));
    }
};

} // namespace

tl::expected<ShaderSource, std::string> read_source(const std::string& path) {
    Reader reader;
    if (auto done = reader.read(fs::path(path), 0); !done) return tl::unexpected(done.error());
    // Checked after the whole tree is read, so a #version that sits in an included file counts.
    if (!reader.version_seen)
        return tl::unexpected("The shader " + path + " has no #version line.");
    return std::move(reader.out);
}

} // namespace vt::retro_player::shaders
