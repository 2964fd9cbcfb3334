#include "logclient/tls_library.h"

#include <dlfcn.h>

#include <string>

#include "logclient/errors.h"

namespace pelorin {

namespace {

// The library's functions, or the reason they are not there (empty when they are).
struct Loaded {
  TlsLibrary library;
  std::string failure;
};

Loaded Load() {
  Loaded loaded;
  // libssl brings libcrypto; a handle's lookups cover the libraries it brought.
  void* handle = ::dlopen("libssl.so.3", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    loaded.failure = why != nullptr ? why : "libssl.so.3 cannot be loaded";
    return loaded;
  }
#define PELORIN_TLS_LOOKUP(name)                                                     \
  loaded.library.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name)); \
  if (loaded.library.name == nullptr && loaded.failure.empty()) {                    \
    loaded.failure = "the TLS library has no " #name;                                \
  }
  PELORIN_TLS_FUNCTIONS(PELORIN_TLS_LOOKUP)
#undef PELORIN_TLS_LOOKUP
  return loaded;
}

}  // namespace

const TlsLibrary& Tls() {
  static const Loaded loaded = Load();
  if (!loaded.failure.empty()) {
    throw EIOTransportError("SSL error: " + loaded.failure, kTransportTlsFailure);
  }
  return loaded.library;
}

}  // namespace pelorin
