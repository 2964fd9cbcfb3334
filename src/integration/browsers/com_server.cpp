/*
 * Finds a COM server's registered library and runs the registration entries that such a library
 * exports. Both directions share CallServerEntry, which loads the library, calls one parameterless
 * function and turns each kind of failure into an exception; the owning handle unloads the library
 * on every way out.
 */
#include "integration/browsers/com_server.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <memory>

#include "gui/languages/resource_strings.h"
#include "platform/settings/registry.h"

namespace pelorin::browsers {

namespace {

struct LibraryCloser {
  void operator()(void* handle) const { ::dlclose(handle); }
};
using LibraryHandle = std::unique_ptr<void, LibraryCloser>;

std::string LastLoaderError() {
  // dlerror hands out the pending message once and clears it, so this can be called only once per
  // failure.
  const char* error = ::dlerror();
  return error != nullptr ? error : "unknown error";
}

void CallServerEntry(const std::string& library, const char* entry_name) {
  ::dlerror();
  // RTLD_NOW makes unresolved symbols fail here, where they become an exception, instead of in the
  // middle of the call.
  LibraryHandle handle(::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL));
  if (!handle) {
    throw Exception(FormatText("%s: %s", {LastLoaderError(), library}));
  }
  void* entry = ::dlsym(handle.get(), entry_name);
  if (entry == nullptr) {
    throw Exception(LastLoaderError());
  }
  using ServerEntry = int32_t (*)();
  const int32_t result = reinterpret_cast<ServerEntry>(entry)();
  // Only negative results fail; a positive one such as 1 passes. The cast prints -2147467259 as
  // 0x80004005, which takes 11 of the 16 bytes with its terminator.
  if (result < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<uint32_t>(result));
    throw Exception(FormatText("%s of %s failed with error %s.", {entry_name, library, code}));
  }
}

}  // namespace

std::string ComServerKey(const std::string& class_id) {
  return "CLSID\\" + class_id + "\\InProcServer32";
}

std::string GetComServerPath(const std::string& class_id) {
  const std::optional<RegValue> value =
      registry::QueryValue(RegistryRoot::ClassesRoot, ComServerKey(class_id), "");
  if (!value || value->type != RegValueType::String) return {};
  // The registration keeps at most a path's worth of characters.
  constexpr size_t kMaxServerPath = 260;
  // 260 characters still pass; a longer text reads as no registration at all.
  return value->text.size() > kMaxServerPath ? std::string() : value->text;
}

void RegisterComServer(const std::string& library) {
  CallServerEntry(library, "DllRegisterServer");
}

void UnregisterComServer(const std::string& library) {
  CallServerEntry(library, "DllUnregisterServer");
}

}  // namespace pelorin::browsers
