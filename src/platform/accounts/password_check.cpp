#include "platform/accounts/password_check.h"

#include <security/pam_appl.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "crypto/secure_wipe.h"
#include "platform/accounts/accounts.h"
#include "platform/accounts/accounts_nss.h"

namespace pelorin {

namespace {

// What the conversation with the PAM modules may answer: the password, once, to one prompt that
// hides what is typed. Any other prompt (a second hidden one such as a one-time code, a visible
// one, a binary one) is refused and remembered, so that the failure it causes is not taken for a
// wrong password. The modules' error messages ("Your account has expired; ...") are kept for
// the message of a failure.
struct Conversation {
  std::string_view password;
  bool answered = false;
  bool refused = false;
  std::vector<std::string> errors;
};

constexpr size_t kMaxKeptMessages = 4;
constexpr size_t kMaxMessageLength = 200;

// Called from PAM's C code, so nothing may escape from it.
void KeepMessage(Conversation& conversation, const char* text) noexcept {
  if (text == nullptr || conversation.errors.size() >= kMaxKeptMessages) return;
  try {
    std::string message(text, strnlen(text, kMaxMessageLength));
    for (char& c : message) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    const size_t first = message.find_first_not_of(' ');
    if (first == std::string::npos) return;
    message = message.substr(first, message.find_last_not_of(' ') - first + 1);
    conversation.errors.push_back(std::move(message));
  } catch (...) {
    // The message is only an explanation; losing it changes no outcome.
  }
}

void FreeResponses(pam_response* responses, int count) {
  if (responses == nullptr) return;
  for (int i = 0; i < count; ++i) {
    if (responses[i].resp != nullptr) {
      SecureZero(responses[i].resp, std::strlen(responses[i].resp));
      std::free(responses[i].resp);
    }
  }
  std::free(responses);
}

int Converse(int count, const pam_message** messages, pam_response** out, void* data) noexcept {
  auto& conversation = *static_cast<Conversation*>(data);
  if (out == nullptr) return PAM_CONV_ERR;
  *out = nullptr;
  if (count <= 0 || count > PAM_MAX_NUM_MSG || messages == nullptr) return PAM_CONV_ERR;
  // PAM releases the responses with free(), so they come from calloc and strndup.
  auto* responses = static_cast<pam_response*>(std::calloc(count, sizeof(pam_response)));
  if (responses == nullptr) return PAM_BUF_ERR;
  for (int i = 0; i < count; ++i) {
    const pam_message* message = messages[i];
    const int style = message != nullptr ? message->msg_style : -1;
    if (style == PAM_ERROR_MSG) {
      KeepMessage(conversation, message->msg);
      continue;
    }
    if (style == PAM_TEXT_INFO) continue;
    if (style == PAM_PROMPT_ECHO_OFF && !conversation.answered) {
      responses[i].resp = strndup(conversation.password.data(), conversation.password.size());
      if (responses[i].resp == nullptr) {
        FreeResponses(responses, count);
        return PAM_BUF_ERR;
      }
      conversation.answered = true;
      continue;
    }
    conversation.refused = true;
    FreeResponses(responses, count);
    return PAM_CONV_ERR;
  }
  *out = responses;
  return PAM_SUCCESS;
}

struct PamHandleCloser {
  int* status;
  void operator()(pam_handle_t* handle) const { pam_end(handle, *status); }
};

std::string PamText(pam_handle_t* handle, int rc, const std::string& service) {
  const char* text = pam_strerror(handle, rc);
  return "PAM service \"" + service + "\": " + (text != nullptr ? text : std::to_string(rc));
}

uint32_t CodeOf(int rc, bool account_step, const Conversation& conversation) {
  if (conversation.refused &&
      (rc == PAM_AUTH_ERR || rc == PAM_CONV_ERR || rc == PAM_USER_UNKNOWN)) {
    return kErrorNotSupported;
  }
  switch (rc) {
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
      return account_step ? kErrorAccountRestriction : kErrorLogonFailure;
    case PAM_MAXTRIES:
      return kErrorAccountLockedOut;
    case PAM_PERM_DENIED:
      return kErrorAccountRestriction;
    case PAM_ACCT_EXPIRED:
      return kErrorAccountExpired;
    case PAM_NEW_AUTHTOK_REQD:
      return kErrorPasswordMustChange;
    case PAM_AUTHTOK_EXPIRED:
      return kErrorPasswordExpired;
    case PAM_AUTHINFO_UNAVAIL:
    case PAM_CRED_INSUFFICIENT:
      return kErrorNoLogonServers;
    default:
      // PAM_SERVICE_ERR, PAM_SYSTEM_ERR, PAM_BUF_ERR, PAM_ABORT, PAM_MODULE_UNKNOWN, a
      // conversation failure of our own, and whatever else a broken set-up gives.
      return kErrorNoSuchPackage;
  }
}

// The outcome of pam_authenticate or pam_acct_mgmt when it is not success. `account_step` is
// true for pam_acct_mgmt: the password has been accepted by then, so nothing it says means a
// wrong password. The message carries PAM's text where the set-up is at fault and the modules'
// own error messages, except for a wrong password, which tells nothing more.
AccountStatus FailureOf(int rc, bool account_step, const Conversation& conversation,
                        pam_handle_t* handle, const std::string& service) {
  const uint32_t code = CodeOf(rc, account_step, conversation);
  if (code == kErrorLogonFailure) return AccountStatus::Failure(code);
  std::string detail;
  if (code == kErrorNoSuchPackage || code == kErrorNoLogonServers) {
    detail = PamText(handle, rc, service);
  }
  for (const std::string& message : conversation.errors) {
    detail += (detail.empty() ? "" : "; ") + message;
  }
  return AccountStatus::Failure(code, detail);
}

// PAM may hand back another spelling of the same user (a directory that ignores case); it is
// the same account when both names give the same uid.
bool SameUser(std::string_view asked, std::string_view authenticated) {
  if (asked == authenticated) return true;
  const auto a = nss::FindUserByName(asked);
  const auto b = nss::FindUserByName(authenticated);
  return a.entry && b.entry && a.entry->uid == b.entry->uid;
}

}  // namespace

std::string DefaultPamService(const std::vector<std::string>& config_folders) {
  for (const std::string& folder : config_folders) {
    std::error_code error;
    if (std::filesystem::is_regular_file(std::filesystem::path(folder) / kPamService, error)) {
      return std::string(kPamService);
    }
  }
  return std::string(kPamFallbackService);
}

AccountStatus CheckWindowsPassword(std::string_view account, std::string_view password,
                                   const PasswordCheckOptions& options) {
  if (account.find('\\') == std::string_view::npos) {
    return AccountStatus::Failure(kErrorLogonFailure);
  }
  const AccountNameParts parts = SplitAccountName(account);
  if (!IsLocalAccountDomain(parts.domain)) return AccountStatus::Failure(kErrorNoSuchDomain);
  if (parts.name.empty()) return AccountStatus::Failure(kErrorLogonFailure);
  if (!IsWellFormedAccountName(parts.name)) {
    return AccountStatus::Failure(kErrorInvalidAccountName);
  }
  // PAM takes the password as a C string: one with NUL in it would be checked cut short.
  if (password.empty() || password.find('\0') != std::string_view::npos) {
    return AccountStatus::Failure(kErrorLogonFailure);
  }

  const std::string service = options.service.empty() ? DefaultPamService() : options.service;
  const std::string user(parts.name);
  Conversation conversation;
  conversation.password = password;
  const pam_conv conv{&Converse, &conversation};
  pam_handle_t* raw_handle = nullptr;
  int status = pam_start(service.c_str(), user.c_str(), &conv, &raw_handle);
  if (status != PAM_SUCCESS || raw_handle == nullptr) {
    const std::string detail = PamText(raw_handle, status, service);
    if (raw_handle != nullptr) pam_end(raw_handle, status);
    return AccountStatus::Failure(kErrorNoSuchPackage, detail);
  }
  const std::unique_ptr<pam_handle_t, PamHandleCloser> handle(raw_handle, PamHandleCloser{&status});

  status = pam_authenticate(handle.get(), PAM_DISALLOW_NULL_AUTHTOK);
  if (status != PAM_SUCCESS) {
    return FailureOf(status, false, conversation, handle.get(), service);
  }
  // A stack that never asked for the password (pam_permit, pam_rootok, a fingerprint reader)
  // has proved nothing about it.
  if (!conversation.answered) {
    status = PAM_AUTH_ERR;
    return AccountStatus::Failure(kErrorNoSuchPackage,
                                  "PAM service \"" + service + "\" did not ask for the password");
  }
  status = pam_acct_mgmt(handle.get(), PAM_DISALLOW_NULL_AUTHTOK);
  if (status != PAM_SUCCESS) {
    return FailureOf(status, true, conversation, handle.get(), service);
  }
  // A module may change PAM's user while it authenticates; the password then proved another
  // account than the one asked for.
  const void* item = nullptr;
  if (pam_get_item(handle.get(), PAM_USER, &item) != PAM_SUCCESS || item == nullptr ||
      !SameUser(user, static_cast<const char*>(item))) {
    status = PAM_AUTH_ERR;
    return AccountStatus::Failure(kErrorLogonFailure);
  }
  return AccountStatus::Success();
}

}  // namespace pelorin
