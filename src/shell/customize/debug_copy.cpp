/*
 * Produces a copy of a database whose contents are overwritten with random values. The command
 * checks the user's right, takes the options, saves pending changes and calls MakeDebugCopy. That
 * function copies the file, opens the copy as a second database, has DestroySensitiveData change
 * it in memory and then saves it under a lock. Until that save the new file still holds the real
 * content, so a failure on the way must delete it.
 */
#include "shell/customize/debug_copy.h"

#include <unistd.h>

#include <memory>
#include <set>
#include <string_view>

#include "crypto/password_digest.h"
#include "database/attachments/record_attachments.h"
#include "database/changes/change_log.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/action.h"
#include "gui/services/shell_services.h"
#include "platform/files/checked_io.h"
#include "platform/settings/database_locations.h"
#include "platform/settings/settings_store.h"
#include "platform/system/random.h"
#include "platform/text_time/text.h"
#include "shell/backup/database_file_copy.h"
#include "shell/commands/database_folder/command_support.h"
#include "shell/customize/debug_copy_dialog.h"
#include "shell/databases/logon.h"
#include "shell/databases/shared_database_lock.h"
#include "shell/databases/view_refresh.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_handlers.h"

namespace pelorin::shell {

namespace {

constexpr const char kOptionsSection[] = "Options";
constexpr const char kPasswordKey[] = "DebugCopyPassword";
// Shows "Create debug copy..." in the Database menu; the command is hidden otherwise.
constexpr const char kShowCommandKey[] = "ShowDebugCopy";
constexpr const char kCreated[] = "Debug database copy was created.\rLocate debug database file?";
constexpr size_t kRandomPasswordLength = 12;
constexpr std::string_view kRandomCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// Random dates fall into 2000-01-01 .. 2030-12-31 (day numbers of TDateTime).
constexpr uint32_t kFirstRandomDay = 36526;
// 31 years of 365 days plus 8 leap days (2000 to 2028) make 11323. The offsets run from 0 to
// 11322, so the last day number is 47848.
constexpr uint32_t kRandomDays = 11323;

// A random value of the field's own type into the bound record's value.
void RandomizeValue(TPwdField& field, size_t text_length) {
  switch (field.DataType()) {
    case kDataTypeDate:
      // The time of day is a random minute as a fraction of a day: minute 90 of 1440 gives 0.0625,
      // which is 01:30.
      field.SetAsDateTime(kFirstRandomDay + RandomBelow(kRandomDays) +
                          RandomBelow(24 * 60) / (24.0 * 60.0));
      break;
    case kDataTypeInteger:
      field.SetAsInteger(static_cast<int32_t>(RandomBelow(1000000)));
      break;
    case kDataTypeFloat:
      // Gives two decimals, from 0 to 999999.99; a draw of 12345 becomes 123.45.
      field.SetAsFloat(RandomBelow(100000000) / 100.0);
      break;
    case kDataTypeCheckbox:
      field.SetAsBoolean(RandomBelow(2) == 1);
      break;
    case kDataTypeRaw16:
      break;  // a program-filled identity, no user data
    default:
      // Types not named above are treated as text and keep their length.
      field.SetAsText(RandomDebugText(text_length));
      break;
  }
}

void DestroyRecordValues(TPwdPassword& record, bool destroy_title) {
  TPwdFieldsList& fields = *record.GetFields();
  // The title is the first field in sorted order, so starting at 1 spares it.
  for (int32_t i = destroy_title ? 0 : 1; i < fields.Count(); ++i) {
    TPwdField& field = *fields.GetSortedItem(i);
    if (field.Kind() >= kFirstSystemKind) continue;
    std::string shown;
    {
      // The bypass lasts only while the shown text is read; it has ended before the new value is
      // written.
      TFieldBypass bypass(field);
      shown = field.GetDisplayText();
    }
    // Empty values stay empty, so the copy still shows which fields were filled in.
    if (shown.empty()) continue;
    // Counts characters, not bytes: a two-byte "é" is replaced by one letter or digit.
    RandomizeValue(field, Utf8CharacterCount(shown));
  }
}

void DestroyChangeLog(TPwdBase& copy) {
  TPwdBaseChangesLog& log = copy.ChangesLog();
  for (int32_t i = 0; i < log.Count(); ++i) {
    TPwdBaseChangeRec& change = log.GetItem(i);
    // Only filled values are replaced, so an entry still shows whether it had an old or a new one.
    // The new length is 5 to 14 whatever the real length was.
    if (!change.GetOldValue().empty()) change.SetOldValue(RandomDebugText());
    if (!change.GetNewValue().empty()) change.SetNewValue(RandomDebugText());
  }
}

}  // namespace

std::string DebugCopyPassword() {
  std::string stored;
  if (SettingsGroup group(false); group) {
    stored = AppSettings().ReadString(kOptionsSection, kPasswordKey, "");
  }
  // Without a stored setting each call gives a different password, so a caller must ask once and
  // pass the result on.
  return !stored.empty() ? stored : RandomDebugText(kRandomPasswordLength);
}

std::string RandomDebugText(std::optional<size_t> length) {
  // The draw is 0 to 9, hence 5 to 14 characters. A given length of 0 is kept and yields an empty
  // text.
  const size_t count = length.value_or(5 + RandomBelow(10));
  std::string text;
  text.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    text += kRandomCharacters[RandomBelow(static_cast<uint32_t>(kRandomCharacters.size()))];
  }
  return text;
}

void DestroySensitiveData(TPwdBase& copy, const DebugCopyOptions& options,
                          const std::string& password) {
  copy.SetName(copy.Name() + " (DEBUG)");
  copy.SetPassword(password);
  // The root keeps its name; every other folder is renamed once.
  std::set<const TPwdFolder*> renamed{&copy};
  // A copy of the list is walked, so edits and posts within the loop cannot upset the iteration.
  const std::vector<TPwdItem*> records = copy.AllRecords().Items();
  for (TPwdItem* item : records) {
    auto* record = dynamic_cast<TPwdPassword*>(item);
    if (record == nullptr) continue;
    TPwdFolder* folder = record->GetParent();
    // The insertion stands last in the condition and succeeds once per folder, so a second record
    // of the same folder does not rename it again. The root is in the set from the start and
    // always fails here.
    if (options.destroy_folder_names && folder != nullptr && renamed.insert(folder).second) {
      folder->Edit();
      folder->SetName(folder->MakeUniqueName(RandomDebugText()));
      folder->Post();
    }
    // Values and attachments are changed between Edit and Post, so one record's changes are posted
    // together.
    record->Edit();
    DestroyRecordValues(*record, options.destroy_titles);
    if (options.destroy_attachments && record->Files() != nullptr) {
      TPwdFilesList& files = *record->Files();
      while (files.Count() > 0) files.Delete(files.Count() - 1);
    }
    record->Post();
  }
  DestroyChangeLog(copy);
  // Users are given the digest of the password, whereas the database above takes the password
  // itself.
  const std::string digest = Sha1Digest(password);
  for (TPwdBaseUser* user : copy.Users().Items()) user->SetPassword(digest);
}

std::optional<std::string> MakeDebugCopy(TPwdBase& source, const DebugCopyOptions& options,
                                         const std::string& password) {
  const std::string target = NewDatabaseFileName(FolderOf(source.FileName()));
  // Never replaces a file that took the name meanwhile; a failed copy leaves no file behind.
  CopyDatabaseFile(source.FileName(), target, CopyTarget::kNewFile);
  std::unique_ptr<TPwdBase> copy;
  // The copy lets go of its file (and its lock) before the file is deleted.
  auto discard = [&] {
    // Holds `copy` by reference, so it serves both before the database object exists and after it
    // has been opened or locked.
    if (copy != nullptr && copy->IsLocked()) copy->UnlockDatabase(true);
    copy.reset();
    ::unlink(target.c_str());
  };
  try {
    copy = std::make_unique<TPwdBase>();
    copy->SetFileName(target);
    {
      // The source's password is needed only for opening, and its buffer is destroyed at the end
      // of this block. The copied file still has that password at this point.
      const SecureBuffer source_password = source.GetPassword();
      copy->Open(source_password.view());
    }
    TGuid user;
    source.GetUserGuid(user);
    // The copy is logged in as the source's user before its contents are changed.
    copy->Login(user);
    DestroySensitiveData(*copy, options, password);
    // Failing to get the lock is no error: the file goes and the caller receives nullopt.
    if (!LockDatabase(*copy, gui::kLockWaitSeconds, false)) {
      discard();
      return std::nullopt;
    }
    // Only now does the file lose the real content; the changes so far were made in memory.
    copy->Save();
    UnlockDatabase(*copy, false);
    copy.reset();
  } catch (...) {
    discard();
    throw;
  }
  return target;
}

void CreateDebugCopy(TMainForm& mf) {
  TPwdBase* db = CurrentDatabase(mf);
  if (db == nullptr || !db->IsOpen() || !CurrentUserHasRight("A", db)) return;
  // Fetched before the dialog, which shows it, and passed on unchanged, so the user reads the very
  // password the copy will have.
  const std::string password = DebugCopyPassword();
  std::unique_ptr<TDebugCopyDialog> dialog = ShowDebugCopyDialog(mf.Ui().Form, password);
  if (dialog->Form->ShowModal() != gui::kModalOk) return;
  // The ticks are copied out here because the boxes go with the dialog just below.
  const DebugCopyOptions options{.destroy_titles = dialog->DestroyTitlesBox->Checked(),
                                 .destroy_folder_names = dialog->DestroyFolderNamesBox->Checked(),
                                 .destroy_attachments = dialog->DestroyAttachmentsBox->Checked()};
  dialog.reset();
  std::optional<std::string> made;
  try {
    BusyScope busy;
    // The file holds the current state first.
    if (HasCommand(Command::kSave) && db->Modified() && !db->ConcurrentWrite()) {
      // The copy is made from the file, not from memory, so unsaved changes would be missing from
      // it. A database with concurrent writing is not saved here.
      RunCommand(mf, Command::kSave);
    }
    made = MakeDebugCopy(*db, options, password);
  } catch (...) {
    // The busy state is lifted before the error travels on to whoever reports it.
    ResetBusy();
    throw;
  }
  if (!made) return;
  if (HasCommand(Command::kRefresh)) {
    RunCommand(mf, Command::kRefresh);
  } else {
    // Used when no refresh command is installed, so that the new file can still appear in the
    // tree.
    RefreshTree(mf, true, false);
  }
  if (MsgBox(kCreated, MB_YESNO | MB_ICONQUESTION) == IDYES) {
    (void)OpenDocument(FolderOf(*made));
  }
}

void InstallDebugCopyHandlers(MainFormHandlers& h) {
  // The present handler is taken out before its slot is filled again, and runs first inside the
  // new one.
  MainFormHandlers::FormHandler init = std::move(h.InitMainForm);
  h.InitMainForm = [init](TMainForm& mf) {
    if (init) init(mf);
    bool show = false;
    if (SettingsGroup group(false); group) {
      show = AppSettings().ReadBool(kOptionsSection, kShowCommandKey, false);
    }
    // The action is only ever made visible here; without the setting its state is left as it was.
    if (show) mf.Ui().actDebugCopy->SetVisible(true);
  };
}

}  // namespace pelorin::shell
