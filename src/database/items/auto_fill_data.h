#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/guid.h"

namespace pelorin {

class TCryptStream;
class TPwdBase;
class TPwdPassword;
class TAutoFillDataList;

// One binding of a stored web form: which input receives which field.
struct TAutoFillField {
  int32_t FieldId = 0;
  std::string FormFieldName;
};

// One stored web form of a record: its page address and bindings, with the cached signature
// (empty = to be computed).
//
// The signature is what a submitted form is compared with (the program builds the same text
// from the submitted inputs): the salted, slow derivation of AutoFillSignature over the text of
// every binding whose field exists, input name + ":" + the field's display text (masked values
// as the session sees them), salted with the record's GUID and this form's index. It is written
// unencrypted, so it must not be a fast hash of the record's password.
struct TAutoFillFieldsList {
  std::string Url;
  std::string Signature;
  std::vector<TAutoFillField> Bindings;

  TAutoFillDataList* Owner() const { return owner_; }
  TPwdPassword* GetRecord() const;
  int32_t Count() const { return static_cast<int32_t>(Bindings.size()); }
  TAutoFillField& GetItem(int32_t index) { return Bindings.at(static_cast<size_t>(index)); }

  // A new binding at the end; the signature is to be computed again.
  TAutoFillField& Add();
  // Removes a binding, marks the database modified, drops the signature.
  void Delete(int32_t index);
  void Clear() { Bindings.clear(); }
  // When different: stored and the database marked modified (the signature is kept).
  void SetFormFieldName(int32_t index, const std::string& name);
  void SetFieldId(int32_t index, int32_t fieldId);
  void SetUrl(const std::string& url);
  // The first binding with that input name (case ignored), or none.
  TAutoFillField* FindByFormFieldName(std::string_view name);
  TAutoFillField* FindByFieldId(int32_t fieldId);

  // Bindings matched to this record's field list (by id, else by the source field's name; a
  // binding that finds no field is dropped; all are copied when either record has no list), the
  // address, and no signature.
  void Assign(const TAutoFillFieldsList& source);

  // The text the signature is made of, in wiped memory only while it is used.
  std::string SignatureText() const;
  // The cached signature, computed first when empty.
  std::string GetSignature();
  // Whether a submitted form's text (input name + ":" + value per binding, in binding order)
  // gives this form's signature.
  bool MatchesSubmitted(std::string_view submittedText);

  // The form's position in its record's list (part of the signature's salt).
  uint32_t Index() const;

  void LoadFromStream(TCryptStream& stream, uint16_t version);
  // Writes the form with a signature that follows its values (UpToDateSignature).
  void SaveToStream(TCryptStream& stream);
  // The signature as a save writes it, derived again only when needed: when there is none
  // (new form, bindings or values changed), when the values or the salt changed since it was
  // derived, and for a signature read from a file when the session sees every bound value or
  // it is the older unsalted form (the base64 SHA-1 of the text, which one cheap hash
  // recognises). A session that sees some bound value masked keeps a current-form signature
  // read from the file, which one that saw the value may have written. Once derived, an
  // unchanged form costs one cheap hash per save, not the slow derivation.
  std::string UpToDateSignature();

 private:
  friend class TAutoFillDataList;
  void MarkModified() const;
  // The signature text; allVisible tells whether the session sees every bound value in clear.
  std::string SignatureText(bool& allVisible) const;
  void Derive(std::string_view text, const TGuid& guid, uint32_t index, std::string digest);
  TAutoFillDataList* owner_ = nullptr;
  // In memory only: a digest of the salt and text the cached signature was made from, so that a
  // save does not derive unchanged signatures again.
  std::string madeFrom_;
};

// The stored web forms of a record. Every record has one. Its layout lies in the plain section
// (readable without the password): u32 form count; per form the URL, u32 binding count, per
// binding the input name and the field id, and from full version 22002 the signature.
class TAutoFillDataList {
 public:
  explicit TAutoFillDataList(TPwdPassword* ownerRecord) : ownerRecord_(ownerRecord) {}
  TAutoFillDataList(const TAutoFillDataList&) = delete;
  TAutoFillDataList& operator=(const TAutoFillDataList&) = delete;

  TPwdPassword* OwnerRecord() const { return ownerRecord_; }
  TPwdBase* Base() const;
  int32_t Count() const { return static_cast<int32_t>(forms_.size()); }
  TAutoFillFieldsList& GetItem(int32_t index) { return forms_.at(static_cast<size_t>(index)); }
  TAutoFillFieldsList& Add();
  // Frees the form and marks the database modified.
  void Delete(int32_t index);
  void Clear() { forms_.clear(); }
  void Assign(const TAutoFillDataList& source);
  int32_t IndexOf(const TAutoFillFieldsList* form) const;

  // Computes every signature afresh, except those known to be derived from the current text
  // (a signature read from a file is derived again).
  void RefreshSignatures();
  // The record's values changed: every form's signature is dropped (derived again at the next
  // save).
  void ValuesChanged();

  void LoadFromStream(TCryptStream& stream);
  // Forms without a signature get one computed first.
  void SaveToStream(TCryptStream& stream);

 private:
  TPwdPassword* ownerRecord_;
  std::vector<TAutoFillFieldsList> forms_;
};

}  // namespace pelorin
