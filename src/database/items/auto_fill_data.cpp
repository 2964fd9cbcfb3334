/*
 * Ties the fields of a record to the named fields of a form, and keeps for each form a signature
 * over the bound names and values, the record's GUID and the form's index in its list. A form
 * reaches its record and database through owner_, the list that holds it. Beside the signature,
 * madeFrom_ holds a digest of the same inputs, which shows at a save whether they have changed
 * since. madeFrom_ is not written to the stream, so a signature with an empty madeFrom_ may have
 * come from the file.
 */
#include "database/items/auto_fill_data.h"

#include "crypto/sha256.h"
#include "database/file/pwd_base.h"
#include "database/items/auto_fill_signature.h"
#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_stream.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// Goes through all bytes even after a difference, so the time taken does not tell how much of the
// start matched. Only a difference in length returns early.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Hashes the GUID, the index and the text in that order and returns 32 raw bytes. The first two
// have a fixed size, so different inputs cannot run together into the same bytes.
std::string Digest(const TGuid& guid, uint32_t index, std::string_view text) {
  TDCP_sha256 hash;
  hash.Init();
  hash.Update(guid.bytes.data(), guid.bytes.size());
  hash.Update(&index, sizeof index);
  hash.Update(text.data(), text.size());
  std::string out(32, '\0');
  hash.Final(out.data());
  return out;
}

// Wipes a string that held secret text.
struct TWipeString {
  // A reference to the caller's string: declare the wiper after that string, so that it is
  // destroyed first and the string still exists when it is wiped.
  std::string& s;
  ~TWipeString() {
    // Volatile keeps the compiler from dropping writes to memory that is not read again.
    volatile char* p = s.data();
    for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// TAutoFillFieldsList

TPwdPassword* TAutoFillFieldsList::GetRecord() const {
  return owner_ != nullptr ? owner_->OwnerRecord() : nullptr;
}

void TAutoFillFieldsList::MarkModified() const {
  TPwdBase* base = owner_ != nullptr ? owner_->Base() : nullptr;
  if (base != nullptr) base->SetModified(true);
}

TAutoFillField& TAutoFillFieldsList::Add() {
  // The signature covers the bindings, so the old one no longer fits. The returned reference holds
  // only until Bindings grows or shrinks.
  Signature.clear();
  return Bindings.emplace_back();
}

void TAutoFillFieldsList::Delete(int32_t index) {
  Bindings.erase(Bindings.begin() + (&GetItem(index) - Bindings.data()));
  MarkModified();
  Signature.clear();
}

void TAutoFillFieldsList::SetFormFieldName(int32_t index, const std::string& name) {
  TAutoFillField& binding = GetItem(index);
  if (binding.FormFieldName == name) return;
  binding.FormFieldName = name;
  MarkModified();
}

void TAutoFillFieldsList::SetFieldId(int32_t index, int32_t fieldId) {
  TAutoFillField& binding = GetItem(index);
  if (binding.FieldId == fieldId) return;
  binding.FieldId = fieldId;
  MarkModified();
}

void TAutoFillFieldsList::SetUrl(const std::string& url) {
  if (Url == url) return;
  Url = url;
  MarkModified();
}

TAutoFillField* TAutoFillFieldsList::FindByFormFieldName(std::string_view name) {
  for (TAutoFillField& binding : Bindings) {
    if (AnsiSameText(binding.FormFieldName, name)) return &binding;
  }
  return nullptr;
}

TAutoFillField* TAutoFillFieldsList::FindByFieldId(int32_t fieldId) {
  for (TAutoFillField& binding : Bindings) {
    if (binding.FieldId == fieldId) return &binding;
  }
  return nullptr;
}

// Field ids belong to a record, so an id this record lacks is translated by field name. If the
// source binds id 7, named PIN, and PIN has id 9 here, the binding gets 9; without a PIN here it
// is dropped. An id that exists here is kept as it is, and so are all ids when either form has no
// record.
void TAutoFillFieldsList::Assign(const TAutoFillFieldsList& source) {
  if (&source == this) return;
  Clear();
  TPwdPassword* mineRecord = GetRecord();
  TPwdPassword* theirsRecord = source.GetRecord();
  TPwdFieldsList* mine = mineRecord != nullptr ? mineRecord->GetFields() : nullptr;
  TPwdFieldsList* theirs = theirsRecord != nullptr ? theirsRecord->GetFields() : nullptr;
  for (const TAutoFillField& from : source.Bindings) {
    int32_t id = from.FieldId;
    if (mine != nullptr && theirs != nullptr && mine->FindById(id) == nullptr) {
      const TPwdField* field = theirs->FindById(id);
      const TPwdField* same = field != nullptr ? mine->FindByName(field->Name()) : nullptr;
      if (same == nullptr) continue;
      id = same->Id();
    }
    Bindings.push_back(TAutoFillField{id, from.FormFieldName});
  }
  if (!Bindings.empty()) MarkModified();
  SetUrl(source.Url);
  // The copy has its own record and index, so it needs a signature of its own.
  Signature.clear();
}

std::string TAutoFillFieldsList::SignatureText() const {
  bool allVisible = true;
  return SignatureText(allVisible);
}

// Joins name, colon and value of each binding in order, with nothing between the pairs: user bound
// to ann and pin bound to 42 give "user:annpin:42". Bindings whose field is gone are left out.
// allVisible turns false when this session may not see one of the values.
std::string TAutoFillFieldsList::SignatureText(bool& allVisible) const {
  std::string text;
  allVisible = true;
  TPwdPassword* record = GetRecord();
  TPwdFieldsList* fields = record != nullptr ? record->GetFields() : nullptr;
  if (fields == nullptr) return text;
  for (const TAutoFillField& binding : Bindings) {
    const TPwdField* field = fields->FindById(binding.FieldId);
    if (field == nullptr) continue;
    if (!field->IsValueVisible()) allVisible = false;
    text += binding.FormFieldName;
    text += ':';
    std::string value = field->GetDisplayText();
    TWipeString wipe{value};
    text += value;
  }
  return text;
}

uint32_t TAutoFillFieldsList::Index() const {
  const int32_t index = owner_ != nullptr ? owner_->IndexOf(this) : -1;
  // A form outside a list counts as index 0, so that a signature can still be derived.
  return index >= 0 ? static_cast<uint32_t>(index) : 0;
}

// Sets the signature and its digest together; the digest must come from the same text, GUID and
// index, or later comparisons mean nothing.
void TAutoFillFieldsList::Derive(std::string_view text, const TGuid& guid, uint32_t index,
                                 std::string digest) {
  Signature = AutoFillSignature(text, guid, index);
  madeFrom_ = std::move(digest);
}

std::string TAutoFillFieldsList::GetSignature() {
  // An existing signature is returned without checking it against the current values;
  // UpToDateSignature does that check.
  if (!Signature.empty()) return Signature;
  TPwdPassword* record = GetRecord();
  const TGuid guid = record != nullptr ? record->Guid() : TGuid{};
  const uint32_t index = Index();
  std::string text = SignatureText();
  TWipeString wipe{text};
  Derive(text, guid, index, Digest(guid, index, text));
  return Signature;
}

// An empty signature is derived, and one with a digest is derived again only if the digest has
// changed. One without a digest is replaced when the session sees every value or when it equals
// the fast signature of the current text. Otherwise it is kept, because this session could only
// sign masked values.
std::string TAutoFillFieldsList::UpToDateSignature() {
  TPwdPassword* record = GetRecord();
  const TGuid guid = record != nullptr ? record->Guid() : TGuid{};
  const uint32_t index = Index();
  bool allVisible = true;
  std::string text = SignatureText(allVisible);
  TWipeString wipe{text};
  std::string digest = Digest(guid, index, text);
  if (Signature.empty()) {
    Derive(text, guid, index, std::move(digest));
  } else if (!madeFrom_.empty()) {
    if (!SameBytes(digest, madeFrom_)) Derive(text, guid, index, std::move(digest));
  } else if (allVisible || SameBytes(Signature, FastAutoFillSignature(text))) {
    // A session that sees every bound value derives what it read: the file may hold one made
    // over masked values.
    Derive(text, guid, index, std::move(digest));
  } else {
    madeFrom_ = std::move(digest);  // as read; from now on it follows the values
  }
  return Signature;
}

bool TAutoFillFieldsList::MatchesSubmitted(std::string_view submittedText) {
  const std::string stored = GetSignature();
  TPwdPassword* record = GetRecord();
  const TGuid guid = record != nullptr ? record->Guid() : TGuid{};
  // The submitted text must be joined the way SignatureText does it, as both go through the same
  // function with the same GUID and index. An empty stored signature matches nothing.
  return !stored.empty() && SameBytes(AutoFillSignature(submittedText, guid, Index()), stored);
}

void TAutoFillFieldsList::LoadFromStream(TCryptStream& stream, uint16_t version) {
  Clear();
  // The empty digest marks the signature as read rather than derived, which UpToDateSignature
  // relies on.
  madeFrom_.clear();
  Url = stream.ReadString(true);
  // Every binding reads plain bytes: a damaged count ends at the end of the data.
  const uint32_t bindings = stream.ReadValue<uint32_t>(true);
  for (uint32_t j = 0; j < bindings; ++j) {
    TAutoFillField& binding = Bindings.emplace_back();
    binding.FormFieldName = stream.ReadString(true);
    binding.FieldId = static_cast<int32_t>(stream.ReadValue<uint32_t>(true));
  }
  // Older streams hold no signature here, and reading one would consume the bytes that follow. It
  // is left empty and derived when first needed.
  Signature = version >= 22002 ? stream.ReadString(true) : std::string();
}

void TAutoFillFieldsList::SaveToStream(TCryptStream& stream) {
  // The order must match LoadFromStream: address, count, name and id pairs, signature.
  stream.WriteString(Url, true);
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(Bindings.size()), true);
  for (const TAutoFillField& binding : Bindings) {
    stream.WriteString(binding.FormFieldName, true);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(binding.FieldId), true);
  }
  stream.WriteString(UpToDateSignature(), true);
}

// ---------------------------------------------------------------------------------------------
// TAutoFillDataList

TPwdBase* TAutoFillDataList::Base() const {
  return ownerRecord_ != nullptr ? ownerRecord_->GetBase() : nullptr;
}

TAutoFillFieldsList& TAutoFillDataList::Add() {
  TAutoFillFieldsList& form = forms_.emplace_back();
  // The form finds its record, database and index through this pointer.
  form.owner_ = this;
  return form;
}

void TAutoFillDataList::Delete(int32_t index) {
  const auto at = &GetItem(index) - forms_.data();
  forms_.erase(forms_.begin() + at);
  // The later forms move up: their index is part of the salt.
  for (auto it = forms_.begin() + at; it != forms_.end(); ++it) {
    it->Signature.clear();
    it->madeFrom_.clear();
  }
  if (TPwdBase* base = Base()) base->SetModified(true);
}

void TAutoFillDataList::ValuesChanged() {
  // Both are dropped, so the next request derives the signature from the new values.
  for (TAutoFillFieldsList& form : forms_) {
    form.Signature.clear();
    form.madeFrom_.clear();
  }
}

int32_t TAutoFillDataList::IndexOf(const TAutoFillFieldsList* form) const {
  for (size_t i = 0; i < forms_.size(); ++i) {
    // Compares addresses, not contents: two forms with equal bindings keep their own indexes, and
    // a copy outside the list is not found.
    if (&forms_[i] == form) return static_cast<int32_t>(i);
  }
  return -1;
}

void TAutoFillDataList::Assign(const TAutoFillDataList& source) {
  if (&source == this) return;
  Clear();
  forms_.reserve(source.forms_.size());
  // Add comes first because Assign needs the owner to reach this record and translate the field
  // ids.
  for (const TAutoFillFieldsList& from : source.forms_) Add().Assign(from);
}

void TAutoFillDataList::RefreshSignatures() {
  for (TAutoFillFieldsList& form : forms_) {
    TPwdPassword* record = form.GetRecord();
    const TGuid guid = record != nullptr ? record->Guid() : TGuid{};
    const uint32_t index = form.Index();
    std::string text = form.SignatureText();
    TWipeString wipe{text};
    std::string digest = Digest(guid, index, text);
    // An empty digest never equals the 32 bytes just made, so a signature read from the file is
    // replaced here even when some values are hidden, unlike in UpToDateSignature.
    if (form.Signature.empty() || !SameBytes(digest, form.madeFrom_)) {
      form.Signature = AutoFillSignature(text, guid, index);
      form.madeFrom_ = std::move(digest);
    }
  }
}

void TAutoFillDataList::LoadFromStream(TCryptStream& stream) {
  const TPwdBase* base = Base();
  // The version decides whether each form has a signature to read; without a database
  // kPwdBaseVersion is assumed.
  const uint16_t version = base != nullptr ? base->Version() : kPwdBaseVersion;
  forms_.clear();
  // Every form reads plain bytes: a damaged count ends at the end of the data.
  const uint32_t count = stream.ReadValue<uint32_t>(true);
  for (uint32_t i = 0; i < count; ++i) Add().LoadFromStream(stream, version);
}

void TAutoFillDataList::SaveToStream(TCryptStream& stream) {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(forms_.size()), true);
  for (TAutoFillFieldsList& form : forms_) form.SaveToStream(stream);
}

}  // namespace pelorin
