// A PAM module for the tests of the password check: its arguments decide what it asks and what
// it answers, so that a test service can act like a second factor, an expired or locked account,
// a broken set-up or a module that switches the user.
//
// Arguments:
//   password=<text>      ask for the password (hidden prompt) and compare it
//   echo                 ask for it with a visible prompt instead
//   second_prompt        after the right password, ask for a code (hidden prompt)
//   info                 send an information and an error message before asking
//   conv_failure=<code>  the result when the conversation fails (default conv_err)
//   auth=<code>          the result of authentication (after the prompts, when they passed)
//   acct=<code>          the result of the account step (default success)
//   set_user=<name>      make <name> PAM's user after a successful authentication
//   record=<path>        append a line per call to the file: the step and its flags
// Codes: success auth_err user_unknown maxtries perm_denied acct_expired new_authtok_reqd
//        authtok_expired authinfo_unavail cred_insufficient service_err system_err conv_err

#include <security/pam_appl.h>
#include <security/pam_modules.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

struct Options {
  std::string password;
  bool has_password = false;
  bool echo = false;
  bool second_prompt = false;
  bool info = false;
  int conv_failure = PAM_CONV_ERR;
  int auth = PAM_SUCCESS;
  int acct = PAM_SUCCESS;
  std::string set_user;
  std::string record;
};

int CodeOf(std::string_view name) {
  struct Entry {
    const char* name;
    int code;
  };
  static const Entry kCodes[] = {
      {"success", PAM_SUCCESS},
      {"auth_err", PAM_AUTH_ERR},
      {"user_unknown", PAM_USER_UNKNOWN},
      {"maxtries", PAM_MAXTRIES},
      {"perm_denied", PAM_PERM_DENIED},
      {"acct_expired", PAM_ACCT_EXPIRED},
      {"new_authtok_reqd", PAM_NEW_AUTHTOK_REQD},
      {"authtok_expired", PAM_AUTHTOK_EXPIRED},
      {"authinfo_unavail", PAM_AUTHINFO_UNAVAIL},
      {"cred_insufficient", PAM_CRED_INSUFFICIENT},
      {"service_err", PAM_SERVICE_ERR},
      {"system_err", PAM_SYSTEM_ERR},
      {"conv_err", PAM_CONV_ERR},
  };
  for (const Entry& entry : kCodes) {
    if (name == entry.name) return entry.code;
  }
  return PAM_SERVICE_ERR;
}

Options Parse(int argc, const char** argv) {
  Options options;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    const size_t eq = arg.find('=');
    const std::string_view key = arg.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? "" : arg.substr(eq + 1);
    if (key == "password") {
      options.password = value;
      options.has_password = true;
    } else if (key == "echo") {
      options.echo = true;
    } else if (key == "second_prompt") {
      options.second_prompt = true;
    } else if (key == "info") {
      options.info = true;
    } else if (key == "conv_failure") {
      options.conv_failure = CodeOf(value);
    } else if (key == "auth") {
      options.auth = CodeOf(value);
    } else if (key == "acct") {
      options.acct = CodeOf(value);
    } else if (key == "set_user") {
      options.set_user = value;
    } else if (key == "record") {
      options.record = value;
    }
  }
  return options;
}

void Record(const Options& options, const char* step, int flags) {
  if (options.record.empty()) return;
  if (FILE* file = std::fopen(options.record.c_str(), "a")) {
    std::fprintf(file, "%s flags=%d\n", step, flags);
    std::fclose(file);
  }
}

// One message through the application's conversation; the reply text (may be empty) or false.
bool Ask(pam_handle_t* handle, int style, const char* text, std::string* reply) {
  const void* item = nullptr;
  if (pam_get_item(handle, PAM_CONV, &item) != PAM_SUCCESS || item == nullptr) return false;
  const auto* conv = static_cast<const pam_conv*>(item);
  pam_message message{style, text};
  const pam_message* messages[] = {&message};
  pam_response* responses = nullptr;
  if (conv->conv(1, messages, &responses, conv->appdata_ptr) != PAM_SUCCESS) return false;
  if (reply != nullptr) reply->assign(responses && responses[0].resp ? responses[0].resp : "");
  if (responses != nullptr) {
    std::free(responses[0].resp);
    std::free(responses);
  }
  return true;
}

}  // namespace

extern "C" {

PAM_EXTERN int pam_sm_authenticate(pam_handle_t* handle, int flags, int argc, const char** argv) {
  const Options options = Parse(argc, argv);
  Record(options, "authenticate", flags);
  if (options.info) {
    Ask(handle, PAM_TEXT_INFO, "Welcome.", nullptr);
    Ask(handle, PAM_ERROR_MSG, "Mind the step.", nullptr);
  }
  if (options.has_password) {
    std::string typed;
    if (!Ask(handle, options.echo ? PAM_PROMPT_ECHO_ON : PAM_PROMPT_ECHO_OFF,
             "Password: ", &typed)) {
      return options.conv_failure;
    }
    if (typed != options.password) return PAM_AUTH_ERR;
    if (options.second_prompt) {
      std::string code;
      if (!Ask(handle, PAM_PROMPT_ECHO_OFF, "Verification code: ", &code)) {
        return options.conv_failure;
      }
      if (code != "123456") return PAM_AUTH_ERR;
    }
  }
  if (options.auth == PAM_SUCCESS && !options.set_user.empty()) {
    pam_set_item(handle, PAM_USER, options.set_user.c_str());
  }
  return options.auth;
}

PAM_EXTERN int pam_sm_setcred(pam_handle_t*, int flags, int argc, const char** argv) {
  Record(Parse(argc, argv), "setcred", flags);
  return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_acct_mgmt(pam_handle_t*, int flags, int argc, const char** argv) {
  const Options options = Parse(argc, argv);
  Record(options, "acct_mgmt", flags);
  return options.acct;
}

PAM_EXTERN int pam_sm_open_session(pam_handle_t*, int flags, int argc, const char** argv) {
  Record(Parse(argc, argv), "open_session", flags);
  return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_close_session(pam_handle_t*, int flags, int argc, const char** argv) {
  Record(Parse(argc, argv), "close_session", flags);
  return PAM_SUCCESS;
}

PAM_EXTERN int pam_sm_chauthtok(pam_handle_t*, int flags, int argc, const char** argv) {
  Record(Parse(argc, argv), "chauthtok", flags);
  return PAM_SUCCESS;
}

}  // extern "C"
