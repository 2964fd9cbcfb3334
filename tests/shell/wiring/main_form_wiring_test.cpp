// The wiring of the main window: each command gets exactly one handler, from its row of the
// window's table of actions, and a second handler for a command or a second first handler of an
// event is refused.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/commands/installed_handlers_scope.h"
#include "shell/mainwindow/main_form_handlers.h"
#include "shell/mainwindow/main_form_layout_tables.h"

namespace pelorin::shell {
namespace {

// How many rows of the table name each command.
std::array<int, kCommandCount> RowsPerCommand() {
  std::array<int, kCommandCount> rows{};
#define PELORIN_ACTION(name, caption, hint, shortcut, handler, state, shown, ...) \
  ++rows[static_cast<size_t>(Command::k##name)];
#define PELORIN_MENU_ITEM(name, caption, handler, place) \
  ++rows[static_cast<size_t>(Command::k##name)];
#define PELORIN_CONTROL(name, handler) ++rows[static_cast<size_t>(Command::k##name)];
#include "shell/mainwindow/main_window_actions.def"
  return rows;
}

TEST(MainFormWiringTest, EveryCommandHasOneRowAndOneHandler) {
  const std::array<int, kCommandCount> rows = RowsPerCommand();
  for (size_t i = 0; i < kCommandCount; ++i) {
    EXPECT_EQ(rows[i], 1) << "command " << i;
  }
  testing::InstalledHandlersScope scope;
  // No part of the shell gives a command a handler besides the table: the table's assignment
  // would find it taken and throw.
  ASSERT_NO_THROW(testing::InstalledHandlersScope::Install());
  for (size_t i = 0; i < kCommandCount; ++i) {
    EXPECT_TRUE(HasCommand(static_cast<Command>(i))) << "command " << i;
  }
  // Installed again (the program's next main window): the table is filled anew, not twice.
  EXPECT_NO_THROW(InstallMainFormHandlers());
}

TEST(MainFormWiringTest, ASecondHandlerForACommandIsRefusedWithItsName) {
  struct Case {
    Command command;
    const char* name;
  };
  const Case cases[] = {
      {Command::kOpen, "Open"},
      {Command::kProperties, "Properties"},
      {Command::kTrayOpen, "TrayOpen"},
      {Command::kCopyButton, "CopyButton"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MainFormHandlers handlers;
    handlers.commands[static_cast<size_t>(c.command)] = [](TMainForm&) {};
    try {
      AssignCommands(handlers);
      ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
      EXPECT_EQ(std::string(e.what()),
                std::string("the command ") + c.name + " has a handler already");
    }
  }
}

// An event's first handler is set once: setting it again would drop what was installed.
TEST(MainFormWiringTest, AnEventsFirstHandlerIsSetOnce) {
  MainFormHandlers handlers;
  SetFirstHandler(handlers.UpdateActions, "UpdateActions", [](TMainForm&) {});
  try {
    SetFirstHandler(handlers.UpdateActions, "UpdateActions", [](TMainForm&) {});
    ADD_FAILURE() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_EQ(std::string(e.what()), "the event UpdateActions has a handler already");
  }
}

// The menu items with handlers of their own stand in their menus where their rows say.
TEST(MainFormWiringTest, EachMenuItemOfItsOwnStandsWhereItsRowSays) {
  const std::span<const OwnHandlerItem> items = OwnHandlerItems();
  ASSERT_EQ(items.size(), 7u);
  for (const OwnHandlerItem& item : items) {
    SCOPED_TRACE(item.caption);
    const std::vector<gui::MenuTemplateItem>& menu = MenuTemplate(item.menu);
    ASSERT_LT(static_cast<size_t>(item.index), menu.size());
    EXPECT_EQ(menu[static_cast<size_t>(item.index)].caption, item.caption);
  }
}

}  // namespace
}  // namespace pelorin::shell
