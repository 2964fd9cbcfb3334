/*
 * Holds a record's attachment descriptors and moves them between lists and the database stream.
 * Copying and loading both clear the list first and then add entries one by one through the same
 * method, which decides whether an entry gets a new GUID. Loading and saving must keep the same
 * field order.
 */
#include "database/record_attachments.h"

#include "database/crypt_stream.h"
#include "database/guid_routines.h"
#include "database/pwd_base.h"

namespace pelorin {

TPwdFileAttach& TPwdFilesList::AddNew(bool newGuid) {
  files_.push_back(std::make_unique<TPwdFileAttach>());
  TPwdFileAttach& file = *files_.back();
  // While the database is updating, the GUID stays zero even when one was asked for.
  if (newGuid && !(base_ != nullptr && base_->UpdateCount() > 0)) {
    CreateGuidOrRaise(file.Guid);
  }
  return file;
}

void TPwdFilesList::Assign(const TPwdFilesList& source, bool keepGuids) {
  // Clearing the list below would otherwise destroy the source before it is copied.
  if (&source == this) return;
  // With keepGuids the raised counter stops AddNew from making GUIDs that the copy overwrites
  // anyway.
  TPwdUpdateScope update(keepGuids ? base_ : nullptr);
  files_.clear();
  for (const auto& from : source.files_) {
    TPwdFileAttach& file = AddNew(true);
    // The struct assignment replaces every field, so the new GUID is set aside and put back
    // afterwards.
    const TGuid guid = file.Guid;
    file = *from;
    if (!keepGuids) file.Guid = guid;
  }
}

void TPwdFilesList::LoadFromStream(TCryptStream& stream, int64_t count) {
  files_.clear();
  if (count < 0) {
    count = stream.ReadValue<uint32_t>(false);
  }
  // Each descriptor reads at least 32 bytes: a damaged count ends at the end of the data.
  for (int64_t i = 0; i < count; ++i) {
    TPwdFileAttach& file = AddNew(false);
    stream.ReadData(file.Guid.bytes.data(), static_cast<int32_t>(file.Guid.bytes.size()), false);
    file.Size = stream.ReadValue<uint32_t>(false);
    file.StoredSize = stream.ReadValue<uint32_t>(false);
    file.Name = stream.ReadString(false);
    file.Description = stream.ReadString(false);
  }
}

void TPwdFilesList::SaveToStream(TCryptStream& stream) const {
  // The count is always written; a caller that has already read it passes it to LoadFromStream,
  // others pass a negative one.
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(files_.size()), false);
  for (const auto& file : files_) {
    stream.WriteData(file->Guid.bytes.data(), static_cast<int32_t>(file->Guid.bytes.size()), false);
    stream.WriteValue<uint32_t>(file->Size, false);
    stream.WriteValue<uint32_t>(file->StoredSize, false);
    stream.WriteString(file->Name, false);
    stream.WriteString(file->Description, false);
  }
}

}  // namespace pelorin
