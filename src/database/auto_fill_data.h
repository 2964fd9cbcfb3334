#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelorin {

class TCryptStream;
class TPwdPassword;

// One binding of a stored web form: which input receives which field.
struct TAutoFillField {
  int32_t FieldId = 0;
  std::string FormFieldName;
};

// One stored web form of a record.
struct TAutoFillFieldsList {
  std::string Url;
  std::string Signature;  // cached; empty = to be computed
  std::vector<TAutoFillField> Bindings;
};

// The stored web forms of a record. Every record has one. Its layout lies in the plain section
// (readable without the password): u32 form count; per form the URL, u32 binding count, per
// binding the input name and the field id, and from full version 22002 the signature.
//
// Minimal form for records: the data, copying and the layout. The signature is written as
// stored; computing it, and matching bindings to another field list on copying, come with the
// auto-fill data.
class TAutoFillDataList {
 public:
  explicit TAutoFillDataList(TPwdPassword* ownerRecord) : ownerRecord_(ownerRecord) {}

  TPwdPassword* OwnerRecord() const { return ownerRecord_; }
  int32_t Count() const { return static_cast<int32_t>(forms_.size()); }
  TAutoFillFieldsList& GetItem(int32_t index) { return forms_.at(static_cast<size_t>(index)); }
  TAutoFillFieldsList& Add() { return forms_.emplace_back(); }
  void Clear() { forms_.clear(); }
  void Assign(const TAutoFillDataList& source) { forms_ = source.forms_; }

  void LoadFromStream(TCryptStream& stream);
  void SaveToStream(TCryptStream& stream) const;

 private:
  TPwdPassword* ownerRecord_;
  std::vector<TAutoFillFieldsList> forms_;
};

}  // namespace pelorin
