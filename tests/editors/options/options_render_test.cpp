// Every page of the Options dialog and its small dialogs, rendered for a person to look at
// (PELORIN_GUI_PNG_DIR keeps the pictures) and checked for cut or overlapping controls.
#include <gtest/gtest.h>

#include "editors/options/add_folder_dialog.h"
#include "editors/options/font_change_confirm_dialog.h"
#include "editors/options/hot_key_dialog.h"
#include "gui/controls/label.h"
#include "gui/controls/panel.h"
#include "gui/forms/layout_check.h"
#include "options_test_support.h"

namespace pelorin {
namespace {

class OptionsRenderTest : public testing::OptionsDialogTest {
 protected:
  // Layout problems are reported with ADD_FAILURE, which doesn't stop the test, so one run lists
  // the faults of every page or dialog. The form is shown before it is drawn and checked.
  void Look(gui::Form& form, const std::string& name) {
    form.Show();
    Render(form, name);
    const std::vector<std::string> problems = gui::FindLayoutProblems(form);
    for (const std::string& p : problems) ADD_FAILURE() << name << ": " << p;
  }
};

TEST_F(OptionsRenderTest, EveryPage) {
  // The fake's browsers and the folder list are filled before Open, because showing the dialog
  // loads its controls.
  integration.browsers = {{"Internet Explorer", 1}, {"Firefox 3.0", 2 | 16}};
  DatabaseFolders() = {{"/srv/policy/bases", true}, {data_ + "/Bases", false}};
  auto d = Open();
  // Indexed by the page number, so the order must follow OptionsPage and there must be a name for
  // each of the kOptionsPageCount pages; a page without one would read past the array.
  const char* names[] = {"general",       "appearance",   "security",  "hot_keys",
                         "browser_menus", "form_filling", "locations", "backup"};
  for (int i = 0; i < kOptionsPageCount; ++i) {
    SelectOptionsPage(*d, static_cast<OptionsPage>(i));
    Look(*d->Form, std::string("options_") + names[i]);
  }
}

TEST_F(OptionsRenderTest, SmallDialogs) {
  auto hot_key = HotKeyDialog(nullptr);
  hot_key->PromptLabel->SetText(HotKeyPrompt("Save form data"));
  // 0x53 in the low byte is the key S; the whole value reads as Ctrl+Alt+S.
  hot_key->Capture.HotKey = 0x00600053;
  Look(*hot_key->Form, "hot_key_dialog");
  auto folder = AddFolderDialog(nullptr);
  folder->SetPath("%APP%/Bases");
  Look(*folder->Form, "add_folder_dialog");
  auto font = FontChangeConfirmDialog(nullptr);
  font->SetSampleFont("DejaVu Serif");
  Look(*font->Form, "font_change_dialog");
}

}  // namespace
}  // namespace pelorin
