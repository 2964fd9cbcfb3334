/*
 * Drives the Internet Explorer integration against a registry, class registrations and program
 * files that live in the test's own folder. The tests lay out the pages and, where needed, the
 * add-on library, run InstallIEIntegration with a wanted state, and then read back the menu keys,
 * the toolbar button or Maxthon's ini files. Calls into the add-on library show up as "register"
 * and "unregister" lines in a log. That log grows during a test, so an expected text covers every
 * call logged there so far, not just the latest one.
 */
#include "integration/browsers/ie_integration.h"

#include <gtest/gtest.h>

#include "integration/browsers/browser_world.h"
#include "integration/browsers/com_server.h"
#include "platform/program/program_paths.h"
#include "platform/settings/ini_file.h"
#include "platform/settings/registry.h"

namespace pelorin::browsers {
namespace {

constexpr char kMenuKey[] = "SOFTWARE\\Microsoft\\Internet Explorer\\MenuExt";
constexpr char kToolbar[] =
    "SOFTWARE\\Microsoft\\Internet Explorer\\Extensions\\{7379d689-cc96-451d-b46e-6bbe4ca6b02d}";

class IEIntegrationTest : public testing::BrowserWorld {
 protected:
  // The names come in whatever order the registry gives them, so callers that compare a whole list
  // sort it first.
  static std::vector<std::string> MenuNames() {
    return registry::SubkeyNames(RegistryRoot::CurrentUser, kMenuKey);
  }
  // A missing value reads as a marker text and not as an empty string, so a value that was never
  // written cannot pass for one that is empty. An empty name asks for the key's default value.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto value = registry::QueryValue(RegistryRoot::CurrentUser, key, name);
    return value ? value->text : "<none>";
  }
};

TEST_F(IEIntegrationTest, InstallWritesTheMenusTheButtonAndRegistersTheAddon) {
  PutInternetExplorerFiles();
  // An entry made in another interface language, and someone else's.
  registry::CreateKey(RegistryRoot::CurrentUser,
                      std::string(kMenuKey) + "\\Kennwort mit Pelorin erzeugen");
  // Both keys are created without values, so the name is all that sets them apart: the German one
  // mentions Pelorin and has to go, this one has to survive both installs.
  registry::CreateKey(RegistryRoot::CurrentUser, std::string(kMenuKey) + "\\Other tool");
  // The second run shows that installing over an existing install leaves the same entries behind.
  InstallIEIntegration(WantedState::kInstall);
  InstallIEIntegration(WantedState::kInstall);
  std::vector<std::string> names = MenuNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"Fill form using Pelorin", "Generate password using Pelorin",
                                      "Other tool", "Save form data to Pelorin"}));
  const std::string fill = std::string(kMenuKey) + "\\Fill form using Pelorin";
  EXPECT_EQ(Value(fill, ""), program_ + "/InsPwd.htm");
  // Contexts is a binary value of one byte, so it is compared through the binary member and not as
  // text.
  const auto contexts = registry::QueryValue(RegistryRoot::CurrentUser, fill, "Contexts");
  ASSERT_TRUE(contexts.has_value());
  EXPECT_EQ(contexts->binary, std::vector<uint8_t>{0x04});
  EXPECT_EQ(Value(kToolbar, "ButtonText"), "Pelorin");
  EXPECT_EQ(Value(kToolbar, "HotIcon"), ModuleFileName() + ",102");
  EXPECT_EQ(Value(kToolbar, "Icon"), ModuleFileName() + ",103");
  EXPECT_EQ(Value(kToolbar, "CLSID"), "{1FBA04EE-3024-11D2-8F1F-0000F87ABD16}");
  EXPECT_EQ(Value(kToolbar, "Exec"), ProgramPath());
  // Not registered: each install registers the library beside the program.
  EXPECT_EQ(PeerCalls(), "register\nregister\n");
}

TEST_F(IEIntegrationTest, AMissingPageLeavesOnlyItsEntryOut) {
  // The false leaves the add-on library out. An install then has to finish without an error and
  // still write the entries whose pages exist.
  PutInternetExplorerFiles(false);
  std::filesystem::remove(program_ + "/InsPwd.htm");
  InstallIEIntegration(WantedState::kInstall);
  std::vector<std::string> names = MenuNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Generate password using Pelorin",
                                             "Save form data to Pelorin"}));
  EXPECT_EQ(PeerCalls(), "");  // no library, nothing to register
}

TEST_F(IEIntegrationTest, TheAddonIsRegisteredUnlessItIsFromThisFolder) {
  PutInternetExplorerFiles();
  // The registered path equals that of the library beside the program, so the log stays empty.
  // With the path in another folder below, the same call has to register.
  RegisterAddonAt(program_ + "/ZqHelper.dll");
  InstallIEIntegration(WantedState::kInstall);
  EXPECT_EQ(PeerCalls(), "");
  Put(root_ + "/elsewhere/ZqHelper.dll", "x");
  // The file at this path is no loadable library, so the logged "register" can come only from the
  // copy beside the program.
  RegisterAddonAt(root_ + "/elsewhere/ZqHelper.dll");
  InstallIEIntegration(WantedState::kInstall);
  EXPECT_EQ(PeerCalls(), "register\n");
}

TEST_F(IEIntegrationTest, RemovalUnregistersTheServerThatExistsOrTheOneBesideTheProgram) {
  PutInternetExplorerFiles();
  // The registered server is another copy of the library: that one is unregistered.
  const std::string other = root_ + "/elsewhere/ZqHelper.dll";
  std::filesystem::create_directories(root_ + "/elsewhere");
  std::filesystem::copy_file(PELORIN_TEST_ADDON_PEER, other);
  RegisterAddonAt(other);
  // The registered server lies in another folder, so this install logs the first "register" of the
  // totals below.
  InstallIEIntegration(WantedState::kInstall);
  ::setenv("PELORIN_ADDON_PEER_LOG", (root_ + "/other.log").c_str(), 1);
  InstallIEIntegration(WantedState::kRemove);
  ::setenv("PELORIN_ADDON_PEER_LOG", PeerLog().c_str(), 1);
  // The log was switched for this one removal, so its "unregister" stands alone here and is absent
  // from the totals that follow.
  EXPECT_EQ(ReadFile(root_ + "/other.log"), "unregister\n");
  EXPECT_TRUE(MenuNames().empty());
  EXPECT_FALSE(registry::KeyExists(RegistryRoot::CurrentUser, kToolbar));
  // Its file deleted: the one beside the program.
  std::filesystem::remove(other);
  InstallIEIntegration(WantedState::kRemove);
  EXPECT_EQ(PeerCalls(), "register\nunregister\n");
  // No class registration: nothing is unregistered.
  std::filesystem::remove(system_ + "/classes.reg");
  InstallIEIntegration(WantedState::kRemove);
  EXPECT_EQ(PeerCalls(), "register\nunregister\n");
  // Leave alone: nothing at all.
  InstallIEIntegration(WantedState::kLeaveAlone);
  EXPECT_EQ(PeerCalls(), "register\nunregister\n");
}

TEST_F(IEIntegrationTest, TheAddonsFailuresReachTheCaller) {
  PutInternetExplorerFiles();
  ::setenv("PELORIN_ADDON_PEER_FAIL", "1", 1);
  try {
    RegisterComServer(program_ + "/ZqHelper.dll");
    // FAIL() returns from the test and throws nothing, so the handler below cannot mistake it for
    // the expected error.
    FAIL() << "no error";
  } catch (const Exception& e) {
    // The code that the library's entry returns has to appear in the message in hexadecimal.
    EXPECT_NE(std::string(e.what()).find("0x80004005"), std::string::npos) << e.what();
  }
  // The failure switch is still set, so the same error has to pass through the whole install
  // instead of being swallowed there.
  EXPECT_THROW(InstallIEIntegration(WantedState::kInstall), Exception);
  // A file that is no library names itself in the error.
  Put(root_ + "/broken.dll", "not a library");
  try {
    UnregisterComServer(root_ + "/broken.dll");
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find(root_ + "/broken.dll"), std::string::npos) << e.what();
  }
  // A library without the entries.
  EXPECT_THROW(RegisterComServer("libz.so.1"), Exception);
}

TEST_F(IEIntegrationTest, MaxthonGetsItsSwitchesOnlyWithAFolder) {
  PutInternetExplorerFiles(false);
  // Maxthon's key exists but has no Folder value yet, so the first install has nowhere to write
  // and must not make a folder.
  registry::CreateKey(RegistryRoot::CurrentUser, "Software\\Maxthon");
  InstallIEIntegration(WantedState::kInstall);
  EXPECT_FALSE(FolderExists(root_ + "/maxthon"));
  const std::string folder = root_ + "/maxthon";  // without its trailing separator
  // The value has no separator at its end, so the install must add one. Plain joining would give
  // "maxthonConfig" instead of "maxthon/Config".
  registry::SetValue(RegistryRoot::CurrentUser, "Software\\Maxthon",
                     RegValue::String("Folder", folder));
  // Plugins.ini already holds someone else's setting, which must still read 5 after the merge,
  // while config.ini does not exist yet and has to be created.
  Put(folder + "/Config/Plugins.ini", "[IEPlugins]\nOther=5\n");
  InstallIEIntegration(WantedState::kInstall);
  EXPECT_EQ(IniFile(folder + "/Config/config.ini").ReadString("Settings", "IEExtensions", ""), "1");
  IniFile plugins(folder + "/Config/Plugins.ini");
  EXPECT_EQ(plugins.ReadString("IEPlugins", "bLoadBHO", ""), "1");
  EXPECT_EQ(plugins.ReadString("IEPlugins", "BHO{F0BD2AEF-6A48-42DC-85CE-F4C335C59B5E}", ""), "1");
  EXPECT_EQ(plugins.ReadString("IEPlugins", "Other", ""), "5");
  // A removal leaves them.
  InstallIEIntegration(WantedState::kRemove);
  EXPECT_EQ(plugins.ReadString("IEPlugins", "bLoadBHO", ""), "1");
}

}  // namespace
}  // namespace pelorin::browsers
