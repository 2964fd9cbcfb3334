// Opens arbitrary bytes as a database file, with and without a password. Every failure must be
// a pelorin::Exception; a crash, a hang, a huge allocation or another exception type is a fault.
//
// Input: one option byte (bit 1: with the password "fuzz"), then the file's bytes.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "crypto/exception.h"
#include "database/engine_callbacks.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "platform/files/checked_io.h"
#include "platform/text_time/clock.h"

namespace {

const std::string& FuzzFile() {
  static const std::string path = [] {
    std::string dir = (std::filesystem::temp_directory_path() / "pelorin-fuzz-XXXXXX").string();
    if (::mkdtemp(dir.data()) == nullptr) ::abort();
    return dir + "/input.pwd";
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelorin;
  if (size < 1) return 0;
  RegisterDefaultCryptAlgorithms();
  ManualClock clock(1000);  // the wrong-password delay must not sleep for real
  ScopedClockOverride useClock(clock);
  EngineRunState().MsgBoxProc = [](const std::string&, uint32_t) { return IDOK; };

  const bool withPassword = (data[0] & 1) != 0;
  const std::string& path = FuzzFile();
  {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600));
    if (!fd.IsOpen()) ::abort();
    WriteAll(fd.Get(), data + 1, size - 1, path);
    fd.Close(path);
  }
  try {
    TPwdBase base;
    base.SetFileName(path);
    if (withPassword) {
      base.Open("fuzz");
    } else {
      base.LoadFromFile();
    }
    base.Close();
  } catch (const Exception&) {
  }
  ::unlink(path.c_str());
  return 0;
}
