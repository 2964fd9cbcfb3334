// A stand-in for the browser-side hook library, which is a separate product: the entries the
// program calls, each writing one line to the file named by PELORIN_HOOK_PEER_LOG. The install
// entries answer PELORIN_HOOK_PEER_RESULT (1 when it is not set). Kept out of the test
// program's sources (it is a library of its own) by its file extension.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Note(const char* entry, const char* argument) {
  const char* log = std::getenv("PELORIN_HOOK_PEER_LOG");
  if (log == nullptr) return;
  std::FILE* out = std::fopen(log, "a");
  if (out == nullptr) return;
  if (argument != nullptr) {
    std::fprintf(out, "%s %s\n", entry, argument);
  } else {
    std::fprintf(out, "%s\n", entry);
  }
  std::fclose(out);
}

uint8_t InstallResult() {
  const char* result = std::getenv("PELORIN_HOOK_PEER_RESULT");
  return static_cast<uint8_t>(result != nullptr ? std::atoi(result) : 1);
}

}  // namespace

extern "C" {

uint8_t InstallHook(const char* program_path) {
  Note("InstallHook", program_path);
  return InstallResult();
}

uint8_t UninstallHook() {
  Note("UninstallHook", nullptr);
  return 1;
}

uint8_t InstallGlobalHook(const char* program_path) {
  Note("InstallGlobalHook", program_path);
  return InstallResult();
}

uint8_t UninstallGlobalHook() {
  Note("UninstallGlobalHook", nullptr);
  return 1;
}
}
