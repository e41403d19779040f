// Registration of a link scheme ("vantrel:…") with the desktop, for the current user only:
// a desktop entry that starts the program with the link, set as the scheme's default handler.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace vt::platform {

struct LinkHandler {
    std::string scheme;       // "vantrel"
    std::string display_name; // "Vantrel"
    std::string program;      // full path of the program that opens the links, UTF-8
};

class Protocol {
  public:
    // The current user's folders: $XDG_DATA_HOME (~/.local/share) and $XDG_CONFIG_HOME (~/.config).
    static std::optional<Protocol> for_current_user();
    Protocol(std::filesystem::path data_home, std::filesystem::path config_home);

    // Writes <data>/applications/<scheme>.desktop and makes it the scheme's default in
    // <config>/mimeapps.list, each file only when its content differs. Failures are silent:
    // a file that cannot be written is skipped and the other is still attempted.
    void register_handler(const LinkHandler& handler) const;

    std::filesystem::path desktop_file(const std::string& scheme) const;
    std::filesystem::path mimeapps_file() const;

  private:
    std::filesystem::path data_home_;
    std::filesystem::path config_home_;
};

// The desktop entry's text for a handler.
std::string desktop_entry(const LinkHandler& handler);

// An Exec key's value: the program quoted by the desktop-entry rules, then " %u".
std::string exec_line(const std::string& program);

// mimeapps.list content with `mime=desktop_id` as the default, everything else kept as it was.
std::string with_default_handler(const std::string& mimeapps, const std::string& mime,
                                 const std::string& desktop_id);

// The path of the running program, if the system tells it.
std::optional<std::filesystem::path> running_program();

} // namespace vt::platform
