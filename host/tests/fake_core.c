/* A core that only writes down which of its exports were called, in order, to the file
 * named by VT_FAKE_CORE_LOG. The program tests put it beside a copy of the host. */
#include "vantrel_core.h"

#include <stdio.h>
#include <stdlib.h>

static void note(const char *what, const char *detail) {
  const char *path = getenv("VT_FAKE_CORE_LOG");
  if (!path) return;
  FILE *f = fopen(path, "a");
  if (!f) return;
  fprintf(f, detail ? "%s %s\n" : "%s\n", what, detail);
  fclose(f);
}

void vt_register_poster(vt_poster poster) { (void)poster; note("vt_register_poster", NULL); }
void vt_init(int64_t port, const char *data_dir, const char *cache_dir, const char *version) {
  (void)port, (void)data_dir, (void)cache_dir;
  note("vt_init", version);
}
void vt_call(int64_t request, const char *name, const char *args_json) {
  (void)request, (void)args_json;
  note("vt_call", name);
}
void vt_remote_start(void) { note("vt_remote_start", NULL); }
uint16_t vt_remote_input(const void *record, uint32_t size) { (void)record, (void)size; return 0; }
void vt_remote_device_change(void *device, int32_t arrived) { (void)device, (void)arrived; }
bool vt_remote_appcommand(int32_t command) { (void)command; return false; }
