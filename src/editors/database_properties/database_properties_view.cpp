/*
 * Wraps the properties dialog in the interface the shell works with, so that callers can fill and
 * read it without knowing the dialog's own type. PropertiesView owns the dialog, hands out
 * borrowed pointers to its controls and passes the other calls on to its fields and functions.
 * Callers fill in the values before showing the form, since the first show builds parts of the
 * dialog from them, and read them back after OK.
 */
#include "editors/database_properties/database_properties_view.h"

#include <utility>

#include "database/users/pwd_users.h"
#include "editors/database_properties/database_properties_dialog.h"
#include "editors/editor_services_impl.h"
#include "gui/controls/tab_control.h"
#include "gui/forms/form.h"

namespace pelorin {

namespace {

class PropertiesView : public gui::DatabasePropertiesView {
 public:
  explicit PropertiesView(std::unique_ptr<TDatabasePropertiesDialog> dialog)
      : d_(std::move(dialog)) {
    TDatabasePropertiesDialog& d = *d_;
    // The pointers are copied once, as these controls exist from construction on and belong to the
    // form. The algorithm boxes are not among them: they are made at the first show and reached
    // through CryptAlgorithms.
    c_ = {.OkButton = d.OkButton,
          .NameEdit = d.NameEdit,
          .PasswordEdit = d.PasswordEdit,
          .DescriptionEdit = d.DescriptionEdit,
          .FileNameEdit = d.FileNameEdit,
          .LocationList = d.LocationList,
          .ManageLocationsButton = d.ManageLocationsButton,
          .FirstUsersButton = d.AddUserButton,
          .RequireLogonBox = d.RequireLogonBox,
          .AutoLogonBox = d.AutoLogonBox,
          .ConcurrentWriteBox = d.ConcurrentWriteBox,
          .RememberSortBox = d.RememberSortBox,
          .LogChangesBox = d.LogChangesBox,
          .LogUserActionsBox = d.LogUserActionsBox,
          .LogServerEdit = d.LogServerEdit,
          .SkipMobileLogBox = d.SkipMobileLogBox,
          .OverrideAutoCloseBox = d.OverrideAutoCloseBox,
          .CloseInactiveBox = d.CloseInactiveBox,
          .SecondsSpin = d.SecondsSpin,
          .GlobalBackupRadio = d.GlobalBackupRadio,
          .OwnBackupRadio = d.OwnBackupRadio,
          .MakeBackupsBox = d.MakeBackupsBox,
          .CopiesSpin = d.CopiesSpin,
          .BackupFolderEdit = d.BackupFolderEdit};
    // The first show selects the General page; the page asked for follows it.
    TDatabasePropertiesDialog* raw = d_.get();
    // The dialog's own handler is moved into the new one and called from there, so its once-only
    // steps still run.
    d.Form->OnShow = [raw, this, first_show = std::move(d.Form->OnShow)](gui::Control& form) {
      // Must be read before the inner handler runs, because that sets Shown.
      const bool first = !raw->Shown;
      if (first_show) first_show(form);
      // Page 3, for example, opens Parameters; 0 leaves General in front. On later shows the page
      // last used stays.
      if (first && initial_page_ > 0) raw->Pages->SetCurrentIndex(initial_page_);
    };
  }

  gui::Form& DialogForm() override { return *d_->Form; }
  const gui::DatabasePropertiesControls& Controls() const override { return c_; }
  void SetDatabase(TPwdBase* database) override { d_->Database = database; }
  // A live reference: the boxes are ticked from it at the first show, and OK writes the new choice
  // into it.
  std::string& CryptAlgorithms() override { return d_->AlgorithmIds; }
  TPwdBaseUsersList& Users() override { return *d_->Users; }
  void SetReadOnlyView(bool read_only) override { d_->ReadOnly = read_only; }
  void SetInitialPage(int page) override { initial_page_ = page; }
  // Stays 0 until an OK has run the checks.
  int MoveAnswer() const override { return d_->LocationAnswer; }
  // The qualifier is needed because the plain name would find this member, which takes no
  // argument.
  void UpdateActionLogControls() override { pelorin::UpdateActionLogControls(*d_); }
  void UpdateBackupControls() override { pelorin::UpdateBackupControls(*d_); }
  void UpdateAutoCloseControls() override { pelorin::UpdateAutoCloseControls(*d_); }

 private:
  std::unique_ptr<TDatabasePropertiesDialog> d_;
  gui::DatabasePropertiesControls c_;
  int initial_page_ = 0;
};

}  // namespace

std::unique_ptr<gui::DatabasePropertiesView> NewDatabasePropertiesView(gui::Form* parent) {
  return std::make_unique<PropertiesView>(ShowDatabaseProperties(parent));
}

std::unique_ptr<gui::DatabasePropertiesView> EditorServicesImpl::BuildDatabaseProperties(
    gui::Form* parent) {
  return NewDatabasePropertiesView(parent);
}

}  // namespace pelorin
