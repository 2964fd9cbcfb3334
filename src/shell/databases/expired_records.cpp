/*
 * Finds records whose expiry field lies before a given moment, for three uses: filling the record
 * list for one folder, counting through a folder tree, and a message box naming the databases
 * concerned. One test decides expiry for them all. The list shows only records that share the
 * folder's field list, while the count takes every sub-folder. The last function is separate: it
 * turns a stored user mark into a name.
 */
#include "shell/databases/expired_records.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/users/pwd_users.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "platform/accounts/accounts_sid_cache.h"
#include "platform/memory/wiping_memory.h"
#include "shell/databases/database_discovery.h"
#include "shell/databases/folder_contents.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {

namespace {

bool IsExpired(TPwdPassword& record, TDateTime now) {
  TPwdFieldsList* fields = record.GetFields();
  TPwdField* expires = fields != nullptr ? fields->FindByKind(kKindExpires) : nullptr;
  if (expires == nullptr) return false;
  TFieldBypass bypass(*expires);
  const double when = expires->GetAsDateTime();
  // The whole part is the day, so an empty date or a bare time such as 0.75 never counts as
  // expired.
  return std::trunc(when) != 0 && when < now;
}

}  // namespace

void ShowExpiredRecords(TPwdFolder& folder, gui::ListView& list) {
  // The tag stays 0 until the rows match the collected records, and also when the folder has no
  // database.
  list.SetTag(0);
  list.ClearSelection();
  TPwdBase* db = folder.GetBase();
  if (db == nullptr) {
    list.SetRowCount(0);
    return;
  }
  // Only the records listed under the folder's own columns: a sub-folder with fields of its own
  // has a node of its own.
  const TPwdFieldsList* fields = folder.GetFields();
  const TDateTime now = Now();
  db->CollectRecords([fields, now](TPwdPassword& record) {
    return record.GetFields() == fields && IsExpired(record, now);
  });
  list.SetRowCount(db->Records().Count());
  SortFolderRecords(folder);
  list.SetTag(reinterpret_cast<intptr_t>(&folder));
}

// Two expired records here and one in a sub-folder give 3; the caller's single `now` holds at
// every depth.
int32_t CountExpiredRecords(TPwdFolder& folder, TDateTime now) {
  int32_t count = 0;
  for (TPwdItem* item : folder.GetItems()->Items()) {
    if (item->IsFolder()) {
      count += CountExpiredRecords(*static_cast<TPwdFolder*>(item), now);
    } else if (IsExpired(*static_cast<TPwdPassword*>(item), now)) {
      ++count;
    }
  }
  return count;
}

void ReportExpiredRecords() {
  const TDateTime now = Now();
  ShellRunState().ExpiredCheckDate = std::trunc(now);
  std::string report;
  for (const std::unique_ptr<TPwdBase>& db : DatabaseList()) {
    // Noted before the load, so that only databases found closed are closed again after counting.
    const bool open = db->IsOpen();
    // The list holds closed databases without their trees: each is read here on its own (its
    // plain part, the tree included), counted and dropped again.
    if (!open && db->GetItems()->Empty()) db->LoadFromFile();
    const int32_t count = CountExpiredRecords(*db, now);
    if (!open) db->Close();
    if (count == 0) continue;
    if (!report.empty()) report += ",\r";
    report +=
        FormatText(LoadResString("%s (expired records: %d)"), {db->Name(), std::to_string(count)});
  }
  // The trees read for the count are gone; so is the memory they took.
  ReturnFreedMemory();
  if (report.empty()) return;
  MsgBox(LoadResString("The following databases contain expired records:") + "\r\r" + report + ".",
         MB_ICONWARNING);
}

// The text starts with the 16 raw GUID bytes; for a Windows group the rest is taken as a SID and
// resolved to the account. Exactly 16 bytes, or a SID without a name, give the user entry's own
// name.
void UserNameFromGuid(TPwdBase& database, std::string_view text, std::string& name) {
  name = "<unknown>";
  TGuid guid;
  if (text.size() < guid.bytes.size()) return;
  std::memcpy(guid.bytes.data(), text.data(), guid.bytes.size());
  const TPwdBaseUser* user = database.Users().FindByGuid(guid);
  if (user == nullptr) return;
  if (user->Kind() == kUserKindWindowsGroup && text.size() > guid.bytes.size()) {
    const std::string account = SidToNameCached(text.substr(guid.bytes.size()), false);
    if (!account.empty()) {
      name = account;
      return;
    }
  }
  name = user->Name();
}

}  // namespace pelorin::shell
