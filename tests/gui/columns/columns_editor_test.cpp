// The columns editor and its dialogs offscreen: applying visibility, captions and the order of
// the entries back into the column set (Modified only on a change), the refusal of a set with no
// visible column, and the widths of "Column properties" in characters or pixels.
#include "gui/columns/columns_editor.h"

#include <gtest/gtest.h>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

// Drives the columns editor through its own controls and checks what lands in the column set. Each
// table case starts from a fresh set and a fresh editor, and the calls keep one order: build, set
// the flags, fill, act, apply. Applying takes over the entries as the filling and the act left
// them. The modal dialogs are worked by answers queued before the call that opens them, since that
// call returns only after the dialog has closed.
class ColumnsEditorTest : public GuiTest {};

// Title, User name, Password, URL: all visible but URL.
void FourColumns(TzqColumnsList& list, uint8_t flags) {
  list.Flags = flags;
  int32_t id = 0;
  for (const char* name : {"Title", "User name", "Password", "URL"}) {
    TzqColumn* column = list.AddField(name, id++, 10);
    // The conversion to std::string compares the text; two bare char pointers would compare
    // addresses.
    column->Visible = std::string(name) != "URL";
  }
}

std::vector<std::string> Names(const TzqColumnsList& list) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.Count(); ++i) names.push_back(list.GetItem(i)->Name);
  return names;
}

// Leaves exactly one row selected and current, then refreshes the buttons, so that a caller can
// test or click Up and Down for that row at once.
void Select(TColumnsEditor& e, int row) {
  e.List->ClearSelection();
  e.List->SetCurrentRow(row);
  e.List->SetSelected(row, true);
  UpdateColumnsEditorButtons(e);
}

TEST_F(ColumnsEditorTest, ApplyingTakesTheEntriesBackAndMarksOnlyChanges) {
  struct Row {
    const char* what;
    // Goes to both the set and the editor. With 1 an edited caption also becomes the column's
    // Name; with 0 Name stays and only Caption changes. The last two cases make the same edit and
    // differ only here.
    uint8_t flags;
    std::function<void(TColumnsEditor&)> act;
    std::vector<std::string> names;
    std::vector<bool> visible;
    std::vector<std::string> captions;
    bool modified;
  };
  const std::vector<bool> as_built{true, true, true, false};
  const std::vector<std::string> names{"Title", "User name", "Password", "URL"};
  const std::vector<Row> rows = {
      {"nothing", 1, [](TColumnsEditor&) {}, names, as_built, names, false},
      {"the last one up twice",
       1,
       [](TColumnsEditor& e) {
         // URL starts at row 3; the first click takes it to 2, the second to 1. The second click
         // works only if the selection follows the moved entry. Its hidden state moves along,
         // hence true, false, true, true.
         Select(e, 3);
         e.UpButton->Click();
         e.UpButton->Click();
       },
       {"Title", "URL", "User name", "Password"},
       {true, false, true, true},
       {"Title", "URL", "User name", "Password"},
       true},
      {"Up on the first and Down on the last do nothing", 1,
       [](TColumnsEditor& e) {
         Select(e, 0);
         EXPECT_FALSE(e.UpButton->Enabled());
         // A click on the disabled button must leave the order alone, and so must Down at the
         // other end.
         e.UpButton->Click();
         Select(e, 3);
         EXPECT_FALSE(e.DownButton->Enabled());
         e.DownButton->Click();
       },
       names, as_built, names, false},
      {"shown and hidden",
       1,
       [](TColumnsEditor& e) {
         // URL goes on and Title off, so true, true, true, false becomes false, true, true, true.
         e.List->SetChecked(3, true);
         e.List->SetChecked(0, false);
       },
       names,
       {false, true, true, true},
       names,
       true},
      {"a new caption renames the column",
       1,
       [](TColumnsEditor& e) { e.List->SetItemText(1, 0, "Login"); },
       {"Title", "Login", "Password", "URL"},
       as_built,
       {"Title", "Login", "Password", "URL"},
       true},
      {"without stored captions only the caption changes",
       0,
       [](TColumnsEditor& e) { e.List->SetItemText(1, 0, "Login"); },
       names,
       as_built,
       {"Title", "Login", "Password", "URL"},
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TzqColumnsList list;
    FourColumns(list, row.flags);
    // Starts from a known false, so that the check at the end of the loop reflects the applying
    // alone.
    list.Modified = false;
    // Declared before the editor built on it, so the host is destroyed after the editor.
    std::unique_ptr<gui::Form> host = gui::NewForm(nullptr, "host");
    auto editor = BuildColumnsEditor(*host);
    editor->Flags = row.flags;
    FillColumnsEditor(*editor, list);
    row.act(*editor);
    ApplyColumnsEditor(*editor, &list);
    EXPECT_EQ(Names(list), row.names);
    std::vector<bool> visible;
    std::vector<std::string> captions;
    for (int32_t i = 0; i < list.Count(); ++i) {
      visible.push_back(list.GetItem(i)->Visible);
      captions.push_back(list.GetItem(i)->Caption);
    }
    EXPECT_EQ(visible, row.visible);
    EXPECT_EQ(captions, row.captions);
    EXPECT_EQ(list.Modified, row.modified);
  }
}

TEST_F(ColumnsEditorTest, ASetWithoutVisibleColumnsIsRefusedAndCancelChangesNothing) {
  TzqColumnsList list;
  FourColumns(list, 0);
  int messages = 0;
  // Two answers nest: this one works the editor dialog, and from inside it queues the one for the
  // message box that OK will raise.
  gui::QueueModalAnswer([this, &messages](gui::Form& form) {
    Render(form, "setup_columns");
    auto* editor_list = static_cast<gui::ListView*>(form.FindChild("ColumnsList"));
    ASSERT_NE(editor_list, nullptr);
    for (int row = 0; row < editor_list->RowCount(); ++row) editor_list->SetChecked(row, false);
    gui::QueueModalAnswer([&messages](gui::Form& box) {
      ++messages;
      gui::Control* text = box.FindChild("MsgText");
      // A missing text control compares as an empty string and fails the check instead of
      // dereferencing null.
      EXPECT_EQ(text != nullptr ? text->Text() : "", "At least one column must be visible.");
      gui::PressKey(box, gui::key::kReturn);
    });
    ASSERT_TRUE(gui::ClickButton(form, "OK"));
    // The refusal must leave the dialog open with the user's entries; only Cancel ends it.
    EXPECT_TRUE(form.Visible());
    ASSERT_TRUE(gui::ClickButton(form, "Cancel"));
  });
  EXPECT_FALSE(ShowColumnsDialog(list, 0, std::nullopt, nullptr));
  EXPECT_EQ(messages, 1);
  // Every row was unchecked in the dialog, yet Title is still visible here: checking a row changes
  // the editor's entry, not the caller's column.
  EXPECT_TRUE(list.GetItem(0)->Visible);
  EXPECT_FALSE(list.Modified);
}

TEST_F(ColumnsEditorTest, ColumnPropertiesShowWidthsInCharactersOrPixels) {
  struct Row {
    const char* what;
    // Pixels per character; without a value the dialog shows and takes pixels.
    TColumnCharWidth char_width;
    int32_t width;
    // 0 means no count is stored, so the count comes from the pixels, rounded up: 100 / 7 gives
    // 15. A stored count wins: 9 is shown although 70 / 7 is 10.
    int32_t width_chars;
    const char* typed;  // nullptr: confirm what is shown
    const char* shown;
    int32_t new_width;
    int32_t new_chars;
    // Confirming an untouched width must not rewrite it: 15 characters would make 105 pixels, but
    // the column keeps its 100. Typing 20 stores 20 * 7 = 140.
    bool changed;
  };
  const Row rows[] = {
      {"pixels by the font", 7, 100, 0, nullptr, "15", 100, 0, false},
      {"a new width in characters", 7, 100, 0, "20", "15", 140, 20, true},
      {"characters as stored", 7, 70, 9, nullptr, "9", 70, 9, false},
      {"no font: pixels", std::nullopt, 100, 0, "120", "100", 120, 0, true},
      {"not a number is 1", 7, 70, 9, "x", "9", 7, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TzqColumnsList list;
    FourColumns(list, 1);
    list.GetItem(0)->Width = row.width;
    list.GetItem(0)->WidthChars = row.width_chars;
    std::unique_ptr<gui::Form> host = gui::NewForm(nullptr, "host");
    auto editor = BuildColumnsEditor(*host);
    editor->Flags = 1;
    editor->CharWidth = row.char_width;
    FillColumnsEditor(*editor, list);
    std::string shown;
    // Starts as true so that the check below fails if the dialog never opened.
    bool caption_read_only = true;
    gui::QueueModalAnswer([&, this](gui::Form& form) {
      auto* caption = static_cast<gui::Edit*>(form.FindChild("CaptionEdit"));
      auto* width = static_cast<gui::Edit*>(form.FindChild("WidthEdit"));
      ASSERT_NE(caption, nullptr);
      ASSERT_NE(width, nullptr);
      caption_read_only = caption->ReadOnly();
      Render(form, "column_properties");
      caption->SetText("Name");
      shown = width->Text();
      if (row.typed != nullptr) width->SetText(row.typed);
      ASSERT_TRUE(gui::ClickButton(form, "OK"));
    });
    // No row is selected beforehand; the checks expect the dialog to work on the first entry after
    // a fill.
    ShowColumnProperties(*editor);
    EXPECT_EQ(shown, row.shown);
    EXPECT_FALSE(caption_read_only);
    const TzqColumn& column = *editor->Columns->GetItem(0);
    // Read before the applying: unlike the caption, the widths reach the editor's columns as soon
    // as the dialog is confirmed.
    EXPECT_EQ(column.Width, row.new_width);
    EXPECT_EQ(column.WidthChars, row.new_chars);
    EXPECT_EQ(editor->Changed, row.changed);
    // The caption reaches the column only when the editor is applied.
    EXPECT_EQ(column.Caption, "Title");
    ApplyColumnsEditor(*editor, &list);
    EXPECT_EQ(list.GetItem(0)->Name, "Name");
  }
}

}  // namespace
}  // namespace pelorin
