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
VT_EXPORT void vt_remote_start(void);
VT_EXPORT uint16_t vt_remote_input(const void* record, uint32_t size);
VT_EXPORT void vt_remote_device_change(void* device, int32_t arrived);
VT_EXPORT bool vt_remote_appcommand(int32_t command);

#ifdef __cplusplus
}
#endif

#endif
