/*
 * Decides whether OK in the database properties dialog may go through, and builds the cipher id
 * string and the cipher captions. CheckPropertiesOk runs the name, password, users and location
 * steps in that order and stops at the first one that refuses, so at most one error reaches the
 * caller. The users step writes to the caller's list while it checks, which is why the first
 * entry's rights and enabled state are saved beforehand and put back on a refusal. Questions go
 * out through the callback, so no window is opened from here.
 */
#include "editors/database_properties/properties_checks.h"

#include <cstdlib>

#include "database/users/pwd_users.h"
#include "editors/users/user_entry_store.h"
#include "gui/dialogs/message_box.h"
#include "platform/text_time/text.h"

namespace pelorin::editors {

namespace {

PropertiesOkOutcome Refuse(std::string error, PropertiesPage page, PropertiesFocus focus) {
  PropertiesOkOutcome outcome;
  outcome.error = std::move(error);
  outcome.page = page;
  outcome.focus = focus;
  return outcome;
}

// The password step; empty when the password passes or is kept.
std::string PasswordError(const PropertiesOkInput& input) {
  // The untouched mask means the stored password is kept, so neither the retyped text nor the
  // minimum length is looked at.
  if (input.password == kKeptPasswordMask) return {};
  if (input.password != input.retype)
    return "Passwords do not match. Please enter passwords again.";
  if (input.password.empty()) return "You cannot use empty password.";
  // Length is counted in characters, not bytes: eight two-byte letters satisfy a minimum of 8
  // although they take 16 bytes.
  if (static_cast<int64_t>(Utf8CharacterCount(input.password)) < input.min_password) {
    return "Password must be at least " + std::to_string(input.min_password) +
           " characters in length.";
  }
  return {};
}

constexpr const char* kNoBuiltInAdministrator =
    "There is no built-in database user with Administrator privilege.\rIf domain will be "
    "unavailable you will loose full access to the database.\rIt is strongly recommended to "
    "create built-in database user with Administrator privilege.\r\rContinue?";

// The users step; false when OK is refused (outcome filled).
bool CheckUsers(const PropertiesOkInput& input, const PropertiesQuestions& ask,
                PropertiesOkOutcome& outcome) {
  TPwdBaseUsersList* users = input.users;
  if (users == nullptr || users->Empty()) return true;
  // A sole entry passes without the administrator search below, and its rights are reset even when
  // require_logon is set.
  if (users->Count() <= 1) {
    users->GetItem(0)->SetRights("");
    return true;
  }
  // Must come before the search, which then sees the first entry with its new rights instead of
  // the ones the user gave it.
  if (input.require_logon) {
    users->GetItem(0)->SetRights("-");
    users->GetItem(0)->SetEnabled(false);
  }
  bool administrator = false;
  bool built_in = false;
  for (const TPwdBaseUser* user : users->Items()) {
    if (user->IsDatabaseGroup() || !user->HasRights("A")) continue;
    administrator = true;
    if (user->Kind() == kUserKindDatabaseUser) built_in = true;
  }
  if (!administrator) {
    outcome = Refuse("You defined no user with Administrator privilege.", PropertiesPage::Users,
                     PropertiesFocus::None);
    return false;
  }
  // Reached only when some administrator exists but none is of the built-in kind. Any answer other
  // than IDYES refuses with an empty error, because the user has already seen the text.
  if (!built_in &&
      ask(PropertiesQuestion::NoBuiltInAdministrator, kNoBuiltInAdministrator) != IDYES) {
    outcome = Refuse("", PropertiesPage::Users, PropertiesFocus::None);
    return false;
  }
  return true;
}

std::string LocationQuestion(const std::string& name, const std::string& old_name,
                             const std::string& new_name) {
  return "You are about to change location of database '" + name +
         "'.\r\rThe database file will be moved from old location to the new one.\r\rOld file "
         "name: " +
         old_name + "\rNew file name: " + new_name +
         "\r\rDo you want to change location of this database ?";
}

}  // namespace

PropertiesOkOutcome CheckPropertiesOk(const PropertiesOkInput& input,
                                      const PropertiesQuestions& ask) {
  const std::string name(TrimAscii(input.name));
  PropertiesOkOutcome outcome;
  // The users step gives the default user the rights a confirmed dialog stores; a refused OK
  // leaves it as the user left it, so that nothing the user did not choose stays behind.
  TPwdBaseUser* default_user =
      input.users != nullptr && !input.users->Empty() ? input.users->GetItem(0) : nullptr;
  // A copy, not a reference: CheckUsers may overwrite the rights before they are needed again.
  const std::string default_rights = default_user != nullptr ? default_user->Rights() : "";
  const bool default_enabled = default_user != nullptr && default_user->Enabled();
  if (name.empty()) {
    outcome =
        Refuse("Please enter database name.", PropertiesPage::General, PropertiesFocus::NameEdit);
  } else if (std::string error = PasswordError(input); !error.empty()) {
    outcome = Refuse(std::move(error), PropertiesPage::General, PropertiesFocus::PasswordEdit);
  } else if (CheckUsers(input, ask, outcome)) {
    if (!input.is_new && !AnsiSameText(input.file_name, input.initial_file_name) &&
        input.initial_file_exists) {
      outcome.location_answer =
          ask(PropertiesQuestion::LocationChange,
              LocationQuestion(name, input.initial_file_name, input.file_name));
    }
    // Only IDCANCEL refuses here. IDNO is still an accepted OK, and the caller must read
    // location_answer to learn that the file stays where it is.
    if (outcome.location_answer != IDCANCEL) {
      outcome.accepted = true;
      // atoi gives 0 for text without a leading number, so "", "abc" and "0" uncheck the box,
      // while "3" keeps it.
      outcome.uncheck_backup_copies = std::atoi(input.copies_text.c_str()) == 0;
      outcome.uncheck_close_inactive = input.seconds_text.empty();
    }
  }
  // This also covers a cancelled location question, where the users step had passed and already
  // changed the entry.
  if (!outcome.accepted && default_user != nullptr) {
    default_user->SetRights(default_rights);
    default_user->SetEnabled(default_enabled);
  }
  outcome.name = name;
  return outcome;
}

// With existing "ABC" and checked "CAD" the first loop keeps A and C in their old order and drops
// B, then the second appends D: "ACD". The searches in ids also remove duplicates.
std::string MergeAlgorithmIds(std::string_view existing, std::string_view checked) {
  std::string ids;
  for (const char id : existing) {
    if (checked.find(id) != std::string_view::npos && ids.find(id) == std::string::npos) ids += id;
  }
  for (const char id : checked) {
    if (ids.find(id) == std::string::npos) ids += id;
  }
  return ids;
}

std::string AlgorithmCaption(const std::string& name, int32_t max_key_bits) {
  // Sizes run from large to small, so the first fit is the largest: 448 bits gives "(384 bit
  // key)". Below 128 the name is returned alone.
  for (const int32_t bits : {512, 384, 256, 160, 128}) {
    if (bits <= max_key_bits) return name + " (" + std::to_string(bits) + " bit key)";
  }
  return name;
}

}  // namespace pelorin::editors
