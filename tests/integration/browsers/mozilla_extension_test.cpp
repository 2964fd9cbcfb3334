/*
 * Runs the browser list against made-up Mozilla browsers and checks the files, registry values and
 * settings left behind. A list entry pairs a registered browser name with a wanted state; the
 * name's product and version decide whether the extension goes into the browser's own folder or,
 * for Firefox from 1.5, into the user's folder under a registry key. Further tests follow removal
 * of both forms, the clean-up in the users' profiles, the texts filled into the overlay, and the
 * way copy and delete errors reach the caller or the user. SetUp places the extension's sources
 * beside the program, and a test has to register its browsers before it carries out the list.
 */
#include "integration/browsers/mozilla_extension.h"

#include <gtest/gtest.h>

#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/languages/resource_strings.h"
#include "integration/browsers/browser_world.h"
#include "platform/program/program_paths.h"
#include "platform/settings/registry.h"
#include "platform/settings/settings_store.h"
#include "platform/system/system_error.h"

namespace pelorin::browsers {
namespace {

constexpr char kExtensionsKey[] = "SOFTWARE\\Mozilla\\Firefox\\Extensions";
constexpr char kRegistration[] = "content,install,url,resource:/chrome/ostrevan/";

class MozillaExtensionTest : public testing::BrowserWorld {
 protected:
  void SetUp() override {
    BrowserWorld::SetUp();
    if (HasFatalFailure()) return;
    PutExtensionSources();
    SetProgramPath("C:\\Pelorin\\pelorin");  // a path with backslashes shows their doubling
  }
  // Gives -2 when the settings group does not open and -1 when it holds no IntVersion, so neither
  // can be taken for the expected 7.
  static int32_t IntVersion() {
    SettingsGroup settings(false);
    return settings ? AppSettings().ReadInteger("", "IntVersion", -1) : -2;
  }
  // Carries out a list of one entry, where 1 installs and 0 removes. With kReport, a file that
  // cannot be deleted throws.
  static void Carry(const std::string& name, uint32_t wanted) {
    CarryOutBrowserList({{name, wanted}}, DeleteErrors::kReport);
  }
  std::string FirefoxFolder() const { return data_ + "/Pelorin/mozilla/"; }
};

TEST_F(MozillaExtensionTest, AListOfInternetExplorerAloneMarksTheVersionAndTouchesNoBrowser) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  // The Mozilla browser is registered but not in the list, so its folder must stay as it is, while
  // the version is still marked.
  CarryOutBrowserList({{"Internet Explorer", 2}}, DeleteErrors::kReport);
  EXPECT_EQ(IntVersion(), 7);
  EXPECT_FALSE(FolderExists(folder + "chrome"));
  EXPECT_FALSE(FileExists(folder + ".autoreg"));
}

TEST_F(MozillaExtensionTest, AnOlderBrowserGetsTheExtensionInItsFolderOnce) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  Put(folder + "chrome/installed-chrome.txt", "skin,install,url,resource:/chrome/classic/");
  // A component registry left from before the install. It must be gone afterwards, and .autoreg be
  // present, for the browser to register its components anew.
  Put(folder + "components/compreg.dat", "stale");
  Carry("Mozilla Firefox 1.0.7", 1);
  // The repeat must not add a second registration line; the exact comparison of
  // installed-chrome.txt below would show it.
  Carry("Mozilla Firefox 1.0.7", 1);
  const std::string own = folder + "chrome/ostrevan/";
  EXPECT_EQ(ReadFile(own + "contents.rdf"), "<contents/>\n");
  EXPECT_EQ(ReadFile(folder + "components/OstvExtension.dll"), "component");
  // Each backslash of the program path is two in the script and so four in this literal.
  EXPECT_EQ(ReadFile(own + "ostrevanOverlay.js"),
            "// overlay\nconst LoaderExe = \"C:\\\\Pelorin\\\\pelorin\";\nrun(LoaderExe);\n");
  EXPECT_EQ(ReadFile(own + "ostrevanOverlay.xul"),
            "<menu save=\"Save form data to Pelorin\" fill=\"Fill form using Pelorin\" "
            "generate=\"Generate password using Pelorin\"/>\n");
  // The last line had no line feed: it gets one before the registration, which comes once.
  EXPECT_EQ(ReadFile(folder + "chrome/installed-chrome.txt"),
            "skin,install,url,resource:/chrome/classic/\n" + std::string(kRegistration) + "\n");
  EXPECT_FALSE(FileExists(folder + "components/compreg.dat"));
  EXPECT_TRUE(FileExists(folder + ".autoreg"));
  EXPECT_EQ(IntVersion(), 7);
}

// A translation's quotes and angle brackets stay text of the overlay's attributes.
TEST_F(MozillaExtensionTest, MenuTextsAreWrittenAsXmlText) {
  // The lone ampersand in the second text is dropped as an accelerator mark, which leaves two
  // spaces before "more". This has to happen before the escaping, or the ampersands of entities
  // such as &lt; would be lost as well.
  SetResourceStrings(std::make_shared<const StringTable>(
      StringTable{{"Save form data to %s", "Save <form> \"data\" to %s"},
                  {"Fill form using %s", "Fill 'form' using %s & more"}}));
  const std::string overlay = FilledOverlay("<menu save=\"%s%\" fill=\"%f%\" generate=\"%g%\"/>");
  // The string table is shared by the whole process, so it is reset before anything else can see
  // these texts. The generate text has no translation here and falls back to its English original.
  SetResourceStrings(nullptr);
  EXPECT_EQ(overlay,
            "<menu save=\"Save &lt;form&gt; &quot;data&quot; to Pelorin\" "
            "fill=\"Fill &apos;form&apos; using Pelorin  more\" "
            "generate=\"Generate password using Pelorin\"/>");
}

TEST_F(MozillaExtensionTest, AnAbsentRegistrationFileStartsWithAnEmptyLine) {
  const std::string folder = AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  // Version 8.1 is above 1.5, but the product is not Firefox, so the extension goes into the
  // browser's own folder.
  Carry("Netscape Browser 8.1", 1);
  // Content that does not end in a line feed gets one before the registration, and the empty
  // content of an absent file is treated the same way.
  EXPECT_EQ(ReadFile(folder + "chrome/installed-chrome.txt"),
            "\n" + std::string(kRegistration) + "\n");
}

TEST_F(MozillaExtensionTest, FirefoxFromOneFiveGetsItInTheUsersFolderUnderItsKey) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 2.0", "ff2");
  Carry("Mozilla Firefox 2.0", 1);
  const std::string target = FirefoxFolder();
  EXPECT_EQ(ReadFile(target + "install.rdf"), "<id>ostrevan@brevanta.com</id>\n");
  EXPECT_TRUE(FileExists(target + "chrome.manifest"));
  EXPECT_TRUE(FileExists(target + "components/IOstvExtension.xpt"));
  EXPECT_NE(ReadFile(target + "chrome/content/ostrevanOverlay.js")
                .find("const LoaderExe = \"C:\\\\Pelorin\\\\pelorin\";"),
            std::string::npos);
  const auto value =
      registry::QueryValue(RegistryRoot::CurrentUser, kExtensionsKey, "ostrevan@brevanta.com");
  ASSERT_TRUE(value.has_value());
  // The key's value is named after the extension's id and holds the folder with its trailing
  // separator.
  EXPECT_EQ(value->text, target);
  EXPECT_FALSE(FolderExists(folder + "chrome"));  // nothing in the browser's folder
}

TEST_F(MozillaExtensionTest, RemovalTakesBothFormsAndTheRegistrationLines) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  // Puts the older form into the browser's folder. The second install below adds the newer form in
  // the user's folder, so one removal has two to clear.
  Carry("Mozilla Firefox 1.0.7", 1);
  // The browser was updated to 2.0 meanwhile and installed into as well.
  AddMozillaBrowser("Mozilla Firefox 2.0", "ff");
  Carry("Mozilla Firefox 2.0", 1);
  const std::string chrome = folder + "chrome/";
  // The package is named twice: in a list item on one line and in a Description that spans two.
  // The expected result keeps the surrounding lines, so the Description must go as a whole, up to
  // its closing bracket.
  Put(chrome + "chrome.rdf",
      "<RDF:Seq>\n  <RDF:li RDF:resource=\"urn:mozilla:package:ostrevan\"/>\n</RDF:Seq>\n"
      "<RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\"\n    c:name=\"ostrevan\"/>\n"
      "<end/>\n");
  const std::string overlays = chrome + "overlayinfo/browser/content/overlays.rdf";
  // This file has CRLF line ends. The extension's line goes with both of its end characters, and
  // the neighbours keep theirs.
  Put(overlays,
      "<a/>\r\n<RDF:li>chrome://ostrevan/content/ostrevanOverlay.xul</RDF:li>\r\n<b/>\r\n");
  Put(chrome + "vornak.manifest", "m");
  Carry("Mozilla Firefox 2.0", 0);
  EXPECT_FALSE(FolderExists(chrome + "ostrevan"));
  EXPECT_FALSE(FileExists(folder + "components/OstvExtension.dll"));
  // The install began the absent file with an empty line, and the removal takes out just the
  // registration and its own line feed, so one line feed remains.
  EXPECT_EQ(ReadFile(chrome + "installed-chrome.txt"), "\n");
  EXPECT_EQ(ReadFile(chrome + "chrome.rdf"), "<RDF:Seq>\n</RDF:Seq>\n<end/>\n");
  EXPECT_EQ(ReadFile(overlays), "<a/>\r\n<b/>\r\n");
  EXPECT_FALSE(FileExists(chrome + "vornak.manifest"));
  EXPECT_FALSE(FolderExists(FirefoxFolder()));
  EXPECT_FALSE(
      registry::QueryValue(RegistryRoot::CurrentUser, kExtensionsKey, "ostrevan@brevanta.com"));
  // And conversely: an older version's removal takes the Firefox 1.5 install.
  Carry("Mozilla Firefox 2.0", 1);
  Carry("Mozilla Firefox 1.0.7", 0);
  EXPECT_FALSE(FolderExists(FirefoxFolder()));
}

TEST_F(MozillaExtensionTest, WithoutThePackageLineTheChromeRegistryStaysUntouched) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  // A Description without the list item that names the package. In the browser's own chrome folder
  // this is not enough to change the file, not even to remove the Description.
  const std::string rdf =
      "<RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\"\n    c:name=\"x\"/>\n";
  Put(folder + "chrome/chrome.rdf", rdf);
  Carry("Mozilla Firefox 1.0.7", 0);
  EXPECT_EQ(ReadFile(folder + "chrome/chrome.rdf"), rdf);
}

TEST_F(MozillaExtensionTest, EntriesWithoutTheirKeyOrFolderArePassedOver) {
  // The key is written but no program is made, so it points into a folder that does not exist. The
  // second list entry below has no key at all.
  AddMozillaBrowser("Mozilla Firefox 1.0.7", "gone", "firefox", false);
  std::filesystem::remove_all(root_ + "/gone");
  EXPECT_NO_THROW(CarryOutBrowserList({{"Mozilla Firefox 1.0.7", 1}, {"Not registered 1.0", 1}},
                                      DeleteErrors::kReport));
  // Passing over the entry also means not creating the browser's folder by copying into it.
  EXPECT_FALSE(FolderExists(root_ + "/gone"));
}

TEST_F(MozillaExtensionTest, TheProfilesRegisterTheirComponentsAnew) {
  const std::string appdata = root_ + "/appdata";
  // The profiles are looked up below the AppData folder named in this registry value, so it has to
  // be set before the list is carried out.
  registry::SetValue(RegistryRoot::CurrentUser,
                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     RegValue::String("AppData", appdata));
  AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  const std::string base = appdata + "/Mozilla/Firefox/";
  const std::string absolute = root_ + "/absolute-profile";
  // Here the Description goes although no list item names the package, unlike in the browser's own
  // chrome folder.
  const std::string description =
      "<RDF:Description RDF:about=\"urn:mozilla:package:ostrevan\" c:name=\"o\"/>\n<kept/>\n";
  // Profile0 has no IsRelative and counts as relative to the folder of profiles.ini, while
  // IsRelative=0 makes Profile1's path absolute. Profile4 comes after a profile whose folder is
  // missing and one without a Path, and is not reached.
  Put(base + "profiles.ini",
      "[Profile0]\nPath=Profiles/a.default\n"
      "[Profile1]\nIsRelative=0\nPath=" +
          absolute +
          "\n"
          "[Profile2]\nPath=Profiles/missing\n"
          "[Profile3]\nName=no path\n"
          "[Profile4]\nPath=Profiles/after-the-gap\n");
  for (const std::string& profile :
       {base + "Profiles/a.default/", absolute + "/", base + "Profiles/after-the-gap/"}) {
    Put(profile + "xpti.dat", "stale");
    Put(profile + "chrome/chrome.rdf", description);
  }
  Carry("Mozilla Firefox 1.0.7", 1);
  for (const std::string& profile : {base + "Profiles/a.default/", absolute + "/"}) {
    EXPECT_FALSE(FileExists(profile + "xpti.dat")) << profile;
    EXPECT_EQ(ReadFile(profile + "chrome/chrome.rdf"), "<kept/>\n") << profile;
  }
  // The stale file is still there, so the pass ended before Profile4.
  EXPECT_TRUE(FileExists(base + "Profiles/after-the-gap/xpti.dat"));
}

TEST_F(MozillaExtensionTest, NetscapeBrowserKeepsItsProfilesBesideTheMozillaFolder) {
  const std::string appdata = root_ + "/appdata";
  registry::SetValue(RegistryRoot::CurrentUser,
                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     RegValue::String("AppData", appdata));
  AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  // The path leads through the Mozilla folder and back out. Such a path resolves on POSIX systems
  // only while that folder exists, and writing the file through it below creates the folder.
  const std::string profile = appdata + "/Mozilla/../Netscape/NSB/p1/";
  Put(appdata + "/Netscape/NSB/profiles.ini", "[Profile0]\nPath=p1\n");
  Put(profile + "compreg.dat", "stale");
  Carry("Netscape Browser 8.1", 1);
  EXPECT_FALSE(FileExists(profile + "compreg.dat"));
}

TEST_F(MozillaExtensionTest, MenuTextsReachTheOverlayWithoutTheirAccelerators) {
  SetResourceStrings(std::make_shared<const StringTable>(
      StringTable{{"Fill form using %s", "&Formular mit %s f\xC3\xBCllen"}}));
  AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  Carry("Mozilla Firefox 1.0.7", 1);
  SetResourceStrings(nullptr);
  // The accelerator's ampersand is gone, the program's name is filled in, and the UTF-8 letter
  // arrives unchanged.
  EXPECT_NE(ReadFile(root_ + "/ff/chrome/ostrevan/ostrevanOverlay.xul")
                .find("fill=\"Formular mit Pelorin f\xC3\xBCllen\""),
            std::string::npos);
}

TEST_F(MozillaExtensionTest, AFailedCopyEndsThePassWithItsFilesAndIsShown) {
  AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  const std::string second = AddMozillaBrowser("Netscape Browser 8.1", "ns", "netscape");
  // With this source missing, copying for the first entry fails, so the error must name this file
  // and the first browser's folder.
  std::filesystem::remove(program_ + "/mozilla/contents.rdf");
  try {
    CarryOutBrowserList({{"Mozilla Firefox 1.0.7", 1}, {"Netscape Browser 8.1", 1}},
                        DeleteErrors::kReport);
    FAIL() << "no error";
  } catch (const Exception& e) {
    const std::string message = e.what();
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // up to the carriage return and leaves the reason after it open.
    EXPECT_EQ(
        message.rfind("Cannot copy file '" + program_ + "/mozilla/contents.rdf' into folder '" +
                          root_ + "/ff/chrome/ostrevan/'\r",
                      0),
        0u)
        << message;
  }
  EXPECT_FALSE(FolderExists(second + "chrome"));  // later entries are not reached
  // Shown to the user: a box of the message alone.
  gui::QueueModalResult(1);
  // Unlike CarryOutBrowserList, this call must not throw. It shows the message in a box, which
  // takes the queued answer, so no pending answer means that the box was opened.
  ApplyBrowserIntegration({{"Mozilla Firefox 1.0.7", 1}}, DeleteErrors::kReport);
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
}

TEST_F(MozillaExtensionTest, AFileThatCannotBeDeletedEndsTheRemovalUnlessIgnored) {
  const std::string folder = AddMozillaBrowser("Mozilla Firefox 1.0.7", "ff");
  Carry("Mozilla Firefox 1.0.7", 1);
  const std::string components = folder + "components";
  // Deleting a file needs write permission on its folder, not on the file. The owner loses the
  // right too, so the deletion also fails when the test does not run as root.
  ReadOnly(components);
  // The exit code: 1 when the removal reported the file with the system's reason, 2 when it
  // went on over it.
  auto remove = [&](DeleteErrors errors) {
    // Root would delete the file in spite of the permissions, so the removal runs as another user.
    // That can be a child process, whose outcome comes back only as a number.
    return AsUnprivilegedUser([&] {
      try {
        CarryOutBrowserList({{"Mozilla Firefox 1.0.7", 0}}, errors);
        // Without an error, 2 means that the chrome files were removed as well and 3 that the
        // removal stopped silently before them.
        return FileExists(folder + "chrome/ostrevan/contents.rdf") ? 3 : 2;
      } catch (const Exception& e) {
        const std::string expected =
            "Cannot delete '" + components + "/OstvExtension.dll'\r" + SystemErrorText(EACCES);
        // A 4 stands for an error with some other text, which keeps a wrong message apart from the
        // expected one.
        return e.what() == expected ? 1 : 4;
      }
    });
  };
  EXPECT_EQ(remove(DeleteErrors::kReport), 1);
  // The rest of the removal may write.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder + "chrome")) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::all,
                                 std::filesystem::perm_options::add);
  }
  // The recursive walk above visits what is inside chrome but not chrome itself, and its own
  // entries can be deleted only if it is writable too.
  std::filesystem::permissions(folder + "chrome", std::filesystem::perms::all,
                               std::filesystem::perm_options::add);
  // The DLL still cannot be deleted, but now the removal carries on and clears the chrome folder.
  EXPECT_EQ(remove(DeleteErrors::kIgnore), 2);
  Writable(components);
  // The file is still there, so the 2 came from passing over the failure and not from a deletion
  // that worked.
  EXPECT_TRUE(FileExists(components + "/OstvExtension.dll"));
}

}  // namespace
}  // namespace pelorin::browsers
