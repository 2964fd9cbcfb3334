/*
 * Loads the hook library with dlopen and calls its entries by names put together at run time. Load
 * hands the handle to a HookLibrary, whose destructor closes it, so the object must outlive each
 * call into the library.
 */
#include "integration/hooks/hook_library.h"

#include <dlfcn.h>

#include <algorithm>

#include "integration/hooks/hook_contract.h"
#include "platform/program/program_paths.h"

namespace pelorin::hooks {

namespace {

using InstallEntry = uint8_t (*)(const char*);
using UninstallEntry = uint8_t (*)();

// An empty kind passes too, since all_of is true for an empty range.
bool PlainWord(std::string_view kind) {
  return std::all_of(kind.begin(), kind.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

std::string HookLibraryPath() { return ProgramFolder() + "/" + kHookLibraryFileName; }

std::unique_ptr<HookLibrary> HookLibrary::Load(const std::string& path) {
  // A full path, so that no search path is consulted; the library's own symbols stay its own.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return nullptr;
  return std::unique_ptr<HookLibrary>(new HookLibrary(handle));
}

HookLibrary::~HookLibrary() { ::dlclose(handle_); }

uint8_t HookLibrary::Call(bool install, std::string_view kind,
                          const std::string& program_path) const {
  if (!PlainWord(kind)) return 0;
  // Installing with kind "Global" looks up "InstallGlobalHook"; uninstalling with an empty kind
  // looks up "UninstallHook".
  const std::string entry = (install ? "Install" : "Uninstall") + std::string(kind) + "Hook";
  void* address = ::dlsym(handle_, entry.c_str());
  if (address == nullptr) return 0;
  // dlsym gives an untyped address, so these casts must match the signatures the library really
  // exports.
  if (install) return reinterpret_cast<InstallEntry>(address)(program_path.c_str());
  return reinterpret_cast<UninstallEntry>(address)();
}

}  // namespace pelorin::hooks
