// The program's message box and its entries.
#include "gui/dialogs/message_box.h"

#include <string>
#include <vector>

#include "gui/application/wait_cursor.h"
#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/desktop/screen.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using gui::Control;
using gui::Form;
using testing::GuiTest;

// Runs the program's modal message boxes without a user and checks what they show and return. A
// box call returns only once the box has ended, so a test first queues a callback, which gets the
// open form, looks at it and ends it with a key, a click or a modal result. What the callback sees
// is kept in locals of the test, captured by reference and compared after the call. Scaling, help
// handler and wait level outlive a single box, so the tests that change them also bring them back
// to rest.
class MessageBoxTest : public GuiTest {
 protected:
  // Queues an answer that checks the box's layout and renders it before acting.
  void QueueChecked(const std::string& png, std::function<void(Form&)> act) {
    // The name and the action are captured by value because the callback runs later, when this
    // function has already returned. Layout problems are added as non-fatal failures, so the
    // action still runs and the box still gets its answer.
    gui::QueueModalAnswer([this, png, act](Form& f) {
      for (const std::string& problem : gui::FindLayoutProblems(f)) {
        ADD_FAILURE() << png << ": " << problem;
      }
      Render(f, png);
      act(f);
    });
  }
  static Control* Find(Form& f, const char* name) { return f.FindChild(name); }
  static gui::Button* FindButton(Form& f, int id) {
    // The control's name is built from the button's id, so IDNO (7) is looked up as "MsgButton7".
    // A null result stays null through the cast, which lets callers test whether a button is
    // there.
    return static_cast<gui::Button*>(f.FindChild("MsgButton" + std::to_string(id)));
  }
};

TEST_F(MessageBoxTest, YesNoQuestionWithTheSecondButtonAsDefault) {
  // 0x124 = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2.
  std::string caption;
  bool no_has_focus = false;
  QueueChecked("msgbox_yes_no", [&](Form& f) {
    caption = f.Caption();
    no_has_focus = FindButton(f, IDNO)->Focused();
    gui::PressKey(f, gui::key::kReturn);
  });
  EXPECT_EQ(CustomMessageBox("Do you want to delete the database 'Private' ?", 0x124, 0), IDNO);
  EXPECT_EQ(caption, "Confirmation");
  EXPECT_TRUE(no_has_focus);

  // The box has only Yes and No, yet Escape returns IDCANCEL. Callers of a yes/no question must
  // therefore expect a third result.
  gui::QueueModalAnswer([](Form& f) { gui::PressKey(f, gui::key::kEscape); });
  EXPECT_EQ(CustomMessageBox("Delete folder 'Mail' ?", 0x124, 0), IDCANCEL);
}

TEST_F(MessageBoxTest, CaptionsAndButtonsFollowTheFlags) {
  // The ids are given in their order from left to right, and default_id is the button that must
  // have the focus when the box opens.
  struct Case {
    uint32_t flags;
    const char* caption;
    std::vector<int> ids;
    int default_id;
  };
  // Each value of the second icon set lies 0x40 above its partner: 0x50 gives the caption of 0x10
  // (MB_ICONHAND), 0x60 that of 0x20 (MB_ICONQUESTION). The last row shows that the help button
  // counts as a button for MB_DEFBUTTON2.
  const Case cases[] = {
      {MB_OK, "", {IDOK}, IDOK},
      {MB_OKCANCEL | MB_ICONHAND, "Error", {IDOK, IDCANCEL}, IDOK},
      {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION | MB_DEFBUTTON3,
       "Warning",
       {IDABORT, IDRETRY, IDIGNORE},
       IDIGNORE},
      {MB_YESNOCANCEL | MB_ICONASTERISK, "Information", {IDYES, IDNO, IDCANCEL}, IDYES},
      {MB_RETRYCANCEL | 0x50, "Error", {IDRETRY, IDCANCEL}, IDRETRY},
      // The icons' second set of values gives their captions too; past it there is none.
      {MB_OK | 0x60, "Confirmation", {IDOK}, IDOK},
      {MB_OK | 0x70, "Warning", {IDOK}, IDOK},
      {MB_OK | 0x80, "Information", {IDOK}, IDOK},
      {MB_OK | 0x90, "", {IDOK}, IDOK},
      {MB_OK | MB_HELP | MB_DEFBUTTON2, "", {IDOK, kMsgBoxHelpId}, kMsgBoxHelpId},
  };
  for (const Case& c : cases) {
    std::string caption;
    std::vector<int> ids;
    // -1 is no button's id, so a box in which no button has the focus fails the comparison below.
    int focused = -1;
    gui::QueueModalAnswer([&](Form& f) {
      caption = f.Caption();
      // Every id used in the table is probed, not just those of the current row, so a surplus
      // button is noticed as well as a missing one.
      for (int id : {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, kMsgBoxHelpId}) {
        if (gui::Button* b = FindButton(f, id)) {
          ids.push_back(id);
          if (b->Focused()) {
            focused = id;
          }
        }
      }
      // Buttons stand in the set's order from left to right.
      for (size_t i = 1; i < c.ids.size(); ++i) {
        // Compares neighbours only: abort with retry, then retry with ignore. With a single button
        // the loop does not run.
        EXPECT_LT(FindButton(f, c.ids[i - 1])->Left(), FindButton(f, c.ids[i])->Left());
      }
      // IDOK ends even the boxes that have no OK button; the return value is not looked at in this
      // test.
      f.SetModalResult(IDOK);
    });
    CustomMessageBox("Text", c.flags, 0);
    std::vector<int> expected = c.ids;
    // The ids were collected in probing order, so both lists are sorted and compared as sets. Yes,
    // No, Cancel is 6, 7, 2 in the table and becomes 2, 6, 7.
    std::sort(expected.begin(), expected.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(caption, c.caption) << std::hex << c.flags;
    EXPECT_EQ(ids, expected) << std::hex << c.flags;
    EXPECT_EQ(focused, c.default_id) << std::hex << c.flags;
  }
}

TEST_F(MessageBoxTest, EscapeFromAnyControlAndTheFrameGiveCancel) {
  // MsgButton6 and MsgButton7 are the Yes and No buttons, named after IDYES and IDNO.
  const std::vector<std::string> targets = {"MsgText",    "MsgCheck",         "MsgButton6",
                                            "MsgButton7", "MsgDetailsButton", "MsgDetails"};
  for (const std::string& target : targets) {
    gui::QueueModalAnswer([&](Form& f) {
      // The details pane is hidden until its button is clicked, so it has to be opened before it
      // can be given the focus.
      if (target == "MsgDetails") {
        static_cast<gui::Button*>(f.FindChild("MsgDetailsButton"))->Click();
      }
      Control* c = f.FindChild(target);
      // A failed ASSERT leaves only this callback, not the test body around it.
      ASSERT_NE(c, nullptr) << target;
      c->SetFocus();
      gui::PressKeyOn(*c, gui::key::kEscape);
    });
    // None of the buttons has the id IDCANCEL, so that result can only come from Escape. The check
    // box stays unticked and adds nothing to it.
    const int result = MsgBoxEx("Question", "Caption", "Some details", {"Yes", IDYES, "No", IDNO},
                                MB_ICONQUESTION, 0, "Remember");
    EXPECT_EQ(result, IDCANCEL) << target;
  }
  gui::QueueModalAnswer([](Form& f) { gui::PressKey(f, gui::key::kF4, /*alt=*/true); });
  EXPECT_EQ(CustomMessageBox("Closed by the frame", MB_YESNO, 0), IDCANCEL);
  // A box without buttons is ended by Escape.
  gui::QueueModalAnswer([](Form& f) { gui::PressKey(f, gui::key::kEscape); });
  // An empty button list is accepted, unlike the lists with an odd number of entries, which raise
  // an error.
  EXPECT_EQ(CustomMsgBox("No buttons", "", "", 0, 0, {}, 0, nullptr, ""), IDCANCEL);
}

TEST_F(MessageBoxTest, DetailsPaneOpensOnceOrAtOnce) {
  // Without 0x40000: a "Details >" button opens the pane once and is disabled afterwards.
  QueueChecked("msgbox_details_closed", [](Form& f) {
    Control* pane = f.FindChild("MsgDetails");
    auto* button = static_cast<gui::Button*>(f.FindChild("MsgDetailsButton"));
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(pane->Visible());
    // Taken before the click, because the form must grow to make room for the pane.
    const int height = f.ClientSize().height;
    button->Click();
    EXPECT_TRUE(pane->Visible());
    EXPECT_FALSE(button->Enabled());
    EXPECT_GT(f.ClientSize().height, height);
    EXPECT_EQ(pane->Text(), "Line one\nLine two");
    // QueueChecked has examined only the closed state, so the layout is checked again with the
    // pane open.
    EXPECT_TRUE(gui::FindLayoutProblems(f).empty());
    f.SetModalResult(IDOK);
  });
  // The lone "\r" in the details reads back from the pane as "\n".
  EXPECT_EQ(MsgBoxEx("The file could not be read.", "", "Line one\rLine two", {"OK", IDOK},
                     MB_ICONERROR, 0, ""),
            IDOK);

  QueueChecked("msgbox_details_open", [](Form& f) {
    EXPECT_EQ(f.FindChild("MsgDetailsButton"), nullptr);
    EXPECT_TRUE(f.FindChild("MsgDetails")->Visible());
    // The buttons stand in a column at the right.
    gui::Button* ok = FindButton(f, IDOK);
    gui::Button* cancel = FindButton(f, IDCANCEL);
    EXPECT_EQ(ok->Left(), cancel->Left());
    EXPECT_LT(ok->Top(), cancel->Top());
    EXPECT_EQ(f.ClientSize().width - ok->Bounds().right, 10);
    // No button carries the default mark here, and Return answers with the first one.
    gui::PressKey(f, gui::key::kReturn);
  });
  EXPECT_EQ(CustomMsgBox("Synchronisation ended with errors.", "Sync", "Record 1: conflict",
                         kMsgBoxDetailsOpen, 0, {"OK", IDOK, "Cancel", IDCANCEL}, IDI_EXCLAMATION,
                         nullptr, ""),
            IDOK);
}

TEST_F(MessageBoxTest, ATickedCheckBoxAddsItsBitToTheResult) {
  QueueChecked("msgbox_check_box", [](Form& f) {
    auto* box = static_cast<gui::CheckBox*>(f.FindChild("MsgCheck"));
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->Checked());
    box->Click();
    gui::ClickButton(f, "OK");
  });
  // The result is the button's id plus the check box's bit. A caller that offers a check box must
  // separate the two before comparing the result with an id.
  EXPECT_EQ(CustomMessageBoxEx("The database was saved by another user.", "", "",
                               MB_OK | MB_ICONASTERISK, 0, "Do not show this message again"),
            IDOK + kMsgBoxCheckedResult);

  // Ticked at start (0x20000) and left so; Escape still reports the box.
  gui::QueueModalAnswer([](Form& f) { gui::PressKey(f, gui::key::kEscape); });
  EXPECT_EQ(CustomMsgBox("Text", "", "", kMsgBoxChecked, 0, {"OK", IDOK}, 0, nullptr, "Again"),
            IDCANCEL + kMsgBoxCheckedResult);
}

TEST_F(MessageBoxTest, TextIsCutTo4000CharactersThenLineBreaksBecomeCrLf) {
  // "\r", "\n" and "\r\n" each count as one break. "\n\r" is two, because the "\n" is complete by
  // itself and the "\r" after it starts another.
  EXPECT_EQ(NormalizeMsgBoxText("a\rb\nc\r\nd\n\re"), "a\r\nb\r\nc\r\nd\r\n\r\ne");
  // The limit applies to the input, so the result may be longer: 3999 letters and "\n" are 4000
  // characters and come out as 4001.
  EXPECT_EQ(NormalizeMsgBoxText(std::string(5000, 'x')), std::string(4000, 'x'));
  // Cut first: a text of 3999 characters and "\n" then more keeps its break.
  EXPECT_EQ(NormalizeMsgBoxText(std::string(3999, 'x') + "\nyyy"), std::string(3999, 'x') + "\r\n");
  // Characters, not bytes: 4001 two-byte characters keep 4000 whole ones.
  std::string umlauts;
  for (int i = 0; i < 4001; ++i) {
    umlauts += "\xC3\xA4";
  }
  // 4001 characters of two bytes are 8002 bytes; the first 8000 hold exactly 4000 characters, with
  // none split.
  EXPECT_EQ(NormalizeMsgBoxText(umlauts), umlauts.substr(0, 8000));

  std::string shown;
  gui::QueueModalAnswer([&](Form& f) {
    shown = f.FindChild("MsgText")->Text();
    f.SetModalResult(IDOK);
  });
  // The box itself applies the limit, so callers need not shorten their text.
  CustomMessageBox(std::string(5000, 'y'), MB_OK, 0);
  EXPECT_EQ(shown, std::string(4000, 'y'));
}

TEST_F(MessageBoxTest, ATallTextScrollsAndTheBoxStaysWithinTwoThirdsOfTheScreen) {
  std::string text;
  for (int i = 0; i < 200; ++i) {
    text += "Line " + std::to_string(i) + "\n";
  }
  const gui::Size screen = gui::PrimaryScreenSize();
  int text_height = 0;
  QueueChecked("msgbox_tall", [&](Form& f) {
    text_height = f.FindChild("MsgText")->Height();
    f.SetModalResult(IDOK);
  });
  // No button flag is given, which means MB_OK because that flag is 0.
  CustomMessageBox(text, MB_ICONEXCLAMATION, 0);
  // The height is capped exactly at the limit, with the multiplication done first: a screen 1080
  // high gives 720. The starting value 0 would fail if the callback did not run.
  EXPECT_EQ(text_height, screen.height * 2 / 3);
}

TEST_F(MessageBoxTest, LongTextWrapsWithinTwoThirdsOfTheScreenWidth) {
  std::string text;
  for (int i = 0; i < 60; ++i) {
    text += "word" + std::to_string(i) + " ";
  }
  QueueChecked("msgbox_wrapped", [&](Form& f) {
    // The form may be up to 40 wider than two thirds of the screen: 1320 on a screen of 1920.
    EXPECT_LE(f.ClientSize().width, gui::PrimaryScreenSize().width * 2 / 3 + 40);
    EXPECT_GT(f.FindChild("MsgText")->Height(), 20);
    f.SetModalResult(IDOK);
  });
  CustomMessageBox(text, MB_ICONINFORMATION, 0);
}

TEST_F(MessageBoxTest, BadButtonListsRaiseTheirErrors) {
  struct Case {
    MsgBoxButtons list;
    const char* message;
  };
  // A list alternates caption and id, so one or three entries fail the count check. The number in
  // the other messages is the entry's position counted from 1: in {"OK", IDOK, 3, 4} the third
  // entry should be a caption but is a number.
  const Case cases[] = {
      {{"OK"}, "CustomMsgBox: Invalid number of buttons description parameters."},
      {{"OK", IDOK, "Cancel"}, "CustomMsgBox: Invalid number of buttons description parameters."},
      {{1, 2}, "CustomMsgBox: Invalid button description parameter (#1)."},
      {{"OK", IDOK, 3, 4}, "CustomMsgBox: Invalid button description parameter (#3)."},
      {{"OK", std::string("1")}, "CustomMsgBox: Invalid button description parameter (#2)."},
  };
  for (const Case& c : cases) {
    try {
      // No answer is queued, because the error must come before a box opens.
      CustomMsgBox("Text", "", "", 0, 0, c.list, 0, nullptr, "");
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // An empty caption ends the list: the pairs after it are not looked at.
  gui::QueueModalAnswer([](Form& f) {
    EXPECT_EQ(f.FindChild("MsgButton9"), nullptr);
    gui::PressKey(f, gui::key::kReturn);
  });
  EXPECT_EQ(CustomMsgBox("Text", "", "", 0, 0, {"OK", IDOK, "", 0, "Later", 9}, 0, nullptr, ""),
            IDOK);
}

TEST_F(MessageBoxTest, TheDefaultMarkIsRemovedAndAHelpButtonLeavesTheBoxOpen) {
  std::vector<int> topics;
  // The handler refers to the local list of topics, so it is removed again before the test ends.
  SetHelpHandler([&](int context) { topics.push_back(context); });
  gui::QueueModalAnswer([](Form& f) {
    EXPECT_TRUE(FindButton(f, 7)->Focused());
    EXPECT_TRUE(gui::ClickButton(f, "Help"));
    EXPECT_TRUE(f.Visible());
    gui::PressKey(f, gui::key::kReturn);
  });
  // The mark is combined with the id 7 but is part of neither the button's name nor the result.
  // Clicking Help passes the box's help context, 321, to the handler and does not end the box.
  EXPECT_EQ(CustomMsgBox("Text", "", "", 0, 321,
                         {"Go", 1, "Stay", 7 | kMsgBoxDefaultMark, "Help", 15}, 0, nullptr, ""),
            7);
  SetHelpHandler({});
  EXPECT_EQ(topics, (std::vector<int>{321}));
}

TEST_F(MessageBoxTest, ShowErrorShowsTheTextAndTheHandledException) {
  std::vector<std::string> shown;
  // One answer is queued in advance for each of the three ShowError calls below.
  for (int i = 0; i < 3; ++i) {
    gui::QueueModalAnswer([&](Form& f) {
      EXPECT_EQ(f.Caption(), "Error");
      shown.push_back(f.FindChild("MsgText")->Text());
      f.SetModalResult(IDOK);
    });
  }
  try {
    // ShowError finds the exception by itself, which works only while it is being handled. An
    // empty text shows the exception's message alone; otherwise the message follows on a new line.
    throw Exception("Access denied.");
  } catch (...) {
    ShowError("");
    ShowError("Cannot save the database.");
  }
  // Outside a handler there is only the text.
  ShowError("Nothing to add.");
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Access denied.", "Cannot save the database.\nAccess denied.",
                                      "Nothing to add."}));
}

TEST_F(MessageBoxTest, MsgBoxPausesTheWaitCursorAndPutsItsLevelBack) {
  // Level 3 rather than 1 shows that the box restores the exact level and does not merely switch
  // the cursor on again.
  BeginBusy();
  BeginBusy();
  BeginBusy();
  ASSERT_EQ(WaitLevel(), 3);
  ASSERT_TRUE(WaitCursorShown());
  // Both start with values the checks reject, so a callback that did not run cannot pass
  // unnoticed.
  bool wait_during_box = true;
  int level_during_box = -1;
  gui::QueueModalAnswer([&](Form& f) {
    wait_during_box = WaitCursorShown();
    level_during_box = WaitLevel();
    f.SetModalResult(IDOK);
  });
  EXPECT_EQ(MsgBox("Saved.", MB_ICONINFORMATION), IDOK);
  EXPECT_FALSE(wait_during_box);
  EXPECT_EQ(level_during_box, 0);
  EXPECT_EQ(WaitLevel(), 3);
  EXPECT_TRUE(WaitCursorShown());

  // ShowError leaves the wait cursor off.
  gui::QueueModalResult(IDOK);
  try {
    throw Exception("Disk full.");
  } catch (...) {
    ShowError("");
  }
  // MsgBox had put the level back to 3, so the 0 here is the work of ShowError, which discards all
  // three levels.
  EXPECT_EQ(WaitLevel(), 0);
  EXPECT_FALSE(WaitCursorShown());
}

TEST_F(MessageBoxTest, ScaledBoxesKeepTheirLayout) {
  // The scale holds for later boxes too, so it is set back to 1.0 at the end.
  SetMsgBoxInterface("", 1.25, 1.25);
  QueueChecked("msgbox_scaled", [](Form& f) {
    EXPECT_EQ(FindButton(f, IDYES)->Height(), 29);  // 23 x 1.25, rounded
    f.SetModalResult(IDYES);
  });
  EXPECT_EQ(MsgBoxEx("Replace the file 'Report.txt' ?", "", "",
                     {"Yes", IDYES, "No", IDNO, "Cancel", IDCANCEL}, MB_ICONQUESTION, 0,
                     "Apply to all files"),
            IDYES);
  SetMsgBoxInterface("", 1.0, 1.0);
}

}  // namespace
}  // namespace pelorin
