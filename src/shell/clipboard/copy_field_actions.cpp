// The field-copy actions of the main window and what they copy.
#include <exception>
#include <string>

#include "crypto/secure_wipe.h"
#include "database/file/log_client_link.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/protected_string.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tree_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "gui/menus_keys/action.h"
#include "platform/settings/settings_store.h"
#include "shell/clipboard/main_form_clipboard.h"
#include "shell/databases/databases_tree.h"
#include "shell/mainwindow/main_form.h"

namespace pelorin::shell {

namespace {

// Used both when the actions are built and when a value is read, so a field index passed in
// directly cannot copy a field of another type or kind.
bool IsCopyable(const TPwdField& field) {
  const uint8_t kind = field.Kind();
  return field.DataType() == kDataTypeString &&
         (kind == kKindRegular || kind == kKindPassword || kind == kKindUrl);
}

bool IsPassword(const TPwdField& field) { return field.Kind() == kKindPassword; }

bool MayViewPasswords(const TPwdPassword& record) { return record.HasRight("V", true); }

// A password that the session may see in clear goes to the clipboard only once the action log
// has it; without right "V" its masked text is copied and nothing is logged.
bool MayCopy(TPwdPassword& record, const TPwdField& field) {
  if (!IsPassword(field) || !MayViewPasswords(record)) {
    return true;
  }
  TPwdBase* db = record.GetBase();
  // A record without a database, or an action that could not be logged, refuses the copy.
  return db != nullptr && LogUserAction(*db, kLogActionPasswordCopied, &record.Guid(), field.Id());
}

// The field's reveal flag for one read; cleared again on every path.
class RevealScope {
 public:
  // The flag ends at 0 whatever it was before, so two scopes on one field must not be nested: the
  // inner one would end the outer one's reveal.
  RevealScope(TPwdField& field, bool reveal) : field_(field) { field_.Bypass = reveal ? 1 : 0; }
  ~RevealScope() { field_.Bypass = 0; }
  RevealScope(const RevealScope&) = delete;
  RevealScope& operator=(const RevealScope&) = delete;

 private:
  TPwdField& field_;
};

// The field's display text as the copy gives it, at once in its protected form.
SecureBuffer ProtectedDisplayText(TPwdPassword& record, TPwdField& field) {
  const bool reveal = MayViewPasswords(record);
  std::string text;
  {
    // The inner block limits the reveal to this one read; the flag is already cleared when the
    // text is being protected.
    RevealScope scope(field, reveal);
    text = field.GetDisplayText();  // a password without right "V": its masked text
  }
  std::string protected_text = ProtectString(text);
  // A string releases its memory without clearing it, so both the display text and the
  // intermediate protected string are overwritten by hand.
  SecureZero(text.data(), text.size());
  SecureBuffer result(protected_text);
  SecureZero(protected_text.data(), protected_text.size());
  return result;
}

// Picks the topmost selected row whatever order the list reports: rows 5, 2 and 7 give 2. The row
// number serves directly as an index into the database's current records, hence the check against
// their count.
TPwdPassword* FirstSelectedRecord(TMainForm& mf) {
  TPwdBase* db = mf.Workspace().CurrentDatabase;
  if (db == nullptr || !db->IsOpen() || mf.Ui().RecordList == nullptr) {
    return nullptr;
  }
  int first = -1;
  for (const int row : mf.Ui().RecordList->SelectedRows()) {
    if (first < 0 || row < first) first = row;
  }
  if (first < 0 || first >= db->Records().Count()) {
    return nullptr;
  }
  return dynamic_cast<TPwdPassword*>(db->Records().GetItem(first));
}

// An unused action's tag of -1 gives null here, as does an index past the end of this record's
// list.
TPwdField* FieldAt(TPwdFieldsList& fields, int32_t index) {
  return index >= 0 && index < fields.Count() ? fields.GetItem(index) : nullptr;
}

// Returns empty values when there is no record or the first field is refused. A refusal of the
// second value leaves the first one usable.
CopiedValues ReadCopiedValues(TMainForm& mf, int32_t field_index) {
  CopiedValues values;
  TPwdPassword* record = FirstSelectedRecord(mf);
  if (record == nullptr) {
    return values;
  }
  TPwdFieldsList& fields = *record->GetFields();
  TPwdField* first = FieldAt(fields, field_index);
  // The order matters: MayCopy writes to the action log, so it comes last and a field that cannot
  // be copied leaves no entry.
  if (first == nullptr || !IsCopyable(*first) || !MayCopy(*record, *first)) {
    return values;
  }
  values.pending = ProtectedDisplayText(*record, *first);
  // The second value: the first visible and enabled entry whose field is of the other kind.
  const auto& tags = MainFormClipboard().copy_field_tags;
  for (int i = 0; i < kCopyFieldActionCount; ++i) {
    const gui::Action* action = mf.Ui().actCopyField[static_cast<size_t>(i)];
    if (action == nullptr || !action->Visible() || !action->Enabled()) continue;
    TPwdField* other = FieldAt(fields, tags[static_cast<size_t>(i)]);
    // After a password the search is for a field that is not one, and the other way round; a user
    // name can thus follow its password or precede it.
    if (other == nullptr || IsPassword(*other) == IsPassword(*first)) continue;
    // A queued password is logged at this point, not when it is pasted.
    if (IsCopyable(*other) && MayCopy(*record, *other)) {
      values.queued = ProtectedDisplayText(*record, *other);
    }
    // Only the first entry of the other kind is tried. If it is refused nothing is queued, and
    // later entries are not considered.
    break;
  }
  return values;
}

// The time a copied value stays pasteable: the optional setting, else 60 s.
uint32_t WithdrawalTime() {
  int32_t seconds = 0;
  if (SettingsGroup group(false); group) {
    seconds = AppSettings().ReadInteger("", kClipboardTimeoutKey, 0);
  }
  // Accepts 1 to 86400 seconds: 30 gives 30000 ms, while 0, a negative number or 90000 falls back
  // to the default. The upper limit also keeps the product within 32 bits.
  return seconds > 0 && seconds <= 24 * 3600 ? static_cast<uint32_t>(seconds) * 1000
                                             : kClipboardWithdrawalMs;
}

// The folder whose fields the actions offer: the selected tree item's, in an open database.
TPwdFolder* SelectedFolder(TMainForm& mf) {
  if (mf.Ui().Tree == nullptr) {
    return nullptr;
  }
  const intptr_t data = GetSelectedTreeItem(*mf.Ui().Tree, true);
  // Tree data can be a marker instead of an item's address, so this must be ruled out before the
  // value is cast to a pointer and used.
  if (data == 0 || IsMarker(data)) {
    return nullptr;
  }
  auto* folder = dynamic_cast<TPwdFolder*>(reinterpret_cast<TPwdItem*>(data));
  if (folder == nullptr || folder->GetBase() == nullptr || !folder->GetBase()->IsOpen()) {
    return nullptr;
  }
  return folder;
}

// Sets only what differs, so that the idle step's rebuild leaves the menus alone.
void SetCopyAction(gui::Action& action, const std::string& caption, int digit, bool visible) {
  if (action.Caption() != caption) action.SetCaption(caption);
  gui::Shortcut shortcut;
  if (visible) {
    shortcut.key = '0' + digit;
    shortcut.shift.control = true;
  }
  if (!(action.GetShortcut() == shortcut)) action.SetShortcut(shortcut);
  if (action.Visible() != visible) action.SetVisible(visible);
}

}  // namespace

// Fills the actions from the front in two passes over the sorted fields, passwords first. For the
// fields Title, User, Password and URL in that order, action 1 copies Password, action 2 User and
// action 3 URL; Title is skipped. Without a usable folder all nine actions are hidden.
void BuildCopyActions(TMainForm& mf) {
  auto& tags = MainFormClipboard().copy_field_tags;
  size_t used = 0;
  if (TPwdFolder* folder = SelectedFolder(mf)) {
    TPwdFieldsList& fields = *folder->GetFields();
    const std::string format = LoadResString(kCopyFieldCaption);
    auto take = [&](TPwdField& field) {
      if (used == tags.size()) return;
      gui::Action* action = mf.Ui().actCopyField[used];
      // Stores the field's own index and not its sorted position, because the copy looks the field
      // up in the unsorted list.
      tags[used] = field.Index();
      if (action != nullptr) {
        SetCopyAction(*action, FormatText(format, {field.Name()}), static_cast<int>(used) + 1,
                      true);
      }
      // The place is used up even when its action is missing, so tags and actions keep the same
      // numbering.
      ++used;
    };
    // The loop ends when GetSortedItem returns null past the last field.
    for (int32_t i = 0; TPwdField* field = fields.GetSortedItem(i); ++i) {
      if (IsCopyable(*field) && IsPassword(*field)) take(*field);
    }
    bool first_skipped = false;
    for (int32_t i = 0; TPwdField* field = fields.GetSortedItem(i); ++i) {
      if (!IsCopyable(*field) || IsPassword(*field)) continue;
      if (!first_skipped) {
        first_skipped = true;  // the title, with the default fields
        continue;
      }
      take(*field);
    }
  }
  for (size_t i = used; i < tags.size(); ++i) {
    // Old tags are cleared together with the actions, so a late click finds -1 and copies nothing
    // instead of a field of the previous folder.
    tags[i] = -1;
    if (gui::Action* action = mf.Ui().actCopyField[i]) {
      SetCopyAction(*action, "", static_cast<int>(i) + 1, false);
    }
  }
}

void CopyFieldToClipboard(TMainForm& mf, int32_t field_index) {
  TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
  if (clipboard == nullptr) {
    return;
  }
  try {
    // The values are read by a callback, so errors from reading and from taking the clipboard end
    // in the same handler. It captures local variables by reference and must therefore run before
    // this method returns.
    clipboard->Copy([&] { return ReadCopiedValues(mf, field_index); }, WithdrawalTime());
  } catch (...) {
    ResetBusy();
    ShowError("", std::current_exception());
  }
}

void CopySecretText(std::string_view text) {
  TOnePasteClipboard* clipboard = MainFormClipboard().clipboard.get();
  if (clipboard == nullptr) {
    // Unlike the field copy, errors here go to the caller, which has to show them.
    throw Exception(LoadResString("The clipboard is not available."));
  }
  clipboard->Copy(
      [text] {
        CopiedValues values;
        std::string protected_text = ProtectString(text);
        // Only the first value is set; the queued one stays empty. The temporary protected string
        // is wiped here, while the clear text remains the caller's to wipe.
        values.pending = SecureBuffer(protected_text);
        SecureZero(protected_text.data(), protected_text.size());
        return values;
      },
      WithdrawalTime());
}

void CopyFieldAction(TMainForm& mf, int action_index) {
  if (action_index < 0 || action_index >= kCopyFieldActionCount) {
    return;
  }
  const int32_t tag = MainFormClipboard().copy_field_tags[static_cast<size_t>(action_index)];
  // A negative tag marks an action without a field, so the click ends here without touching the
  // clipboard.
  if (tag >= 0) {
    CopyFieldToClipboard(mf, tag);
  }
}

// Runs the action itself, so the button takes the same path as the menu entry. As passwords are
// placed first, this is normally the folder's first password, if it has one.
void CopyButtonCommand(TMainForm& mf) {
  for (gui::Action* action : mf.Ui().actCopyField) {
    if (action != nullptr && action->Visible() && action->Enabled()) {
      action->Execute();
      return;
    }
  }
}

}  // namespace pelorin::shell
