// The folder of the loaded module that holds this code (the core library, or a test program
// linked with it): the folder the program's own files sit in.
#pragma once

#include <filesystem>

namespace vt::platform {

// Empty when the module's path can't be found.
std::filesystem::path module_folder();

} // namespace vt::platform
