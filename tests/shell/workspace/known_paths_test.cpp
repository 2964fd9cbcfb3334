// The table of known database paths: equal without regard to case exactly where SameText says
// so, across the eight-byte steps of its hashing and comparing, and beyond its first size.
#include "shell/workspace/known_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_time/text.h"

namespace pelorin::shell {
namespace {

struct PathPair {
  const char* known;
  const char* asked;
};

// Pairs SameText finds equal or not; the table must answer alike.
const PathPair kPairs[] = {
    {"/home/u/Bases/RJV1.dat", "/home/u/Bases/RJV1.dat"},
    {"/home/u/Bases/RJV1.dat", "/HOME/U/bases/rjv1.DAT"},
    {"/home/u/Bases/RJV1.dat", "/home/u/Bases/RJV1.da"},
    {"/home/u/Bases/RJV1.dat", "/home/u/Bases/RJV2.dat"},
    // The bytes next to the capitals are no letters: '@' is not '`', '[' is not '{'.
    {"/b/@[.dat", "/b/`{.dat"},
    {"/b/@[.dat", "/b/@[.DAT"},
    // A difference in the last byte of an eight-byte step and in a short tail.
    {"/abcdefghijklmno", "/abcdefghijklmnO"},
    {"/abcdefghijklmnop", "/abcdefghijklmnoq"},
    {"/abcdefgh", "/abcdefgh\x01"},
    // Paths shorter than one step, and of exactly one.
    {"/abcdeF", "/ABCDEf"},
    {"/abcdeF", "/abcdeG"},
    {"/abcdefG", "/ABCDEFg"},
    {"/abcdefG", "/abcdefH"},
    // Beyond ASCII: the case folding decides.
    {"/b/Ärger.dat", "/b/ärger.DAT"},
    {"/b/Ärger.dat", "/b/Arger.dat"},
    {"/b/\xE2\x84\xAA.dat", "/b/k.dat"},  // the Kelvin sign folds to k
    // Beyond ASCII only in a short tail, or only in a whole step.
    {"/b/\xC3\x84", "/B/\xC3\xA4"},
    {"/\xC3\x84"
     "bcdefghij",
     "/\xC3\xA4"
     "BCDEFGHIJ"},
};

TEST(KnownPathsTest, FindsExactlyWhatSameTextFindsEqual) {
  for (const PathPair& pair : kPairs) {
    KnownPaths known(1);
    known.Add(pair.known, 7);
    const bool same = SameText(pair.known, pair.asked);
    EXPECT_EQ(known.Find(pair.asked), same ? 7u : KnownPaths::kNone)
        << pair.known << " / " << pair.asked;
    EXPECT_EQ(known.Find(pair.known), 7u) << pair.known;
  }
}

TEST(KnownPathsTest, TheFirstOfEqualPathsStaysAndTheTableGrows) {
  std::vector<std::string> paths;
  for (int i = 0; i < 1000; ++i) {
    paths.push_back("/home/u/Bases/RJV" + std::to_string(i) + ".dat");
  }
  KnownPaths known(10);
  for (size_t i = 0; i < paths.size(); ++i) {
    known.Add(paths[i], i);
  }
  const std::string twin = "/HOME/u/Bases/rjv5.dat";
  known.Add(twin, 5000);
  for (size_t i = 0; i < paths.size(); ++i) {
    ASSERT_EQ(known.Find(paths[i]), i) << paths[i];
  }
  EXPECT_EQ(known.Find(twin), 5u);
  EXPECT_EQ(known.Find("/home/u/Bases/RJV1000.dat"), KnownPaths::kNone);
}

// A key made once serves the look-up and then the adding of a new path; the entries stay when
// the table is made larger.
TEST(KnownPathsTest, OneKeyServesFindAndAddAcrossAReserve) {
  const std::vector<std::string> paths = {"/b/RJV1.dat", "/b/\xC3\x84rger.dat", "/b/x"};
  KnownPaths known(1);
  for (size_t i = 0; i < paths.size(); ++i) {
    const KnownPaths::Key key = KnownPaths::KeyOf(paths[i]);
    ASSERT_EQ(known.Find(paths[i], key), KnownPaths::kNone);
    known.Add(paths[i], i, key);
  }
  known.Reserve(5000);
  for (size_t i = 0; i < paths.size(); ++i) {
    EXPECT_EQ(known.Find(paths[i]), i) << paths[i];
  }
  EXPECT_EQ(known.Find("/B/\xC3\xA4RGER.DAT"), 1u);
}

}  // namespace
}  // namespace pelorin::shell
