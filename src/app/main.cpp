// The program's entry. Until the application shell exists, it only checks that the
// cryptographic primitives it is built on reproduce their known answers, and says so.
#include <cstdio>

#include "crypto/algorithms.h"
#include "platform/bind_now.h"
#include "platform/core_dumps.h"

int main(int /*argc*/, char** argv) {
  pelorin::EnsureSymbolsBoundAtLoad(argv);
  (void)pelorin::DisableCoreDumps();
  const bool ok = pelorin::CryptoSelfTest();
  std::printf("Pelorin: cryptography self-test %s. The application itself is not built yet.\n",
              ok ? "passed" : "FAILED");
  return ok ? 0 : 1;
}
