/*
 * Turns typed account names into accounts the system knows. VerifyAccountNames splits a list at
 * semicolons and passes the names one by one to the verifier it is given; VerifyWindowsAccount
 * looks up a single name. The list succeeds as a whole or not at all: the first failure ends it
 * with an error and a text to show again.
 */
#include "editors/users/account_names.h"

#include "database/users/pwd_users.h"
#include "platform/accounts/accounts.h"
#include "platform/text_time/text.h"

namespace pelorin::editors {

namespace {

AccountCheck Failure(std::string error) {
  AccountCheck check;
  check.error = std::move(error);
  return check;
}

std::string UnableToVerify(std::string_view name, const std::string& reason) {
  return "Unable to verify user or group: " + std::string(name) + "\r\r" + reason;
}

}  // namespace

AccountCheck VerifyWindowsAccount(std::string_view name) {
  std::string full(name);
  AccountLookup lookup = LookupAccountKind(full);
  // A name without a backslash that was not found is tried once more in the logon domain: "anna"
  // becomes "DOMAIN\anna". A name that already has a backslash is not retried.
  if (full.find('\\') == std::string::npos &&
      (lookup.kind == AccountKind::kOther || lookup.kind == AccountKind::kFailed)) {
    const WorkstationUser workstation = GetWorkstationUser();
    if (workstation.user_name.empty())
      return Failure(UnableToVerify(full, workstation.status.message));
    full = workstation.logon_domain + "\\" + full;
    lookup = LookupAccountKind(full);
  }
  switch (lookup.kind) {
    case AccountKind::kUser:
    case AccountKind::kGroup: {
      // The account keeps the name the system gives for the SID, which may differ from what was
      // typed.
      const AccountName named = SidToAccountName(lookup.sid);
      if (named.name.empty()) return Failure(named.status.message);
      AccountCheck check;
      check.ok = true;
      check.account.name = named.name;
      check.account.sid = lookup.sid;
      check.account.kind =
          lookup.kind == AccountKind::kUser ? kUserKindWindowsUser : kUserKindWindowsGroup;
      return check;
    }
    case AccountKind::kOther:
      return Failure("Invalid user or group: " + full);
    case AccountKind::kFailed:
      break;
  }
  return Failure(UnableToVerify(full, lookup.status.message));
}

AccountNamesCheck VerifyAccountNames(std::string_view text, const AccountVerifier& verify) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    // Without a further semicolon the piece runs to the end of the text. "a; b;" gives "a" and
    // "b", as blanks are trimmed and empty pieces dropped.
    const size_t end = std::min(text.find(';', start), text.size());
    const std::string part(TrimAscii(text.substr(start, end - start)));
    if (!part.empty()) parts.push_back(part);
    start = end + 1;
  }
  AccountNamesCheck result;
  for (size_t i = 0; i < parts.size(); ++i) {
    AccountCheck check = verify(parts[i]);
    if (!check.ok) {
      result.error = std::move(check.error);
      // Names already verified are shown in their verified form, the rest as typed: if "a" became
      // "DOM\a" and "x" failed, "a;x;c" is reshown as "DOM\a;x;c".
      for (const VerifiedAccount& done : result.accounts) result.reshown += done.name + ";";
      for (size_t rest = i; rest < parts.size(); ++rest) {
        result.reshown += parts[rest] + (rest + 1 < parts.size() ? ";" : "");
      }
      result.accounts.clear();
      return result;
    }
    result.accounts.push_back(std::move(check.account));
  }
  // Also reached with no names at all, so an empty text succeeds with an empty account list.
  result.ok = true;
  return result;
}

}  // namespace pelorin::editors
