// libmpv's client interface as the mini window uses it: nine entry points bound by name from the
// library file at run time, so that a machine without libmpv still starts the core and only the
// mini window says what is missing.
#pragma once

#include <tl/expected.hpp>

#include <string>

struct mpv_handle;
struct mpv_event;

namespace vt::pipwin {

inline constexpr const char* kLibraryMissing = "The video player library is missing.";
inline constexpr const char* kLibraryTooOld = "The video player library is too old.";

// Debian's libmpv2; VANTREL_LIBMPV names another file (the tests' missing or old library).
inline constexpr const char* kLibraryFile = "libmpv.so.2";

struct MpvLibrary {
    mpv_handle* (*create)() = nullptr;
    int (*initialize)(mpv_handle*) = nullptr;
    int (*set_option_string)(mpv_handle*, const char*, const char*) = nullptr;
    int (*set_property_string)(mpv_handle*, const char*, const char*) = nullptr;
    char* (*get_property_string)(mpv_handle*, const char*) = nullptr;
    int (*command)(mpv_handle*, const char**) = nullptr;
    void (*free)(void*) = nullptr;
    mpv_event* (*wait_event)(mpv_handle*, double) = nullptr;
    void (*terminate_destroy)(mpv_handle*) = nullptr;
};

using LoadedLibrary = tl::expected<MpvLibrary, std::string>;

// Opens file and binds the nine entry points, or says why not: kLibraryMissing when the file
// doesn't load, kLibraryTooOld when an entry point is absent. A library that loaded is never
// closed again.
LoadedLibrary load_library(const std::string& file);

// The process's libmpv, loaded by the first caller (callers that arrive meanwhile wait) and
// kept, failure included, for the life of the process: it is never tried again.
const LoadedLibrary& process_library();

} // namespace vt::pipwin
