// Resource addresses of an add-on, built on its base URL with every part encoded as one path
// segment (colons stay, so "tt1:2:3" episode ids go in unchanged).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vt::addons {

using ExtraValues = std::vector<std::pair<std::string, std::string>>;

std::string catalog_url(const std::string& base, const std::string& type,
                        const std::string& catalog_id, const ExtraValues& extra = {});
std::string meta_url(const std::string& base, const std::string& type, const std::string& id);
std::string stream_url(const std::string& base, const std::string& type, const std::string& id);
std::string subtitles_url(const std::string& base, const std::string& type, const std::string& id);

} // namespace vt::addons
