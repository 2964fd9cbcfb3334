// Progress of attachment contents: saving the archive and extracting report advancing
// positions in KB, and a receiver that throws cancels without losing anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "database/support/attachments_test_support.h"
#include "platform/text_time/clock.h"

namespace pelorin {
namespace {

using namespace attachment_testing;

// Time moves 200 ms every time it is asked, so that the progress shows after its delay.
class TickingClock final : public Clock {
 public:
  uint32_t TickCount() override { return tick_ += 200; }
  std::chrono::system_clock::time_point Now() override { return {}; }
  void Sleep(uint32_t milliseconds) override { tick_ += milliseconds; }

 private:
  uint32_t tick_ = 0;
};

struct Report {
  int32_t value;
  std::string text;
  ProgressMode mode;
};

class AttachmentProgressTest : public AttachmentTest {
 protected:
  TickingClock clock_;
  ScopedClockOverride override_{clock_};
  std::vector<Report> reports_;

  void Record(TPwdBase& base, int32_t cancelAtMove = -1) {
    reports_.clear();
    base.Progress().OnProgress = [this, cancelAtMove](int32_t value, const std::string& text,
                                                      ProgressMode mode) {
      reports_.push_back({value, text, mode});
      const auto moves = std::count_if(reports_.begin(), reports_.end(), [](const Report& r) {
        return r.mode == ProgressMode::kMove;
      });
      if (mode == ProgressMode::kMove && moves == cancelAtMove) throw Exception("Cancelled.");
    };
  }

  // The moves: each names the item, positions never go back nor past the maximum, and they
  // advance several times.
  void ExpectAdvancing(int32_t max, const std::string& item) {
    std::vector<int32_t> positions;
    for (const Report& r : reports_) {
      if (r.mode != ProgressMode::kMove) continue;
      EXPECT_EQ(r.text, item);
      EXPECT_LE(r.value, max);
      if (!positions.empty()) {
        EXPECT_GE(r.value, positions.back());
      }
      positions.push_back(r.value);
    }
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(std::set<int32_t>(positions.begin(), positions.end()).size(), 3u);
    EXPECT_GT(positions.back(), max / 2);
  }
};

TEST_F(AttachmentProgressTest, SavingAndExtractingReportAdvancingPositions) {
  auto base = NewBase();
  base->SetName("Family");
  TPwdPassword* record = AddRecord(*base, {});
  const std::string content = RandomBytes(3 * 1024 * 1024, 5);
  { std::ofstream(Path("big.bin"), std::ios::binary) << content; }
  // Adding a file counts its bytes under its path.
  Record(*base);
  base->Progress().BeginProgress(3072, "Adding");
  TPwdFileAttach& file = record->GetFiles().AddNew(true);
  file.LoadFromFile(Path("big.bin"));
  base->Progress().EndProgress();
  ExpectAdvancing(3072, Path("big.bin"));
  const int32_t max = static_cast<int32_t>((file.StoredSize + 1023) / 1024);

  Record(*base);
  SaveBase(*base, Path("db"));
  ASSERT_GE(reports_.size(), 3u);
  EXPECT_EQ(reports_.front().mode, ProgressMode::kStart);
  EXPECT_EQ(reports_.front().value, max);
  EXPECT_EQ(reports_.front().text, "Saving Family...");
  ExpectAdvancing(max, "big.bin");
  EXPECT_EQ(reports_.back().mode, ProgressMode::kEnd);
  EXPECT_FALSE(base->Progress().Running());

  auto reopened = Reopen(*base, Path("db"));
  TPwdFileAttach& stored = *FindFile(*reopened, "big.bin");
  Record(*reopened);
  reopened->Progress().BeginProgress(3072, "Extracting");
  const std::string out = stored.ExtractTo(dir_);
  reopened->Progress().EndProgress();
  EXPECT_EQ(reports_.front().mode, ProgressMode::kStart);
  ExpectAdvancing(3072, "big.bin");
  EXPECT_EQ(FileBytes(out), content);
}

TEST_F(AttachmentProgressTest, ACancelLeavesTheFileAndTheContentsAsTheyWere) {
  auto base = NewBase();
  const std::string path = Path("db.pwd");
  base->SetFileName(path);
  TPwdPassword* record = AddRecord(*base, {});
  const std::string first = RandomBytes(2 * 1024 * 1024, 1);
  const std::string second = RandomBytes(2 * 1024 * 1024, 2);
  Attach(*record, "first.bin", first);
  base->Save();
  const std::string before = FileBytes(path);
  auto folder = [&] {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      names.insert(e.path().filename().string());
    }
    return names;
  };
  const std::set<std::string> files = folder();

  TPwdFileAttach& added = Attach(*record, "second.bin", second);
  ASSERT_EQ(TempFileCount(), 1u);
  Record(*base, 3);
  EXPECT_THROW(base->Save(), Exception);
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(folder(), files);  // the save's temporary file is gone
  EXPECT_EQ(reports_.back().mode, ProgressMode::kEnd);
  EXPECT_EQ(TempFileCount(), 1u);  // the unsaved content is still there
  EXPECT_EQ(ReadContent(added), second);
  EXPECT_TRUE(base->Modified());

  // Extracting, cancelled: no partial file is left.
  Record(*base, 3);
  base->Progress().BeginProgress(2048, "Extracting");
  EXPECT_THROW(added.ExtractTo(Path("out")), Exception);
  EXPECT_FALSE(std::filesystem::exists(Path("out/second.bin")));

  // Without the cancel the next save keeps both.
  base->Progress().OnProgress = nullptr;
  base->Save();
  TPwdBase again;
  again.SetFileName(path);
  again.Open(kPassword);
  EXPECT_EQ(ReadContent(*FindFile(again, "first.bin")), first);
  EXPECT_EQ(ReadContent(*FindFile(again, "second.bin")), second);
}

}  // namespace
}  // namespace pelorin
