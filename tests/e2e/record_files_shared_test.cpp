// A shared database's record open in the record window on its "Files" page while another
// program attaches a file to the same record and saves: the user removes one of the files the
// page lists and presses OK. The record then holds the file the user kept and the one the other
// program attached, each whole, and the page lists both when the record is opened again. At 1x
// and 1.5x.
#include <map>
#include <string>

#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/attachments_test_support.h"
#include "e2e/e2e_session.h"
#include "e2e/e2e_vault.h"

namespace pelorin::e2e {
namespace {

using attachment_testing::Attach;
using attachment_testing::ReadContent;

const std::string kPassword = "e2e password";
const std::string kKept(40000, 'k');
const std::string kRemoved(30000, 'r');
const std::string kTheirs(50000, 't');

class RecordFilesSharedTest : public ScaledE2eTest {
 protected:
  std::string File() const { return root_ + "/data/pelorin/Bases/RJV1.dat"; }

  // The record "alpha" of the shared database "Team", reached through `base` (open).
  static TPwdPassword* Alpha(TPwdBase& base) {
    return base.GetItems()->Count() == 1
               ? dynamic_cast<TPwdPassword*>(base.GetItems()->Items().front())
               : nullptr;
  }

  // The attachments of "alpha" in the file, name and content; empty while the file cannot be
  // read (the program may be writing it).
  std::map<std::string, std::string> Stored() const {
    std::map<std::string, std::string> stored;
    try {
      TPwdBase base;
      base.SetFileName(File());
      base.Open(kPassword);
      if (TPwdPassword* record = Alpha(base); record != nullptr && record->HasFiles()) {
        TPwdFilesList& files = record->GetFiles();
        for (int32_t i = 0; i < files.Count(); ++i) {
          stored[files.GetItem(i).Name] = ReadContent(files.GetItem(i));
        }
      }
      base.Close();
    } catch (const std::exception&) {
      stored.clear();
    }
    return stored;
  }

  // Opens the record window of the selected record on its "Files" page; the window's id.
  std::string OpenFilesPage(ProgramRun& run, const std::string& main) {
    SendKeys(main, "Return");
    const std::string record = WaitForWindow("alpha");
    EXPECT_FALSE(record.empty()) << run.ErrorOutput();
    if (record.empty()) return {};
    SendKeys(record, "ctrl+Tab ctrl+Tab");
    WaitForState(
        run,
        [](const std::string& r) {
          return HasLine(WindowPart(r, "alpha"), {"tab \"Files", "current"});
        },
        "the Files page");
    return record;
  }
};

TEST_P(RecordFilesSharedTest, OkKeepsAFileAnotherProgramAttachedMeanwhile) {
  {
    TPwdBase base;
    BeginDatabase(base, File(), kPassword, "Team");
    base.SetConcurrentWrite(true);
    TPwdPassword* record = NewRecord(base.GetItems(), {{0, "alpha"}});
    Attach(*record, "kept.bin", kKept);
    Attach(*record, "removed.bin", kRemoved);
    record->Post();
    base.Save();
    base.Close();
  }
  ProgramRun& run = Start();
  const std::string main = WaitForMainWindow(run);
  ASSERT_FALSE(main.empty());
  ASSERT_NO_FATAL_FAILURE(ExpandWithPassword(main, kPassword, run));
  const std::string listed = WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(r, {"row \"alpha\"", " at="});
      },
      "the record list");
  ASSERT_TRUE(ClickItem(main, LineWith(listed, {"row \"alpha\""})));
  const std::string record = OpenFilesPage(run, main);
  ASSERT_FALSE(record.empty());
  WaitForState(
      run,
      [](const std::string& r) {
        const std::string page = WindowPart(r, "alpha");
        return HasLine(page, {"row \"kept.bin\""}) && HasLine(page, {"row \"removed.bin\""});
      },
      "the page lists both files");
  ScaledShot("files-page");

  // Another program attaches a file to the same record and saves.
  {
    TPwdBase other;
    other.SetFileName(File());
    other.Open(kPassword);
    TPwdPassword* alpha = Alpha(other);
    ASSERT_NE(alpha, nullptr);
    alpha->Edit();
    Attach(*alpha, "theirs.bin", kTheirs);
    alpha->Post();
    other.Save();
    other.Close();
  }

  // The user removes "removed.bin" (the question answered Yes) and presses OK.
  std::string report = StateReport(run);
  ASSERT_TRUE(ClickItem(record, LineWith(WindowPart(report, "alpha"), {"row \"removed.bin\""})))
      << report;
  report = WaitForState(
      run,
      [](const std::string& r) {
        return HasLine(WindowPart(r, "alpha"), {"row \"removed.bin\"", "selected"}) &&
               !HasLine(WindowPart(r, "alpha"), {"button \"Remove file\"", "disabled"});
      },
      "the file selected");
  ASSERT_TRUE(ClickItem(record, LineWith(WindowPart(report, "alpha"), {"button \"Remove file\""})));
  const std::string question = WaitForWindow("Confirmation");
  ASSERT_FALSE(question.empty()) << run.ErrorOutput();
  WaitUntilTakesInput(run, "Confirmation");
  report = StateReport(run);
  EXPECT_TRUE(HasLine(WindowPart(report, "Confirmation"), {"removed.bin"})) << report;
  ASSERT_TRUE(
      ClickItem(question, LineWith(WindowPart(report, "Confirmation"), {"button \"Yes\""})));
  ASSERT_TRUE(WaitWindowGone("Confirmation"));
  report = WaitForState(
      run,
      [](const std::string& r) {
        const std::string page = WindowPart(r, "alpha");
        return HasLine(page, {"row \"kept.bin\""}) && !HasLine(page, {"row \"removed.bin\""});
      },
      "the page lists only the kept file");
  ScaledShot("files-page-one-removed");
  ASSERT_TRUE(ClickItem(record, LineWith(WindowPart(report, "alpha"), {"button \"OK\""})));
  ASSERT_TRUE(WaitWindowGone("alpha")) << run.ErrorOutput();

  // The file holds the kept file and theirs, whole; the page lists both.
  const std::map<std::string, std::string> expected = {{"kept.bin", kKept},
                                                       {"theirs.bin", kTheirs}};
  std::map<std::string, std::string> stored;
  EXPECT_TRUE(WaitFor(
      [&] {
        stored = Stored();
        return stored == expected;
      },
      10s))
      << "stored: " << [&] {
           std::string names;
           for (const auto& entry : stored) names += entry.first + " ";
           return names;
         }();
  for (const auto& [name, content] : stored) {
    EXPECT_EQ(content.size(), expected.count(name) ? expected.at(name).size() : 0u) << name;
  }
  ASSERT_FALSE(OpenFilesPage(run, main).empty());
  report = WaitForState(
      run,
      [](const std::string& r) {
        const std::string page = WindowPart(r, "alpha");
        return HasLine(page, {"row \"kept.bin\""}) && HasLine(page, {"row \"theirs.bin\""});
      },
      "the page lists the kept file and theirs");
  EXPECT_FALSE(HasLine(WindowPart(report, "alpha"), {"row \"removed.bin\""})) << report;
  ScaledShot("files-page-after-ok");
  SendKeys(WaitForWindow("alpha"), "Escape");
  ASSERT_TRUE(WaitWindowGone("alpha"));
  EndsCleanly(run);
}

INSTANTIATE_TEST_SUITE_P(Scales, RecordFilesSharedTest, ::testing::Values("1", "1.5"), ScaleName);

}  // namespace
}  // namespace pelorin::e2e
