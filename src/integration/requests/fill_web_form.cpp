#include <memory>
#include <string>

#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_password.h"
#include "gui/application/wait_cursor.h"
#include "integration/forms/form_data.h"
#include "integration/matcher/compare_urls.h"
#include "integration/requests/hook_request.h"
#include "integration/requests/request_wizard.h"
#include "integration/requests/stored_forms_change.h"

namespace pelorin {
namespace {

// The action-log code of filling a web form.
constexpr int32_t kLogActionFillForm = 10;
// Stored forms from this level on are for the page whose bindings were all cleared.
constexpr int32_t kSameSiteLevel = 80;

// The text the action log keeps of a fill: the address, or the page title followed by "/".
std::string FillLogText(const TFormData& form) {
  return form.LogByAddress ? form.Address : form.Title + "/";
}

// With every binding of the page cleared, the record forgets the page: every stored form of the
// site goes, the emptied one with them.
void DropFormsOfSite(TPwdPassword& record, const TAutoFillFieldsList& emptied,
                     const std::string& page_url) {
  TAutoFillDataList& forms = record.AutoFill();
  for (int32_t i = forms.Count() - 1; i >= 0; --i) {
    TAutoFillFieldsList& stored = forms.GetItem(i);
    if (&stored == &emptied || CompareUrls(stored.Url, page_url, false) >= kSameSiteLevel) {
      forms.Delete(i);
    }
  }
}

}  // namespace

void FillWebFormFromRecord(TFormData& form) {
  BeginWait();
  std::unique_ptr<RequestWizard> wizard = RunRequestWizard(form, WizardMode::kFill);
  if (wizard == nullptr) return;
  // The wizard has written the values to fill into the inputs and marked the unbound ones.
  TPwdPassword* record = wizard->Record();
  if (record == nullptr || record->GetBase() == nullptr) return;
  const TGuid guid = record->Guid();
  if (!LogUserAction(*record->GetBase(), kLogActionFillForm, &guid, -1, nullptr, nullptr,
                     FillLogText(form))) {
    return;
  }
  SendFormDataToWindow(form, FillSource::kRecord);
  if (!wizard->SaveFieldBindingsChecked()) return;
  const StoredFormRef target_ref = StoredFormRefOf(record, wizard->TargetForm());
  static_cast<void>(ChangeStoredForms(*record, ListSelection::kDrop, [&](TPwdPassword& found) {
    wizard->SetRecord(&found);
    TAutoFillFieldsList& target = BindingsTarget(found, target_ref);
    wizard->StoreFieldBindings(target);
    if (target.Count() == 0) DropFormsOfSite(found, target, form.Url);
  }));
}

}  // namespace pelorin
