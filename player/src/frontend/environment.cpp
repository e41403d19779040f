// The environment callback: the table of commands a core can send.
#include "base/text.h"
#include "frontend/callbacks.h"
#include "frontend/state.h"
#include "log/log.h"

namespace vt::retro_player::frontend {

namespace {

// libretro's header carries the experimental bit in some command numbers; the callback removes
// it before the table is consulted.
#define CMD(name) (RETRO_ENVIRONMENT_##name & ~RETRO_ENVIRONMENT_EXPERIMENTAL)

// Copies the text, since the core's pointer may not outlive the call; null becomes an empty
// string.
std::string copy_text(const char* text) {
    return text ? retro_common::text::lossy_utf8(text) : std::string();
}

// Neither put nor in checks the pointer or the type. The null test in environment_callback covers
// them, except for the commands listed in needs_no_data, whose cases must do without data or test
// it themselves.
template <typename T> void put(void* data, T value) {
    *static_cast<T*>(data) = value;
}
template <typename T> const T& in(void* data) {
    return *static_cast<const T*>(data);
}

// Commands that neither read nor write data: their answer stands without a pointer.
bool needs_no_data(unsigned command) {
    // A command added here reaches dispatch even with null data, so its case there must cope with
    // that.
    switch (command) {
    case CMD(SHUTDOWN):
    case CMD(SET_PERFORMANCE_LEVEL):
    case CMD(SET_INPUT_DESCRIPTORS):
    case CMD(SET_SUPPORT_NO_GAME):
    case CMD(SET_PROC_ADDRESS_CALLBACK):
    case CMD(SET_SUBSYSTEM_INFO):
    case CMD(SET_CONTROLLER_INFO):
    case CMD(SET_SUPPORT_ACHIEVEMENTS):
    case CMD(SET_SERIALIZATION_QUIRKS):
    case CMD(GET_INPUT_BITMASKS):
    // These four say what null means.
    case CMD(SET_CORE_OPTIONS_DISPLAY):
    case CMD(SET_CORE_OPTIONS_V2):
    case CMD(SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK):
    case CMD(SET_VARIABLE):
        return true;
    default:
        return false;
    }
}

// Runs with the state lock held by environment_callback. The result goes straight back to the
// core: false means the command is unknown or refused.
bool dispatch(FrontendState& s, unsigned command, void* data) {
    namespace opts = core_options;
    switch (command) {
    case CMD(SET_ROTATION):
        // Rotation counts quarter turns, so only the low two bits matter: 5 is stored as 1.
        s.rotation = in<unsigned>(data) & 3;
        return true;
    case CMD(GET_OVERSCAN):
        // The core asks whether to show overscan, the opposite of the setting kept here.
        put<bool>(data, !s.crop_overscan);
        return true;
    case CMD(GET_CAN_DUPE):
        put<bool>(data, true);
        return true;
    case CMD(SET_MESSAGE):
        s.messages.push_back(copy_text(in<retro_message>(data).msg));
        return true;
    case CMD(SHUTDOWN):
        s.shutdown_requested = true;
        return true;
    case CMD(SET_PERFORMANCE_LEVEL):
    case CMD(SET_INPUT_DESCRIPTORS):
    case CMD(SET_SUPPORT_NO_GAME):
    case CMD(SET_PROC_ADDRESS_CALLBACK):
    case CMD(SET_SUBSYSTEM_INFO):
    case CMD(SET_CONTROLLER_INFO):
    case CMD(SET_SUPPORT_ACHIEVEMENTS):
    case CMD(SET_SERIALIZATION_QUIRKS):
    case CMD(GET_INPUT_BITMASKS):
        return true;
    case CMD(GET_SYSTEM_DIRECTORY):
    case CMD(GET_CORE_ASSETS_DIRECTORY):
        // The core gets a pointer into the state's own string, as with the other paths and the
        // user name, so it holds only while that string is left unchanged.
        put<const char*>(data, s.system_dir.c_str());
        return true;
    case CMD(SET_PIXEL_FORMAT): {
        const auto format = in<unsigned>(data);
        // The formats are numbered 0 to 2 with RGB565 last; a higher number is refused and the
        // format in use stays.
        if (format > RETRO_PIXEL_FORMAT_RGB565) return false;
        s.pixel_format = format;
        return true;
    }
    case CMD(SET_DISK_CONTROL_INTERFACE): {
        const auto& c = in<retro_disk_control_callback>(data);
        // Fills only the callbacks the basic interface has. The extended command below replaces
        // the whole record and adds the initial image, path and label functions.
        s.disk_control = DiskControl{c.set_eject_state, c.get_eject_state, c.get_image_index,
                                     c.set_image_index, c.get_num_images,  c.replace_image_index,
                                     c.add_image_index};
        return true;
    }
    case CMD(SET_DISK_CONTROL_EXT_INTERFACE): {
        const auto& c = in<retro_disk_control_ext_callback>(data);
        s.disk_control = DiskControl{c.set_eject_state, c.get_eject_state,   c.get_image_index,
                                     c.set_image_index, c.get_num_images,    c.replace_image_index,
                                     c.add_image_index, c.set_initial_image, c.get_image_path,
                                     c.get_image_label};
        return true;
    }
    case CMD(SET_HW_RENDER): {
        if (!data) return false;
        auto& request = *static_cast<retro_hw_render_callback*>(data);
        const HardwareRender* render = hardware_render();
        // Refused when there is no hardware renderer or it turns the request down; s.hw_render
        // then keeps what it had. It is copied after accept has run, as the core owns the
        // original.
        if (!render || !render->accept(request)) return false;
        s.hw_render = request;
        return true;
    }
    case CMD(GET_VARIABLE): {
        auto& variable = *static_cast<retro_variable*>(data);
        // A null key or an option without a value leaves value null, and the core is told false.
        variable.value = variable.key ? opts::get_value(s.options, variable.key) : nullptr;
        return variable.value != nullptr;
    }
    case CMD(SET_VARIABLES):
        opts::set_variables(s.options, static_cast<const retro_variable*>(data));
        return true;
    case CMD(GET_VARIABLE_UPDATE):
        put<bool>(data, s.options.updated);
        // Reading the flag clears it, so a core that asks twice in a row hears about a change
        // once.
        s.options.updated = false;
        return true;
    case CMD(GET_LIBRETRO_PATH):
        put<const char*>(data, s.core_path.c_str());
        return true;
    case CMD(SET_FRAME_TIME_CALLBACK): {
        const auto& c = in<retro_frame_time_callback>(data);
        s.frame_time_callback = FrameTimeCallback{c.callback, c.reference};
        return true;
    }
    case CMD(GET_RUMBLE_INTERFACE):
        static_cast<retro_rumble_interface*>(data)->set_rumble_state = set_rumble_state;
        return true;
    case CMD(GET_INPUT_DEVICE_CAPABILITIES):
        // One bit per device number: joypad is 1 and analog 5, so the mask is 2 + 32 = 34.
        put<std::uint64_t>(data, (1u << RETRO_DEVICE_JOYPAD) | (1u << RETRO_DEVICE_ANALOG));
        return true;
    case CMD(GET_LOG_INTERFACE):
        static_cast<retro_log_callback*>(data)->log = core_log_printf;
        return true;
    case CMD(GET_SAVE_DIRECTORY):
        put<const char*>(data, s.save_dir.c_str());
        return true;
    case CMD(SET_SYSTEM_AV_INFO):
        // Only noted here, and a later request replaces one still waiting; the same goes for the
        // geometry below.
        s.pending_av_info = in<retro_system_av_info>(data);
        return true;
    case CMD(SET_MEMORY_MAPS):
        // Builds the list from the core's descriptors during the call and replaces the one from an
        // earlier map.
        s.ram_regions = collect_ram_regions(in<retro_memory_map>(data));
        return true;
    case CMD(SET_GEOMETRY): {
        const auto& g = in<retro_game_geometry>(data);
        s.pending_geometry =
            Geometry{g.base_width, g.base_height, g.max_width, g.max_height, g.aspect_ratio};
        return true;
    }
    case CMD(GET_USERNAME):
        put<const char*>(data, s.user_name.c_str());
        return true;
    case CMD(GET_LANGUAGE):
        put<unsigned>(data, RETRO_LANGUAGE_ENGLISH);
        return true;
    case CMD(GET_AUDIO_VIDEO_ENABLE):
        put<int>(data, static_cast<int>(s.av_enable));
        return true;
    case CMD(GET_FASTFORWARDING):
        put<bool>(data, s.fast_forward);
        return true;
    case CMD(GET_TARGET_REFRESH_RATE):
        put<float>(data, s.target_refresh);
        return true;
    case CMD(GET_CORE_OPTIONS_VERSION):
        // Version 2 invites the V2 definitions; the older option commands are still answered for
        // cores that send those.
        put<unsigned>(data, 2);
        return true;
    case CMD(SET_CORE_OPTIONS):
        opts::set_definitions_v1(s.options, static_cast<const retro_core_option_definition*>(data));
        return true;
    case CMD(SET_CORE_OPTIONS_INTL):
        // Only the English definitions are taken, in line with the answer to GET_LANGUAGE.
        opts::set_definitions_v1(s.options, in<retro_core_options_intl>(data).us);
        return true;
    case CMD(SET_CORE_OPTIONS_DISPLAY):
        // Null changes no option, yet the command still counts as supported.
        if (data) {
            const auto& d = in<retro_core_option_display>(data);
            opts::set_visible(s.options, copy_text(d.key), d.visible);
        }
        return true;
    case CMD(GET_PREFERRED_HW_RENDER):
        put<unsigned>(data, RETRO_HW_CONTEXT_OPENGL);
        return true;
    case CMD(GET_DISK_CONTROL_INTERFACE_VERSION):
    case CMD(GET_MESSAGE_INTERFACE_VERSION):
        put<unsigned>(data, 1);
        return true;
    case CMD(SET_MESSAGE_EXT): {
        const auto& m = in<retro_message_ext>(data);
        // A message meant for the log alone isn't queued with the others.
        if (m.target != RETRO_MESSAGE_TARGET_LOG) s.messages.push_back(copy_text(m.msg));
        return true;
    }
    case CMD(GET_INPUT_MAX_USERS):
        // Matches ports 0 to 3, the ones the input and rumble callbacks accept.
        put<unsigned>(data, 4);
        return true;
    case CMD(SET_CORE_OPTIONS_V2):
        opts::set_definitions_v2(s.options, static_cast<const retro_core_options_v2*>(data));
        return true;
    case CMD(SET_CORE_OPTIONS_V2_INTL):
        opts::set_definitions_v2(s.options, in<retro_core_options_v2_intl>(data).us);
        return true;
    case CMD(SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK):
        // Null removes a callback set earlier.
        s.options.update_display =
            data ? in<retro_core_options_update_display_callback>(data).callback : nullptr;
        return true;
    case CMD(SET_VARIABLE): {
        // With null data the core is only asking whether the command is supported.
        if (!data) return true;
        const auto& v = in<retro_variable>(data);
        return opts::set_value(s.options, copy_text(v.key), copy_text(v.value));
    }
    case CMD(GET_THROTTLE_STATE): {
        auto& t = *static_cast<retro_throttle_state*>(data);
        // Outside fast-forward the core is told that the display's refresh sets the pace.
        t.mode = s.fast_forward ? RETRO_THROTTLE_FAST_FORWARD : RETRO_THROTTLE_VSYNC;
        t.rate = s.target_refresh;
        return true;
    }
    default:
        return false;
    }
}

} // namespace

bool environment_callback(unsigned command, void* data) noexcept {
    try {
        // The lock is held until dispatch returns, so a command sees and changes the state as a
        // whole. Without a state each command is refused.
        auto state = lock_state();
        if (!state) return false;
        // Must come before needs_no_data and dispatch, whose cases use the bare numbers:
        // GET_FASTFORWARDING arrives as 65536 + 49 and is looked up as 49.
        command &= ~static_cast<unsigned>(RETRO_ENVIRONMENT_EXPERIMENTAL);
        if (!data && !needs_no_data(command)) return false;
        return dispatch(*state, command, data);
    } catch (...) {
        note_callback_failure("the environment callback");
        return false;
    }
}

} // namespace vt::retro_player::frontend
