// A save that was killed while it rewrote a database in place (the file has a second hard link
// elsewhere, so it is not replaced): the next time the user opens the database, the program
// finishes the save from the copy it kept beside the file and says so in a message box; the
// database then opens with the change of that save, and the copy is gone. At 1x and 1.5x.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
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
  static std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  // The names in the database folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The vault, with a second name outside the database folder, and a save that adds the folder
  // "Taxes" killed in the middle of its rewrite; with `mode`, the file's mode from the start (the
  // saves keep it, and their copies take it).
  void KillASaveInItsRewrite(std::optional<mode_t> mode = std::nullopt) {
    WriteVault(File(), kPassword);
    if (mode) {
      ASSERT_EQ(::chmod(File().c_str(), *mode), 0);
    }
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

  // The writer opens the database: the program finishes the save from its copy and says so,
  // then shows the database with the change of the save that was killed, and the copy is gone.
  void OpenAndSeeTheSaveFinished() {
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
};

TEST_P(RecoveredSaveTest, TheNextOpenFinishesTheSaveAndSaysSo) {
  KillASaveInItsRewrite();
  OpenAndSeeTheSaveFinished();
}

// A user who may read the database but not write it cannot finish that save: the open is
// refused with a message saying who can, nothing of the half rewritten file is read, and the
// copy stays beside the file; the next open by its writer finishes the save.
TEST_P(RecoveredSaveTest, WhoMayOnlyReadTheFileIsToldTheSaveWaitsForAWriter) {
  KillASaveInItsRewrite(0644);
  const std::vector<std::string> left = Listing();
  const std::string before = Contents(File());

  // The reader passes to the file and reads it, but the file and its folder are the writer's;
  // the reader's settings, runtime files and home are its own.
  constexpr uid_t kReader = 34567;
  for (const std::string& folder : {root_, root_ + "/data", root_ + "/data/pelorin", Folder()}) {
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << folder;
  }
  const std::string own = root_ + "/reader";
  std::map<std::string, std::string> environment = environment_;
  environment["PELORIN_CONFIG_DIR"] = own + "/config";
  environment["PELORIN_SYSTEM_DIR"] = own + "/system";
  environment["XDG_RUNTIME_DIR"] = own + "/run";
  environment["HOME"] = own + "/home";
  environment["PELORIN_STATE_REPORT"] = own + "/state.txt";
  for (const std::string& folder :
       {own, own + "/config", own + "/system", own + "/run", own + "/home"}) {
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0) << folder;
    ASSERT_EQ(::chown(folder.c_str(), kReader, kReader), 0) << folder;
  }
  ProgramRun& reader = StartProgram(PELORIN_BINARY, {}, environment, kReader);
  const std::string main = WaitForMainWindow(reader);
  ASSERT_FALSE(main.empty());
  ExpandWithPassword(main, kPassword, reader);

  const std::string told = "The last save of " + File() +
                           " was interrupted while the file was being rewritten, and only a user "
                           "who may write the file can complete it. Until then the database "
                           "cannot be opened; the new content is kept whole beside the file.";
  WaitForState(
      reader,
      [&](const std::string& state) {
        return HasLine(state, {"window \"Error\"", "modal"}) &&
               HasLine(state, {"memo " + Quoted(told)});
      },
      "no message that the save waits for a writer");
  const std::string box = WaitForWindow("Error");
  ASSERT_FALSE(box.empty()) << reader.ErrorOutput();
  ScaledShot("reader-told");
  EXPECT_EQ(Listing(), left) << "the copy stays beside the file";
  EXPECT_EQ(Contents(File()), before) << "the reader changed nothing of the file";
  SendKeys(box, "Return");
  ASSERT_TRUE(WaitWindowGone("Error"));
  // The password is asked again; the reader gives up, and the database stays closed.
  const std::string again = WaitForWindow("Enter password");
  ASSERT_FALSE(again.empty()) << reader.ErrorOutput();
  SendKeys(again, "Escape");
  ASSERT_TRUE(WaitWindowGone("Enter password"));
  const std::string closed = StateReport(reader);
  EXPECT_FALSE(HasLine(closed, {"node \"Taxes\""})) << closed;
  EndsCleanly(reader);

  OpenAndSeeTheSaveFinished();
}

INSTANTIATE_TEST_SUITE_P(Scales, RecoveredSaveTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
