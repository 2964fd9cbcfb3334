#pragma once

// Worlds of accounts for the tests of the account services.
//
// The tests define their own users, groups and PAM services, which the system's lookups and PAM
// must then see instead of the machine's. libnss-wrapper and libpam-wrapper do that, but only
// when they are preloaded into a process started with their variables. So a test that needs a
// world runs itself a second time: RunInAccountWorld writes the world into a fresh folder and
// starts this test program again for just the current test (--gtest_filter) with LD_PRELOAD
// and the wrappers' variables set; the child finds the world's folder in PELORIN_ACCOUNT_WORLD
// and runs the body, and the parent reports the child's outcome. Under AddressSanitizer or
// ThreadSanitizer the runtime comes first in LD_PRELOAD (it must be the first library), followed by
// libcrypt, whose crypt_r the runtime intercepts, and the wrappers run without RTLD_DEEPBIND, which
// the sanitizers do not support.
//
//   TEST(Suite, Name) {
//     if (!RunInAccountWorld(StandardAccountWorld())) return;  // the parent ends here
//     ... the body, in the child ...
//   }

#include <string>
#include <utility>
#include <vector>

namespace pelorin::test {

// The host name the world's system reports (nss_wrapper wraps gethostname): its accounts read
// "testhost\name".
inline constexpr const char* kWorldHost = "testhost";

struct AccountWorld {
  // Contents of the files the world's folder gets. In every content "@WORLD@" stands for the
  // world's folder, "@PAM_MATRIX@" for pam_wrapper's pam_matrix.so and "@TEST_MODULE@" for the
  // tests' own PAM module (accounts_pam_module/).
  std::string passwd;
  std::string group;
  // name, content: PAM service files in "@WORLD@/pam.d".
  std::vector<std::pair<std::string, std::string>> pam_services;
  // name, content: further files in the folder.
  std::vector<std::pair<std::string, std::string>> files;
  std::string hostname = std::string(kWorldHost) + ".example.org";
  bool nss = true;  // preload nss_wrapper with passwd, group and hostname
  bool pam = true;  // preload pam_wrapper with the services
  // Add an account "runner" (and group "runners") for the uid and gid that run the tests when
  // passwd (group) has none.
  bool add_runner = true;
};

// The users and groups most tests share (see the .cpp for the list).
AccountWorld StandardAccountWorld();

// In the parent: runs the current test in a child inside `world` and returns false. In the
// child: returns true. Skips the test when the wrappers are not installed, or when the world
// names the test PAM module and it was not built.
bool RunInAccountWorld(const AccountWorld& world);

// In the child: the world's folder.
std::string AccountWorldFolder();

// Runs a program (no shell) with a plain environment (PATH only, no preloaded wrappers) and
// gives its exit status, -1 when it could not be run. `input` goes to its standard input.
int RunPlainCommand(const std::vector<std::string>& argv, const std::string& input = {});

// Replaces the world placeholders in `text` (in the child).
std::string ExpandWorldText(const std::string& text);

// A real local account (useradd, chpasswd) named `prefix` and the process id, with a private
// group and kPassword, removed again by the destructor. Needs root.
class RealAccount {
 public:
  explicit RealAccount(const std::string& prefix);
  ~RealAccount();
  RealAccount(const RealAccount&) = delete;
  RealAccount& operator=(const RealAccount&) = delete;
  bool created() const { return created_; }
  const std::string& name() const { return name_; }
  static constexpr const char* kPassword = "Real-Account-Pw-7";

 private:
  std::string name_;
  bool created_ = false;
};

// The PAM service file that ships with the program ("pelorin"), with the system files it
// includes, as a pam_wrapper service folder: the real libpam and modules, the system's own
// accounts (no nss_wrapper), without touching /etc/pam.d.
AccountWorld ShippedServiceWorld();

}  // namespace pelorin::test
