#include "platform/support/accounts_test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

extern char** environ;

namespace pelorin::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kWorldVariable = "PELORIN_ACCOUNT_WORLD";
constexpr auto kChildTimeout = std::chrono::seconds(120);

// The path of a library already loaded into this process whose file name contains `needle`.
std::optional<std::string> LoadedLibrary(const char* needle) {
  struct Search {
    const char* needle;
    std::optional<std::string> found;
  } search{needle, std::nullopt};
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& s = *static_cast<Search*>(data);
        if (info->dlpi_name != nullptr && std::strstr(info->dlpi_name, s.needle) != nullptr) {
          s.found = info->dlpi_name;
          return 1;
        }
        return 0;
      },
      &search);
  return search.found;
}

// A library file in the system's library folders: the folder of the C library first (the
// multiarch folder on Debian), then the usual ones.
std::optional<std::string> FindLibrary(const std::string& name) {
  std::vector<fs::path> folders;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&getpid), &info) != 0 && info.dli_fname != nullptr) {
    const fs::path libc_folder = fs::path(info.dli_fname).parent_path();
    folders.push_back(libc_folder);
    folders.push_back(fs::path("/usr") / libc_folder.relative_path());
  }
  for (const char* folder : {"/usr/lib64", "/usr/lib", "/usr/local/lib", "/lib64", "/lib"}) {
    folders.emplace_back(folder);
  }
  for (const fs::path& folder : folders) {
    std::error_code error;
    if (fs::exists(folder / name, error)) return (folder / name).string();
  }
  return std::nullopt;
}

std::string TestModulePath() {
#ifdef PELORIN_TEST_PAM_MODULE
  return PELORIN_TEST_PAM_MODULE;
#else
  return {};
#endif
}

std::string PamMatrixPath() {
  const auto wrapper = FindLibrary("libpam_wrapper.so");
  if (!wrapper) return {};
  return (fs::path(*wrapper).parent_path() / "pam_wrapper" / "pam_matrix.so").string();
}

std::string Expand(std::string text, const std::string& folder) {
  const std::pair<std::string, std::string> replacements[] = {
      {"@WORLD@", folder}, {"@PAM_MATRIX@", PamMatrixPath()}, {"@TEST_MODULE@", TestModulePath()}};
  for (const auto& [from, to] : replacements) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

std::string ReadTextFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return static_cast<bool>(out.flush());
}

// True when some line of a passwd or group file has `id` in its third field.
bool HasId(const std::string& table, unsigned id) {
  std::istringstream lines(table);
  for (std::string line; std::getline(lines, line);) {
    size_t at = line.find(':');
    if (at == std::string::npos) continue;
    at = line.find(':', at + 1);
    if (at == std::string::npos) continue;
    const size_t end = line.find(':', at + 1);
    if (line.substr(at + 1, end - at - 1) == std::to_string(id)) return true;
  }
  return false;
}

bool Mentions(const AccountWorld& world, const std::string& needle) {
  for (const auto& [name, content] : world.pam_services) {
    if (content.find(needle) != std::string::npos) return true;
  }
  for (const auto& [name, content] : world.files) {
    if (content.find(needle) != std::string::npos) return true;
  }
  return false;
}

void Skip(const std::string& why) { GTEST_SKIP() << why; }

struct ChildOutcome {
  int status = -1;
  bool timed_out = false;
  std::string output;
};

// Starts `argv` with `env`, its output (both streams) collected, and waits for it.
ChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  ChildOutcome outcome;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return outcome;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDERR_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (rc != 0) {
    close(pipe_fds[0]);
    outcome.output = "cannot start " + argv[0] + ": " + std::strerror(rc);
    return outcome;
  }
  const auto deadline = std::chrono::steady_clock::now() + kChildTimeout;
  char buffer[4096];
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      outcome.timed_out = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fd{pipe_fds[0], POLLIN, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    const ssize_t n = read(pipe_fds[0], buffer, sizeof(buffer));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    outcome.output.append(buffer, static_cast<size_t>(n));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  outcome.status = status;
  return outcome;
}

// Writes the world's files into `folder` after emptying it, so that every run of the child
// starts from the world as the test defined it: a run that was cut short may have added to its
// files (a PAM module's record of calls, say).
bool WriteWorld(const AccountWorld& world, const fs::path& folder) {
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    fs::remove_all(entry.path(), error);
  }
  std::string passwd = world.passwd;
  std::string group = world.group;
  if (world.add_runner && !HasId(passwd, getuid())) {
    passwd += "runner:x:" + std::to_string(getuid()) + ":" + std::to_string(getgid()) +
              ":Test Runner:/nonexistent:/bin/false\n";
  }
  if (world.add_runner && !HasId(group, getgid())) {
    group += "runners:x:" + std::to_string(getgid()) + ":\n";
  }
  bool written = WriteFile(folder / "passwd", Expand(passwd, folder)) &&
                 WriteFile(folder / "group", Expand(group, folder));
  fs::create_directory(folder / "pam.d", error);
  for (const auto& [name, content] : world.pam_services) {
    written = written && WriteFile(folder / "pam.d" / name, Expand(content, folder));
  }
  for (const auto& [name, content] : world.files) {
    written = written && WriteFile(folder / name, Expand(content, folder));
  }
  return written;
}

// pam_wrapper gives each process that loads it a configuration folder under one of a few fixed
// names in /tmp, and takes a folder whose owner it cannot see alive for a stale one it may
// remove. Two children starting side by side (from this program or another test program) can
// so pick, or remove, each other's folder, and PAM then fails in ways that say nothing of the
// test. Children that preload it therefore run one at a time on this machine: the parent holds
// this lock for as long as its child runs.
class PamWrapperTurn {
 public:
  PamWrapperTurn() {
    fd_ = open("/tmp/pelorin-tests-pam-wrapper.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) return;  // no lock: the retry below still covers most collisions
    while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~PamWrapperTurn() {
    if (fd_ >= 0) close(fd_);
  }
  PamWrapperTurn(const PamWrapperTurn&) = delete;
  PamWrapperTurn& operator=(const PamWrapperTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

AccountWorld StandardAccountWorld() {
  AccountWorld world;
  // alice, bob, Dave and dave have private groups of their own names; "Dave" and "dave" are two
  // accounts; alias shares alice's uid; "EXAMPLE\erin" is spelled as winbind spells directory
  // users; frank's primary group has no entry; "semi;colon" holds the picker's separator.
  world.passwd =
      "alice:x:61001:61001:Alice Archer,Room 1:/home/alice:/bin/false\n"
      "bob:x:61002:61002:Bob Baker:/home/bob:/bin/false\n"
      "carol:x:61003:61100:Carol Cooper:/home/carol:/bin/false\n"
      "Dave:x:61004:61004::/:/bin/false\n"
      "dave:x:61005:61005::/:/bin/false\n"
      "EXAMPLE\\erin:x:61006:61101:Erin Example:/:/bin/false\n"
      "frank:x:61007:61999:Frank:/:/bin/false\n"
      "semi;colon:x:61008:61100::/:/bin/false\n"
      "alias:x:61001:61001:Alice again:/:/bin/false\n"
      "gina:x:61009:61009:Gina:/:/bin/false\n";
  // "staff" comes twice: the second entry, gina's only group, cannot be reached by name; carol
  // is listed in devs although it is not her primary group.
  world.group =
      "alice:x:61001:\n"
      "bob:x:61002:\n"
      "Dave:x:61004:\n"
      "dave:x:61005:\n"
      "staff:x:61100:alice,bob\n"
      "devs:x:61101:bob,alice,carol\n"
      "ops:x:61102:bob\n"
      "empty:x:61103:\n"
      "staff:x:61104:bob,gina\n";
  return world;
}

bool RunInAccountWorld(const AccountWorld& world) {
  if (std::getenv(kWorldVariable) != nullptr) {
    if (world.nss) {
      using Enabled = bool (*)();
      const auto enabled = reinterpret_cast<Enabled>(dlsym(RTLD_DEFAULT, "nss_wrapper_enabled"));
      EXPECT_TRUE(enabled != nullptr && enabled()) << "nss_wrapper is not active in the child";
    }
    return true;
  }

  const auto nss_wrapper = FindLibrary("libnss_wrapper.so");
  const auto pam_wrapper = FindLibrary("libpam_wrapper.so");
  if (world.nss && !nss_wrapper) {
    Skip("libnss-wrapper is not installed (scripts/test installs it)");
    return false;
  }
  if (world.pam && !pam_wrapper) {
    Skip("libpam-wrapper is not installed (scripts/test installs it)");
    return false;
  }
  if (Mentions(world, "@PAM_MATRIX@") && !fs::exists(PamMatrixPath())) {
    Skip("pam_matrix.so of libpam-wrapper is missing");
    return false;
  }
  if (Mentions(world, "@TEST_MODULE@") &&
      (TestModulePath().empty() || !fs::exists(TestModulePath()))) {
    Skip("the tests' PAM module was not built (tests/platform/accounts/accounts_tests.cmake)");
    return false;
  }

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pelorin-accounts-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    return false;
  }
  const fs::path folder(pattern);

  // The preloaded libraries: the sanitizer runtime (AddressSanitizer's or ThreadSanitizer's)
  // must come first, and libcrypt must be there when the runtime starts (it intercepts crypt_r,
  // which pam_unix calls).
  std::vector<std::string> preload;
  std::optional<std::string> sanitizer = LoadedLibrary("/libasan.so");
  if (!sanitizer) sanitizer = LoadedLibrary("/libtsan.so");
  if (sanitizer) {
    preload.push_back(*sanitizer);
    if (const auto crypt = LoadedLibrary("/libcrypt.so")) {
      preload.push_back(*crypt);
    } else if (const auto found = FindLibrary("libcrypt.so.1")) {
      preload.push_back(*found);
    }
  }
  if (world.nss) preload.push_back(*nss_wrapper);
  if (world.pam) preload.push_back(*pam_wrapper);
  std::string preload_list;
  for (const std::string& library : preload) {
    preload_list += (preload_list.empty() ? "" : ":") + library;
  }

  std::vector<std::string> env;
  std::string lsan_options;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view item(*entry);
    if (item.starts_with("LD_PRELOAD=")) {
      preload_list += ":" + std::string(item.substr(11));
      continue;
    }
    if (item.starts_with("LSAN_OPTIONS=")) {
      lsan_options = std::string(item.substr(13)) + ":";
      continue;
    }
    if (item.starts_with("NSS_WRAPPER") || item.starts_with("PAM_WRAPPER") ||
        item.starts_with("GTEST_")) {
      continue;
    }
    env.emplace_back(item);
  }
  env.push_back("LD_PRELOAD=" + preload_list);
  // LeakSanitizer reads one suppressions file: the world's file joins the one the caller named
  // (the offscreen tests name Qt's) to the accounts' own.
  std::string suppressions =
      ReadTextFile(fs::path(PELORIN_TEST_DATA) / "platform/accounts/lsan_suppressions.txt");
  const size_t named = lsan_options.find("suppressions=");
  if (named != std::string::npos && (named == 0 || lsan_options[named - 1] == ':')) {
    const size_t from = named + std::string_view("suppressions=").size();
    const size_t to = lsan_options.find(':', from);
    suppressions += "\n" + ReadTextFile(lsan_options.substr(from, to - from));
    lsan_options.erase(named, to == std::string::npos ? std::string::npos : to + 1 - named);
    if (!lsan_options.empty() && lsan_options.back() != ':') lsan_options += ':';
  }
  env.push_back("LSAN_OPTIONS=" + lsan_options +
                "suppressions=" + (folder / "lsan_suppressions.txt").string());
  env.push_back(std::string(kWorldVariable) + "=" + folder.string());
  if (world.nss) {
    env.push_back("NSS_WRAPPER_PASSWD=" + (folder / "passwd").string());
    env.push_back("NSS_WRAPPER_GROUP=" + (folder / "group").string());
    env.push_back("NSS_WRAPPER_HOSTNAME=" + world.hostname);
    env.push_back("NSS_WRAPPER_DISABLE_DEEPBIND=1");
  }
  if (world.pam) {
    env.push_back("PAM_WRAPPER=1");
    env.push_back("PAM_WRAPPER_SERVICE_DIR=" + (folder / "pam.d").string());
    env.push_back("PAM_WRAPPER_DISABLE_DEEPBIND=1");
    // pam_wrapper 1.1.4 reads its switch under this name.
    env.push_back("UID_WRAPPER_DISABLE_DEEPBIND=1");
  }

  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string full_name = std::string(test->test_suite_name()) + "." + test->name();
  // A program outside these tests that loads pam_wrapper at the same time can still collide
  // with the child (see PamWrapperTurn); such a run says nothing of the test, so it runs again.
  ChildOutcome outcome;
  for (int attempt = 0; attempt < 5; ++attempt) {
    std::optional<PamWrapperTurn> turn;
    if (world.pam) turn.emplace();
    if (!WriteWorld(world, folder) || !WriteFile(folder / "lsan_suppressions.txt", suppressions)) {
      ADD_FAILURE() << "cannot write the world into " << folder;
      fs::remove_all(folder);
      return false;
    }
    outcome = RunChild({"/proc/self/exe", "--gtest_filter=" + full_name, "--gtest_color=no"}, env);
    // The other program may also take or remove the folder this one made: PAM then finds no
    // configuration at all.
    const bool collided =
        outcome.output.find("Failed to create pam_wrapper config dir") != std::string::npos ||
        outcome.output.find("_pam_init_handlers: no default config") != std::string::npos;
    if (!collided || outcome.output.find("[  PASSED  ] 1 test") != std::string::npos) break;
  }
  fs::remove_all(folder);

  const bool exited_cleanly = WIFEXITED(outcome.status) && WEXITSTATUS(outcome.status) == 0;
  if (exited_cleanly && outcome.output.find("[  SKIPPED ] 1 test") != std::string::npos) {
    Skip("skipped in the child:\n" + outcome.output);
  } else if (outcome.timed_out || !exited_cleanly ||
             outcome.output.find("[  PASSED  ] 1 test") == std::string::npos) {
    ADD_FAILURE() << "the test failed inside its account world"
                  << (outcome.timed_out ? " (timed out)" : "") << ":\n"
                  << outcome.output;
  }
  return false;
}

std::string AccountWorldFolder() {
  const char* folder = std::getenv(kWorldVariable);
  return folder != nullptr ? folder : "";
}

std::string ExpandWorldText(const std::string& text) { return Expand(text, AccountWorldFolder()); }

RealAccount::RealAccount(const std::string& prefix)
    : name_(prefix + std::to_string(getpid() % 100000)) {
  created_ = RunPlainCommand({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin",
                              "--user-group", name_}) == 0 &&
             RunPlainCommand({"chpasswd"}, name_ + ":" + kPassword + "\n") == 0;
}

RealAccount::~RealAccount() { RunPlainCommand({"userdel", name_}); }

AccountWorld ShippedServiceWorld() {
  AccountWorld world;
  world.nss = false;
  const std::string shipped =
      ReadTextFile(fs::path(PELORIN_TEST_DATA) / "../../scripts/lib/pam-pelorin");
  world.pam_services.push_back({"pelorin", shipped});
  std::istringstream lines(shipped);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("@include ")) {
      const std::string included = line.substr(9);
      world.pam_services.push_back({included, ReadTextFile(fs::path("/etc/pam.d") / included)});
    }
  }
  return world;
}

int RunPlainCommand(const std::vector<std::string>& argv, const std::string& input) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  char* envp[] = {path, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[0]);
  if (rc != 0) {
    close(pipe_fds[1]);
    return -1;
  }
  // SIGPIPE would end the test program if the command does not read its input.
  const sighandler_t old_handler = signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < input.size()) {
    const ssize_t n = write(pipe_fds[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(pipe_fds[1]);
  signal(SIGPIPE, old_handler);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace pelorin::test
