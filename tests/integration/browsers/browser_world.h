#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/child_process.h"
#include "support/offscreen_test.h"

namespace pelorin::testing {

// A computer with browsers: the machine's registry file (the Mozilla keys), the class
// registrations, a program folder with the integration's files and browser folders, all in
// the test's own folder.
class BrowserWorld : public OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("PELORIN_ADDON_PEER_LOG", PeerLog().c_str(), 1);
    ::unsetenv("PELORIN_ADDON_PEER_FAIL");
  }
  void TearDown() override {
    ::unsetenv("PELORIN_ADDON_PEER_LOG");
    ::unsetenv("PELORIN_ADDON_PEER_FAIL");
    OffscreenTest::TearDown();
  }

  static void Put(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, content);
  }
  static bool FolderExists(const std::string& path) { return std::filesystem::is_directory(path); }

  std::string PeerLog() const { return root_ + "/peer.log"; }
  std::string PeerCalls() const { return FileExists(PeerLog()) ? ReadFile(PeerLog()) : ""; }

  // A browser registered under the machine's Mozilla key, its program made in `folder` (below
  // the test folder) unless `make_program` is false.
  std::string AddMozillaBrowser(const std::string& name, const std::string& folder,
                                const std::string& program_name = "firefox",
                                bool make_program = true) {
    const std::string program = root_ + "/" + folder + "/" + program_name;
    if (make_program) Put(program, "#!/bin/sh\n");
    machine_keys_ += "[Software\\Mozilla\\" + name + "\\bin]\n\"PathToExe\"=\"" + program + "\"\n";
    WriteMachineRegistry();
    return root_ + "/" + folder + "/";
  }
  void AddMachineKey(const std::string& text) {
    machine_keys_ += text;
    WriteMachineRegistry();
  }
  void WriteMachineRegistry() { Put(system_ + "/machine.reg", machine_keys_); }
  // The add-on class registered with this server path.
  void RegisterAddonAt(const std::string& server) {
    Put(system_ + "/classes.reg",
        "[CLSID\\{087BA603-199D-11D7-AFED-A67CF47C405E}\\InProcServer32]\n@=\"" + server + "\"\n");
  }

  // The extension's files beside the program, with the placeholders the installer fills.
  void PutExtensionSources() {
    const std::string m = program_ + "/mozilla/";
    Put(m + "contents.rdf", "<contents/>\n");
    Put(m + "ostrevanOverlay.js", "// overlay\nconst LoaderExe = \"\";\nrun(LoaderExe);\n");
    Put(m + "ostrevanOverlay.xul", "<menu save=\"%s%\" fill=\"%f%\" generate=\"%g%\"/>\n");
    Put(m + "IOstvExtension.xpt", "xpt");
    Put(m + "OstvExtension.dll", "component");
    Put(m + "install.rdf", "<id>ostrevan@brevanta.com</id>\n");
    Put(m + "chrome.manifest", "content ostrevan chrome/content/\n");
  }
  // The pages and (a copy of the stand-in) add-on library beside the program.
  void PutInternetExplorerFiles(bool with_library = true) {
    for (const char* page : {"GenPwd.htm", "InsPwd.htm", "SavePwd.htm"}) {
      Put(program_ + "/" + page, "<html/>");
    }
    if (with_library) {
      std::filesystem::copy_file(PELORIN_TEST_ADDON_PEER, program_ + "/ZqHelper.dll",
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  // An overlay script of an installed extension naming `program` (backslashes doubled).
  static std::string OverlayNaming(const std::string& program) {
    std::string doubled;
    for (char c : program) {
      doubled += c;
      if (c == '\\') doubled += '\\';
    }
    return "var x;\nconst LoaderExe = \"" + doubled + "\";\n";
  }

  // Runs `body` as a user without rights to the machine's files (the test runs as root, to
  // whom every file is writable): in a child process as "nobody", which may read the test's
  // folder and write the user's settings but owns nothing else. Its result, or -1 when the
  // child could not become that user.
  template <class F>
  int AsUnprivilegedUser(F body) {
    if (::geteuid() != 0) return body();
    const uid_t nobody = 65534;
    // Everyone may read the test's folder; who may write stays as the test set it.
    const auto readable = std::filesystem::perms::others_read | std::filesystem::perms::others_exec;
    std::filesystem::permissions(root_, readable, std::filesystem::perm_options::add);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_)) {
      std::filesystem::permissions(
          entry.path(), entry.is_directory() ? readable : std::filesystem::perms::others_read,
          std::filesystem::perm_options::add);
    }
    // The user's settings are the child's own.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(config_)) {
      EXPECT_EQ(::chown(entry.path().c_str(), nobody, nobody), 0);
    }
    EXPECT_EQ(::chown(config_.c_str(), nobody, nobody), 0);
    return testing::ExitCode(testing::Spawn([&] {
      if (::setgroups(0, nullptr) != 0 || ::setresgid(nobody, nobody, nobody) != 0 ||
          ::setresuid(nobody, nobody, nobody) != 0) {
        return 255;
      }
      return body();
    }));
  }

  // Takes the right to write away from everyone but root, and gives it back.
  static void ReadOnly(const std::string& path) {
    std::filesystem::permissions(path,
                                 std::filesystem::perms::owner_write |
                                     std::filesystem::perms::group_write |
                                     std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::remove);
  }
  static void Writable(const std::string& path) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }

  std::string machine_keys_;
};

}  // namespace pelorin::testing
