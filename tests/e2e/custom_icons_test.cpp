// Custom icons in the main window: a database whose folder and record carry one of its own
// pictures (a red square) shows it in the tree and in the record list once it is opened.
#include <cstdint>
#include <filesystem>
#include <string>

#include "database/attachments/icon_list.h"
#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

const std::string kPassword = "e2e password";

void PutU16(std::string& out, uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void PutU32(std::string& out, uint32_t v) {
  PutU16(out, static_cast<uint16_t>(v & 0xFFFF));
  PutU16(out, static_cast<uint16_t>(v >> 16));
}

// An icon file of one 16 x 16 picture, 32 bits per pixel, every pixel opaque pure red.
std::string RedIconFile() {
  constexpr uint32_t kImageBytes = 40 + 16 * 16 * 4 + 16 * 4;
  std::string ico;
  PutU16(ico, 0);  // reserved
  PutU16(ico, 1);  // icon
  PutU16(ico, 1);  // one entry
  ico += static_cast<char>(16);
  ico += static_cast<char>(16);
  ico += '\0';  // no palette
  ico += '\0';
  PutU16(ico, 1);   // planes
  PutU16(ico, 32);  // bits per pixel
  PutU32(ico, kImageBytes);
  PutU32(ico, 22);  // the picture follows the directory
  PutU32(ico, 40);
  PutU32(ico, 16);
  PutU32(ico, 32);  // colour and mask
  PutU16(ico, 1);
  PutU16(ico, 32);
  for (int i = 0; i < 6; ++i) PutU32(ico, 0);
  for (int i = 0; i < 16 * 16; ++i) ico += std::string("\x00\x00\xFF\xFF", 4);  // BGRA
  ico += std::string(16 * 4, '\0');                                             // mask: opaque
  return ico;
}

class CustomIconsTest : public E2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }

  // "Vault" with the folder "Red" and its record "webmail", both showing the red picture.
  void WriteVault() {
    RegisterDefaultCryptAlgorithms();
    std::filesystem::create_directories(Folder());
    TPwdBase base;
    base.SetFileName(Folder() + "/RJV1.dat");
    base.SetPassword(kPassword);
    base.SetName("Vault");
    const std::string icon = RedIconFile();
    base.Icons().Add(icon, icon, nullptr);
    auto* folder =
        static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
    folder->SetName("Red");
    folder->SetIcon(kFirstCustomIcon);
    folder->Post();
    auto* record = NewRecord(folder->GetItems(), {{0, "webmail"}});
    record->SetIcon(kFirstCustomIcon);
    record->Post();
    base.Save();
    base.Close();
  }
};

TEST_F(CustomIconsTest, AFolderAndARecordShowTheirDatabasesPicture) {
  WriteVault();
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  const std::string closed = WaitForState(
      *run, [](const std::string& report) { return HasLine(report, {"node \"Vault"}); },
      "the tree does not show the database");
  Screenshot("0-closed");
  EXPECT_FALSE(HasLine(closed, {"icon=#ff0000"}))
      << "a closed database shows no picture of its own\n"
      << closed;

  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, *run));
  // Down selects the folder: the tree shows its picture, the list its record's.
  SendKeys(main, "Down");
  WaitForState(
      *run,
      [](const std::string& report) {
        return HasLine(report, {"node \"Red\"", " selected", " icon=#ff0000"}) &&
               HasLine(report, {"row \"webmail\"", " icon=#ff0000"});
      },
      "the folder and its record do not show the red picture");
  Screenshot("1-folder-and-record");
  EndsCleanly(*run);
}

}  // namespace
}  // namespace pelorin::e2e
