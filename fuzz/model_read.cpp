// Feeds arbitrary values to the readers of the item tree, the field lists and the records.
//
// Input: u16 major version, u16 full version, u8 flags (1: read with the password, 2: keep
// stored sort orders), u32 length of the plain values, the plain values, then the encrypted
// values. The two sequences are put into a real container, so the readers see exactly these
// bytes. A tree that reads is written again, read again and every value is shown, which runs
// the layout of every record.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "crypto/exception.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"

namespace {

const std::string kPassword = "fuzz";
const std::string kCipherIds(1, '\x09');

std::string Container(const uint8_t* plain, size_t plainSize, const uint8_t* encrypted,
                      size_t encryptedSize) {
  pelorin::TStdMemoryStream out;
  pelorin::TCryptStream c(out, kPassword, kCipherIds, true);
  c.SetMinFirstBlock(0);
  c.WriteData(plain, static_cast<int32_t>(plainSize), true);
  c.WriteData(encrypted, static_cast<int32_t>(encryptedSize), false);
  c.Finish();
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

bool Load(pelorin::TPwdBase& base, const std::string& bytes, bool withPassword) {
  pelorin::TStdMemoryStream in;
  in.WriteBuffer(bytes.data(), bytes.size());
  in.SetPosition(0);
  pelorin::TCryptStream c(in, withPassword ? kPassword : "", "", true);
  try {
    base.LoadTree(c);
  } catch (const pelorin::Exception&) {
    return false;
  }
  return true;
}

void ShowEverything(pelorin::TPwdBase& base) {
  for (pelorin::TPwdItem* item : base.AllRecords().Items()) {
    auto* record = static_cast<pelorin::TPwdPassword*>(item);
    pelorin::TPwdFieldsList* fields = record->GetFields();
    for (const auto& field : fields->Fields()) {
      pelorin::TFieldBypass bypass(*field);
      (void)field->GetDisplayText();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool registered = (pelorin::RegisterDefaultCryptAlgorithms(), true);
  (void)registered;
  if (size < 9) return 0;
  uint16_t major, version;
  uint32_t plainSize;
  std::memcpy(&major, data, 2);
  std::memcpy(&version, data + 2, 2);
  const uint8_t flags = data[4];
  std::memcpy(&plainSize, data + 5, 4);
  data += 9;
  size -= 9;
  if (plainSize > size) plainSize = static_cast<uint32_t>(size);
  const std::string bytes = Container(data, plainSize, data + plainSize, size - plainSize);
  const bool withPassword = (flags & 1) != 0;

  pelorin::TPwdBase base;
  if (withPassword) base.SetPassword(kPassword);
  if ((flags & 2) != 0) base.SetOptions(pelorin::kOptionRememberSortOrder);
  base.SetVersionMajor(major);
  base.SetVersion(version);
  if (!Load(base, bytes, withPassword)) {
    // A failed read leaves an empty database.
    if (base.GetItems()->Count() != 0 || base.AllRecords().Count() != 0) std::abort();
    return 0;
  }
  ShowEverything(base);
  if (!withPassword) return 0;

  // What was read is written in the current layout and reads again, with the same shape.
  pelorin::TStdMemoryStream out;
  {
    pelorin::TCryptStream c(out, kPassword, kCipherIds, true);
    base.SaveTree(c);
    c.Finish();
  }
  pelorin::TPwdBase again;
  again.SetPassword(kPassword);
  if ((flags & 2) != 0) again.SetOptions(pelorin::kOptionRememberSortOrder);
  const std::string written(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
  if (!Load(again, written, true)) std::abort();
  if (again.AllRecords().Count() != base.AllRecords().Count()) std::abort();
  ShowEverything(again);
  return 0;
}
