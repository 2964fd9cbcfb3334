// The folder listings kept between scans: a kept listing serves only while the folder is
// unchanged since a listing that can be trusted, and every change of the folder is seen.
#include "shell/workspace/folder_listing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "platform/text_time/clock.h"
#include "shell/databases/discovery_test_support.h"

namespace pelorin::shell {
namespace {

namespace fs = std::filesystem;
using testing::DiscoveryTest;
using testing::WriteDatabase;

constexpr char kTemplate[] = "RJV*.dat";

constexpr RefreshOptions kKeepList{.keep_list = true, .changed_only = true, .keep_loaded = false};

std::chrono::system_clock::time_point LastChangeOf(const std::string& folder) {
  struct stat st {};
  EXPECT_EQ(::stat(folder.c_str(), &st), 0);
  const timespec& last =
      st.st_mtim.tv_sec > st.st_ctim.tv_sec ||
              (st.st_mtim.tv_sec == st.st_ctim.tv_sec && st.st_mtim.tv_nsec > st.st_ctim.tv_nsec)
          ? st.st_mtim
          : st.st_ctim;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(last.tv_sec) + std::chrono::nanoseconds(last.tv_nsec)));
}

// When the listing is read, as the folder's times see it.
enum class ListedAt {
  kLongAfterTheLastChange,  // trusted: kept while the folder's status holds
  kInTheTickOfTheChange,    // read again at every scan
};

struct ListingChangeCase {
  const char* name;
  std::function<void(const std::string& folder)> between;
  std::vector<std::string> names;  // listed after the refresh that follows the change
};

const ListingChangeCase kListingChanges[] = {
    {"name added",
     [](const std::string& d) { WriteDatabase(d + "/RJV3.dat", "Gamma"); },
     {"Alpha", "Beta", "Gamma"}},
    {"name removed", [](const std::string& d) { fs::remove(d + "/RJV2.dat"); }, {"Alpha"}},
    {"name renamed",
     [](const std::string& d) { fs::rename(d + "/RJV1.dat", d + "/RJV7.dat"); },
     {"Beta", "Alpha"}},
    {"renamed out of the template",
     [](const std::string& d) { fs::rename(d + "/RJV2.dat", d + "/RJV2.bak"); },
     {"Alpha"}},
    {"renamed into the template",
     [](const std::string& d) {
       WriteDatabase(d + "/notes.bak", "Notes");
       fs::rename(d + "/notes.bak", d + "/RJV8.dat");
     },
     {"Alpha", "Beta", "Notes"}},
    {"folder made again at its path",
     [](const std::string& d) {
       fs::rename(d, d + ".old");
       fs::create_directory(d);
       WriteDatabase(d + "/RJV1.dat", "Other alpha");
       WriteDatabase(d + "/RJV5.dat", "Epsilon");
     },
     // The same path, a new file: its save counter (1, Alpha's is 2) tells it apart.
     {"Other alpha", "Epsilon"}},
};

class FolderListingChangeTest
    : public DiscoveryTest,
      public ::testing::WithParamInterface<std::tuple<ListingChangeCase, ListedAt>> {};

TEST_P(FolderListingChangeTest, EveryChangeIsSeen) {
  const auto& [c, listed_at] = GetParam();
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV2.dat"), "Beta");
  const auto last_change = LastChangeOf(folder_);
  ManualClock clock(0, listed_at == ListedAt::kInTheTickOfTheChange
                           ? last_change + std::chrono::milliseconds(1)
                           : last_change + std::chrono::hours(1));
  const ScopedClockOverride use_clock(clock);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(KeptFolderListings().Trusted(folder_ + "/", kTemplate),
            listed_at == ListedAt::kLongAfterTheLastChange);
  // A refresh with nothing changed finds the same, by the kept listing or not.
  EXPECT_FALSE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedMarks(), (std::vector<int>{2, 2}));

  c.between(folder_);
  EXPECT_TRUE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedNames(), c.names);
  EXPECT_FALSE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedNames(), c.names);
}

INSTANTIATE_TEST_SUITE_P(Changes, FolderListingChangeTest,
                         ::testing::Combine(::testing::ValuesIn(kListingChanges),
                                            ::testing::Values(ListedAt::kLongAfterTheLastChange,
                                                              ListedAt::kInTheTickOfTheChange)),
                         [](const auto& param_info) {
                           std::string n;
                           for (const char ch : std::string(std::get<0>(param_info.param).name)) {
                             n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                           }
                           return n + (std::get<1>(param_info.param) ==
                                               ListedAt::kLongAfterTheLastChange
                                           ? "_Trusted"
                                           : "_InTheSameTick");
                         });

// A listing read in the tick of the folder's last change is read again, and trusted once the
// folder's times lie safely in the past.
TEST_F(DiscoveryTest, AListingReadInTheTickOfAChangeIsTrustedOnlyLater) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  const auto last_change = LastChangeOf(folder_);
  ManualClock clock(0, last_change + std::chrono::milliseconds(1));
  const ScopedClockOverride use_clock(clock);
  (void)RefreshDatabases({});
  EXPECT_FALSE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
  clock.SetNow(last_change + std::chrono::milliseconds(1900));
  EXPECT_FALSE(RefreshDatabases(kKeepList));
  EXPECT_FALSE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
  clock.SetNow(last_change + std::chrono::seconds(3));
  EXPECT_FALSE(RefreshDatabases(kKeepList));
  EXPECT_TRUE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
  EXPECT_EQ(ListedNames(), std::vector<std::string>{"Alpha"});
  // The discovery's end forgets the listings.
  FreeDiscovery();
  EXPECT_FALSE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
}

// Links are asked what they point to at every scan: a target that comes or goes, or changes
// from a folder to a file, leaves the folder of the link unchanged.
TEST_F(DiscoveryTest, ALinkWhoseTargetComesAndGoesIsSeenUnderAKeptListing) {
  const std::string elsewhere = root_ + "/elsewhere";
  fs::create_directory(elsewhere);
  fs::create_directory(elsewhere + "/folder.dat");
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  fs::create_symlink(elsewhere + "/some.dat", Path("RJV4.dat"));
  fs::create_symlink(elsewhere + "/folder.dat", Path("RJV5.dat"));
  ManualClock clock(0, std::chrono::system_clock::now() + std::chrono::hours(1));
  const ScopedClockOverride settled(clock);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Alpha"});
  ASSERT_TRUE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));

  WriteDatabase(elsewhere + "/some.dat", "Linked");
  EXPECT_TRUE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Linked"}));

  fs::remove(elsewhere + "/folder.dat");
  WriteDatabase(elsewhere + "/folder.dat", "Was a folder");
  EXPECT_TRUE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Linked", "Was a folder"}));

  fs::remove(elsewhere + "/some.dat");
  EXPECT_TRUE(RefreshDatabases(kKeepList));
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Was a folder"}));
  EXPECT_TRUE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
}

// The kept listing belongs to its template: another template reads the folder again.
TEST_F(DiscoveryTest, AnotherTemplateReadsTheFolderAgain) {
  WriteDatabase(Path("RJV1.dat"), "Alpha");
  WriteDatabase(Path("RJV1.txt"), "Text");
  ManualClock clock(0, std::chrono::system_clock::now() + std::chrono::hours(1));
  const ScopedClockOverride settled(clock);
  (void)RefreshDatabases({});
  ASSERT_EQ(ListedNames(), std::vector<std::string>{"Alpha"});
  ASSERT_TRUE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
  ScanDatabaseFolder(folder_, "RJV*.txt", false);
  EXPECT_EQ(ListedNames(), (std::vector<std::string>{"Alpha", "Text"}));
  EXPECT_FALSE(KeptFolderListings().Trusted(folder_ + "/", kTemplate));
  EXPECT_TRUE(KeptFolderListings().Trusted(folder_ + "/", "RJV*.txt"));
}

// The lock files of databases are left out whatever the case of their extension; names that
// only come close to it are listed.
TEST_F(DiscoveryTest, LockFilesOfEveryCaseAreLeftOutOfTheListing) {
  for (const char* name : {"RJV1.dat", "RJV1.dat.lock", "RJV2.dat.LOCK", "RJV3.dat.LocK",
                           "RJV4.lockk", "RJV5.loc", "RJV6.block"}) {
    WriteDatabase(Path(name), name);
  }
  ScanDatabaseFolder(folder_, "RJV*.*", false);
  EXPECT_EQ(ListedNames(),
            (std::vector<std::string>{"RJV1.dat", "RJV4.lockk", "RJV5.loc", "RJV6.block"}));
}

}  // namespace
}  // namespace pelorin::shell
