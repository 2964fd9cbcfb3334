// The text report of the program's windows that the end-to-end tests read instead of pixels.
#include "gui/forms/state_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gui/controls/button.h"
#include "gui/controls/edit.h"
#include "gui/controls/label.h"
#include "gui/controls/list_view.h"
#include "gui/controls/panel.h"
#include "gui/controls/tree_view.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_list.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

class StateReportTest : public testing::GuiTest {};

// The numbers of the " at=x,y,wxh" part of the report's first line that starts with `head`.
std::vector<int> AtOf(const std::string& report, const std::string& head) {
  const size_t line = report.find(head);
  if (line == std::string::npos) return {};
  const size_t at = report.find(" at=", line);
  int x = 0, y = 0, w = 0, h = 0;
  if (at == std::string::npos ||
      std::sscanf(report.c_str() + at, " at=%d,%d,%dx%d", &x, &y, &w, &h) != 4) {
    return {};
  }
  return {x, y, w, h};
}

// The lines of the report that belong to the window with this caption.
std::string WindowPart(const std::string& report, const std::string& caption) {
  const std::string head = "window " + gui::QuotedReportText(caption);
  const size_t start = report.find(head);
  if (start == std::string::npos) return {};
  // The part ends at the next line at the left margin: another window or the application's line.
  size_t end = start + head.size();
  while ((end = report.find('\n', end)) != std::string::npos && end + 1 < report.size() &&
         report[end + 1] == ' ') {
    ++end;
  }
  return report.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
}

// The report without the places of items (at=...), which depend on the style's sizes.
std::string WithoutPlaces(const std::string& report) {
  std::string out;
  size_t from = 0;
  for (size_t at; (at = report.find(" at=", from)) != std::string::npos;) {
    out += report.substr(from, at - from);
    from = report.find_first_of(" \n", at + 1);
    if (from == std::string::npos) from = report.size();
  }
  return out + report.substr(from);
}

// The line of `report` that starts (after its indent) with `head`; "" when there is none.
std::string LineOf(const std::string& report, const std::string& head) {
  size_t at = 0;
  while ((at = report.find(head, at)) != std::string::npos) {
    if (at == 0 || report[at - 1] == ' ' || report[at - 1] == '\n') {
      const size_t start = report.rfind('\n', at);
      const size_t from = start == std::string::npos ? 0 : start + 1;
      if (report.find_first_not_of(' ', from) == at) {
        return report.substr(from, report.find('\n', at) - from);
      }
    }
    at += head.size();
  }
  return {};
}

TEST_F(StateReportTest, TextsAreQuotedWithEscapes) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"Mail", R"("Mail")"},
      {"a \"b\" \\ c", R"("a \"b\" \\ c")"},
      {"line\r\nnext\tcell", R"("line\r\nnext\tcell")"},
      {"Überweisung – Банк", "\"Überweisung – Банк\""},
  };
  for (const auto& c : cases) EXPECT_EQ(gui::QuotedReportText(c.text), c.quoted) << c.text;
}

TEST_F(StateReportTest, AFormReportsItsControlsStatesAndFocusButNoPassword) {
  auto form = gui::NewForm(nullptr, "Vault properties");
  form->SetName("PropertiesForm");
  form->SetClientSize(400, 300);
  gui::Label* label = gui::NewLabel(*form, "Database name:");
  label->SetBounds(8, 8, 120, 20);
  gui::Edit* name = gui::NewEdit(*form, "Vault \"A\"");
  name->SetName("NameEdit");
  name->SetBounds(130, 8, 200, 20);
  gui::Edit* password = gui::NewEdit(*form, "s3cret");
  password->SetPassword(true);
  password->SetBounds(130, 36, 200, 20);
  gui::CheckBox* check = gui::NewCheckBox(*form, "Concurrent write access");
  check->SetBounds(8, 64, 200, 20);
  check->SetChecked(true);
  gui::CheckBox* unticked = gui::NewCheckBox(*form, "Log to server");
  unticked->SetBounds(8, 88, 200, 20);
  unticked->SetEnabled(false);
  gui::Button* ok = gui::NewButton(*form, "OK");
  ok->SetBounds(300, 260, 80, 25);
  form->Show();
  name->SetFocus();
  App().ProcessMessages();

  const std::string placed = WindowPart(gui::DescribeWindows(), "Vault properties");
  ASSERT_FALSE(placed.empty()) << gui::DescribeWindows();
  // Every control says where it stands in its window.
  EXPECT_NE(placed.find("  label \"Database name:\" at=8,8,120x20\n"), std::string::npos) << placed;
  EXPECT_NE(placed.find(" name=NameEdit focus at=130,8,200x20\n"), std::string::npos) << placed;
  const std::string report = WithoutPlaces(placed);
  EXPECT_NE(report.find("name=PropertiesForm state=normal"), std::string::npos) << report;
  EXPECT_NE(report.find("  label \"Database name:\"\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  edit \"Vault \\\"A\\\"\" name=NameEdit focus\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  edit <hidden>\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("s3cret"), std::string::npos) << report;
  EXPECT_NE(report.find("  check \"Concurrent write access\" checked\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find("  check \"Log to server\" disabled\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  button \"OK\""), std::string::npos) << report;

  form->Hide();
  App().ProcessMessages();
  const std::string hidden = WindowPart(gui::DescribeWindows(), "Vault properties");
  EXPECT_NE(hidden.find(" hidden "), std::string::npos) << hidden;
  EXPECT_EQ(hidden.find("label"), std::string::npos) << "a hidden window lists no controls";
}

// A control that runs past an edge of what it stands on (a panel, the window) is clipped; one
// that lies wholly inside is not.
TEST_F(StateReportTest, AControlPastAnEdgeOfWhatItStandsOnIsClipped) {
  auto form = gui::NewForm(nullptr, "Clipping");
  form->SetClientSize(300, 200);
  gui::Panel* panel = gui::NewPanel(*form);
  panel->SetBounds(10, 10, 200, 100);
  struct Case {
    const char* text;
    gui::Rect bounds;  // on the panel
    bool clipped;
  };
  const Case cases[] = {
      {"inside", gui::Rect::FromBounds(10, 10, 100, 20), false},
      {"touching the edges", gui::Rect::FromBounds(0, 80, 200, 20), false},
      {"past the right edge", gui::Rect::FromBounds(150, 10, 100, 20), true},
      {"past the bottom", gui::Rect::FromBounds(10, 90, 100, 20), true},
      {"before the left edge", gui::Rect::FromBounds(-5, 40, 50, 20), true},
  };
  for (const Case& c : cases) {
    gui::Label* label = gui::NewLabel(*panel, c.text);
    label->SetBounds(c.bounds);
  }
  // A named panel with an edge is a box of its own; past the window's edge it is clipped, and
  // so is what stands on it there.
  gui::Panel* wide = gui::NewPanel(*form, gui::PanelEdge::kLowered);
  wide->SetName("WidePanel");
  wide->SetBounds(10, 150, 400, 40);
  gui::NewLabel(*wide, "beyond the window")->SetBounds(320, 5, 60, 20);
  gui::NewLabel(*wide, "within the window")->SetBounds(5, 5, 60, 20);
  form->Show();
  App().ProcessMessages();
  const std::string report = WithoutPlaces(WindowPart(gui::DescribeWindows(), "Clipping"));
  for (const Case& c : cases) {
    const std::string line = "label " + gui::QuotedReportText(c.text);
    EXPECT_NE(report.find(line + (c.clipped ? " clipped\n" : "\n")), std::string::npos)
        << c.text << "\n"
        << report;
  }
  EXPECT_NE(report.find("  panel name=WidePanel clipped\n"), std::string::npos) << report;
  EXPECT_NE(report.find("    label \"beyond the window\" clipped\n"), std::string::npos) << report;
  EXPECT_NE(report.find("    label \"within the window\"\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("panel\n"), std::string::npos) << "an unnamed panel is no box of its own";
  form->Hide();
}

TEST_F(StateReportTest, TreesGiveTheirNodesByDepthAndListsTheirRows) {
  auto form = gui::NewForm(nullptr, "Pelorin");
  form->SetClientSize(600, 400);
  gui::TreeView* tree = gui::NewTreeView(*form);
  tree->SetName("DatabasesTree");
  tree->SetBounds(0, 0, 200, 400);
  gui::TreeNode* first = tree->AddNode(nullptr, "1 - Same");
  gui::TreeNode* mail = tree->AddNode(first, "Mail");
  tree->AddNode(mail, "Old");
  tree->AddNode(nullptr, "2 - Same - [Read only]");
  mail->SetExpanded(true);
  first->SetExpanded(true);
  tree->Select(mail);
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, true, true);
  list->SetName("RecordsList");
  list->SetBounds(200, 0, 400, 400);
  list->AddColumn("Title", 120);
  list->AddColumn("User name", 100);
  list->OnGetText = [](gui::ListView&, int row, int column) {
    return (column == 0 ? "Record " : "user ") + std::to_string(row);
  };
  list->SetRowCount(1000);
  list->SetSelected(1, true);
  list->SetSortArrow(1, true);
  form->Show();
  App().ProcessMessages();

  const std::string placed = WindowPart(gui::DescribeWindows(), "Pelorin");
  const std::string report = WithoutPlaces(placed);
  EXPECT_NE(report.find("  tree nodes=4 name=DatabasesTree"), std::string::npos) << report;
  EXPECT_NE(report.find("    node \"1 - Same\" expanded\n"
                        "      node \"Mail\" expanded selected current\n"
                        "        node \"Old\"\n"
                        "    node \"2 - Same - [Read only]\"\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("  list rows=1000 columns=2 name=RecordsList\n"
                        "    header \"Title\"\n"),
            std::string::npos)
      << report;
  EXPECT_NE(placed.find("    header \"Title\" at="), std::string::npos) << placed;
  EXPECT_NE(placed.find("    header \"User name\" sort=down at="), std::string::npos) << placed;
  EXPECT_NE(report.find("\n    row \"Record 0\" | \"user 0\"\n"
                        "    row \"Record 1\" | \"user 1\" selected\n"),
            std::string::npos)
      << report;
  // Each header's button in the window: inside the list's frame, one after the other.
  const std::vector<int> title = AtOf(placed, "    header \"Title\"");
  const std::vector<int> user = AtOf(placed, "    header \"User name\"");
  ASSERT_EQ(title.size(), 4u) << placed;
  ASSERT_EQ(user.size(), 4u) << placed;
  EXPECT_GE(title[0], 200);
  EXPECT_LT(title[0], 210);
  EXPECT_GE(title[1], 0);
  EXPECT_LT(title[1], 10);
  EXPECT_EQ(title[2], 120);
  EXPECT_GT(title[3], 10);
  EXPECT_EQ(user[0], title[0] + 120);
  EXPECT_EQ(user[1], title[1]);
  EXPECT_EQ(user[2], 100);
  list->SetSortArrow(0, false);
  EXPECT_NE(gui::DescribeWindows().find("    header \"Title\" sort=up at="), std::string::npos);
  // A long list is cut; its count line still tells the whole.
  EXPECT_EQ(report.find("Record 999"), std::string::npos);

  // A node's text being edited: the box over the tree, after its nodes, with the keyboard.
  tree->SetLabelEditing(true);
  tree->StartLabelEdit(mail);
  App().ProcessMessages();
  const std::string editing = WithoutPlaces(WindowPart(gui::DescribeWindows(), "Pelorin"));
  EXPECT_NE(editing.find("    node \"2 - Same - [Read only]\"\n"
                         "    edit \"Mail\" focus\n"
                         "  list rows=1000"),
            std::string::npos)
      << editing;
  form->Hide();
}

TEST_F(StateReportTest, ItemsSayTheirTextColoursTheirPicturesAndWhereTheyStand) {
  auto form = gui::NewForm(nullptr, "Pelorin");
  form->SetClientSize(600, 400);
  gui::ImageList* images = gui::NewImageList(*form, 16, 16);
  images->Add(gui::Image::Blank(16, 16, 0xFFFF0000));  // red
  images->Add(gui::Image::Blank(16, 16, 0xFF00FF00));  // green
  gui::TreeView* tree = gui::NewTreeView(*form);
  tree->SetBounds(0, 0, 200, 400);
  tree->SetImages(images);
  gui::TreeNode* vault = tree->AddNode(nullptr, "Vault", 1);
  gui::TreeNode* bank = tree->AddNode(vault, "Bank", 0);
  tree->AddNode(bank, "Hidden", 0);  // under a collapsed node: not shown
  vault->SetExpanded(true);
  gui::ListView* list = gui::NewListView(*form, gui::ListViewStyle::kReport, true, true);
  list->SetBounds(200, 0, 400, 400);
  list->SetSmallImages(images);
  list->AddColumn("Title", 120);
  list->AddColumn("URL", 200);
  list->OnGetText = [](gui::ListView&, int row, int column) {
    return (column == 0 ? "Record " : "https://") + std::to_string(row);
  };
  list->OnGetImage = [](gui::ListView&, int row) { return row == 1 ? 0 : -1; };
  // Row 1 is red across; elsewhere the address column is blue.
  list->OnRowColors = [](gui::ListView&, int row, gui::Color& text, gui::Color&) {
    if (row == 1) text = gui::Rgb(255, 0, 0);
  };
  list->OnCellTextColor = [](gui::ListView&, int, int column, gui::Color& text) {
    if (column == 1) text = gui::Rgb(0, 0, 255);
  };
  list->SetRowCount(200);
  form->Show();
  App().ProcessMessages();

  const std::string report = WindowPart(gui::DescribeWindows(), "Pelorin");
  const std::string first = LineOf(report, "row \"Record 0\"");
  const std::string second = LineOf(report, "row \"Record 1\"");
  EXPECT_NE(first.find(" color=-,#0000ff"), std::string::npos) << report;
  EXPECT_EQ(first.find(" icon="), std::string::npos) << report;
  EXPECT_NE(second.find(" color=#ff0000,#ff0000 icon=#ff0000"), std::string::npos) << report;
  EXPECT_NE(LineOf(report, "node \"Vault\"").find(" icon=#00ff00"), std::string::npos) << report;
  EXPECT_NE(LineOf(report, "node \"Bank\"").find(" icon=#ff0000"), std::string::npos) << report;

  // Places are in the window's coordinates: the list starts at x 200, its rows below its
  // header, one under the other; the address column right of the title's.
  const std::vector<int> row0 = AtOf(first, "");
  const std::vector<int> row1 = AtOf(second, "");
  ASSERT_EQ(row0.size(), 4u) << first;
  ASSERT_EQ(row1.size(), 4u) << second;
  EXPECT_GE(row0[0], 200) << first;
  EXPECT_GE(row0[2], 320) << first;
  EXPECT_GT(row0[1], 0) << first;
  EXPECT_EQ(row1[1], row0[1] + row0[3]) << second;
  // A header's place: its column's button, above the rows.
  const std::vector<int> title = AtOf(LineOf(report, "header \"Title\""), "");
  const std::vector<int> url = AtOf(LineOf(report, "header \"URL\""), "");
  ASSERT_EQ(title.size(), 4u) << report;
  ASSERT_EQ(url.size(), 4u) << report;
  EXPECT_EQ(title[0], row0[0]) << report;
  EXPECT_EQ(title[2], 120) << report;
  EXPECT_EQ(url[0], row0[0] + 120) << report;
  EXPECT_LE(title[1] + title[3], row0[1]) << report;
  const std::vector<int> vault_place = AtOf(LineOf(report, "node \"Vault\""), "");
  const std::vector<int> bank_place = AtOf(LineOf(report, "node \"Bank\""), "");
  ASSERT_EQ(vault_place.size(), 4u) << report;
  ASSERT_EQ(bank_place.size(), 4u) << report;
  EXPECT_GE(vault_place[0], 0);
  EXPECT_LT(vault_place[0] + vault_place[2], 201);
  EXPECT_EQ(bank_place[1], vault_place[1] + vault_place[3]);
  // What is not in the visible part of its view has no place.
  EXPECT_EQ(LineOf(report, "node \"Hidden\"").find(" at="), std::string::npos) << report;
  EXPECT_EQ(LineOf(report, "row \"Record 199\"").find(" at="), std::string::npos) << report;
  form->Hide();
}

// The report says whether the program is the active application: it is while one of its
// windows has the focus. (The offscreen platform keeps the focus on a window that hides; the
// tray scenario sees the program become inactive on X.)
TEST_F(StateReportTest, ItSaysWhetherTheProgramIsTheActiveApplication) {
  auto form = gui::NewForm(nullptr, "Focus");
  form->SetClientSize(200, 100);
  form->Show();
  App().ProcessMessages();
  const std::string shown = gui::DescribeWindows();
  EXPECT_EQ(LineOf(shown, "application "), "application active") << shown;
  // The line stands apart from the window's part, at the left margin.
  EXPECT_EQ(WindowPart(shown, "Focus").find("application"), std::string::npos) << shown;
  form->Hide();
}

}  // namespace
}  // namespace pelorin
