// Reads arbitrary bytes as a container, with and without a password, in both layouts and
// levels. Every failure must be a pelorin::Exception; anything else (a crash, a hang, a huge
// allocation, another exception type) is a fault.
//
// Input: one option byte, then the container. Option bits: 1 with a plain section, 2 read with
// the password "fuzz", 4 level 1 instead of 2. The reader asks for strings, alternately plain
// and encrypted, then a few fixed-size values, as the database loader does.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "crypto/blowfish.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "platform/text_time/clock.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelorin;
  if (size < 1) {
    return 0;
  }
  RegisterDefaultCryptAlgorithms();
  RegisterCryptAlgorithm(TDCP_blowfish::StaticClass());
  // The wrong-password delay must not sleep for real.
  ManualClock clock(1000);
  ScopedClockOverride useClock(clock);

  const uint8_t options = data[0];
  const bool plainSection = (options & 1) != 0;
  const bool withPassword = (options & 2) != 0;
  const uint8_t level = (options & 4) != 0 ? 1 : 2;

  TStdMemoryStream in;
  in.WriteBuffer(data + 1, size - 1);
  in.SetPosition(0);
  uint32_t lastFailure = 0;
  uint32_t failureDelay = 0;
  try {
    TCryptStream c(in, withPassword ? "fuzz" : "", "", plainSection);
    c.SetLevel(level);
    c.SetFailureState(&lastFailure, &failureDelay);
    for (int i = 0; i < 64; ++i) {
      const std::string s = c.ReadString(i % 2 == 0);
      if (s == "end") {
        break;
      }
    }
    c.ReadValue<uint32_t>(false);
    c.ReadValue<uint8_t>(true);
    c.Skip(100000, false);
  } catch (const Exception&) {
    // A clear error is the expected end of damaged input.
  }
  return 0;
}
