#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/guid.h"

namespace pelorin {

// The custom icons of a database: per icon two picture blocks and a GUID, kept parallel. An
// item's icon number n >= 23 names icon n - 23.
//
// Minimal form for the item tree: the blocks as bytes with their GUIDs and the copy between
// databases. Pictures, the stream layout and the image lists come with the custom icons.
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
  void Delete(int32_t index);
  void Clear();

 private:
  std::vector<std::string> images1_;
  std::vector<std::string> images2_;
  std::vector<TGuid> guids_;
};

}  // namespace pelorin
