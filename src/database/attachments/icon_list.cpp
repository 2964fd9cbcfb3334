/*
 * Keeps the icons in three vectors that change together, with the number of GUIDs as the count
 * that bounds each index. Icons enter through Add, directly or by way of CopyIcon, which turns
 * away a GUID already present, or through LoadItems, which fills the pictures first and the GUIDs
 * last and empties the list if the data fails in between.
 */
#include "database/attachments/icon_list.h"

#include <algorithm>

#include "database/file/database_damaged.h"
#include "database/items/guid_routines.h"
#include "database/streams/crypt_stream.h"

namespace pelorin {

namespace {

// The getters return references, so an index out of range needs an empty string that outlives the
// call.
const std::string kNoIcon;

// A block: u32 total size (at least its own four bytes), then the icon bytes. The bytes are read
// in pieces, so a damaged size never allocates more than the data really holds.
std::string ReadBlock(TCryptStream& stream) {
  const uint32_t size = stream.ReadValue<uint32_t>(false);
  // The size counts its own four bytes: 4 is an empty icon, and 3 would wrap around to almost 4
  // GiB in the subtraction below.
  if (size < 4) throw EDatabaseDamaged("an icon block is shorter than its size field");
  std::string bytes;
  uint32_t left = size - 4;
  constexpr uint32_t kPiece = 65536;
  while (left > 0) {
    const uint32_t piece = std::min(left, kPiece);
    const size_t at = bytes.size();
    bytes.resize(at + piece);
    stream.ReadData(bytes.data() + at, static_cast<int32_t>(piece), false);
    left -= piece;
  }
  return bytes;
}

void WriteBlock(TCryptStream& stream, const std::string& bytes) {
  if (bytes.size() > UINT32_MAX - 4) throw EDatabaseDamaged("an icon is too large");
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(bytes.size() + 4), false);
  // An empty icon is just the size 4, which ReadBlock takes back as no bytes.
  if (!bytes.empty()) {
    stream.WriteData(bytes.data(), static_cast<int32_t>(bytes.size()), false);
  }
}

}  // namespace

// The pointer leads into guids_ and holds only until the list changes.
const TGuid* TIconList::GuidOf(int32_t index) const {
  if (index < 0 || index >= GetCount()) return nullptr;
  return &guids_[static_cast<size_t>(index)];
}

int32_t TIconList::IndexOfGuid(const TGuid& guid) const {
  for (size_t i = 0; i < guids_.size(); ++i) {
    if (guids_[i] == guid) return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t TIconList::Add(std::string block1, std::string block2, const TGuid* guid) {
  TGuid id{};
  if (guid != nullptr) {
    id = *guid;
  } else {
    // Made before the vectors grow, so a failure here leaves them in step.
    CreateGuidOrRaise(id);
  }
  images1_.push_back(std::move(block1));
  images2_.push_back(std::move(block2));
  guids_.push_back(id);
  return GetCount() - 1;
}

int32_t TIconList::CopyIcon(const TIconList& source, int32_t index) {
  const TGuid* guid = source.GuidOf(index);
  // Also -1 for an index out of range in the source, where GuidOf gives null.
  if (guid == nullptr || IndexOfGuid(*guid) >= 0) return -1;
  const auto at = static_cast<size_t>(index);
  return Add(source.images1_[at], source.images2_[at], guid);
}

void TIconList::Delete(int32_t index) {
  if (index < 0 || index >= GetCount()) return;
  images1_.erase(images1_.begin() + index);
  images2_.erase(images2_.begin() + index);
  guids_.erase(guids_.begin() + index);
}

void TIconList::Assign(const TIconList& source) {
  // Clear would empty the source as well.
  if (&source == this) return;
  Clear();
  for (int32_t i = 0; i < source.GetCount(); ++i) CopyIcon(source, i);
}

const std::string& TIconList::GetIcon1(int32_t index) const {
  return index >= 0 && index < GetCount() ? images1_[static_cast<size_t>(index)] : kNoIcon;
}

const std::string& TIconList::GetIcon2(int32_t index) const {
  return index >= 0 && index < GetCount() ? images2_[static_cast<size_t>(index)] : kNoIcon;
}

void TIconList::LoadFromStream(TCryptStream& stream) {
  const uint32_t count = stream.ReadValue<uint32_t>(false);
  LoadItems(stream, count);
}

void TIconList::LoadItems(TCryptStream& stream, uint32_t count) {
  Clear();
  try {
    // Each icon takes at least 24 bytes; the reads end at the end of the data.
    for (uint32_t i = 0; i < count; ++i) {
      std::string first = ReadBlock(stream);
      std::string second = ReadBlock(stream);
      images1_.push_back(std::move(first));
      images2_.push_back(std::move(second));
    }
    // By now count icons have really been read, so a damaged count cannot ask for memory here.
    guids_.resize(count);
    for (TGuid& guid : guids_) {
      stream.ReadData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
    }
  } catch (...) {
    // Pictures without their GUIDs would break the match of the three vectors.
    Clear();
    throw;
  }
}

void TIconList::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(guids_.size()), false);
  for (size_t i = 0; i < guids_.size(); ++i) {
    WriteBlock(stream, images1_[i]);
    WriteBlock(stream, images2_[i]);
  }
  for (const TGuid& guid : guids_) {
    stream.WriteData(guid.bytes.data(), static_cast<int32_t>(guid.bytes.size()), false);
  }
}

void TIconList::Clear() {
  images1_.clear();
  images2_.clear();
  guids_.clear();
}

}  // namespace pelorin
