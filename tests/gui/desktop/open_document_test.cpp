// Documents, addresses and programs opened from the program.
#include "gui/desktop/open_document.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "gui/dialogs/message_box.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// Checks how a command text is split into target and parameters, what the user is asked about it,
// and which request then reaches the opener. The fixture swaps the document opener for one that
// records the request in requests_ and reports success, and puts the old one back at the end. A
// question or an error box comes up inside OpenDocument, so its answer has to be queued before the
// call. Loops that count the requests of one case clear requests_ first.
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
    // The recorder holds a pointer to this fixture, so it has to be replaced before the fixture
    // goes away.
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
  // The & and $(reboot) arrive unchanged, as plain characters of the address.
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
  // Neither text names an existing file, and a .txt ending does not make a program of the second,
  // so the box only reports the failure and is closed with OK.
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
  // The script gets its execute bit before OpenDocument sees the path; that makes it a program to
  // start rather than a document to open.
  const std::string program = root_ + "/tool.sh";
  WriteFile(program, "#!/bin/sh\n");
  ::chmod(program.c_str(), 0700);
  struct Case {
    std::string command;
    int answer;
    bool started;
  };
  // The .exe path counts as a program by its ending, though no such file is there. Both kinds run
  // with No and with Yes, so the request is seen to depend on the answer alone.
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
  // The quotes hold "two words" together as one argument and are themselves removed.
  EXPECT_EQ(requests_[0].arguments, (std::vector<std::string>{"-x", "two words"}));
}

TEST_F(OpenDocumentTest, AnExecutableFileTakesTheRestAsParameters) {
  // The blank in the directory name makes the quotes around the program necessary in the commands
  // below.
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
  // With list.txt the words after the path are not split off, since only a program takes
  // parameters; the target then is the whole text, blanks included.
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
  // The question shows the parameters too, so the user sees what the program will be given before
  // agreeing.
  EXPECT_NE(asked.find("$(reboot)"), std::string::npos) << asked;
  // Stops the test here if nothing was recorded, as the lines below read requests_[0].
  ASSERT_EQ(requests_.size(), 1u);
  EXPECT_EQ(requests_[0].kind, DocumentRequest::Kind::kProgram);
  EXPECT_EQ(requests_[0].target, program);
  // The text is divided at blanks outside quotes only: $(reboot);x has none and stays one literal
  // argument, its semicolon included.
  EXPECT_EQ(requests_[0].arguments, (std::vector<std::string>{"-v", "two words", "$(reboot);x"}));

  // A program the user does not want to start is not started.
  requests_.clear();
  gui::QueueModalResult(IDNO);
  EXPECT_FALSE(OpenDocument("\"" + program + "\" -v"));
  EXPECT_TRUE(requests_.empty());
}

}  // namespace
}  // namespace pelorin
