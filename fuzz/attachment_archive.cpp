// Feeds arbitrary database files to the attachment archive's reader.
//
// Input: u8 n (the database holds n % 16 attachments, GUIDs 1..n, each with a content size and a
// stored size taken from the next 2 bytes), then the bytes of the database file. When the
// directory reads, every content is opened and read to its end (with batch caching when bit 4
// of the first byte is set), which runs the unit and header walk over whatever the entries hold.
#include "database/attachments/attachment_archive.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "crypto/exception.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/std_memory_stream.h"
#include "platform/files/checked_io.h"
#include "platform/files/temp_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelorin;
  static const bool registered = (RegisterDefaultCryptAlgorithms(), true);
  (void)registered;
  if (size < 1) return 0;
  const size_t count = data[0] % 16;
  size_t at = 1;
  if (size < at + 2 * count) return 0;
  TPwdBase base;
  base.SetPassword("fuzz");
  base.Archive().SetFilesKey("fuzz", std::string(1, '\x09'));
  auto* record =
      static_cast<TPwdPassword*>(base.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
  record->Post();
  for (size_t i = 0; i < count; ++i) {
    TPwdFileAttach& file = record->GetFiles().AddNew(false);
    file.Guid.bytes.fill(0);
    file.Guid.bytes[0] = static_cast<uint8_t>(i + 1);
    file.Size = data[at++];
    file.StoredSize = static_cast<uint32_t>(data[at++]) * 64;
    file.Name = "f" + std::to_string(i);
  }
  TempFile temp = CreateTempFile("/tmp", "pelorin-fuzz-archive-", ".db");
  WriteAll(temp.Fd(), data + at, size - at, temp.Path());
  base.Archive().SetFileName(temp.Path());
  TStdMemoryStream file;
  file.WriteBuffer(data + at, size - at);
  file.SetPosition(0);
  try {
    base.Archive().LoadFromFile(file);
  } catch (const Exception&) {
    return 0;
  }
  // With caching on for every other input, so that both ways through a unit run.
  if ((data[0] & 0x10) != 0) base.Archive().BeginCaching();
  for (TPwdFileAttach* attachment : base.Archive().SortedAttachments()) {
    try {
      auto content = attachment->OpenData();
      std::string bytes(attachment->Size, '\0');
      content->ReadBuffer(bytes.data(), bytes.size());
    } catch (const Exception&) {
    }
  }
  return 0;
}
