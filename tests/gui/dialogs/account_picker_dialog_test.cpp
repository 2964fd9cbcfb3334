// The account-selection dialog, driven like a user on the offscreen platform. It lists the real
// accounts of the machine: the user root, the group of all users, and further users and groups
// taken from the listing (every Debian system has several of each).
#include "gui/dialogs/account_picker_dialog.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTreeView>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "gui/controls/edit.h"
#include "gui/controls/list_view.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/forms/layout_check.h"
#include "gui/menus_keys/keys.h"
#include "gui/support/gui_test_support.h"
#include "platform/accounts/accounts.h"
#include "platform/settings/interface_font.h"

namespace pelorin {
namespace {

using gui::Form;
using gui::ListView;
using testing::GuiTest;

constexpr uint32_t kAll = kBrowseUsers | kBrowseGroups | kBrowseEveryone;

ListView& List(Form& f) { return *static_cast<ListView*>(f.FindChild("AccountList")); }
gui::Edit& Filter(Form& f) { return *static_cast<gui::Edit*>(f.FindChild("FilterEdit")); }
gui::Edit& NameBox(Form& f) { return *static_cast<gui::Edit*>(f.FindChild("NameEdit")); }

std::vector<std::string> RowNames(ListView& list) {
  std::vector<std::string> names;
  for (int row = 0; row < list.RowCount(); ++row) names.push_back(list.CellText(row, 0));
  return names;
}

std::vector<std::string> Names(const std::vector<PickableAccount>& accounts) {
  std::vector<std::string> names;
  for (const PickableAccount& account : accounts) names.push_back(account.name);
  return names;
}

int RowOf(ListView& list, const std::string& name) {
  for (int row = 0; row < list.RowCount(); ++row) {
    if (list.CellText(row, 0) == name) return row;
  }
  ADD_FAILURE() << name << " is not listed";
  return -1;
}

// A mouse click on a row as the user makes it (with Ctrl to add to a selection, where the list
// allows several); `twice` makes it a double click.
void ClickRow(ListView& list, const std::string& name, bool ctrl, bool twice = false) {
  const int row = RowOf(list, name);
  if (row < 0) return;
  list.EnsureVisible(row);
  auto* view = static_cast<QTreeView*>(list.Native());
  QWidget* viewport = view->viewport();
  const QPointF at = view->visualRect(view->model()->index(row, 0)).center();
  const QPointF global = viewport->mapToGlobal(at);
  const Qt::KeyboardModifiers modifiers = ctrl ? Qt::ControlModifier : Qt::NoModifier;
  const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, global, Qt::LeftButton, buttons, modifiers);
    QApplication::sendEvent(viewport, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  if (twice) {
    send(QEvent::MouseButtonDblClick, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, Qt::NoButton);
  }
}

std::vector<std::string> Listing(uint32_t flags) {
  return Names(EnumeratePickableAccounts(flags).accounts);
}

// Other test programs add and remove real accounts of this machine while this one runs: the rows
// that the dialog read must match the listing as it stood just before or just after.
void ExpectListingAround(const std::vector<std::string>& rows,
                         const std::vector<std::string>& before,
                         const std::vector<std::string>& after) {
  if (rows != after) {
    EXPECT_EQ(rows, before);
  }
}

class AccountPickerDialogTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    root_name_ = QualifiedAccountName("root");
    // Another user and a group that every system lists (root's private group is no choice: its
    // name means the user).
    for (const PickableAccount& account : EnumeratePickableAccounts(kAll).accounts) {
      if (account.kind == AccountKind::kUser && account.name != root_name_ && other_user_.empty()) {
        other_user_ = account.name;
      }
      if (account.kind == AccountKind::kGroup && account.name != kEveryoneName && group_.empty()) {
        group_ = account.name;
      }
    }
    if (other_user_.empty() || group_.empty()) {
      GTEST_SKIP() << "this system lists no second user or no group to choose";
    }
  }

  // Runs the dialog with `act` as the user; the first run of a test also checks its layout.
  std::string Browse(uint32_t flags, std::function<void(Form&)> act,
                     const std::string& title = "Select accounts") {
    gui::QueueModalAnswer([this, act](Form& f) {
      if (!checked_layout_) {
        checked_layout_ = true;
        for (const std::string& problem : gui::FindLayoutProblems(f)) {
          ADD_FAILURE() << problem;
        }
      }
      act(f);
    });
    return BrowseWindowsAccounts(nullptr, title, nullptr, flags);
  }

  std::string root_name_, other_user_, group_;
  bool checked_layout_ = false;
};

TEST_F(AccountPickerDialogTest, TwoChosenAccountsComeInTheOrderOfChoosing) {
  std::vector<std::string> rows, kinds_of_rows;
  int selected = 0;
  std::string caption;
  const std::vector<std::string> before = Listing(kAll);
  const std::string result = Browse(kAll, [&](Form& f) {
    caption = f.Caption();
    ListView& list = List(f);
    rows = RowNames(list);
    for (const std::string& name : {std::string(kEveryoneName), root_name_, group_}) {
      kinds_of_rows.push_back(list.CellText(RowOf(list, name), 1));
    }
    // root first, then a user that stands above it in the list (the listing is sorted by name)
    // or below it: either way the result follows the clicks, not the rows.
    ClickRow(list, root_name_, false);
    ClickRow(list, other_user_, true);
    selected = list.SelectedCount();
    list.EnsureVisible(0);
    Render(f, "account_picker");
    gui::ClickButton(f, "OK");
  });
  EXPECT_EQ(caption, "Select accounts");
  EXPECT_EQ(result, root_name_ + ";" + other_user_);
  EXPECT_EQ(selected, 2);
  // The list offers what the listing gives, with the kinds shown.
  ExpectListingAround(rows, before, Listing(kAll));
  EXPECT_EQ(kinds_of_rows, (std::vector<std::string>{"Well-known group", "User", "Group"}));

  // The names round-trip through the account lookups.
  for (const std::string& name : {root_name_, other_user_}) {
    SCOPED_TRACE(name);
    const AccountLookup lookup = LookupAccountKind(name);
    EXPECT_EQ(lookup.kind, AccountKind::kUser);
    EXPECT_EQ(SidToAccountName(lookup.sid).name, name);
  }

  // Deselecting one drops it; the other order gives the other result.
  EXPECT_EQ(Browse(kAll,
                   [&](Form& f) {
                     ClickRow(List(f), other_user_, true);
                     ClickRow(List(f), group_, true);
                     ClickRow(List(f), root_name_, true);
                     ClickRow(List(f), group_, true);  // deselects it
                     gui::ClickButton(f, "OK");
                   }),
            other_user_ + ";" + root_name_);
}

TEST_F(AccountPickerDialogTest, SingleSelectionKeepsOneAccount) {
  int selected = 0;
  const std::string result = Browse(kAll | kBrowseSingleSelection, [&](Form& f) {
    ClickRow(List(f), root_name_, false);
    ClickRow(List(f), other_user_, true);
    selected = List(f).SelectedCount();
    gui::ClickButton(f, "OK");
  });
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(result, other_user_);

  // A typed name replaces the account chosen in the list.
  EXPECT_EQ(Browse(kAll | kBrowseSingleSelection,
                   [&](Form& f) {
                     ClickRow(List(f), root_name_, false);
                     gui::TypeText(NameBox(f), group_);
                     gui::ClickButton(f, "OK");
                   }),
            group_);
}

TEST_F(AccountPickerDialogTest, CancelAndNothingChosenGiveAnEmptyResult) {
  struct Case {
    const char* what;
    std::function<void(Form&)> end;
  };
  const Case cases[] = {
      {"Cancel", [](Form& f) { gui::ClickButton(f, "Cancel"); }},
      {"Escape", [](Form& f) { gui::PressKey(f, gui::key::kEscape); }},
      {"closing the frame", [](Form& f) { gui::PressKey(f, gui::key::kF4, /*alt=*/true); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Browse(kAll,
                     [&](Form& f) {
                       ClickRow(List(f), root_name_, false);
                       gui::TypeText(NameBox(f), group_);
                       c.end(f);
                     }),
              "");
  }
  EXPECT_EQ(Browse(kAll, [](Form& f) { gui::ClickButton(f, "OK"); }), "");
}

TEST_F(AccountPickerDialogTest, TypedNamesResolveAndJoinTheChoice) {
  const std::string host = LocalAccountDomain();
  struct Case {
    uint32_t flags;
    std::string typed;
    std::string result;
  };
  const Case cases[] = {
      {kAll, "root", root_name_},
      {kAll, "  " + host + "\\root  ", root_name_},
      {kAll, "EVERYONE", "Everyone"},
      {kBrowseGroups, group_, group_},
      // Several names where several may be chosen, in the order typed, each once.
      {kAll, "Everyone; root ;;" + group_ + ";root", "Everyone;" + root_name_ + ";" + group_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(Browse(c.flags,
                     [&](Form& f) {
                       gui::TypeText(NameBox(f), c.typed);
                       gui::ClickButton(f, "OK");
                     }),
              c.result);
  }

  // A name added with Add joins the accounts chosen in the list, is shown selected and leaves
  // the box empty; Return in the box ends the dialog like OK.
  std::string box_after_add;
  bool group_selected = false;
  std::string chosen_text;
  const std::string result = Browse(kAll, [&](Form& f) {
    ClickRow(List(f), other_user_, false);
    gui::TypeText(NameBox(f), group_);
    gui::ClickButton(f, "Add");
    box_after_add = NameBox(f).Text();
    group_selected = List(f).Selected(RowOf(List(f), group_));
    chosen_text = f.FindChild("ChosenLabel")->Text();
    gui::TypeText(NameBox(f), "root");
    gui::PressKeyOn(NameBox(f), gui::key::kReturn);
  });
  EXPECT_EQ(result, other_user_ + ";" + group_ + ";" + root_name_);
  EXPECT_EQ(box_after_add, "");
  EXPECT_TRUE(group_selected);
  EXPECT_EQ(chosen_text, "Chosen: " + other_user_ + "; " + group_);
}

TEST_F(AccountPickerDialogTest, ANameThatDoesNotResolveIsReportedAndTheDialogStaysOpen) {
  const std::string host = LocalAccountDomain();
  struct Case {
    uint32_t flags;
    std::string typed;
    std::string message;  // a part of it
  };
  const Case cases[] = {
      {kAll, "no-such-account-here", "No account named \"no-such-account-here\" was found."},
      {kAll, "*", "No account named \"*\" was found."},
      {kAll, "(root)", "No account named \"(root)\" was found."},
      {kAll, "OTHERHOST\\root", "No account named \"OTHERHOST\\root\" was found."},
      {kAll, host + "\\" + std::string(300, 'x'), "is not a valid account name."},
      {kAll, std::string("ro\0ot", 5), "is not a valid account name."},
      {kBrowseGroups | kBrowseEveryone, "root", "\"root\" is a user account."},
      {kBrowseUsers, group_, "is a group."},
      {kBrowseUsers | kBrowseGroups, "Everyone", "\"Everyone\" is a group."},
      {kAll | kBrowseSingleSelection, "root;" + group_, "Only one account can be chosen here."},
      // One bad name among good ones: nothing of the text is taken.
      {kAll, "root;nobody-at-all", "No account named \"nobody-at-all\" was found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::string message, box_after, chosen_after;
    bool still_open = false;
    gui::QueueModalAnswer([&](Form& f) {
      gui::TypeText(NameBox(f), c.typed);
      gui::ClickButton(f, "OK");  // the message box comes up and takes the next answer
      still_open = f.InModalRun() && f.ModalResult() == gui::kModalNone && f.Visible();
      box_after = NameBox(f).Text();
      chosen_after = f.FindChild("ChosenLabel")->Text();
      gui::ClickButton(f, "Cancel");
    });
    gui::QueueModalAnswer([&](Form& box) {
      message = box.FindChild("MsgText")->Text();
      gui::PressKey(box, gui::key::kReturn);
    });
    EXPECT_EQ(BrowseWindowsAccounts(nullptr, "Select", nullptr, c.flags), "");
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_TRUE(still_open);
    EXPECT_EQ(box_after, c.typed);
    EXPECT_EQ(chosen_after, "Chosen: (none)");
  }
}

TEST_F(AccountPickerDialogTest, FilterNarrowsTheListAndKeepsHiddenChoices) {
  const std::vector<std::string> filters = {
      "root",  "ROOT",
      "every", "zz-no-account-zz",
      "",      other_user_.substr(other_user_.find('\\') + 1)};
  for (const std::string& filter : filters) {
    SCOPED_TRACE(filter);
    std::vector<std::string> rows;
    const std::vector<PickableAccount> before = EnumeratePickableAccounts(kAll).accounts;
    Browse(kAll, [&](Form& f) {
      gui::TypeText(Filter(f), filter);
      rows = RowNames(List(f));
      gui::ClickButton(f, "Cancel");
    });
    ExpectListingAround(
        rows, Names(FilterPickableAccounts(before, filter)),
        Names(FilterPickableAccounts(EnumeratePickableAccounts(kAll).accounts, filter)));
    if (filter == "zz-no-account-zz") {
      EXPECT_TRUE(rows.empty());
    }
    if (filter == "ROOT") {
      EXPECT_NE(std::find(rows.begin(), rows.end(), root_name_), rows.end());
    }
  }

  // Chosen, hidden by the next filter, still chosen, and selected again when shown.
  bool root_selected_again = false;
  const std::string result = Browse(kAll, [&](Form& f) {
    gui::TypeText(Filter(f), "root");
    ClickRow(List(f), root_name_, false);
    gui::TypeText(Filter(f), other_user_.substr(other_user_.find('\\') + 1));
    ClickRow(List(f), other_user_, true);
    gui::TypeText(Filter(f), "");
    root_selected_again = List(f).Selected(RowOf(List(f), root_name_));
    gui::ClickButton(f, "OK");
  });
  EXPECT_TRUE(root_selected_again);
  EXPECT_EQ(result, root_name_ + ";" + other_user_);
}

TEST_F(AccountPickerDialogTest, FlagsChooseWhatIsListed) {
  for (const uint32_t flags : {kBrowseUsers, kBrowseGroups, kBrowseEveryone,
                               kBrowseGroups | kBrowseEveryone, kAll | kBrowseSingleSelection}) {
    SCOPED_TRACE(flags);
    std::vector<std::string> rows, kinds;
    const std::vector<std::string> before = Listing(flags);
    Browse(flags, [&](Form& f) {
      rows = RowNames(List(f));
      for (int row = 0; row < List(f).RowCount(); ++row) kinds.push_back(List(f).CellText(row, 1));
      gui::ClickButton(f, "Cancel");
    });
    ExpectListingAround(rows, before, Listing(flags));
    const auto count = [&](const char* kind) {
      return std::count(kinds.begin(), kinds.end(), kind);
    };
    EXPECT_EQ(count("User") > 0, (flags & kBrowseUsers) != 0);
    EXPECT_EQ(count("Group") > 0, (flags & kBrowseGroups) != 0);
    EXPECT_EQ(count("Well-known group"), (flags & kBrowseEveryone) != 0 ? 1 : 0);
  }
}

TEST_F(AccountPickerDialogTest, ADoubleClickChoosesTheAccountAndCloses) {
  const std::string result = Browse(kAll, [&](Form& f) {
    ClickRow(List(f), group_, false, /*twice=*/true);
    if (f.InModalRun() && f.ModalResult() == gui::kModalNone) gui::ClickButton(f, "Cancel");
  });
  EXPECT_EQ(result, group_);
}

TEST_F(AccountPickerDialogTest, AnEmptyTitleGivesTheDefaultCaption) {
  std::string caption, location;
  Browse(
      kAll,
      [&](Form& f) {
        caption = f.Caption();
        location = f.FindChild("LocationLabel")->Text();
        gui::ClickButton(f, "Cancel");
      },
      "");
  EXPECT_EQ(caption, "Select Accounts");
  EXPECT_EQ(location, "Location: " + LocalAccountDomain());
}

TEST_F(AccountPickerDialogTest, AScaledInterfaceKeepsTheLayout) {
  const double saved_x = InterfaceFontRunState().UiScaleX,
               saved_y = InterfaceFontRunState().UiScaleY;
  InterfaceFontRunState().UiScaleX = 1.5;
  InterfaceFontRunState().UiScaleY = 1.5;
  std::vector<std::string> problems;
  int ok_height = 0;
  Browse(kAll, [&](Form& f) {
    problems = gui::FindLayoutProblems(f);
    ok_height = f.FindChild("OkButton")->Height();
    ClickRow(List(f), root_name_, false);
    ClickRow(List(f), group_, true);
    Render(f, "account_picker_scaled");
    gui::ClickButton(f, "Cancel");
  });
  InterfaceFontRunState().UiScaleX = saved_x;
  InterfaceFontRunState().UiScaleY = saved_y;
  EXPECT_EQ(ok_height, 35);  // 23 x 1.5, rounded up
  EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
}

}  // namespace
}  // namespace pelorin
