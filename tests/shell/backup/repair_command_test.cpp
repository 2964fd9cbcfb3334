// "Repair": every attachment is read through, the damaged ones are removed (the next one is
// not skipped after a removal), the report names them, the question can be declined, and a
// cancel keeps the removals made until then.
#include "shell/backup/repair_command.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/std_memory_stream.h"
#include "database/support/model_test_support.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/dialogs/progress_window.h"
#include "platform/files/checked_io.h"
#include "platform/text_time/clock.h"
#include "shell/databases/save_database.h"
#include "shell/saving/main_window_saving_test.h"

namespace pelorin::shell {
namespace {

using testing::AnswerMessageBox;
using testing::kTestPassword;

const std::vector<std::string> kNames = {"one", "two", "three", "four"};

std::string RandomContent(uint32_t seed) {
  std::mt19937 gen(seed);
  std::string s(100000, '\0');
  for (char& c : s) c = static_cast<char>(gen());
  return s;
}

std::vector<std::string> AttachmentNames(TPwdPassword& record) {
  std::vector<std::string> names;
  TPwdFilesList& files = record.GetFiles();
  for (int32_t i = 0; i < files.Count(); ++i) names.push_back(files.GetItem(i).Name);
  return names;
}

// A clock that moves a second at every look, so that the progress reports every step.
class RunningClock final : public Clock {
 public:
  uint32_t TickCount() override { return tick_ += 1000; }
  std::chrono::system_clock::time_point Now() override { return {}; }
  void Sleep(uint32_t milliseconds) override { tick_ += milliseconds; }

 private:
  uint32_t tick_ = 0;
};

class RepairTest : public testing::MainWindowSavingTest {
 protected:
  // RJV1.dat with the folder "Mail" holding one record with four attachments (incompressible,
  // so each lies alone in the archive); the contents of `damaged` are overwritten in the file.
  TPwdPassword& OpenWithAttachments(const std::vector<std::string>& damaged) {
    const std::string file = Path("RJV1.dat");
    if (!DatabaseList().empty() && Listed(0).IsOpen()) CloseDatabaseAndRefresh(&Listed(0));
    {
      TPwdBase base;
      base.SetFileName(file);
      base.SetPassword(kTestPassword);
      base.SetName("Files");
      TPwdFolder* folder = model_testing::AddFolder(base, "Mail");
      TPwdPassword* record = model_testing::AddRecord(*folder, {{0, "with files"}});
      uint32_t seed = 1;
      for (const std::string& name : kNames) {
        const std::string content = RandomContent(seed++);
        TStdMemoryStream source;
        source.WriteBuffer(content.data(), content.size());
        source.SetPosition(0);
        TPwdFileAttach& attached = record->GetFiles().AddNew(true);
        attached.SetContent(source, static_cast<uint32_t>(content.size()));
        attached.Name = name;
      }
      base.Save();
      base.Close();
    }
    {
      TPwdBase probe;
      probe.SetFileName(file);
      probe.Open(kTestPassword);
      const UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
      for (TPwdFileAttach* attached : probe.Archive().Attachments()) {
        for (const std::string& name : damaged) {
          if (attached->Name != name) continue;
          const std::string noise(2000, '\x5A');
          const off_t at =
              static_cast<off_t>(probe.Archive().ArchiveStart + attached->ArchiveOffset + 100);
          EXPECT_EQ(::pwrite(fd.Get(), noise.data(), noise.size(), at),
                    static_cast<ssize_t>(noise.size()));
        }
      }
      probe.Close();
    }
    if (DatabaseList().empty()) {
      ShowDatabases();
    } else {
      EXPECT_TRUE(RebuildTreeAndList(Tree(), mf_->Ui().RecordList, {.rescan = true}));
    }
    OpenAndShowMail(Listed(0));
    return *static_cast<TPwdPassword*>(Listed(0).AllRecords().GetItem(0));
  }
};

TEST_F(RepairTest, DamagedAttachmentsAreRemovedAndNamed) {
  struct Case {
    const char* what;
    std::vector<std::string> damaged;
    int answer;
    std::vector<std::string> left;
    std::string report;  // the last box; "" for none
  };
  // As the box shows it: each line break a new line.
  const std::string repaired =
      "The database has been repaired.\nThe following corrupted file attachments were removed:";
  const Case cases[] = {
      {"nothing damaged", {}, IDYES, kNames, "The database is not corrupted."},
      // The attachment after a removed one takes its place and is checked too.
      {"two damaged in a row", {"two", "three"}, IDYES, {"one", "four"}, repaired + "\ntwo\nthree"},
      {"the question declined", {"two"}, IDNO, kNames, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPwdPassword& record = OpenWithAttachments(c.damaged);
    std::string question;
    AnswerMessageBox(c.answer, &question);
    std::string report;
    if (!c.report.empty()) AnswerMessageBox(IDOK, &report);
    RepairCommand(*mf_);
    EXPECT_EQ(question, "Do you want to check the database and remove corrupted file attachments?");
    EXPECT_EQ(report, c.report);
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    EXPECT_EQ(AttachmentNames(record), c.left);
    // Not shared: the removals wait for the user's save.
    EXPECT_EQ(Listed(0).Modified(), c.left != kNames);
    Listed(0).SetModified(false);
  }
}

TEST_F(RepairTest, ACancelKeepsTheRemovalsMadeBeforeIt) {
  TPwdPassword& record = OpenWithAttachments({"two"});
  TPwdBase& db = Listed(0);
  RunningClock clock;
  const ScopedClockOverride moving(clock);
  db.Progress().OnProgress = [](int32_t, const std::string& item, ProgressMode mode) {
    if (mode == ProgressMode::kMove && item == "four") throw UserCanceledError();
  };
  std::string report;
  EXPECT_THROW(RemoveDamagedAttachments(db, report), UserCanceledError);
  db.Progress().OnProgress = nullptr;
  EXPECT_EQ(report, "\r\ntwo");
  EXPECT_EQ(AttachmentNames(record), (std::vector<std::string>{"one", "three", "four"}));
  EXPECT_TRUE(db.Modified());
  db.SetModified(false);
}

}  // namespace
}  // namespace pelorin::shell
