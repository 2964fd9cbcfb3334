// The image picker's grid, "Custom images", "Folder properties" and the description editor over
// a shared image list of distinct pictures; each is rendered for a person to look at.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "editors/fake_shell.h"
#include "editors/folder_properties/folder_properties_dialog.h"
#include "editors/images/custom_images_dialog.h"
#include "editors/images/image_picker.h"
#include "editors/record_window/description_editor.h"
#include "gui/controls/edit.h"
#include "gui/controls/image_grid.h"
#include "gui/dialogs/file_choosers.h"
#include "gui/forms/form.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

std::string ReadData(const std::string& name) {
  std::ifstream in(std::string(PELORIN_TEST_DATA) + "/editors/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ImageDialogsTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    base_.SetPassword("database password");
    // Two custom icons, shown from the end of the built-in images.
    base_.Icons().Add(ReadData("24bit_16.ico"), ReadData("24bit_16.ico"), nullptr);
    base_.Icons().Add(ReadData("32bit_48.ico"), ReadData("32bit_48.ico"), nullptr);
    base_.SetCustomIconBase(gui::BuiltInIconCount);
    folder_ = static_cast<TPwdFolder*>(base_.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder_->Post();
  }

  // The picker for the item of `base` with the icon `icon`, and "Customize..." asked to add an
  // icon from a file.
  static std::unique_ptr<TImagePicker> PickerAddingAnIcon(TPwdBase& base, int32_t& icon,
                                                          TPwdItem*& item) {
    auto picker = BuildImagePicker(nullptr);
    picker->Database = &base;
    picker->IconNumber = &icon;
    picker->Item = &item;
    FillImagePicker(*picker, 300);
    gui::QueueFileDialogAnswer({std::string(PELORIN_TEST_DATA) + "/editors/8bit_32.ico"});
    return picker;
  }

  testing::FakeImageShell shell_{2};
  TPwdBase base_;
  TPwdFolder* folder_ = nullptr;
};

TEST_F(ImageDialogsTest, ThePickerShowsCustomFolderAndBuiltInCellsWithTheCurrentOneSelected) {
  struct Case {
    bool folder;
    int32_t icon;
    int cells;
    int current_image;
  };
  // A folder has its default image first after the custom ones; icon 0 of a record is icon 1.
  const Case cases[] = {
      {true, 0, 2 + 1 + 22, 1},
      {false, 0, 2 + 22, gui::FirstRecordIconIndex},
      {false, 5, 2 + 22, gui::FirstRecordIconIndex + 4},
      {false, 24, 2 + 22, gui::BuiltInIconCount + 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.icon) + (c.folder ? " folder" : " record"));
    TPwdPassword* record =
        static_cast<TPwdPassword*>(base_.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdItem* item = c.folder ? static_cast<TPwdItem*>(folder_) : record;
    int32_t icon = c.icon;
    auto picker = BuildImagePicker(nullptr);
    picker->Database = &base_;
    picker->IconNumber = &icon;
    picker->Item = &item;
    FillImagePicker(*picker, 300);
    ASSERT_EQ(picker->IconList->CellCount(), c.cells);
    ASSERT_GE(picker->IconList->CurrentCell(), 0);
    EXPECT_EQ(picker->IconList->CellImage(picker->IconList->CurrentCell()), c.current_image);
    // Choosing the current cell gives back the same icon (0 stays 0 only for a folder).
    ChoosePickedImage(*picker);
    EXPECT_EQ(icon, c.icon == 0 && !c.folder ? 1 : c.icon);
    if (c.icon == 5) Render(*picker->Form, "image_picker_record");
    if (c.folder) Render(*picker->Form, "image_picker_folder");
    record->Cancel();
  }
}

// Shown, the picker holds every cell inside its grid: all rows fit, none pushed out of sight.
TEST_F(ImageDialogsTest, ThePickerShowsEveryCellWithoutScrolling) {
  for (const int room : {300, 120}) {
    SCOPED_TRACE(room);
    TPwdPassword* record =
        static_cast<TPwdPassword*>(base_.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    TPwdItem* item = record;
    int32_t icon = 1;
    auto picker = BuildImagePicker(nullptr);
    picker->Database = &base_;
    picker->IconNumber = &icon;
    picker->Item = &item;
    FillImagePicker(*picker, room);
    picker->Form->Show();
    gui::ImageGrid& grid = *picker->IconList;
    for (int i = 0; i < grid.CellCount(); ++i) {
      const gui::Rect cell = grid.CellBounds(i);
      EXPECT_TRUE(cell.left >= 0 && cell.top >= 0 && cell.right <= grid.Width() &&
                  cell.bottom <= grid.Height())
          << "cell " << i << " at " << cell.left << "," << cell.top << " in " << grid.Width() << "x"
          << grid.Height();
    }
    record->Cancel();
  }
}

// A shared database that the re-read under the lock closed (the shell told the user why): the
// customising ends, the item is gone, and no second message follows.
TEST_F(ImageDialogsTest, CustomizingEndsWhenTheDatabaseCouldNotBeReadAgain) {
  TPwdBase base;
  base.SetPassword("database password");
  base.SetConcurrentWrite(true);
  base.Icons().Add(ReadData("24bit_16.ico"), ReadData("24bit_16.ico"), nullptr);
  base.SetCustomIconBase(gui::BuiltInIconCount);
  TPwdItem* item = base.GetItems()->AddNew(kItemTypeRecord, false, nullptr);
  int32_t icon = 23;
  auto picker = PickerAddingAnIcon(base, icon, item);
  gui::QueueModalAnswer([](gui::Form& dialog) {
    EXPECT_TRUE(gui::ClickButton(dialog, "Add..."));
    EXPECT_TRUE(gui::ClickButton(dialog, "OK"));
  });
  shell_.on_rebuild = [&base] {
    base.Close();
    return true;
  };
  const int locks = shell_.locks;
  CustomizeImages(*picker);
  shell_.on_rebuild = nullptr;
  EXPECT_EQ(gui::PendingModalAnswers(), 0u);
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(icon, 23);
  EXPECT_EQ(shell_.locks - locks, 1);
  EXPECT_EQ(shell_.unlocks, shell_.locks);
}

// "Customize..." adds an icon; when another user changed the database's icons while the dialog
// was open, the dialog's entries name positions that now mean other icons: nothing is applied.
TEST_F(ImageDialogsTest, CustomizingIsRefusedWhenTheIconsChangedMeanwhile) {
  struct Case {
    const char* what;
    bool concurrent;
    int32_t icons_after;
    bool refused;
  };
  const Case cases[] = {
      {"alone", false, 3, false},
      {"another user deleted one", true, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdBase base;
    base.SetPassword("database password");
    base.Icons().Add(ReadData("24bit_16.ico"), ReadData("24bit_16.ico"), nullptr);
    base.Icons().Add(ReadData("32bit_48.ico"), ReadData("32bit_48.ico"), nullptr);
    base.SetCustomIconBase(gui::BuiltInIconCount);
    const TGuid second = *base.Icons().GuidOf(1);
    TPwdItem* item = base.GetItems()->AddNew(kItemTypeRecord, false, nullptr);
    int32_t icon = 24;  // the second custom icon
    auto picker = PickerAddingAnIcon(base, icon, item);
    gui::QueueModalAnswer([&](gui::Form& dialog) {
      EXPECT_TRUE(gui::ClickButton(dialog, "Add..."));
      if (c.concurrent) base.Icons().Delete(0);
      EXPECT_TRUE(gui::ClickButton(dialog, "OK"));
    });
    std::string error;
    if (c.refused) {
      gui::QueueModalAnswer([&](gui::Form& box) {
        if (gui::Control* text = box.FindChild("MsgText")) error = text->Text();
        box.SetModalResult(gui::kModalOk);
      });
    }
    const int locks = shell_.locks;
    const int loads = shell_.custom_icon_loads;
    CustomizeImages(*picker);
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    EXPECT_EQ(base.Icons().GetCount(), c.icons_after);
    EXPECT_EQ(shell_.locks - locks, 1);
    EXPECT_EQ(shell_.unlocks, shell_.locks);
    // The item keeps the icon it had, by GUID: still the second custom one, or (refused)
    // unchanged in number because nothing was renumbered.
    EXPECT_EQ(icon, 24);
    if (c.refused) {
      EXPECT_NE(error.find("changed by another user"), std::string::npos) << error;
      EXPECT_EQ(*base.Icons().GuidOf(0), second);
      EXPECT_EQ(shell_.custom_icon_loads, loads);
    } else {
      EXPECT_TRUE(error.empty());
      EXPECT_EQ(*base.Icons().GuidOf(1), second);
      EXPECT_TRUE(base.Modified());
      EXPECT_EQ(shell_.custom_icon_loads, loads + 1);
      // The picker shows the new icon among the custom ones.
      EXPECT_EQ(picker->IconList->CellCount(), 3 + 22);
    }
    item->Cancel();
  }
}

TEST_F(ImageDialogsTest, CustomImagesShowsTheDatabasesIconsAndAddsFromFiles) {
  auto dialog = ShowCustomImages(nullptr);
  for (int32_t i = 0; i < base_.Icons().GetCount(); ++i) {
    AddCustomImage(*dialog, base_.Icons().GetIcon1(i), base_.Icons().GetIcon2(i));
  }
  dialog->Icons.Assign(base_.Icons());
  AddImageFile(*dialog, std::string(PELORIN_TEST_DATA) + "/editors/8bit_32.ico");
  AddImageFile(*dialog, std::string(PELORIN_TEST_DATA) + "/editors/green_100x50.bmp");
  EXPECT_EQ(dialog->ImagesList->CellCount(), 4);
  EXPECT_EQ(dialog->Icons.GetCount(), 4);
  EXPECT_EQ(dialog->ImagesList->CurrentCell(), 3);
  Render(*dialog->Form, "custom_images");
}

TEST_F(ImageDialogsTest, FolderPropertiesShowsTheNameAndTheFoldersIcon) {
  auto dialog = ShowFolderProperties(nullptr);
  dialog->Folder = folder_;
  dialog->IconIndex = 24;
  dialog->NameEdit->SetText("Mail accounts");
  Render(*dialog->Form, "folder_properties_custom_icon");
  dialog->IconIndex = 0;
  Render(*dialog->Form, "folder_properties_default_icon");
  // A name of blanks only keeps the dialog open.
  dialog->NameEdit->SetText("   ");
  gui::QueueModalResult(1);
  FolderPropertiesOkClick(*dialog);
  EXPECT_EQ(dialog->Form->ModalResult(), gui::kModalNone);
}

TEST_F(ImageDialogsTest, TheDescriptionEditorShowsTheText) {
  auto editor = EditDescriptionWindow(nullptr);
  editor->Form->SetCaption("Edit Notes");
  editor->Memo->SetText(
      "The mail server of the office.\r\nAsk the desk for a new password every spring; the old "
      "one stops working on the first of April.");
  Render(*editor->Form, "description_editor");
  EXPECT_EQ(DescriptionEditorWindow(), nullptr);
}

}  // namespace
}  // namespace pelorin
