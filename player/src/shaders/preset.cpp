/*
 * Reads a shader preset and the presets it references into one checked Preset. collect merges the
 * files into a single key table, where each value remembers the folder it came from, and
 * read_preset then looks up numbered keys for each pass and named keys for each texture. Wildcards
 * are replaced when a path is resolved, not when the files are read. The first bad value ends the
 * reading with an error text. Every value that parses as a number is also copied to the
 * parameters, including settings already used, such as the shader count.
 */
#include "shaders/preset.h"

#include "base/option_files.h"

#include <base/files.h>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <set>

namespace vt::retro_player::shaders {

namespace {

namespace fs = std::filesystem;

// A value with the folder of the file that gave it, for the paths among them.
struct Value {
    std::string text;
    // Relative paths count from the file that wrote them: if /a/x.slangp references sub/y.slangp
    // and that one sets shader0 to s.slang, the shader is /a/sub/s.slang.
    fs::path folder;
};
using Values = std::map<std::string, Value>;

// The preset passed to read_preset is at depth 0, so a chain of sixteen references passes and a
// seventeenth fails.
constexpr int kMaxReferenceDepth = 16;

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

// Blanks outside the quotes are dropped and those inside kept. A lone quote character stays as it
// is, thanks to the size check.
std::string unquote(std::string s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// Wildcards are replaced before the test for an absolute path, as a value may supply the start of
// the path. The normalising works on the text alone and doesn't look at the disk.
fs::path resolve(const fs::path& folder, const std::string& path, const Wildcards& wildcards) {
    const fs::path p = replace_wildcards(path, wildcards);
    return (p.is_absolute() ? p : folder / p).lexically_normal();
}

// Every value of the file, those of the presets it references first, so the file's own win.
tl::expected<void, std::string> collect(const fs::path& path, const Wildcards& wildcards, int depth,
                                        std::set<fs::path>& open, Values& out) {
    if (depth > kMaxReferenceDepth)
        return tl::unexpected("The preset " + path.string() + " references too many presets.");
    const auto read = retro_common::read_file(path.string());
    if (!read) return tl::unexpected("The preset " + path.string() + " can't be read.");
    // `open` holds the chain of files now being read, not every file seen. A preset may therefore
    // be referenced twice by different files, but a loop is caught. The comparison is by path, so
    // callers pass normalised ones.
    if (!open.insert(path).second)
        return tl::unexpected("The preset " + path.string() + " references itself.");
    const std::string& text = *read;
    const fs::path folder = path.parent_path();
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string line = trim(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        // This pass handles references alone, wherever they stand in the file, and the file's own
        // values follow after the loop. Between two references that set the same key, the later
        // one wins.
        if (!line.starts_with("#reference")) continue;
        const std::string target = unquote(line.substr(10));
        if (target.empty())
            return tl::unexpected("The preset " + path.string() + " has an empty #reference.");
        if (auto done =
                collect(resolve(folder, target, wildcards), wildcards, depth + 1, open, out);
            !done)
            return done;
    }
    for (const auto& pair : retro_common::parse_config(text))
        out[pair.key] = {pair.value, folder};
    open.erase(path);
    return {};
}

// An absent key gives nullopt, which lets callers tell "not set" from "off". Any text other than
// "true" or "1" is false.
std::optional<bool> flag(const Values& values, const std::string& key) {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it->second.text == "true" || it->second.text == "1";
}

// The whole trimmed text must be a finite number: "1.5" passes, while "2x", "inf" and an empty
// text give nullopt. from_chars ignores the locale, so the decimal sign is always a point.
std::optional<float> number(const std::string& text) {
    const std::string t = trim(text);
    float value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc{} || end != t.data() + t.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

tl::expected<Wrap, std::string> wrap_of(const std::string& text) {
    if (text == "clamp_to_border") return Wrap::ClampToBorder;
    if (text == "clamp_to_edge") return Wrap::ClampToEdge;
    if (text == "repeat") return Wrap::Repeat;
    if (text == "mirrored_repeat") return Wrap::MirroredRepeat;
    return tl::unexpected("\"" + text + "\" isn't a wrap mode.");
}

tl::expected<ScaleType, std::string> scale_type_of(const std::string& text) {
    if (text == "source") return ScaleType::Source;
    if (text == "viewport") return ScaleType::Viewport;
    if (text == "absolute") return ScaleType::Absolute;
    return tl::unexpected("\"" + text + "\" isn't a scale type.");
}

// Empty names are skipped: "a; b;;c;" gives a, b and c. After a final semicolon `start` equals the
// size, which substr still accepts.
std::vector<std::string> split_names(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = text.find(';', start);
        std::string name = trim(text.substr(start, end - start));
        if (!name.empty()) names.push_back(std::move(name));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

} // namespace

// For /p/crt/x.slangp, $PRESET$ is x and $PRESET_DIR$ is crt, the latter added if the folder
// exists. The pairs go in front because replace_wildcards works in order, so they win over entries
// for the same token already in `context`.
void add_preset_names(Wildcards& context, const std::string& path) {
    Wildcards front;
    const fs::path p(path);
    if (p.has_filename()) front.emplace_back("$PRESET$", p.stem().string());
    std::error_code error;
    if (fs::is_directory(p.parent_path(), error))
        front.emplace_back("$PRESET_DIR$", p.parent_path().filename().string());
    context.insert(context.begin(), front.begin(), front.end());
}

// Appended at the end, so an entry for the same token placed earlier is the one that takes effect.
void add_output_defaults(Wildcards& context) {
    context.emplace_back("$VID-DRV$", "glcore");
    context.emplace_back("$VID-DRV-SHADER-EXT$", "slang");
    context.emplace_back("$VID-DRV-PRESET-EXT$", "slangp");
}

Wildcards preset_wildcards(const std::string& path) {
    Wildcards context;
    add_preset_names(context, path);
    add_output_defaults(context);
    return context;
}

// The search resumes after the inserted value, so a value that contains its own token can't loop.
// Later pairs do see text inserted by earlier ones.
std::string replace_wildcards(std::string text, const Wildcards& wildcards) {
    for (const auto& [token, value] : wildcards)
        for (auto at = text.find(token); at != std::string::npos;
             at = text.find(token, at + value.size()))
            text.replace(at, token.size(), value);
    return text;
}

tl::expected<Preset, std::string> read_preset(const std::string& path, const Wildcards& wildcards) {
    Values values;
    std::set<fs::path> open;
    if (auto done = collect(fs::path(path).lexically_normal(), wildcards, 0, open, values); !done)
        return tl::unexpected(done.error());
    const auto get = [&](const std::string& key) -> const Value* {
        const auto it = values.find(key);
        return it == values.end() ? nullptr : &it->second;
    };
    const Value* count = get("shaders");
    if (!count) return tl::unexpected("The preset " + path + " names no shaders.");
    const auto passes = number(count->text);
    // Checked before the cast to int: "2.0" counts as 2, while "2.5", 0 and 65 are refused.
    if (!passes || *passes < 1 || *passes > 64 || *passes != std::floor(*passes))
        return tl::unexpected("The preset's shader count \"" + count->text + "\" isn't usable.");

    Preset preset;
    for (int i = 0; i < static_cast<int>(*passes); ++i) {
        const std::string n = std::to_string(i);
        PassSpec pass;
        const Value* shader = get("shader" + n);
        if (!shader || shader->text.empty())
            return tl::unexpected("Pass " + n + " of the preset has no shader.");
        pass.shader = resolve(shader->folder, shader->text, wildcards).string();
        if (const Value* alias = get("alias" + n); alias && !alias->text.empty())
            pass.alias = alias->text;
        // Kept optional, unlike the flags below, so an unset filter stays distinct from one turned
        // off.
        pass.filter_linear = flag(values, "filter_linear" + n);
        if (const Value* wrap = get("wrap_mode" + n)) {
            auto w = wrap_of(wrap->text);
            if (!w) return tl::unexpected("Pass " + n + ": " + w.error());
            pass.wrap = *w;
        }
        pass.float_framebuffer = flag(values, "float_framebuffer" + n).value_or(false);
        pass.srgb_framebuffer = flag(values, "srgb_framebuffer" + n).value_or(false);
        pass.mipmap_input = flag(values, "mipmap_input" + n).value_or(false);
        if (const Value* mod = get("frame_count_mod" + n)) {
            const auto m = number(mod->text);
            if (!m || *m < 0) return tl::unexpected("Pass " + n + ": bad frame_count_mod.");
            pass.frame_count_mod = static_cast<std::uint32_t>(*m);
        }
        // The key without a suffix sets both axes and comes first, so the _x and _y keys override
        // it. With scale0 = 2 and scale_y0 = 3, pass 0 gets 2 across and 3 down.
        for (const auto& [suffix, axis] :
             {std::pair{"", 0}, std::pair{"_x", 1}, std::pair{"_y", 2}}) {
            if (const Value* type = get(std::string("scale_type") + suffix + n)) {
                auto t = scale_type_of(type->text);
                if (!t) return tl::unexpected("Pass " + n + ": " + t.error());
                if (axis != 2) pass.type_x = *t;
                if (axis != 1) pass.type_y = *t;
                // Set by a scale type alone; a scale factor without a type leaves it as it was.
                pass.scale_given = true;
            }
            if (const Value* scale = get(std::string("scale") + suffix + n)) {
                const auto s = number(scale->text);
                if (!s || *s <= 0)
                    return tl::unexpected("Pass " + n + ": the scale \"" + scale->text +
                                          "\" isn't a number above 0.");
                if (axis != 2) pass.scale_x = *s;
                if (axis != 1) pass.scale_y = *s;
            }
        }
        preset.passes.push_back(std::move(pass));
    }
    if (const Value* textures = get("textures")) {
        for (const std::string& name : split_names(textures->text)) {
            // A texture's name is itself the key of its file, and its options add a suffix: for
            // LUT, the keys are LUT, LUT_linear, LUT_mipmap and LUT_wrap_mode.
            const Value* file = get(name);
            if (!file || file->text.empty())
                return tl::unexpected("The texture " + name + " has no file.");
            TextureSpec texture;
            texture.name = name;
            texture.path = resolve(file->folder, file->text, wildcards).string();
            texture.linear = flag(values, name + "_linear").value_or(false);
            texture.mipmap = flag(values, name + "_mipmap").value_or(false);
            if (const Value* wrap = get(name + "_wrap_mode")) {
                auto w = wrap_of(wrap->text);
                if (!w) return tl::unexpected("The texture " + name + ": " + w.error());
                texture.wrap = *w;
            }
            preset.textures.push_back(std::move(texture));
        }
    }
    // Any other number may set a shader's parameter; the chain keeps those the shaders declare.
    for (const auto& [key, value] : values)
        if (const auto v = number(value.text)) preset.parameters[key] = *v;
    return preset;
}

} // namespace vt::retro_player::shaders
