// Feeds arbitrary values to the reader of the custom icons. The input is put into a container as
// its encrypted values, so the reader sees exactly these bytes; a list that reads is written
// again and must give the same values back.
#include "database/attachments/icon_list.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include "crypto/exception.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/crypt_stream.h"
#include "database/streams/std_memory_stream.h"

namespace {

std::string Values(const pelorin::TIconList& icons) {
  pelorin::TStdMemoryStream out;
  {
    pelorin::TCryptStream c(out, "fuzz", std::string(1, '\x09'), false);
    icons.SaveToStream(c);
    c.Finish();
  }
  return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace pelorin;
  static const bool registered = (RegisterDefaultCryptAlgorithms(), true);
  (void)registered;
  TStdMemoryStream container;
  {
    TCryptStream c(container, "fuzz", std::string(1, '\x09'), false);
    c.SetMinFirstBlock(0);
    if (size > 0) c.WriteData(data, static_cast<int32_t>(size), false);
    c.Finish();
  }
  container.SetPosition(0);
  TCryptStream in(container, "fuzz", "", false);
  TIconList icons;
  try {
    icons.LoadFromStream(in);
  } catch (const Exception&) {
    if (icons.GetCount() != 0) std::abort();
    return 0;
  }
  // Written again, it reads back the same icons.
  const std::string again = Values(icons);
  TStdMemoryStream second;
  second.WriteBuffer(again.data(), again.size());
  second.SetPosition(0);
  TCryptStream reread(second, "fuzz", "", false);
  TIconList back;
  back.LoadFromStream(reread);
  if (back.GetCount() != icons.GetCount()) std::abort();
  for (int32_t i = 0; i < icons.GetCount(); ++i) {
    if (back.GetIcon1(i) != icons.GetIcon1(i) || back.GetIcon2(i) != icons.GetIcon2(i) ||
        *back.GuidOf(i) != *icons.GuidOf(i)) {
      std::abort();
    }
  }
  return 0;
}
