// The floor of bench/retro_options: opens a core, stores the option definitions its environment
// calls hand over, runs retro_init and retro_deinit, and exits.
#include <libretro.h>

#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Holds one entry for each stored value, key and value joined without a separator, duplicates
// kept. The text itself is never read back: main only asks whether the vector is empty.
std::vector<std::string> g_keys;

// The core calls this through the pointer given to retro_set_environment. True means the command
// was handled; false tells the core that the frontend doesn't support it.
bool environment(unsigned command, void* data) {
    switch (command & ~RETRO_ENVIRONMENT_EXPERIMENTAL) {
    // Version 2 lets a core use the V2 calls below; the older forms stay handled for cores that
    // don't ask.
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = 2;
        return true;
    case RETRO_ENVIRONMENT_SET_VARIABLES:
        // The array ends at an entry with a null key, and null data ends the loop at once. The
        // value is the variable's whole description and choice list, so each variable adds one
        // entry.
        for (auto* v = static_cast<const retro_variable*>(data); v && v->key; ++v)
            g_keys.emplace_back(std::string(v->key) + v->value);
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS:
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_INTL: {
        // The INTL form wraps two lists; its `us` list has the plain form's type, so one loop
        // serves both.
        auto* d = command == RETRO_ENVIRONMENT_SET_CORE_OPTIONS
                      ? static_cast<const retro_core_option_definition*>(data)
                      : static_cast<const retro_core_options_intl*>(data)->us;
        // Two nested arrays, each ended by a null: an option "x" with values "on" and "off" adds
        // "xon" and "xoff".
        for (; d && d->key; ++d)
            for (auto* v = d->values; v->value; ++v)
                g_keys.emplace_back(std::string(d->key) + v->value);
        return true;
    }
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2:
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2_INTL: {
        auto* o = command == RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2
                      ? static_cast<const retro_core_options_v2*>(data)
                      : static_cast<const retro_core_options_v2_intl*>(data)->us;
        // A null options pointer becomes a null definition, so nothing is stored and the call
        // still succeeds.
        for (auto* d = o ? o->definitions : nullptr; d && d->key; ++d)
            for (auto* v = d->values; v->value; ++v)
                g_keys.emplace_back(std::string(d->key) + v->value);
        return true;
    }
    default:
        return false;
    }
}

void no_video(const void*, unsigned, unsigned, size_t) {}
void no_sample(int16_t, int16_t) {}
// Returning the full count reports every frame as consumed, leaving the core nothing to send
// again.
size_t no_batch(const int16_t*, size_t frames) {
    return frames;
}
void no_poll() {}
int16_t no_input(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

// The caller must name the function's exact type, as the cast checks nothing.
template <typename F> F sym(void* module, const char* name) {
    return reinterpret_cast<F>(dlsym(module, name));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    // RTLD_NOW resolves all undefined functions here, so a core with a missing one fails at
    // loading and not in the middle of the run.
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!module) return 1;
    // The environment callback goes in before retro_init because a core may hand over its options
    // in either call.
    sym<void (*)(retro_environment_t)>(module, "retro_set_environment")(environment);
    sym<void (*)(retro_video_refresh_t)>(module, "retro_set_video_refresh")(no_video);
    sym<void (*)(retro_audio_sample_t)>(module, "retro_set_audio_sample")(no_sample);
    sym<void (*)(retro_audio_sample_batch_t)>(module, "retro_set_audio_sample_batch")(no_batch);
    sym<void (*)(retro_input_poll_t)>(module, "retro_set_input_poll")(no_poll);
    sym<void (*)(retro_input_state_t)>(module, "retro_set_input_state")(no_input);
    sym<void (*)()>(module, "retro_init")();
    sym<void (*)()>(module, "retro_deinit")();
    dlclose(module);
    // The keys are copies, so they outlive dlclose. The exit code is 1 for a core that gave no
    // options, as for one that didn't load.
    return g_keys.empty() ? 1 : 0;
}
