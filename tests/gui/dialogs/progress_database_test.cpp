// The progress window over a real engine operation: a database of a few thousand records is
// loaded from its file, every read of the file reported to the engine's progress throttle, which
// drives the progress display. The window shows after the delay and follows the load; Cancel
// pressed part-way stops the load, the window goes, and the file stays as it was.
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "database/file/pwd_base.h"
#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/file_stream.h"
#include "database/streams/progress.h"
#include "gui/controls/label.h"
#include "gui/controls/progress_bar.h"
#include "gui/dialogs/modal_script.h"
#include "gui/dialogs/progress_window.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"
#include "platform/files/file_share.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using testing::GuiTest;

constexpr char kPassword[] = "large database password";
constexpr int kFolders = 20;
constexpr int kRecordsPerFolder = 150;
constexpr int kRecords = kFolders * kRecordsPerFolder;
constexpr int kCancelMessage = gui::WM_USER + 1;

// Text that does not compress to nothing, the same in every run.
class TextSource {
 public:
  std::string Next(size_t length) {
    static constexpr char kChars[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string s;
    s.reserve(length);
    for (size_t i = 0; i < length; ++i) {
      state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      s += kChars[(state_ >> 33) % (sizeof kChars - 1)];
    }
    return s;
  }

 private:
  uint64_t state_ = 0x5eed;
};

class ProgressDatabaseTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    path_ = root_ + "/Large database.pwd";
  }

  // Builds the database in folders of records, saves it and returns the bytes of its file.
  std::string BuildAndSave() {
    TPwdBase base;
    base.SetFileName(path_);
    base.SetPassword(kPassword);
    base.SetName("Large database");
    TextSource text;
    {
      TPwdUpdateScope bulk(&base);  // no change log or undo entries for the bulk fill
      for (int f = 0; f < kFolders; ++f) {
        auto* folder =
            static_cast<TPwdFolder*>(base.GetItems()->AddNew(kItemTypeFolder, false, nullptr));
        folder->SetName("Folder " + std::to_string(f));
        folder->Post();
        for (int r = 0; r < kRecordsPerFolder; ++r) {
          auto* record = static_cast<TPwdPassword*>(
              folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
          const std::string n = std::to_string(f * kRecordsPerFolder + r);
          const std::pair<int32_t, std::string> values[] = {
              {0, "Account " + n},
              {1, "user" + n + "@" + text.Next(8) + ".example"},
              {3, "https://" + text.Next(12) + ".example/login"},
              {8, text.Next(20)},
              {4, text.Next(120)},
          };
          for (const auto& [id, value] : values) {
            TPwdField* field = record->GetFields()->FindById(id);
            EXPECT_NE(field, nullptr) << id;
            if (field != nullptr) field->SetAsText(value);
          }
          record->Post();
        }
      }
    }
    EXPECT_EQ(base.AllRecords().Count(), kRecords);
    base.SaveToFile();
    base.Close();
    return ReadFile(path_);
  }

  // Loads the file into `base` as opening with the password does (file held against writers),
  // each read of the file passing its byte count to `onRead` first and then to the progress.
  void LoadWithProgress(TPwdBase& base, TPwdProgress& progress,
                        const std::function<void(int32_t)>& onRead) {
    base.SetFileName(path_);
    base.SetPassword(kPassword);
    SharedFile file = SharedFile::Open(path_, FileAccess::ReadWrite, FileShare::DenyWrite);
    TFileStream stream(file);
    const int64_t kb = (stream.Size() + 1023) / 1024;
    TProgressStream counted(stream, [&](int32_t count) {
      onRead(count);
      progress.AddProgressBytes(count);
    });
    progress.BeginProgress(static_cast<int32_t>(kb), "Opening Large database");
    progress.SetProgressItem(path_);
    base.LoadDatabase(counted);
    progress.EndProgress();
  }

  // What the receiver saw of the window at each move.
  struct Move {
    bool visible = false;
    int position = 0;
    int maximum = 0;
    bool mainEnabled = true;
    std::string caption, label;
  };

  std::string path_;
};

TEST_F(ProgressDatabaseTest, OpeningShowsFollowsAndCancelsLeavingTheFileAsItWas) {
  const std::string before = BuildAndSave();
  ASSERT_GT(before.size(), 256u * 1024u) << "the database is too small to show progress";

  // How many reads a load makes: the clock is moved per read so that the window is due after
  // about a quarter of them, whatever the engine's read size.
  int totalReads = 0;
  {
    TPwdBase base;
    TPwdProgress quiet;
    LoadWithProgress(base, quiet, [&](int32_t) { ++totalReads; });
    EXPECT_EQ(base.AllRecords().Count(), kRecords);
    base.Close();
  }
  ASSERT_GE(totalReads, 40) << "too few reads to follow";
  const uint32_t msPerRead = 4 * TPwdProgress::kShowDelay / static_cast<uint32_t>(totalReads) + 1;

  ManualClock clock(5000);
  ScopedClockOverride useClock(clock);
  auto main = gui::NewForm(nullptr, "Main");
  main->Show();
  ProgressDisplay display;
  std::vector<ProgressMode> modes;
  std::vector<Move> moves;
  TPwdProgress progress;
  progress.OnProgress = [&](int32_t value, const std::string& text, ProgressMode mode) {
    modes.push_back(mode);
    display(value, text, mode);
    if (mode == ProgressMode::kMove && display.Window() != nullptr) {
      const TProgressWindow& w = *display.Window();
      moves.push_back({w.Form->Visible(), w.ProgressBar->Position(), w.ProgressBar->Maximum(),
                       main->Enabled(), w.Form->Caption(), w.StatusLabel->Text()});
    }
  };
  const int32_t maxKb = static_cast<int32_t>((before.size() + 1023) / 1024);

  // A whole load: the window shows once the delay has passed, moves forward and goes at the end.
  {
    TPwdBase base;
    LoadWithProgress(base, progress, [&](int32_t) { clock.Advance(msPerRead); });
    EXPECT_EQ(base.AllRecords().Count(), kRecords);
    EXPECT_TRUE(base.IsOpen());
    base.Close();
  }
  ASSERT_GE(modes.size(), 4u);
  EXPECT_EQ(modes.front(), ProgressMode::kStart);
  EXPECT_EQ(modes.back(), ProgressMode::kEnd);
  EXPECT_EQ(std::count(modes.begin(), modes.end(), ProgressMode::kStart), 1);
  EXPECT_EQ(std::count(modes.begin(), modes.end(), ProgressMode::kEnd), 1);
  ASSERT_GE(moves.size(), 3u);
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    EXPECT_TRUE(m.visible) << i;
    EXPECT_FALSE(m.mainEnabled) << "the other windows are disabled while it is up, move " << i;
    EXPECT_EQ(m.maximum, maxKb) << i;
    EXPECT_EQ(m.caption, "Opening Large database") << i;
    EXPECT_NE(m.label.find("database.pwd"), std::string::npos) << m.label;
    EXPECT_LE(m.position, maxKb) << i;
    // Every move goes forward until the bar is full. The bytes read count, and the container
    // reads ahead and gives back what it did not use, so the bar fills a little before the
    // last reads, which then repeat the maximum.
    if (i > 0) {
      if (moves[i - 1].position < maxKb) {
        EXPECT_GT(m.position, moves[i - 1].position) << i;
      } else {
        EXPECT_EQ(m.position, maxKb) << i;
      }
    }
  }
  // Not shown before the delay: the first move comes after about a quarter of the file.
  EXPECT_GE(moves.front().position, maxKb / 8);
  EXPECT_EQ(moves.back().position, maxKb);
  EXPECT_GE(
      std::count_if(moves.begin(), moves.end(), [&](const Move& m) { return m.position < maxKb; }),
      10);
  EXPECT_EQ(display.Window(), nullptr);
  EXPECT_TRUE(main->Enabled());

  // A second load in which the user presses Cancel half-way: the click arrives through the
  // message queue, which the display handles at its next move.
  modes.clear();
  moves.clear();
  bool cancelPosted = false;
  main->OnMessage = [&](gui::Message& m) {
    if (m.msg != kCancelMessage) return false;
    EXPECT_NE(display.Window(), nullptr);
    if (display.Window() != nullptr) {
      EXPECT_TRUE(gui::ClickButton(*display.Window()->Form, "Cancel"));
    }
    return true;
  };
  int readsDone = 0;
  int readsAtCancel = 0;
  TPwdBase base;
  try {
    LoadWithProgress(base, progress, [&](int32_t) {
      ++readsDone;
      clock.Advance(msPerRead);
      if (!cancelPosted && !moves.empty() && moves.back().position >= maxKb / 2) {
        main->PostMessage(kCancelMessage);
        cancelPosted = true;
        readsAtCancel = readsDone;
      }
    });
    ADD_FAILURE() << "the load was not stopped";
  } catch (const UserCanceledError& e) {
    EXPECT_STREQ(e.what(), "User canceled.");
  }
  ASSERT_TRUE(cancelPosted);
  // It stopped at the move after the click, well before the end of the file.
  EXPECT_LE(readsDone - readsAtCancel,
            static_cast<int>(TPwdProgress::kMoveInterval / msPerRead) + 2);
  EXPECT_LT(readsDone, totalReads);
  EXPECT_EQ(modes.back(), ProgressMode::kEnd);
  EXPECT_FALSE(progress.Running());
  // The window is gone and the other windows work again.
  EXPECT_EQ(display.Window(), nullptr);
  for (gui::Form* form : gui::Application::Forms()) {
    EXPECT_NE(form->Name(), "ProgressWindow");
  }
  EXPECT_TRUE(main->Enabled());
  // Nothing half-loaded is left in the database object, and it closes cleanly.
  EXPECT_TRUE(base.LoadFailed());
  EXPECT_EQ(base.AllRecords().Count(), 0);
  EXPECT_EQ(base.GetItems()->Count(), 0);
  EXPECT_FALSE(base.FileHeld());
  base.Close();
  EXPECT_FALSE(base.IsOpen());

  // The file is untouched, nothing else was written beside it, and the same object opens it in
  // full afterwards.
  EXPECT_EQ(ReadFile(path_), before);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) {
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"Large database.pwd"});
  progress.OnProgress = nullptr;
  base.SetFileName(path_);
  base.Open(kPassword);
  EXPECT_TRUE(base.IsOpen());
  EXPECT_EQ(base.AllRecords().Count(), kRecords);
  base.Close();
  EXPECT_EQ(ReadFile(path_), before);
  main->Hide();
}

}  // namespace
}  // namespace pelorin
