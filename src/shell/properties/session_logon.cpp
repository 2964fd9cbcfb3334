#include "shell/properties/session_logon.h"

#include <algorithm>

#include "database/file/pwd_base.h"
#include "database/users/pwd_users.h"

namespace pelorin::shell {

SessionLogon CaptureLogon(const TPwdBase& db) {
  SessionLogon logon;
  logon.session_guids = db.SessionGuids();
  logon.user_name = db.UserName();
  logon.login_name = db.LoginName();
  logon.login_password = db.GetLoginPassword();
  return logon;
}

namespace {

bool AllKnown(const TPwdBase& db, const std::vector<TGuid>& guids) {
  return std::all_of(guids.begin(), guids.end(),
                     [&db](const TGuid& g) { return db.Users().FindByGuid(g) != nullptr; });
}

void LogOnFirstUser(TPwdBase& db) {
  if (db.Users().Count() > 0) db.Login(db.Users().GetItem(0)->Guid());
}

}  // namespace

void RestoreLogon(TPwdBase& db, const SessionLogon& logon) {
  if (db.Users().Count() == 0 || logon.session_guids.empty()) return;
  // A reload keeps the undo list: logging on the same user again must not clear it.
  const bool was_reloading = db.Reloading();
  db.SetReloading(true);
  struct Restore {
    TPwdBase& db;
    bool value;
    ~Restore() { db.SetReloading(value); }
  } restore{db, was_reloading};

  const std::vector<TGuid>& saved = logon.session_guids;
  if (!AllKnown(db, saved)) {
    LogOnFirstUser(db);
    return;
  }
  db.Login(saved.front());
  const std::vector<TGuid> now = db.SessionGuids();
  if (now != saved) {
    if (saved.size() > now.size() && std::equal(now.begin(), now.end(), saved.begin())) {
      // An account whose groups added to its own rights.
      db.SetSessionGroups(
          std::vector<TGuid>(saved.begin() + static_cast<long>(now.size()), saved.end()), true);
    } else {
      // A session whose groups alone made up its rights.
      db.SetSessionGroups(saved, false);
    }
    // Such a session shows the account's name, not the entry's.
    db.SetUserName(logon.user_name);
  }
  db.SetLoginName(logon.login_name);
  db.SetLoginPassword(logon.login_password.view());
}

}  // namespace pelorin::shell
