/* A libretro core for the player's tests, built as several .so variants by compile-time switches:
 * VT_OMIT_<entry point> leaves that entry point out, VT_API_VERSION answers another interface
 * version, VT_NULL_INFO leaves the system information empty, VT_OPTIONS picks the option form
 * (0 SET_VARIABLES, 1 SET_CORE_OPTIONS, 2 SET_CORE_OPTIONS_V2, the default), VT_BASIC_DISKS sends
 * the basic disk-control interface after the extended one, VT_DISCS the number of discs (3; 0 sends
 * no disk-control interface), VT_FULLPATH makes it a disc core that opens the game itself (cue,
 * bin, m3u and chd) and traces the name and first line of the file it was given. VT_HW=<context
 * type> makes it draw with OpenGL (VT_GL_MAJOR, VT_GL_MINOR, VT_DEPTH, VT_STENCIL, VT_BOTTOM_LEFT,
 * VT_HW_FRAME the width of the frames it hands over): a 64 x 32 picture (maximum 64 x 32),
 * blue with a red top row and a green bottom row, cleared into the player's framebuffer.
 *
 * What it does: its option "vt_test_format" picks the pixel format of its 4 x 2 frame; each frame
 * it sends one audio sample and a batch of 3 frames, reads the joypad mask and the left stick of
 * port 0, rumbles port 0, logs one line per level; on frame 3 it sends SET_GEOMETRY and then
 * SET_SYSTEM_AV_INFO; after frame 5 it asks to shut down. Its state grows by 4 bytes a frame from
 * size 0. A game whose path holds "bad" fails to load. Its disc label and update-display
 * functions call the environment back. With VT_TEST_CORE_TRACE set, it appends one word per
 * lifecycle call to that file. */
#include <libretro.h>

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifndef VT_API_VERSION
#define VT_API_VERSION RETRO_API_VERSION
#endif
#ifndef VT_OPTIONS
#define VT_OPTIONS 2
#endif
#ifndef VT_DISCS
#define VT_DISCS 3
#endif

#define EXPORT __attribute__((visibility("default")))

static retro_environment_t env;
static retro_video_refresh_t video;
static retro_audio_sample_t sample;
static retro_audio_sample_batch_t batch;
static retro_input_state_t input;
static retro_log_printf_t log_line;
static retro_set_rumble_state_t rumble;
static unsigned frame;
static uint8_t ram_a[64];
static uint8_t ram_b[32];
static uint8_t rom_c[16];

/* What the core saw, for the tests. */
EXPORT int16_t vt_test_seen_mask;
EXPORT int16_t vt_test_seen_axis;
EXPORT unsigned vt_test_seen_language = 99;
EXPORT int vt_test_seen_env_answer = -1;

static void trace(const char* word) {
    const char* path = getenv("VT_TEST_CORE_TRACE");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s\n", word);
    fclose(f);
}

#if VT_OPTIONS == 0
static struct retro_variable variables[] = {
    {"vt_test_format", "Pixel format; 0rgb1555|xrgb8888|rgb565"},
    {"vt_test_region", "Region; auto|NTSC|PAL"},
    {"vt_test_hidden", "Hidden; off|on"},
    {NULL, NULL}};
#elif VT_OPTIONS == 1
static struct retro_core_option_definition definitions[] = {
    {"vt_test_format",
     "Pixel format",
     "The frame's pixel format.",
     {{"0rgb1555", "0RGB1555"}, {"xrgb8888", NULL}, {"rgb565", "RGB565"}, {NULL, NULL}},
     "0rgb1555"},
    {"vt_test_region", "Region", NULL, {{"auto", NULL}, {"NTSC", NULL}, {"PAL", NULL}}, NULL},
    {"vt_test_hidden", "Hidden", NULL, {{"off", NULL}, {"on", NULL}}, "on"},
    {NULL, NULL, NULL, {{NULL, NULL}}, NULL}};
#else
static struct retro_core_option_v2_category categories[] = {
    {"video", "Video", "How the picture looks."}, {"system", "System", NULL}, {NULL, NULL, NULL}};
static struct retro_core_option_v2_definition definitions[] = {
    {"vt_test_format",
     "Video > Pixel format",
     "Pixel format",
     "The frame's pixel format.",
     "The format of the frame.",
     "video",
     {{"0rgb1555", "0RGB1555"}, {"xrgb8888", NULL}, {"rgb565", "RGB565"}, {NULL, NULL}},
     "0rgb1555"},
    {"vt_test_region",
     "Region",
     NULL,
     NULL,
     NULL,
     "system",
     {{"auto", NULL}, {"NTSC", NULL}, {"PAL", NULL}},
     NULL},
    {"vt_test_hidden", "Hidden", NULL, NULL, NULL, NULL, {{"off", NULL}, {"on", NULL}}, "on"},
    {NULL, NULL, NULL, NULL, NULL, NULL, {{NULL, NULL}}, NULL}};
static struct retro_core_options_v2 options_v2 = {categories, definitions};

/* Hides an option; the call back into the environment must not find the state locked. */
static bool update_display(void) {
    struct retro_core_option_display display = {"vt_test_hidden", false};
    vt_test_seen_env_answer = env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_DISPLAY, &display);
    return true;
}
#endif

#ifdef VT_HW
#ifndef VT_GL_MAJOR
#define VT_GL_MAJOR 3
#endif
#ifndef VT_GL_MINOR
#define VT_GL_MINOR 3
#endif
#ifndef VT_DEPTH
#define VT_DEPTH 1
#endif
#ifndef VT_STENCIL
#define VT_STENCIL 1
#endif
#ifndef VT_BOTTOM_LEFT
#define VT_BOTTOM_LEFT 1
#endif
#ifndef VT_HW_FRAME
#define VT_HW_FRAME 64
#endif
#define VT_HW_W 64
#define VT_HW_H 32
typedef void (*gl_clear_color_t)(float, float, float, float);
typedef void (*gl_uint_t)(unsigned);
typedef void (*gl_bind_t)(unsigned, unsigned);
typedef void (*gl_rect_t)(int, int, int, int);
static struct retro_hw_render_callback hw;
static bool hw_on;    /* the player accepted the request */
static bool hw_ready; /* context_reset came */
EXPORT int vt_test_context_resets;
EXPORT int vt_test_context_destroys;
static gl_clear_color_t gl_clear_color;
static gl_uint_t gl_clear, gl_enable, gl_disable;
static gl_bind_t gl_bind_framebuffer;
static gl_rect_t gl_scissor, gl_viewport;
static void context_reset(void) {
    ++vt_test_context_resets;
    gl_clear_color = (gl_clear_color_t)hw.get_proc_address("glClearColor");
    gl_clear = (gl_uint_t)hw.get_proc_address("glClear");
    gl_enable = (gl_uint_t)hw.get_proc_address("glEnable");
    gl_disable = (gl_uint_t)hw.get_proc_address("glDisable");
    gl_bind_framebuffer = (gl_bind_t)hw.get_proc_address("glBindFramebuffer");
    gl_scissor = (gl_rect_t)hw.get_proc_address("glScissor");
    gl_viewport = (gl_rect_t)hw.get_proc_address("glViewport");
    hw_ready = gl_clear_color && gl_clear && gl_enable && gl_disable && gl_bind_framebuffer &&
               gl_scissor && gl_viewport;
    trace("context reset");
}
static void context_destroy(void) {
    ++vt_test_context_destroys;
    trace("context destroy");
}
/* One row from the top of the picture (0 the top row) in OpenGL's rows. */
static int gl_row(int row) {
    return VT_BOTTOM_LEFT ? VT_HW_H - 1 - row : row;
}
static void draw_hw(void) {
    gl_bind_framebuffer(0x8D40 /* GL_FRAMEBUFFER */, (unsigned)hw.get_current_framebuffer());
    gl_viewport(0, 0, VT_HW_W, VT_HW_H);
    gl_clear_color(0, 0, 1, 1);
    gl_clear(0x4000 /* GL_COLOR_BUFFER_BIT */);
    gl_enable(0x0C11 /* GL_SCISSOR_TEST */);
    gl_scissor(0, gl_row(0), VT_HW_W, 1);
    gl_clear_color(1, 0, 0, 1);
    gl_clear(0x4000);
    gl_scissor(0, gl_row(VT_HW_H - 1), VT_HW_W, 1);
    gl_clear_color(0, 1, 0, 1);
    gl_clear(0x4000);
    gl_disable(0x0C11);
    video(RETRO_HW_FRAME_BUFFER_VALID, VT_HW_FRAME, VT_HW_H, 0);
}
#endif

/* Disk control over VT_DISCS discs. */
static unsigned disc_index;
static bool ejected;
static bool set_eject_state(bool e) {
    ejected = e;
    return true;
}
static bool get_eject_state(void) {
    return ejected;
}
static unsigned get_image_index(void) {
    return disc_index;
}
static bool set_image_index(unsigned i) {
    disc_index = i;
    return true;
}
static unsigned get_num_images(void) {
    return VT_DISCS;
}
static bool replace_image_index(unsigned i, const struct retro_game_info* info) {
    return true;
}
static bool add_image_index(void) {
    return false;
}
static bool set_initial_image(unsigned i, const char* path) {
    char word[600];
    snprintf(word, sizeof word, "initial %u %s", i, path);
    trace(word);
    if (i >= VT_DISCS) return false;
    disc_index = i;
    return true;
}
static bool get_image_path(unsigned i, char* path, size_t len) {
    if (i != 1) return false;
    snprintf(path, len, "/games/Track (Disc 2).chd");
    return true;
}
static bool get_image_label(unsigned i, char* label, size_t len) {
    env(RETRO_ENVIRONMENT_GET_LANGUAGE, &vt_test_seen_language);
    if (i != 0) return false;
    snprintf(label, len, "Opening disc");
    return true;
}

static void frame_time(retro_usec_t usec) {}

#ifndef VT_OMIT_retro_api_version
EXPORT unsigned retro_api_version(void) {
    return VT_API_VERSION;
}
#endif

#ifndef VT_OMIT_retro_get_system_info
EXPORT void retro_get_system_info(struct retro_system_info* info) {
#ifndef VT_NULL_INFO
    info->library_name = "VtTestCore";
    info->library_version = "1.0";
#ifdef VT_FULLPATH
    info->valid_extensions = "cue|bin|m3u|chd";
    info->need_fullpath = true;
    info->block_extract = false;
#else
    info->valid_extensions = "zip|7Z| |sfc";
    info->need_fullpath = false;
    info->block_extract = true;
#endif
#endif
}
#endif

#ifndef VT_OMIT_retro_set_environment
EXPORT void retro_set_environment(retro_environment_t cb) {
    env = cb;
    struct retro_log_callback logging = {NULL};
    if (env(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging)) log_line = logging.log;
#if VT_OPTIONS == 0
    env(RETRO_ENVIRONMENT_SET_VARIABLES, variables);
#elif VT_OPTIONS == 1
    env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS, definitions);
#else
    env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &options_v2);
    struct retro_core_options_update_display_callback display = {update_display};
    env(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_UPDATE_DISPLAY_CALLBACK, &display);
#endif
}
#endif

#ifndef VT_OMIT_retro_set_video_refresh
EXPORT void retro_set_video_refresh(retro_video_refresh_t cb) {
    video = cb;
}
#endif
#ifndef VT_OMIT_retro_set_audio_sample
EXPORT void retro_set_audio_sample(retro_audio_sample_t cb) {
    sample = cb;
}
#endif
#ifndef VT_OMIT_retro_set_audio_sample_batch
EXPORT void retro_set_audio_sample_batch(retro_audio_sample_batch_t cb) {
    batch = cb;
}
#endif
#ifndef VT_OMIT_retro_set_input_poll
EXPORT void retro_set_input_poll(retro_input_poll_t cb) {}
#endif
#ifndef VT_OMIT_retro_set_input_state
EXPORT void retro_set_input_state(retro_input_state_t cb) {
    input = cb;
}
#endif

#ifndef VT_OMIT_retro_init
EXPORT void retro_init(void) {
    trace("init");
    frame = 0;
    struct retro_rumble_interface r = {NULL};
    if (env(RETRO_ENVIRONMENT_GET_RUMBLE_INTERFACE, &r)) rumble = r.set_rumble_state;
#if VT_DISCS > 0
    struct retro_disk_control_ext_callback disks = {
        set_eject_state,     get_eject_state, get_image_index,   set_image_index, get_num_images,
        replace_image_index, add_image_index, set_initial_image, get_image_path,  get_image_label};
    env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_EXT_INTERFACE, &disks);
#endif
#ifdef VT_BASIC_DISKS
    struct retro_disk_control_callback basic = {
        set_eject_state, get_eject_state,     get_image_index, set_image_index,
        get_num_images,  replace_image_index, add_image_index};
    env(RETRO_ENVIRONMENT_SET_DISK_CONTROL_INTERFACE, &basic);
#endif
    struct retro_frame_time_callback ft = {frame_time, 16667};
    env(RETRO_ENVIRONMENT_SET_FRAME_TIME_CALLBACK, &ft);
}
#endif

#ifndef VT_OMIT_retro_deinit
EXPORT void retro_deinit(void) {
    trace("deinit");
}
#endif

static unsigned format_option(void) {
    struct retro_variable v = {"vt_test_format", NULL};
    if (!env(RETRO_ENVIRONMENT_GET_VARIABLE, &v) || !v.value) return RETRO_PIXEL_FORMAT_0RGB1555;
    if (strcmp(v.value, "xrgb8888") == 0) return RETRO_PIXEL_FORMAT_XRGB8888;
    if (strcmp(v.value, "rgb565") == 0) return RETRO_PIXEL_FORMAT_RGB565;
    return RETRO_PIXEL_FORMAT_0RGB1555;
}

#ifndef VT_OMIT_retro_run
EXPORT void retro_run(void) {
    ++frame;
    enum retro_pixel_format format = format_option();
    env(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format);
#ifdef VT_HW
    if (hw_on) {
        if (hw_ready) draw_hw();
    } else
#endif
        /* 4 x 2 pixels, white then black per row, a pitch of 8 pixels. */
        if (format == RETRO_PIXEL_FORMAT_XRGB8888) {
            uint32_t pixels[16] = {0};
            for (int r = 0; r < 2; ++r)
                pixels[r * 8] = 0x00FFFFFF, pixels[r * 8 + 1] = 0x00FF0000;
            video(pixels, 4, 2, 8 * 4);
        } else {
            uint16_t pixels[16] = {0};
            for (int r = 0; r < 2; ++r)
                pixels[r * 8] = format == RETRO_PIXEL_FORMAT_RGB565 ? 0xFFFF : 0x7FFF,
                           pixels[r * 8 + 1] =
                               format == RETRO_PIXEL_FORMAT_RGB565 ? 0xF800 : 0x7C00;
            video(pixels, 4, 2, 8 * 2);
        }
    sample(1, -1);
    int16_t samples[6] = {10, -10, 20, -20, 30, -30};
    batch(samples, 3);
    vt_test_seen_mask = input(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_MASK);
    vt_test_seen_axis =
        input(0, RETRO_DEVICE_ANALOG, RETRO_DEVICE_INDEX_ANALOG_LEFT, RETRO_DEVICE_ID_ANALOG_X);
    if (rumble) rumble(0, RETRO_RUMBLE_STRONG, (uint16_t)(frame * 100));
    if (log_line) {
        log_line(RETRO_LOG_DEBUG, "frame %u debug", frame);
        log_line(RETRO_LOG_INFO, "frame %u", frame);
        log_line(RETRO_LOG_WARN, "frame %u warn", frame);
        log_line(RETRO_LOG_ERROR, "frame %u error", frame);
    }
    if (frame == 3) {
        struct retro_game_geometry g = {320, 240, 640, 480, 4.0f / 3.0f};
        env(RETRO_ENVIRONMENT_SET_GEOMETRY, &g);
        struct retro_system_av_info av = {{256, 224, 512, 448, 8.0f / 7.0f}, {59.94, 44100.0}};
        env(RETRO_ENVIRONMENT_SET_SYSTEM_AV_INFO, &av);
    }
    if (frame >= 5) env(RETRO_ENVIRONMENT_SHUTDOWN, NULL);
}
#endif

#ifndef VT_OMIT_retro_unload_game
EXPORT void retro_unload_game(void) {
    trace("unload");
}
#endif

#ifndef VT_OMIT_retro_get_system_av_info
EXPORT void retro_get_system_av_info(struct retro_system_av_info* info) {
#ifdef VT_HW
    struct retro_system_av_info av = {{VT_HW_W, VT_HW_H, VT_HW_W, VT_HW_H, 2.0f}, {60.0, 48000.0}};
#else
    struct retro_system_av_info av = {{4, 2, 4, 2, 2.0f}, {60.0, 48000.0}};
#endif
    *info = av;
}
#endif

#ifndef VT_OMIT_retro_set_controller_port_device
EXPORT void retro_set_controller_port_device(unsigned port, unsigned device) {
    char word[32];
    snprintf(word, sizeof word, "port %u %u", port, device);
    trace(word);
}
#endif

#ifndef VT_OMIT_retro_serialize_size
EXPORT size_t retro_serialize_size(void) {
    return frame * 4;
}
#endif
#ifndef VT_OMIT_retro_serialize
EXPORT bool retro_serialize(void* data, size_t size) {
    if (size < frame * 4) return false;
    memset(data, (int)frame, frame * 4);
    return true;
}
#endif
#ifndef VT_OMIT_retro_unserialize
EXPORT bool retro_unserialize(const void* data, size_t size) {
    return size == frame * 4;
}
#endif

#ifndef VT_OMIT_retro_load_game
EXPORT bool retro_load_game(const struct retro_game_info* game) {
    char word[64];
    snprintf(word, sizeof word, "load %s %zu", game && game->data ? "data" : "nodata",
             game ? game->size : 0);
    trace(word);
#ifdef VT_FULLPATH
    if (game && game->path) {
        char first[256] = "";
        FILE* f = fopen(game->path, "rb");
        if (f) {
            if (!fgets(first, sizeof first, f)) first[0] = 0;
            fclose(f);
        }
        first[strcspn(first, "\r\n")] = 0;
        const char* slash = strrchr(game->path, '/');
        char line[600];
        snprintf(line, sizeof line, "game %s %s", slash ? slash + 1 : game->path, first);
        trace(line);
    }
#endif
    if (game && game->path && strstr(game->path, "bad")) return false;
#ifdef VT_HW
    memset(&hw, 0, sizeof hw);
    hw.context_type = (enum retro_hw_context_type)VT_HW;
    hw.version_major = VT_GL_MAJOR;
    hw.version_minor = VT_GL_MINOR;
    hw.depth = VT_DEPTH;
    hw.stencil = VT_STENCIL;
    hw.bottom_left_origin = VT_BOTTOM_LEFT;
    hw.context_reset = context_reset;
    hw.context_destroy = context_destroy;
    hw_on = env(RETRO_ENVIRONMENT_SET_HW_RENDER, &hw);
    trace(hw_on ? "hardware on" : "hardware refused");
#endif
    struct retro_memory_descriptor descriptors[3];
    memset(descriptors, 0, sizeof descriptors);
    descriptors[0].flags = RETRO_MEMDESC_SYSTEM_RAM;
    descriptors[0].ptr = ram_a;
    descriptors[0].len = sizeof ram_a;
    descriptors[1].flags = RETRO_MEMDESC_CONST;
    descriptors[1].ptr = rom_c;
    descriptors[1].len = sizeof rom_c;
    descriptors[2].flags = RETRO_MEMDESC_SYSTEM_RAM;
    descriptors[2].ptr = ram_b;
    descriptors[2].len = sizeof ram_b;
    struct retro_memory_map map = {descriptors, 3};
    env(RETRO_ENVIRONMENT_SET_MEMORY_MAPS, &map);
    ram_a[10] = 0x34;
    ram_a[11] = 0x12;
    return true;
}
#endif

#ifndef VT_OMIT_retro_get_memory_data
EXPORT void* retro_get_memory_data(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM ? ram_a : NULL;
}
#endif
#ifndef VT_OMIT_retro_get_memory_size
EXPORT size_t retro_get_memory_size(unsigned id) {
    return id == RETRO_MEMORY_SYSTEM_RAM ? sizeof ram_a : 0;
}
#endif
/* The cheat calls, kept in system RAM for VT_PEEK: at 40 the resets, at 41 the sets since the
 * last reset, at 42 and 43 the last set's number and flag, at 44 its code's first 4 bytes. */
#ifndef VT_OMIT_retro_cheat_reset
EXPORT void retro_cheat_reset(void) {
    ++ram_a[40];
    ram_a[41] = 0;
}
#endif
#ifndef VT_OMIT_retro_cheat_set
EXPORT void retro_cheat_set(unsigned index, bool enabled, const char* code) {
    ++ram_a[41];
    ram_a[42] = (uint8_t)index;
    ram_a[43] = enabled;
    memset(ram_a + 44, 0, 4);
    if (code) memcpy(ram_a + 44, code, strnlen(code, 4));
}
#endif

/* Unused entry points a core must still have for the linker of some frontends. */
EXPORT bool retro_load_game_special(unsigned type, const struct retro_game_info* info, size_t num) {
    return false;
}
EXPORT unsigned retro_get_region(void) {
    return RETRO_REGION_NTSC;
}
EXPORT void retro_reset(void) {}
