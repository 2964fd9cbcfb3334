/* A stand-in of the browser add-on library: its registration entries write their names to
   the file that PELORIN_ADDON_PEER_LOG names, one a line, and fail with E_FAIL while
   PELORIN_ADDON_PEER_FAIL is set. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

static int32_t Record(const char* entry) {
  const char* log = getenv("PELORIN_ADDON_PEER_LOG");
  if (log != NULL) {
    FILE* out = fopen(log, "a");
    if (out != NULL) {
      fprintf(out, "%s\n", entry);
      fclose(out);
    }
  }
  return getenv("PELORIN_ADDON_PEER_FAIL") != NULL ? (int32_t)0x80004005u : 0;
}

int32_t DllRegisterServer(void) { return Record("register"); }
int32_t DllUnregisterServer(void) { return Record("unregister"); }
