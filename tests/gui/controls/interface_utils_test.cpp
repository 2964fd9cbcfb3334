// The small tools of the user interface.
#include "gui/controls/interface_utils.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include "gui/controls/combo_box.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_box.h"
#include "gui/controls/tool_bar.h"
#include "gui/desktop/open_document.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/file_type_icons.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/services/auto_refresh.h"
#include "gui/support/gui_test_support.h"
#include "gui/text/guid_text.h"
#include "gui/text/text_file.h"
#include "gui/text/text_utils.h"
#include "platform/system/system_error.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class InterfaceUtilsTest : public GuiTest {};

TEST_F(InterfaceUtilsTest, IsInListTrimsIgnoresCaseAndStopsAtAnEmptyEntry) {
  EXPECT_TRUE(IsInList("a ; b ;c", "B", ";"));
  EXPECT_TRUE(IsInList("a ; b ;c", "c", ";"));
  EXPECT_FALSE(IsInList("a;;b", "b", ";"));
  EXPECT_FALSE(IsInList("", "a", ";"));
  EXPECT_TRUE(IsInList("one,two;three", "three", ",;"));
  EXPECT_FALSE(IsInList("alpha;beta", "alp", ";"));
}

// Public suffixes, addresses, ports and user information stay; a leading "www" (in exact case)
// or a numbered first label and a trailing dot go.
TEST_F(InterfaceUtilsTest, NormalizeHostNameDropsOnlyWhatDnsNamesAllow) {
  struct Case {
    const char* host;
    const char* expected;
  };
  const Case cases[] = {
      {"www.example.com", "example.com"},
      {"mail.example.com", "mail.example.com"},
      {"example.com", "example.com"},
      {"www.example", "www.example"},
      {"web1.example.com", "example.com"},
      {".example.co.uk", "example.co.uk"},
      {"WWW.example.com", "WWW.example.com"},  // "www" in exact case only
      // IP literals are compared whole: one address never stands for another.
      {"192.168.0.5", "192.168.0.5"},
      {"10.168.0.5", "10.168.0.5"},
      {"10.0.5", "10.0.5"},
      {"[2001:db8::1]", "[2001:db8::1]"},
      {"2001:db8::1", "2001:db8::1"},
      // What would remain is a public suffix: the name stays whole.
      {"mybank1.co.uk", "mybank1.co.uk"},
      {"evil2.co.uk", "evil2.co.uk"},
      {"www.co.uk", "www.co.uk"},
      {"shop1.github.io", "shop1.github.io"},
      {"www1.localhost", "www1.localhost"},
      {"www.mybank.co.uk", "mybank.co.uk"},
      {"www2.site.com", "site.com"},
      // A trailing dot goes; the port and user information stay.
      {"www.example.com.", "example.com"},
      {"example.com.", "example.com"},
      {"www.example.com:8080", "example.com:8080"},
      {"user@www.example.com", "user@example.com"},
      // Addresses are never changed, whatever they carry.
      {"192.168.0.1:8080", "192.168.0.1:8080"},
      {"[2001:db8::1]:8080", "[2001:db8::1]:8080"},
      {"1.2.3.0x10", "1.2.3.0x10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NormalizeHostName(c.host), c.expected) << c.host;
    EXPECT_TRUE(NormalizedHostEquals(c.host, c.expected)) << c.host;
  }
  EXPECT_NE(NormalizeHostName("192.168.0.5"), NormalizeHostName("10.168.0.5"));
  EXPECT_FALSE(NormalizedHostEquals("mybank1.co.uk", "co.uk"));
  EXPECT_FALSE(NormalizedHostEquals("www.example.com", "www.example.com"));
  EXPECT_FALSE(NormalizedHostEquals("www.example.com:8080", "example.com"));

  for (const char* address :
       {"192.168.0.1:8080", "[2001:db8::1]:443", "[::1]", "2001:db8::1", "10.0.5", "127.0.0.1"}) {
    EXPECT_TRUE(IsIpAddressLiteral(address)) << address;
  }
  for (const char* name : {"example.com", "example.com:8080", "localhost", "[example]", ""}) {
    EXPECT_FALSE(IsIpAddressLiteral(name)) << name;
  }
}

TEST_F(InterfaceUtilsTest, SizeToTextPicksTheUnit) {
  EXPECT_EQ(SizeToText(0), "0 bytes");
  EXPECT_EQ(SizeToText(1023), "1023 bytes");
  EXPECT_EQ(SizeToText(1024), "1.00 KB");
  EXPECT_EQ(SizeToText(1536), "1.50 KB");
  EXPECT_EQ(SizeToText(1048575), "1024.00 KB");
  EXPECT_EQ(SizeToText(3 * 1048576), "3.00 MB");
  EXPECT_EQ(SizeToText(-5), "-5 bytes");
}

TEST_F(InterfaceUtilsTest, AdjustColorStepsDarkColoursFurther) {
  // White moves by the amount; black lightens in four times the step.
  EXPECT_EQ(AdjustColor(gui::Rgb(255, 255, 255), -16), gui::Rgb(239, 239, 239));
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 0), 16), gui::Rgb(80, 80, 80));
  // A step that would leave the range goes the other way.
  EXPECT_EQ(AdjustColor(gui::Rgb(250, 250, 250), 16), gui::Rgb(234, 234, 234));
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 0), -16), gui::Rgb(16, 16, 16));
  // Blue counts half: a pure blue is dark.
  EXPECT_EQ(AdjustColor(gui::Rgb(0, 0, 200), 8), gui::Rgb(8, 8, 208));
}

TEST_F(InterfaceUtilsTest, MakeDisabledImageListGreysWhatIsNotBackground) {
  gui::ImageList source(4, 1);
  gui::Image image = gui::Image::Blank(4, 1, 0);  // transparent
  image.SetPixel(0, 0, 0xFFFF0000);               // red
  image.SetPixel(1, 0, 0xFF000000);               // black
  image.SetPixel(2, 0, 0xFFFFFFFF);               // white
  source.Add(image);
  gui::ImageList dest(4, 1);
  MakeDisabledImageList(source, dest);
  ASSERT_EQ(dest.Count(), 1);
  const gui::Image grey = dest.Get(0);
  const gui::Color face = gui::ResolveColor(gui::kColorBtnFace);
  auto expected = [&](int r, int g, int b) {
    int v = (11 * b + 59 * g + 30 * r) / 100;
    v = std::min(255, v + ((v - 127) * (-60)) / 250 + 32);
    return 0xFF000000u | (static_cast<uint32_t>((gui::RedOf(face) + v) / 2) << 16) |
           (static_cast<uint32_t>((gui::GreenOf(face) + v) / 2) << 8) |
           static_cast<uint32_t>((gui::BlueOf(face) + v) / 2);
  };
  EXPECT_EQ(grey.Pixel(0, 0), expected(255, 0, 0));
  EXPECT_EQ(grey.Pixel(1, 0), expected(0, 0, 0));
  EXPECT_EQ(grey.Pixel(2, 0), expected(255, 255, 255));
  EXPECT_EQ(grey.Pixel(3, 0) >> 24, 0u);  // the background is transparent
}

TEST_F(InterfaceUtilsTest, ListSelectionLabelGrowthAndReadOnlyEdits) {
  auto form = gui::NewForm(nullptr, "Utils");
  gui::ListBox* list = gui::NewListBox(*form);
  list->Add("a", 10);
  list->Add("b", 20);
  EXPECT_TRUE(SelectListItemByData(*list, 20));
  EXPECT_EQ(list->CurrentIndex(), 1);
  EXPECT_FALSE(SelectListItemByData(*list, 30));
  EXPECT_EQ(list->CurrentIndex(), -1);
  gui::ComboBox* combo = gui::NewComboBox(*form, false);
  combo->Add("x", 5);
  EXPECT_TRUE(SelectListItemByData(*combo, 5));
  EXPECT_EQ(combo->CurrentIndex(), 0);

  gui::Label* label = gui::NewWordWrapLabel(
      *form, "Please, enter password to open 'A database with a long name' database.");
  label->SetBounds(68, 20, 254, 14);
  const int grown = GrowLabelToText(*label, 0);
  EXPECT_GT(grown, 0);
  EXPECT_EQ(label->Height(), 14 + grown);
  EXPECT_EQ(GrowLabelToText(*label, 0), 0);

  gui::Edit* edit = gui::NewEdit(*form, "text");
  SetEditReadOnly(*edit, true, true);
  EXPECT_TRUE(edit->ReadOnly());
  SetEditReadOnly(*edit, false, true);
  EXPECT_FALSE(edit->ReadOnly());

  gui::ToolBar* bar = gui::NewToolBar(*form);
  bar->AddButton("Save", -1, "");
  bar->AddSeparator();
  bar->AddButton("Copy", -1, "", true);
  SetToolbarButtonWidth(*bar, 32);
  EXPECT_EQ(bar->ButtonWidth(0), 32);
  EXPECT_EQ(bar->ButtonWidth(2), 48);
}

TEST_F(InterfaceUtilsTest, AutoRefreshLockNeverGoesBelowZero) {
  ASSERT_EQ(AutoRefreshLock(), 0);
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 0);
  LockAutoRefresh();
  LockAutoRefresh();
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 1);
  UnlockAutoRefresh();
  EXPECT_EQ(AutoRefreshLock(), 0);
}

TEST_F(InterfaceUtilsTest, GuidTextForms) {
  const std::optional<TGuid> guid = StringToGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  ASSERT_TRUE(guid.has_value());
  EXPECT_EQ(GuidToStringNoBraces(*guid), "01234567-89AB-CDEF-0123-456789ABCDEF");
  EXPECT_EQ(StringToGuidOrInvalid("{01234567-89AB-CDEF-0123-456789ABCDEF}"), *guid);
  TGuid invalid;
  invalid.bytes.fill(0xFF);
  EXPECT_EQ(StringToGuidOrInvalid(""), invalid);
  EXPECT_EQ(StringToGuidOrInvalid("not a guid"), invalid);
}

TEST_F(InterfaceUtilsTest, WriteTextFileReplacesTheFileAndReportsFailures) {
  const std::string path = root_ + "/note.txt";
  WriteTextFile(path, "first version, longer");
  WriteTextFile(path, "second");
  EXPECT_EQ(ReadFile(path), "second");
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  WriteTextFile(path, "");
  EXPECT_EQ(ReadFile(path), "");
  EXPECT_THROW(WriteTextFile(root_ + "/missing/folder/file.txt", "x"), SystemError);
  // A new file takes the mode asked for; a file that is there keeps its own.
  const std::string shared = root_ + "/shared.txt";
  WriteTextFile(shared, "for a reader", 0644);
  ASSERT_EQ(::stat(shared.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  WriteTextFile(path, "kept mode", 0644);
  EXPECT_EQ(ReadFile(path), "kept mode");
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(InterfaceUtilsTest, FileTypeIconsAreCachedPerExtension) {
  const int pdf = FileTypeIconIndex("/some/folder/Report.PDF", true);
  EXPECT_EQ(FileTypeIconIndex("other.pdf", true), pdf);
  EXPECT_GE(pdf, 0);
  EXPECT_LT(pdf, SystemSmallImages().Count());
  const int large = FileTypeIconIndex("x.pdf", false);
  EXPECT_LT(large, SystemLargeImages().Count());
  // Nothing is made in the temporary folder.
  EXPECT_FALSE(FileExists("/tmp/vornaktmp-Report.PDF"));
  FreeFileTypeIcons();
}

class OpenDocumentTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    previous_ = SetDocumentOpener([this](const DocumentRequest& r, std::string&) {
      requests_.push_back(r);
      return true;
    });
  }
  void TearDown() override {
    SetDocumentOpener(std::move(previous_));
    GuiTest::TearDown();
  }
  std::vector<DocumentRequest> requests_;
  DocumentOpener previous_;
};

TEST_F(OpenDocumentTest, SplitsTargetsAndParametersLikeTheCommandLine) {
  struct Case {
    const char* command;
    const char* target;
    const char* parameters;
  };
  const Case cases[] = {
      {"www.example.com/login", "http://www.example.com/login", ""},
      {"  https://example.com/a b  ", "https://example.com/a b", ""},
      {"\"C:\\Program Files\\Tool\\tool.exe\" -x", "C:\\Program Files\\Tool\\tool.exe", " -x"},
      {"tool.EXE /s /q", "tool.EXE", "/s /q"},
      {"\"/home/user/My Documents/list.txt\"", "/home/user/My Documents/list.txt", ""},
      {"\\\\server\\share\\file.doc", "\\\\server\\share\\file.doc", ""},
      {"mailto:someone@example.com", "mailto:someone@example.com", ""},
      {"example.com and more", "http://example.com and more", ""},
  };
  for (const Case& c : cases) {
    const DocumentCommand parts = SplitDocumentCommand(c.command);
    EXPECT_EQ(parts.target, c.target) << c.command;
    EXPECT_EQ(parts.parameters, c.parameters) << c.command;
  }
}

TEST_F(OpenDocumentTest, OpensAddressesAndExistingFilesWithoutAShell) {
  EXPECT_TRUE(OpenDocument("www.example.com/login?user=a&b=$(reboot)"));
  const std::string file = root_ + "/list.txt";
  WriteFile(file, "x");
  // A local file opens only after the user saw the command that opens it.
  std::vector<std::string> asked;
  for (int i = 0; i < 2; ++i) {
    gui::QueueModalAnswer([&](gui::Form& f) {
      asked.push_back(f.FindChild("MsgText")->Text());
      f.SetModalResult(IDYES);
    });
  }
  EXPECT_TRUE(OpenDocument("\"" + file + "\""));
  EXPECT_TRUE(OpenDocument("file://" + file));
  ASSERT_EQ(asked.size(), 2u);
  for (const std::string& text : asked) {
    EXPECT_NE(text.find("Command: xdg-open " + file), std::string::npos) << text;
  }
  ASSERT_EQ(requests_.size(), 3u);
  EXPECT_EQ(requests_[0].kind, DocumentRequest::Kind::kUrl);
  EXPECT_EQ(requests_[0].target, "http://www.example.com/login?user=a&b=$(reboot)");
  EXPECT_EQ(requests_[1].kind, DocumentRequest::Kind::kFile);
  EXPECT_EQ(requests_[1].target, file);
  EXPECT_EQ(requests_[2].kind, DocumentRequest::Kind::kFile);
}

TEST_F(OpenDocumentTest, OnlyWebAndMailAddressesOpenWithoutAQuestion) {
  const std::string file = root_ + "/notes.txt";
  WriteFile(file, "x");
  struct Case {
    std::string command;
    bool asks;
  };
  const Case cases[] = {
      {"https://example.com/a", false},      {"mailto:someone@example.com", false},
      {"HTTP://example.com/", false},        {"steam://run/1", true},
      {"\\\\server\\share\\file.doc", true}, {file, true},
  };
  for (const Case& c : cases) {
    requests_.clear();
    bool asked = false;
    if (c.asks) {
      gui::QueueModalAnswer([&](gui::Form& f) {
        asked = true;
        f.SetModalResult(IDNO);
      });
    }
    // Declined: nothing is opened.
    EXPECT_EQ(OpenDocument(c.command), !c.asks) << c.command;
    EXPECT_EQ(asked, c.asks) << c.command;
    EXPECT_EQ(requests_.size(), c.asks ? 0u : 1u) << c.command;
  }
}

TEST_F(OpenDocumentTest, RefusesMissingFilesAndTextsThatNameNothing) {
  for (const std::string& command :
       {root_ + "/missing.txt", std::string("C:\\Windows\\notepad.txt")}) {
    std::string shown;
    gui::QueueModalAnswer([&](gui::Form& f) {
      shown = f.FindChild("MsgText")->Text();
      f.SetModalResult(IDOK);
    });
    EXPECT_FALSE(OpenDocument(command)) << command;
    EXPECT_NE(shown.find("Cannot open"), std::string::npos) << shown;
  }
  EXPECT_TRUE(requests_.empty());
}

TEST_F(OpenDocumentTest, AProgramStartsOnlyAfterTheUserAgrees) {
  const std::string program = root_ + "/tool.sh";
  WriteFile(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0700);
  struct Case {
    std::string command;
    int answer;
    bool started;
  };
  const Case cases[] = {
      {"\"C:\\Tools\\tool.exe\" -x \"two words\"", IDNO, false},
      {"\"C:\\Tools\\tool.exe\" -x \"two words\"", IDYES, true},
      {program, IDNO, false},
      {program, IDYES, true},
  };
  for (const Case& c : cases) {
    requests_.clear();
    std::string asked;
    gui::QueueModalAnswer([&](gui::Form& f) {
      asked = f.FindChild("MsgText")->Text();
      f.SetModalResult(c.answer);
    });
    EXPECT_EQ(OpenDocument(c.command), c.started) << c.command;
    EXPECT_NE(asked.find("start the program"), std::string::npos) << asked;
    ASSERT_EQ(requests_.size(), c.started ? 1u : 0u) << c.command;
  }
  // The parameters of an .exe target are split like a command line, never run by a shell.
  requests_.clear();
  gui::QueueModalResult(IDYES);
  OpenDocument("\"C:\\Tools\\tool.exe\" -x \"two words\"");
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].kind, DocumentRequest::Kind::kProgram);
  EXPECT_EQ(requests_[0].target, "C:\\Tools\\tool.exe");
  EXPECT_EQ(requests_[0].arguments, (std::vector<std::string>{"-x", "two words"}));
}

TEST_F(OpenDocumentTest, AnExecutableFileTakesTheRestAsParameters) {
  ASSERT_EQ(::mkdir((root_ + "/my tools").c_str(), 0700), 0);
  const std::string program = root_ + "/my tools/run.sh";
  WriteFile(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0700);
  const std::string text = root_ + "/list.txt";
  WriteFile(text, "x");
  struct Case {
    std::string command;
    std::string target;
    std::string parameters;
  };
  const Case splits[] = {
      {"\"" + program + "\" -v", program, " -v"},
      // Not executable: the whole text names the target.
      {text + " and more", text + " and more", ""},
  };
  for (const Case& c : splits) {
    const DocumentCommand parts = SplitDocumentCommand(c.command);
    EXPECT_EQ(parts.target, c.target) << c.command;
    EXPECT_EQ(parts.parameters, c.parameters) << c.command;
  }

  // After the question, the program gets its parameters as an argument vector: no shell sees
  // them.
  std::string asked;
  gui::QueueModalAnswer([&](gui::Form& f) {
    asked = f.FindChild("MsgText")->Text();
    f.SetModalResult(IDYES);
  });
  EXPECT_TRUE(OpenDocument("\"" + program + "\" -v \"two words\" $(reboot);x"));
  EXPECT_NE(asked.find("start the program"), std::string::npos) << asked;
  EXPECT_NE(asked.find("$(reboot)"), std::string::npos) << asked;
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].kind, DocumentRequest::Kind::kProgram);
  EXPECT_EQ(requests_[0].target, program);
  EXPECT_EQ(requests_[0].arguments, (std::vector<std::string>{"-v", "two words", "$(reboot);x"}));

  // A program the user does not want to start is not started.
  requests_.clear();
  gui::QueueModalResult(IDNO);
  EXPECT_FALSE(OpenDocument("\"" + program + "\" -v"));
  EXPECT_TRUE(requests_.empty());
}

}  // namespace
}  // namespace pelorin
