// The browser integration that an installer asks for: a copy of the program under a name of its
// own finds new installer options at its start and installs the integration into the browsers
// of the machine's registry; a copy that fails shows why and the program goes on.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/e2e_session.h"

namespace pelorin::e2e {
namespace {

class BrowserIntegrationTest : public E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    if (HasFatalFailure()) return;
    app_ = root_ + "/app/";
    std::filesystem::create_directories(app_ + "mozilla");
    std::filesystem::copy_file(PELORIN_E2E_ADDON_PEER, app_ + "ZqHelper.dll");
    for (const char* page : {"GenPwd.htm", "InsPwd.htm", "SavePwd.htm"})
      Put(app_ + page, "<html/>");
    Put(app_ + "mozilla/contents.rdf", "<contents/>\n");
    Put(app_ + "mozilla/ostrevanOverlay.js", "const LoaderExe = \"\";\n");
    Put(app_ + "mozilla/ostrevanOverlay.xul",
        "<menu label=\"%s%\"/><menu label=\"%f%\"/><menu label=\"%g%\"/>\n");
    Put(app_ + "mozilla/IOstvExtension.xpt", "xpt");
    Put(app_ + "mozilla/OstvExtension.dll", "component");
    firefox_ = root_ + "/browsers/firefox/";
    Put(firefox_ + "firefox", "#!/bin/sh\n");
    // The installer asked for the browser integration (bit 4) on this machine.
    Put(root_ + "/system/machine.reg",
        "[Software\\Brevanta\\Pelorin]\n\"InstOptions\"=dword:00000004\n"
        "[Software\\Mozilla\\Mozilla Firefox 1.0.7\\bin]\n\"PathToExe\"=\"" +
            firefox_ +
            "firefox\"\n"
            "[Software\\Microsoft\\Windows\\CurrentVersion\\explorer\\Browser Helper "
            "Objects\\{F0BD2AEF-6A48-42DC-85CE-F4C335C59B5E}]\n");
    environment_["PELORIN_ADDON_PEER_LOG"] = root_ + "/addon.log";
  }

  static void Put(const std::string& path, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A hard link where the folders share a file system, else a copy.
  static void Link(const std::string& from, const std::string& to) {
    std::error_code error;
    std::filesystem::create_hard_link(from, to, error);
    if (error) std::filesystem::copy_file(from, to);
  }
  // Starts a copy of the program in the folder with the integration's files. Under another
  // name than its own ("vault") the start reads the installer options.
  ProgramRun& StartCopy(const std::string& name = "vault") {
    if (!std::filesystem::exists(app_ + name)) {
      Link(PELORIN_BINARY, app_ + name);
      Link(std::string(PELORIN_BINARY) + ".bin", app_ + name + ".bin");
    }
    return StartProgram(app_ + name);
  }
  std::string UserRegistry() const { return Read(root_ + "/config/registry.reg"); }

  // The copy fails: the box shows the file and the folder, and the program goes on once it is
  // answered.
  void FailedCopyIsShown(const std::string& shot) {
    std::filesystem::remove(app_ + "mozilla/contents.rdf");
    ProgramRun& run = StartCopy();
    const std::string box = WaitForWindow("Error");
    ASSERT_FALSE(box.empty()) << run.ErrorOutput();
    SettledScreenshot(shot);
    const std::string text = BoxText(box);
    EXPECT_NE(text.find("Cannot copy file '" + app_ + "mozilla/contents.rdf' into folder '" +
                        firefox_ + "chrome/ostrevan/'"),
              std::string::npos)
        << text;
    SendKeys(box, "Return");
    ASSERT_FALSE(WaitForWindow("Pelorin").empty()) << run.ErrorOutput();
    // Internet Explorer came first and was installed before the error.
    EXPECT_NE(UserRegistry().find("MenuExt\\Fill form using Pelorin]"), std::string::npos);
    EndsCleanly(run);
  }

  // With the hook library beside the program the Options dialog lists the browsers on its
  // "Browser menus" page; ticking one and OK installs its menus.
  void BrowserMenusPageInstalls(const std::string& shot) {
    Put(app_ + "RaDude.dll", "");
    ProgramRun& run = StartCopy("pelorin");
    const std::string window = WaitForWindow("Pelorin");
    ASSERT_FALSE(window.empty()) << run.ErrorOutput();
    SendKeys(window, "alt+t");
    SendKeys(window, "Up Return");
    const std::string dialog = WaitForWindow("Options", 10s);
    ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
    // General, then Appearance, Security, Hot keys and Browser menus.
    SendKeys(dialog, "Down Down Down Down");
    SettledScreenshot(shot);
    // Internet Explorer comes first, then the Firefox of the machine's registry: tick its box
    // (in the dialog's own layout, client 619 x 308) and Internet Explorer's too.
    constexpr WindowLayout kOptions{619, 308};
    ClickAt(dialog, kOptions, 160, 71);
    ClickAt(dialog, kOptions, 160, 96);
    SettledScreenshot(shot + "-ticked");
    SendKeys(dialog, "Return");
    // This hook library is no real one: its install is refused, and said so; the browser list is
    // applied after that.
    const std::string box = WaitForWindow("Warning");
    ASSERT_FALSE(box.empty()) << run.ErrorOutput();
    SendKeys(box, "Return");
    ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
    const std::string overlay = firefox_ + "chrome/ostrevan/ostrevanOverlay.js";
    EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(overlay); }, 10s));
    EXPECT_NE(Read(overlay).find("const LoaderExe = \"" + app_ + "pelorin\";"), std::string::npos)
        << Read(overlay);
    EXPECT_NE(UserRegistry().find("MenuExt\\Fill form using Pelorin]"), std::string::npos)
        << UserRegistry();
    EndsCleanly(run);
  }

  std::string app_, firefox_;
};

TEST_F(BrowserIntegrationTest, TheInstallersChoiceInstallsTheIntegrationAtTheStart) {
  ProgramRun& run = StartCopy();
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  SettledScreenshot("1-main-window-after-install");
  // The older Firefox has the extension in its own folder, naming this copy of the program.
  const std::string own = firefox_ + "chrome/ostrevan/";
  EXPECT_NE(Read(own + "ostrevanOverlay.js").find("const LoaderExe = \"" + app_ + "vault\";"),
            std::string::npos)
      << Read(own + "ostrevanOverlay.js");
  EXPECT_EQ(Read(own + "ostrevanOverlay.xul"),
            "<menu label=\"Save form data to Pelorin\"/><menu label=\"Fill form using Pelorin\"/>"
            "<menu label=\"Generate password using Pelorin\"/>\n");
  EXPECT_TRUE(std::filesystem::exists(firefox_ + "components/OstvExtension.dll"));
  EXPECT_EQ(Read(firefox_ + "chrome/installed-chrome.txt"),
            "\ncontent,install,url,resource:/chrome/ostrevan/\n");
  EXPECT_TRUE(std::filesystem::exists(firefox_ + ".autoreg"));
  // Internet Explorer: the menus, the button and the add-on library's registration.
  const std::string user = UserRegistry();
  for (const char* key :
       {"MenuExt\\Generate password using Pelorin]", "MenuExt\\Fill form using Pelorin]",
        "MenuExt\\Save form data to Pelorin]",
        "Extensions\\{7379d689-cc96-451d-b46e-6bbe4ca6b02d}]"}) {
    EXPECT_NE(user.find(key), std::string::npos) << key << "\n" << user;
  }
  EXPECT_EQ(Read(root_ + "/addon.log"), "register\n");
  // The settings remember the options and the integration's version.
  EXPECT_NE(user.find("\"InstOptions\"=dword:00000004"), std::string::npos) << user;
  EXPECT_NE(user.find("\"IntVersion\"=dword:00000007"), std::string::npos) << user;
  EndsCleanly(run);
  // The next start finds nothing new to install.
  std::filesystem::remove(root_ + "/addon.log");
  ProgramRun& again = StartCopy();
  ASSERT_FALSE(WaitForWindow("Pelorin").empty()) << again.ErrorOutput();
  EXPECT_FALSE(std::filesystem::exists(root_ + "/addon.log"));
  EndsCleanly(again);
}

TEST_F(BrowserIntegrationTest, AFailedCopyIsShownAndTheProgramGoesOn) {
  FailedCopyIsShown("failed-copy");
}

TEST_F(BrowserIntegrationTest, AFailedCopyAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  FailedCopyIsShown("failed-copy-1.5x");
}

TEST_F(BrowserIntegrationTest, TheOptionsDialogAppliesTheBrowserListOnOk) {
  // The hook library lies beside the program: OK applies the browser list.
  Put(app_ + "RaDude.dll", "");
  ProgramRun& run = StartCopy("pelorin");
  const std::string window = WaitForWindow("Pelorin");
  ASSERT_FALSE(window.empty()) << run.ErrorOutput();
  EXPECT_EQ(UserRegistry().find("IntVersion"), std::string::npos);
  SendKeys(window, "alt+t");
  SendKeys(window, "Up Return");
  const std::string dialog = WaitForWindow("Options", 10s);
  ASSERT_FALSE(dialog.empty()) << run.ErrorOutput();
  SendKeys(dialog, "Return");
  // This hook library is no real one: its install is refused, and said so.
  const std::string box = WaitForWindow("Warning");
  ASSERT_FALSE(box.empty()) << run.ErrorOutput();
  SettledScreenshot("hook-refused");
  EXPECT_NE(BoxText(box).find("Unable to install system hook."), std::string::npos);
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Options")) << run.ErrorOutput();
  // Every browser kept its state: the version mark is written and nothing is installed.
  EXPECT_TRUE(WaitFor(
      [this] { return UserRegistry().find("\"IntVersion\"=dword:00000007") != std::string::npos; },
      10s))
      << UserRegistry();
  EXPECT_EQ(UserRegistry().find("MenuExt"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(firefox_ + "chrome"));
  EXPECT_FALSE(std::filesystem::exists(root_ + "/addon.log"));
  EndsCleanly(run);
}

TEST_F(BrowserIntegrationTest, TheBrowserMenusPageInstallsTheTickedBrowser) {
  BrowserMenusPageInstalls("browser-menus");
}

TEST_F(BrowserIntegrationTest, TheBrowserMenusPageAtOneAndAHalfTimesTheSize) {
  environment_["QT_SCALE_FACTOR"] = "1.5";
  BrowserMenusPageInstalls("browser-menus-1.5x");
}

}  // namespace
}  // namespace pelorin::e2e
