/* The one contract between the interface, the host program and the core library.
 * Texts are NUL-terminated UTF-8 owned by the caller and valid only during the call. */
#ifndef VANTREL_CORE_H
#define VANTREL_CORE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(__GNUC__)
#define VT_EXPORT __attribute__((visibility("default")))
#else
#define VT_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define VT_MESSAGE_STRING 1
typedef struct vt_message {
    int32_t kind;
    const char* text;
} vt_message; /* text: NUL-terminated UTF-8, valid during the call */
typedef bool (*vt_poster)(int64_t port,
                          const vt_message* message); /* thread-safe; true when accepted */

VT_EXPORT void vt_register_poster(vt_poster poster);
VT_EXPORT void vt_init(int64_t port, const char* data_dir, const char* cache_dir,
                       const char* version);
VT_EXPORT void vt_call(int64_t request, const char* name, const char* args_json);
/* Remote input, from the host's device readers. */

/* One input event of one device: a record's kinds. */
#define VT_REMOTE_KEYBOARD                                                                         \
    1 /* code: the Windows virtual key (0: none); report[0..1]: the evdev                          \
         key code, little-endian; value 1 press, 0 release, 2 repeat */
#define VT_REMOTE_MOUSE                                                                            \
    2                   /* code 1, 2, 3: left, right, middle button, value 1 press, 0 release;     \
                           code 0: a movement (value nonzero) */
#define VT_REMOTE_HID 3 /* report[0..report_size): one HID report (vendor pages) */
#define VT_REMOTE_USAGE                                                                            \
    4 /* code: usage page << 16 | usage, value 1 pressed, 0 released; the hat                      \
         is page 1 usage 0x39 with its logical value (8: centred) */
typedef struct vt_remote_record {
    uint32_t size;   /* of this struct */
    uint32_t kind;   /* VT_REMOTE_* */
    uint64_t device; /* the handle its device description gave */
    uint32_t code;
    int32_t value;
    uint64_t time_ms; /* monotonic */
    uint8_t report[64];
    uint32_t report_size;
} vt_remote_record;

VT_EXPORT void vt_remote_start(void);
/* record: a vt_remote_record of `size` bytes. The answer: 0 when the core did nothing; else 0x100
 * with a virtual key, or 0x400 with a mouse button, that the core acted on, plus 0x200 for a
 * release: the host drops the window's own event for it. */
VT_EXPORT uint16_t vt_remote_input(const void* record, uint32_t size);
/* description: a JSON object. An arrival: {"handle", "kind" (0 vendor page, 1 mouse, 2 keyboard,
 * 3 consumer control, 4 game pad), "bus" ("usb", "bluetooth" or ""), "vendor", "product", "name",
 * "path", "startup" (found by the reader's first scan), "usages" ([[page, usage], ...] declared),
 * "hat" ([min, max] or null), "reportIds" ([id, ...])}; a removal: {"handle"}. */
VT_EXPORT void vt_remote_device_change(const char* description, int32_t arrived);
/* true when the core already acted on the button behind this application command. */
VT_EXPORT bool vt_remote_appcommand(int32_t command);

#ifdef __cplusplus
}
#endif

#endif
