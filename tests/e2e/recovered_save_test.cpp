// A save that was killed while it rewrote a database in place (the file has a second hard link
// elsewhere, so it is not replaced): the next time the user opens the database, the program
// finishes the save from the copy it kept beside the file and says so in a message box; the
// database then opens with the change of that save, and the copy is gone. At 1x and 1.5x.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_folder.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/std_memory_stream.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"
#include "platform/files/safe_save.h"
#include "support/child_process.h"

namespace pelorin::e2e {
namespace {

namespace fs = std::filesystem;
const std::string kPassword = "e2e password";

class RecoveredSaveTest : public ScaledE2eTest {
 protected:
  std::string Folder() const { return root_ + "/data/pelorin/Bases"; }
  std::string File() const { return Folder() + "/RJV1.dat"; }
  // The names in the database folder.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  // The vault, with a second name outside the database folder, and a save that adds the folder
  // "Taxes" killed in the middle of its rewrite.
  void KillASaveInItsRewrite() {
    WriteVault(File(), kPassword);
    {
      // A scan attached to a record makes the file large enough that the rewrite is killed with
      // only its beginning written.
      TPwdBase base;
      base.SetFileName(File());
      base.Open(kPassword);
      TPwdPassword* record = NewRecord(base.GetItems(), {{0, "Passport"}});
      record->Post();
      TPwdFileAttach& scan = record->GetFiles().AddNew(true);
      scan.Name = "scan.png";
      std::mt19937 random(7);
      std::string bytes(300 * 1024, '\0');
      for (char& c : bytes) c = static_cast<char>(random());
      TStdMemoryStream content;
      content.WriteBuffer(bytes.data(), bytes.size());
      content.SetPosition(0);
      scan.SetContent(content, static_cast<uint32_t>(bytes.size()));
      base.SetModified(true);
      base.Save();
    }
    fs::create_directories(root_ + "/elsewhere");
    ASSERT_EQ(::link(File().c_str(), (root_ + "/elsewhere/RJV1.dat").c_str()), 0);
    const pid_t saver = testing::Spawn([&] {
      TPwdBase base;
      base.SetFileName(File());
      base.Open(kPassword);
      AddFolder(base.GetItems(), "Taxes");
      base.SetSaveStepFault([](SafeSaveStep step) {
        if (step == SafeSaveStep::RewriteInPlace) ::raise(SIGKILL);
        return 0;
      });
      base.Save();
      return 1;
    });
    ASSERT_EQ(testing::ExitCode(saver), 1000 + SIGKILL);
    ASSERT_EQ(Listing().size(), 2u) << "the database and the copy kept beside it";
  }
};

TEST_P(RecoveredSaveTest, TheNextOpenFinishesTheSaveAndSaysSo) {
  KillASaveInItsRewrite();
  ProgramRun* run = nullptr;
  const std::string main = StartMainWindow(run);
  ASSERT_FALSE(main.empty());
  ExpandWithPassword(main, kPassword, *run);

  const std::string told = "The last save of " + File() +
                           " was interrupted while the file was being rewritten. The save has "
                           "been completed from the copy that was kept beside the file.";
  WaitForState(
      *run,
      [&](const std::string& state) {
        return HasLine(state, {"window \"Information\"", "modal"}) &&
               HasLine(state, {"memo " + Quoted(told)});
      },
      "no message about the finished save");
  const std::string box = WaitForWindow("Information");
  ASSERT_FALSE(box.empty()) << run->ErrorOutput();
  ScaledShot("save-completed");
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Information"));

  // The database opens with the change of the save that was killed.
  WaitForState(
      *run,
      [](const std::string& state) {
        return HasLine(state, {"node \"Taxes\""}) && HasLine(state, {"node \"Mail\""}) &&
               HasLine(state, {"node \"Bank\""}) && !HasLine(state, {"modal"});
      },
      "the database does not show the finished save");
  ScaledShot("opened");
  EXPECT_EQ(Listing(), std::vector<std::string>{"RJV1.dat"}) << "the copy is gone";
  EndsCleanly(*run);
}

INSTANTIATE_TEST_SUITE_P(Scales, RecoveredSaveTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
