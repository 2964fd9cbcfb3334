// Feeds arbitrary values to the readers of the users list and the change log.
//
// Input: u16 major version, u16 full version, then the encrypted values, which are put into a
// real container. What reads is logged on as each user in turn, its rights are asked on the
// root, and it is written and read again. The loader keeps a list whose user with the null GUID
// is disabled and not first (the saver always writes that user first, and the first user is
// never refused): only logging that user on is refused, with its message.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/users/pwd_users.h"

namespace {

const std::string kPassword = "fuzz";
const std::string kCipherIds(1, '\x09');

std::string Container(const uint8_t* data, size_t size) {
  pelorin::TStdMemoryStream out;
  pelorin::TCryptStream c(out, kPassword, kCipherIds, true);
  c.SetMinFirstBlock(0);
  c.WriteData(data, static_cast<int32_t>(size), false);
  c.Finish();
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

bool Load(pelorin::TPwdBase& base, const std::string& bytes) {
  pelorin::TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  pelorin::TCryptStream c(in, kPassword, "", true);
  pelorin::TPwdUpdateScope update(&base);
  try {
    base.Users().LoadFromStream(c);
    base.ChangesLog().LoadFromStream(c);
  } catch (const pelorin::Exception&) {
    return false;
  }
  return true;
}

std::string Save(pelorin::TPwdBase& base) {
  pelorin::TStdMemoryStream out;
  pelorin::TCryptStream c(out, kPassword, kCipherIds, true);
  base.Users().SaveToStream(c);
  base.ChangesLog().SaveToStream(c);
  c.Finish();
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  pelorin::RegisterDefaultCryptAlgorithms();
  pelorin::TPwdBase base;
  base.SetPassword(kPassword);
  uint16_t major = 0;
  uint16_t full = 0;
  std::memcpy(&major, data, 2);
  std::memcpy(&full, data + 2, 2);
  base.SetVersionMajor(major);
  base.SetVersion(full);
  if (!Load(base, Container(data + 4, size - 4))) return 0;
  // Every user and the null GUID (which names the default user, or nobody): a disabled one
  // that is not the first user is refused with its message, any other is logged on.
  std::vector<pelorin::TGuid> guids;
  for (const pelorin::TPwdBaseUser* user : base.Users().Items()) guids.push_back(user->Guid());
  guids.push_back(pelorin::TGuid{});
  for (const pelorin::TGuid& guid : guids) {
    try {
      base.Login(guid);
    } catch (const pelorin::Exception&) {
      continue;  // a disabled user
    }
    (void)base.HasRight("ADIUVMPLSF", true);
    (void)base.HasRight("V", false);
  }
  base.SetVersionMajor(pelorin::kPwdBaseVersionMajor);
  base.SetVersion(pelorin::kPwdBaseVersion);
  const std::string again = Save(base);
  pelorin::TPwdBase other;
  other.SetPassword(kPassword);
  if (!Load(other, again)) std::abort();
  return 0;
}
