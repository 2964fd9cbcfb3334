#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;

// The custom icons of a database: per icon two picture blocks and a GUID, kept parallel. An
// item's icon number n >= 23 names icon n - 23.
//
// Each variant is held as the bytes of an .ico file holding that picture; turning them into
// pictures is the interface's business. Stream layout (all in the encrypted part): u32 count;
// per icon the first-variant block, then the second, each a u32 total size (these four bytes
// included) followed by the icon bytes; then the GUIDs, 16 bytes each. Nothing follows a count
// of 0. The icons come back byte for byte.
class TIconList {
 public:
  int32_t GetCount() const { return static_cast<int32_t>(guids_.size()); }
  // The GUID of an icon; none for an index out of range.
  const TGuid* GuidOf(int32_t index) const;
  int32_t IndexOfGuid(const TGuid& guid) const;
  // Appends an icon (a new GUID when none is given); returns its index.
  int32_t Add(std::string block1, std::string block2, const TGuid* guid);
  // Copies the source's icon unless one with its GUID is here (-1); returns the new index.
  int32_t CopyIcon(const TIconList& source, int32_t index);
  // Takes the source's icons in order, each GUID once.
  void Assign(const TIconList& source);
  // Later icons move down by one; items' icon numbers are not changed here.
  void Delete(int32_t index);
  void Clear();
  // The icon file bytes of a variant; empty for an index out of range.
  const std::string& GetIcon1(int32_t index) const;
  const std::string& GetIcon2(int32_t index) const;

  // A damaged count or block size raises EDatabaseDamaged (or the stream's read error at the end
  // of the data) and leaves the list empty.
  void LoadFromStream(TCryptStream& stream);
  // The same after the count, which the caller has read (a database that has not made its
  // list reads the count itself and makes the list only for icons).
  void LoadItems(TCryptStream& stream, uint32_t count);
  void SaveToStream(TCryptStream& stream) const;

 private:
  std::vector<std::string> images1_;
  std::vector<std::string> images2_;
  std::vector<TGuid> guids_;
};

}  // namespace pelorin
