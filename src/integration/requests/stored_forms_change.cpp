#include "integration/requests/stored_forms_change.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_password.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shell_services.h"
#include "integration/requests/request_shell.h"

namespace pelorin {
namespace {

// The database's exclusive lock for the life of the object, once it was had.
class DatabaseLock {
 public:
  explicit DatabaseLock(TPwdBase& base)
      : base_(base), locked_(RequestShell().LockDatabase(base, gui::kLockWaitSeconds, false)) {}
  ~DatabaseLock() {
    if (locked_) RequestShell().UnlockDatabase(base_, false);
  }
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;

  bool Locked() const { return locked_; }
  // The database went away with the re-read: there is nothing left to unlock.
  void Forget() { locked_ = false; }

 private:
  TPwdBase& base_;
  bool locked_;
};

bool StillListed(const TPwdBase* base) {
  const std::vector<TPwdBase*> bases = RequestShell().DatabaseList();
  return std::find(bases.begin(), bases.end(), base) != bases.end();
}

TPwdPassword* FindRecord(TPwdBase& base, const TGuid& guid) {
  TPwdItem* item = base.FindByGuid(guid, true);
  return item != nullptr && !item->IsFolder() ? static_cast<TPwdPassword*>(item) : nullptr;
}

void ReportDeletedRecord() {
  MsgBox(LoadResString("Record was deleted by other user."), MB_ICONHAND);
}

}  // namespace

bool ChangeStoredForms(TPwdPassword& record, ListSelection selection,
                       const std::function<void(TPwdPassword& record)>& change) {
  TPwdBase* base = record.GetBase();
  if (base == nullptr) return false;
  gui::ShellServices& shell = RequestShell();
  TPwdPassword* current = &record;
  std::optional<DatabaseLock> lock;
  if (base->ConcurrentWrite()) {
    const TGuid guid = record.Guid();
    lock.emplace(*base);
    if (!lock->Locked()) return false;
    static_cast<void>(shell.RebuildTreeAndList(selection == ListSelection::kKeep,
                                               /*rescan=*/true, /*expand=*/true,
                                               /*only_if_changed=*/true));
    // A re-read replaces the items, and a database whose file went away is dropped.
    if (!StillListed(base)) {
      lock->Forget();
      ReportDeletedRecord();
      return false;
    }
    // One that could not be read again was closed with its items; the rebuild told why.
    if (!base->IsOpen()) return false;
    current = FindRecord(*base, guid);
    if (current == nullptr) {
      ReportDeletedRecord();
      return false;
    }
  }
  change(*current);
  if (base->Modified()) shell.SaveDatabase(*base, true);
  return true;
}

StoredFormRef StoredFormRefOf(TPwdPassword* record, const TAutoFillFieldsList* form) {
  if (record == nullptr || form == nullptr) return {};
  const int32_t index = record->AutoFill().IndexOf(form);
  if (index < 0) return {};
  return {index, form->Url};
}

TAutoFillFieldsList& BindingsTarget(TPwdPassword& record, const StoredFormRef& target) {
  TAutoFillDataList& forms = record.AutoFill();
  if (target.index >= 0 && target.index < forms.Count()) {
    TAutoFillFieldsList& form = forms.GetItem(target.index);
    if (form.Url == target.url) return form;
  }
  return forms.Add();
}

}  // namespace pelorin
