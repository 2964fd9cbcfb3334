#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdPassword;

// One attachment of a record as the record's part of the file describes it.
struct TPwdFileAttach {
  TGuid Guid{};
  uint32_t Size = 0;
  uint32_t StoredSize = 0;
  std::string Name;
  std::string Description;
};

// The attachments of a record. Descriptor layout (all encrypted): GUID, u32 size, u32 stored
// size, name, description; a list is a u32 count and the descriptors, of which the record reads
// the count itself.
//
// Minimal form for records: the descriptors, copying and the layout. Contents, the archive,
// rights checks and the change records of attachments come with the attachments.
class TPwdFilesList {
 public:
  TPwdFilesList(TPwdBase* base, TPwdPassword* ownerRecord)
      : base_(base), ownerRecord_(ownerRecord) {}

  TPwdBase* Base() const { return base_; }
  TPwdPassword* OwnerRecord() const { return ownerRecord_; }
  int32_t Count() const { return static_cast<int32_t>(files_.size()); }
  TPwdFileAttach& GetItem(int32_t index) { return *files_.at(static_cast<size_t>(index)); }
  const TPwdFileAttach& GetItem(int32_t index) const {
    return *files_.at(static_cast<size_t>(index));
  }
  // A new attachment, with a new GUID when asked.
  TPwdFileAttach& AddNew(bool newGuid);
  void Clear() { files_.clear(); }
  // Copies of the source's attachments: with keepGuids they keep their GUIDs, else new ones.
  void Assign(const TPwdFilesList& source, bool keepGuids);

  // `count` descriptors (-1: a u32 count first).
  void LoadFromStream(TCryptStream& stream, int64_t count);
  void SaveToStream(TCryptStream& stream) const;

 private:
  TPwdBase* base_;
  TPwdPassword* ownerRecord_;
  std::vector<std::unique_ptr<TPwdFileAttach>> files_;
};

}  // namespace pelorin
