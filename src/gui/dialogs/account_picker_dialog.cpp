#include "gui/dialogs/account_picker_dialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/prepare_dialog.h"
#include "gui/drawing/canvas.h"
#include "gui/forms/form.h"
#include "gui/languages/resource_strings.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

bool IsEveryone(const PickableAccount& account) {
  const auto sid = Sid::FromBytes(account.sid);
  return sid && sid->IsEveryone();
}

std::string KindText(const PickableAccount& account) {
  if (account.kind == AccountKind::kUser) return LoadResString("User");
  if (IsEveryone(account)) return LoadResString("Well-known group");
  return LoadResString("Group");
}

// Why a typed name cannot be chosen, in words the user can act on.
std::string RefusalText(std::string_view typed, uint32_t flags) {
  const std::string_view name = TrimAscii(typed);
  const AccountLookup lookup = LookupAccountKind(name);
  switch (lookup.kind) {
    case AccountKind::kUser:
      if (!(flags & kBrowseUsers)) {
        return FormatText(LoadResString("\"%s\" is a user account. Users cannot be chosen here."),
                          {name});
      }
      break;
    case AccountKind::kGroup: {
      const auto sid = Sid::FromBytes(lookup.sid);
      const bool everyone = sid && sid->IsEveryone();
      if (!(flags & (everyone ? kBrowseEveryone : kBrowseGroups))) {
        return FormatText(LoadResString("\"%s\" is a group. This group cannot be chosen here."),
                          {name});
      }
      break;
    }
    case AccountKind::kOther:
      return FormatText(LoadResString("No account named \"%s\" was found."), {name});
    case AccountKind::kFailed:
      if (lookup.status.code == kErrorInvalidAccountName) {
        return FormatText(LoadResString("\"%s\" is not a valid account name."), {name});
      }
      return FormatText(LoadResString("The account \"%s\" could not be looked up."), {name}) +
             "\r\n" + lookup.status.message;
  }
  // An account of a kind offered here whose name does not lead back to it alone (a second name
  // of an account, a name holding ";").
  return FormatText(
      LoadResString("\"%s\" cannot be chosen: the name does not identify a single account."),
      {name});
}

// The dialog's state: every account it knows (the listing, then the typed ones it resolved),
// the rows the filter leaves in the list, and the accounts chosen, in the order of choosing.
class AccountPickerDialog {
 public:
  AccountPickerDialog(gui::Form* owner, const std::string& title, uint32_t flags);

  std::string Run();

 private:
  void Build(gui::Form* owner, const std::string& title, bool complete);
  size_t Remember(PickableAccount account);
  void FillList();
  void SelectionChanged();
  void ShowChosen();
  bool AddTypedNames();
  void Accept();

  const uint32_t flags_;
  const bool single_;
  std::vector<PickableAccount> accounts_;
  std::map<std::string, size_t> index_by_sid_;
  std::vector<size_t> chosen_;
  bool filling_ = false;

  std::unique_ptr<gui::Form> form_;
  gui::Edit* filter_ = nullptr;
  gui::ListView* list_ = nullptr;
  gui::Label* chosen_label_ = nullptr;
  gui::Edit* name_edit_ = nullptr;
};

AccountPickerDialog::AccountPickerDialog(gui::Form* owner, const std::string& title, uint32_t flags)
    : flags_(flags), single_((flags & kBrowseSingleSelection) != 0) {
  PickableAccounts listed;
  {
    BusyScope busy;
    listed = EnumeratePickableAccounts(flags);
  }
  for (PickableAccount& account : listed.accounts) Remember(std::move(account));
  Build(owner, title, listed.complete);
  FillList();
}

size_t AccountPickerDialog::Remember(PickableAccount account) {
  if (const auto it = index_by_sid_.find(account.sid); it != index_by_sid_.end()) {
    return it->second;
  }
  const size_t index = accounts_.size();
  index_by_sid_.emplace(account.sid, index);
  accounts_.push_back(std::move(account));
  return index;
}

void AccountPickerDialog::Build(gui::Form* owner, const std::string& title, bool complete) {
  form_ =
      gui::NewDialogForm(owner, title.empty() ? LoadResString("Select Accounts") : title, 460, 391);
  gui::Form& form = *form_;
  form.SetName("AccountPicker");
  form.SetFont(gui::FontSpec{"", 14});

  gui::Label* location =
      gui::NewLabel(form, FormatText(LoadResString("Location: %s"), {LocalAccountDomain()}));
  location->SetName("LocationLabel");
  location->SetBounds(12, 12, 436, 14);

  gui::Label* filter_label = gui::NewLabel(form, LoadResString("Filter:"));
  filter_label->SetName("FilterLabel");
  filter_label->SetBounds(12, 39, 88, 14);
  filter_ = gui::NewEdit(form);
  filter_->SetName("FilterEdit");
  filter_->SetBounds(104, 35, 344, 21);
  filter_->OnChange = [this](gui::Control&) { FillList(); };

  list_ = gui::NewListView(form, gui::ListViewStyle::kReport, false, !single_);
  list_->SetName("AccountList");
  list_->SetBounds(12, 64, 436, 200);
  list_->AddColumn(LoadResString("Name"), 176);
  list_->AddColumn(LoadResString("Kind"), 116);
  list_->AddColumn(LoadResString("Description"), 120);
  list_->OnSelectionChange = [this](gui::ListView&) { SelectionChanged(); };

  chosen_label_ = gui::NewLabel(form, "");
  chosen_label_->SetName("ChosenLabel");
  chosen_label_->SetBounds(12, 272, 436, 14);

  gui::Label* name_label = gui::NewLabel(form, LoadResString("Account name:"));
  name_label->SetName("NameLabel");
  name_label->SetBounds(12, 301, 88, 14);
  name_edit_ = gui::NewEdit(form);
  name_edit_->SetName("NameEdit");
  name_edit_->SetBounds(104, 297, 263, 21);
  gui::Button* add = gui::NewButton(form, LoadResString("&Add"));
  add->SetName("AddButton");
  add->SetBounds(373, 296, 75, 23);
  add->OnClick = [this](gui::Control&) {
    AddTypedNames();
    name_edit_->SetFocus();
  };

  // Two lines of room: translations run longer than the English texts.
  gui::Label* hint = gui::NewWordWrapLabel(
      form, complete ? LoadResString("Accounts that are not listed can be added by their names.")
                     : LoadResString("The list is incomplete: add other accounts by their names."));
  hint->SetName("HintLabel");
  hint->SetBounds(104, 322, 344, 28);

  gui::Button* ok = gui::NewButton(form, LoadResString("OK"));
  ok->SetName("OkButton");
  ok->SetBounds(292, 358, 75, 23);
  ok->OnClick = [this](gui::Control&) { Accept(); };
  gui::Button* cancel = gui::NewButton(form, LoadResString("Cancel"));
  cancel->SetName("CancelButton");
  cancel->SetBounds(373, 358, 75, 23);
  cancel->SetModalResultOnClick(gui::kModalCancel);
  form.SetDefaultButton(ok);
  form.SetCancelButton(cancel);
  // A double click on an account chooses it (it is selected by the click) and closes.
  list_->OnDoubleClick = [this, ok](gui::Control&) {
    if (list_->SelectedCount() > 0) ok->Click();
  };

  form.SetActiveControl(filter_);
  form.CenterOver(owner);
  PrepareDialog(form, true);
  ShowChosen();
}

// Shows the accounts the filter leaves, the chosen ones among them selected.
void AccountPickerDialog::FillList() {
  filling_ = true;
  list_->ClearItems();
  int current = -1;
  for (const PickableAccount& account : FilterPickableAccounts(accounts_, filter_->Text())) {
    const size_t index = index_by_sid_.at(account.sid);
    const int row = list_->AddItem(account.name, static_cast<intptr_t>(index));
    list_->SetItemText(row, 1, KindText(account));
    list_->SetItemText(row, 2, account.description);
    if (std::find(chosen_.begin(), chosen_.end(), index) != chosen_.end()) {
      list_->SetSelected(row, true);
      current = row;
    }
  }
  if (current >= 0) {
    list_->SetCurrentRow(current);
    list_->EnsureVisible(current);
  }
  filling_ = false;
}

// Keeps the chosen accounts in the order the user chose them: rows that were deselected leave,
// rows newly selected join at the end (in row order when several join at once). Chosen
// accounts that the filter hides stay chosen; a single selection is whatever the list selects.
void AccountPickerDialog::SelectionChanged() {
  if (filling_) return;
  std::vector<size_t> selected;
  for (const int row : list_->SelectedRows()) {
    selected.push_back(static_cast<size_t>(list_->ItemData(row)));
  }
  if (single_) {
    chosen_ = selected;
  } else {
    std::vector<size_t> shown;
    for (int row = 0; row < list_->RowCount(); ++row) {
      shown.push_back(static_cast<size_t>(list_->ItemData(row)));
    }
    std::erase_if(chosen_, [&](size_t index) {
      return std::find(shown.begin(), shown.end(), index) != shown.end() &&
             std::find(selected.begin(), selected.end(), index) == selected.end();
    });
    for (const size_t index : selected) {
      if (std::find(chosen_.begin(), chosen_.end(), index) == chosen_.end()) {
        chosen_.push_back(index);
      }
    }
  }
  ShowChosen();
}

void AccountPickerDialog::ShowChosen() {
  std::string names;
  for (const size_t index : chosen_) {
    if (!names.empty()) names += "; ";
    names += accounts_[index].name;
  }
  const std::string text =
      FormatText(LoadResString("Chosen: %s"),
                 {names.empty() ? LoadResString("(none)") : std::string_view(names)});
  chosen_label_->SetText(
      gui::ElideText(text, chosen_label_->Font(), chosen_label_->Width(), false));
}

// Resolves the names typed in the name box (several separated by ";" where several accounts may
// be chosen) and chooses them. A name that does not resolve is reported, nothing is chosen and
// the box keeps its text; returns false then.
bool AccountPickerDialog::AddTypedNames() {
  const std::string text = name_edit_->Text();
  std::vector<std::string_view> names;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find(kPickedAccountSeparator, start);
    if (end == std::string::npos) end = text.size();
    const std::string_view name = TrimAscii(std::string_view(text).substr(start, end - start));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  if (names.empty()) return true;

  const auto refuse = [this](const std::string& message) {
    MsgBox(message, MB_ICONWARNING);
    name_edit_->SetFocus();
    name_edit_->SelectAll();
    return false;
  };
  if (single_ && names.size() > 1) {
    return refuse(LoadResString("Only one account can be chosen here."));
  }
  std::vector<PickableAccount> resolved;
  for (const std::string_view name : names) {
    auto account = ResolvePickableAccount(name, flags_);
    if (!account) return refuse(RefusalText(name, flags_));
    resolved.push_back(std::move(*account));
  }

  if (single_) chosen_.clear();
  for (PickableAccount& account : resolved) {
    const size_t index = Remember(std::move(account));
    if (std::find(chosen_.begin(), chosen_.end(), index) == chosen_.end()) {
      chosen_.push_back(index);
    }
  }
  name_edit_->SetText("");
  FillList();
  ShowChosen();
  return true;
}

void AccountPickerDialog::Accept() {
  if (!AddTypedNames()) return;
  form_->SetModalResult(gui::kModalOk);
}

std::string AccountPickerDialog::Run() {
  if (form_->ShowModal() != gui::kModalOk) return {};
  std::vector<PickableAccount> chosen;
  for (const size_t index : chosen_) chosen.push_back(accounts_[index]);
  return JoinPickedAccounts(chosen, flags_);
}

}  // namespace

std::string BrowseWindowsAccounts(gui::Form* owner, const std::string& title,
                                  const std::string* initial_domain, uint32_t flags) {
  // Every account of this system belongs to this computer's domain: there is no other place to
  // start in, so the initial domain chooses nothing.
  static_cast<void>(initial_domain);
  AccountPickerDialog dialog(owner, title, flags);
  return dialog.Run();
}

}  // namespace pelorin
