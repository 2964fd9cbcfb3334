/*
 * Reads and writes a record's stored web forms as a count followed by the forms and their
 * bindings, passing true on each stream call for the plain section. Loading replaces the list and
 * takes its version gate from the owner's base; saving has no gate and writes a signature for
 * every form.
 */
#include "database/auto_fill_data.h"

#include "database/crypt_stream.h"
#include "database/pwd_base.h"
#include "database/pwd_password.h"

namespace pelorin {

void TAutoFillDataList::LoadFromStream(TCryptStream& stream) {
  const TPwdBase* base = ownerRecord_ != nullptr ? ownerRecord_->GetBase() : nullptr;
  const uint16_t version = base != nullptr ? base->Version : kPwdBaseVersion;
  forms_.clear();
  // Every form and binding reads plain bytes: a damaged count ends at the end of the data.
  const uint32_t count = stream.ReadValue<uint32_t>(true);
  for (uint32_t i = 0; i < count; ++i) {
    TAutoFillFieldsList& form = forms_.emplace_back();
    form.Url = stream.ReadString(true);
    const uint32_t bindings = stream.ReadValue<uint32_t>(true);
    for (uint32_t j = 0; j < bindings; ++j) {
      TAutoFillField& binding = form.Bindings.emplace_back();
      binding.FormFieldName = stream.ReadString(true);
      // Ids travel as unsigned 32-bit values and are cast back, so -1 is stored as 4294967295 and
      // returns as -1.
      binding.FieldId = static_cast<int32_t>(stream.ReadValue<uint32_t>(true));
    }
    // Older data holds no signature; reading one would swallow the bytes of the next form, so the
    // field stays empty.
    if (version >= 22002) {
      form.Signature = stream.ReadString(true);
    }
  }
}

void TAutoFillDataList::SaveToStream(TCryptStream& stream) const {
  stream.WriteValue<uint32_t>(static_cast<uint32_t>(forms_.size()), true);
  for (const TAutoFillFieldsList& form : forms_) {
    stream.WriteString(form.Url, true);
    stream.WriteValue<uint32_t>(static_cast<uint32_t>(form.Bindings.size()), true);
    for (const TAutoFillField& binding : form.Bindings) {
      stream.WriteString(binding.FormFieldName, true);
      stream.WriteValue<uint32_t>(static_cast<uint32_t>(binding.FieldId), true);
    }
    stream.WriteString(form.Signature, true);
  }
}

}  // namespace pelorin
