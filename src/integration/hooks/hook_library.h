#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pelorin::hooks {

// The hook library beside the program: kHookLibraryFileName in ProgramFolder().
std::string HookLibraryPath();

// The loaded hook library (a shared object loaded with dlopen under the contract's file name).
// Its entries are "Install" + kind + "Hook" (taking the program path as a zero-terminated text,
// returning a byte, non-zero when a hook is in place) and "Uninstall" + kind + "Hook" (no
// argument, returning a byte), with the kind empty (the hook of this process) or "Global".
class HookLibrary {
 public:
  // Nullptr when the file is missing or does not load.
  static std::unique_ptr<HookLibrary> Load(const std::string& path);
  ~HookLibrary();
  HookLibrary(const HookLibrary&) = delete;
  HookLibrary& operator=(const HookLibrary&) = delete;

  // Calls the install or uninstall entry of the kind; 0 when the library lacks that entry or
  // the kind is not a plain word.
  uint8_t Call(bool install, std::string_view kind, const std::string& program_path) const;

 private:
  explicit HookLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

}  // namespace pelorin::hooks
