// Protected strings, the cipher registry, progress throttling, the engine's hooks and the GUID
// routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/rijndael.h"
#include "database/engine_callbacks.h"
#include "database/items/guid_routines.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/progress.h"
#include "database/streams/protected_string.h"
#include "platform/text_time/clock.h"
#include "support/memory_map.h"

namespace pelorin {
namespace {

// What holds for every text under whatever key the process made: the protected form keeps the
// length, is the same for the same text, and gives the text back. A form that differs from the
// text is certain only for longer texts: a text of n bytes protects to itself under about one
// key in 256^n.
void ExpectProtectedFormsUnderTheCurrentKey() {
  // The three-byte text needs its explicit length, because the literal alone would end at its
  // leading zero. Together with "p" it is too short for the check that the form differs.
  const std::vector<std::string> texts = {"p", "secret password", std::string(1000, 'x'),
                                          std::string("\0\x01\xFF", 3), "pässwört"};
  for (const std::string& text : texts) {
    const std::string a = ProtectString(text);
    EXPECT_EQ(a.size(), text.size());
    if (text.size() >= 8) {
      EXPECT_NE(a, text);
    }
    // Holds only if each call starts the cipher afresh; a state carried over from the call before
    // would give another form.
    EXPECT_EQ(ProtectString(text), a);
    EXPECT_EQ(UnprotectString(a).view(), text);
  }
}

TEST(ProtectedString, SameTextSameFormWithinARunAndBackAgain) {
  // The key belongs to the process and may be left from another test, so it is dropped first to
  // start from a known state.
  FreeMemoryKeyCipher();
  EXPECT_EQ(ProtectString(""), "");
  EXPECT_FALSE(MemoryKeyCipherExists()) << "an empty text keys nothing";
  ExpectProtectedFormsUnderTheCurrentKey();
  EXPECT_TRUE(MemoryKeyCipherExists());
  EXPECT_EQ(UnprotectString("").size(), 0u);
}

TEST(ProtectedString, AKeyThatLeavesAOneByteTextAsItIsKeepsEveryRule) {
  // About one key in 256 protects "p" to "p"; new keys are made until one does.
  bool found = false;
  // Each round drops the key, and ProtectString makes the next one. Missing in all 20000 rounds
  // has a chance of (255/256)^20000, about 1 in 10^34. The loop stops at the hit and leaves that
  // key in place, which the check after it relies on.
  for (int attempt = 0; attempt < 20000 && !found; ++attempt) {
    FreeMemoryKeyCipher();
    found = ProtectString("p") == "p";
  }
  ASSERT_TRUE(found);
  ExpectProtectedFormsUnderTheCurrentKey();
}

TEST(ProtectedString, TheKeyLiesInPagesLeftOutOfCoreDumps) {
  FreeMemoryKeyCipher();
  EXPECT_EQ(MemoryKeyPages(), nullptr);
  (void)ProtectString("secret");
  const KeyPages* pages = MemoryKeyPages();
  ASSERT_NE(pages, nullptr);
  EXPECT_TRUE(pages->ExcludedFromDumps());
  // Asks the system for the flags of the mapping itself, besides what the object says; "dd" is the
  // Linux flag for pages left out of dumps.
  const std::string flags = testing_support::VmFlagsAt(pages->data());
  EXPECT_TRUE(testing_support::HasVmFlag(flags, "dd")) << flags;
  // A new key gets pages of its own; the old ones are gone.
  FreeMemoryKeyCipher();
  (void)ProtectString("secret");
  // The pages are fetched again because the earlier pointer belongs to the freed key.
  ASSERT_NE(MemoryKeyPages(), nullptr);
  EXPECT_TRUE(
      testing_support::HasVmFlag(testing_support::VmFlagsAt(MemoryKeyPages()->data()), "dd"));
}

TEST(ProtectedString, FormDiffersWithANewKeyAsInAnotherRun) {
  const std::string text = "database password";
  FreeMemoryKeyCipher();
  const std::string first = ProtectString(text);
  // Dropping the key stands for a new run. From here on first can no longer be turned back; only
  // second, made under the current key, can.
  FreeMemoryKeyCipher();
  const std::string second = ProtectString(text);
  EXPECT_NE(first, second);
  EXPECT_EQ(UnprotectString(second).view(), text);
}

TEST(ProtectedString, InPlaceOperationsIgnoreEmptySizesAndDecryptFirstDoesNotCrash) {
  FreeMemoryKeyCipher();
  char buffer[4] = {'a', 'b', 'c', 'd'};
  // Decrypting plain bytes and then encrypting them gives them back, so the two operations undo
  // each other in either order, in place and without changing the length.
  MemDecrypt(buffer, 4);  // keys the cipher on the way instead of failing
  MemEncrypt(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  MemEncrypt(buffer, 0);
  MemEncrypt(buffer, -3);
  MemDecrypt(buffer, -1);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
  MemEncrypt(buffer, 4);
  MemDecrypt(buffer, 4);
  EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(CryptAlgorithms, RegistrationIsIdempotentAndLookupsFindTheClass) {
  FreeCryptAlgorithms();
  // An empty registry is not filled by a lookup; it throws until the algorithms are registered.
  EXPECT_THROW(FindCryptAlgorithm(9), Exception);
  RegisterDefaultCryptAlgorithms();
  // Both classes are already registered by the defaults, so registering them again must leave two
  // entries.
  RegisterCryptAlgorithm(TDCP_rijndael::StaticClass());
  RegisterCryptAlgorithm(TDCP_blowfish::StaticClass());
  RegisterCryptAlgorithm(TDCP_blowfish::StaticClass());
  ASSERT_EQ(CryptAlgorithmList().size(), 2u);
  const TCryptAlgorithmRec rec = FindCryptAlgorithm(9);
  EXPECT_EQ(rec.Id, 9);
  EXPECT_EQ(rec.Name, "Rijndael");
  EXPECT_EQ(rec.CipherClass, &TDCP_rijndael::StaticClass());
  EXPECT_EQ(FindCryptAlgorithm(5).CipherClass, &TDCP_blowfish::StaticClass());
  // Ids next to the registered 9, others below 5, and both ends of the byte range.
  for (const int id : {0, 1, 8, 10, 255}) {
    try {
      FindCryptAlgorithm(static_cast<uint8_t>(id));
      ADD_FAILURE() << id;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Crypt algorithm not found.");
    }
  }
  FreeCryptAlgorithms();
  // Freeing a list that is already empty must do nothing.
  FreeCryptAlgorithms();
  EXPECT_TRUE(CryptAlgorithmList().empty());
  // The registry is shared by the process, so the defaults are put back for the tests that follow.
  RegisterDefaultCryptAlgorithms();
}

// ---------------------------------------------------------------------------------------------

struct Report {
  // The maximum in a start report, the position in a move and 0 at the end.
  int32_t value;
  // The caption in a start report, the current item in a move (empty if none was set) and empty at
  // the end.
  std::string text;
  ProgressMode mode;
  bool operator==(const Report&) const = default;
};

class ProgressTest : public ::testing::Test {
 protected:
  ProgressTest() {
    progress_.OnProgress = [this](int32_t value, const std::string& text, ProgressMode mode) {
      reports_.push_back({value, text, mode});
    };
  }
  // clock_ must be declared before useClock_, which is built from it: members are destroyed in
  // reverse, so the override ends while the clock still exists.
  ManualClock clock_{5000};
  ScopedClockOverride useClock_{clock_};
  TPwdProgress progress_;
  std::vector<Report> reports_;
};

TEST_F(ProgressTest, ShortOperationsOnlyReportTheirEnd) {
  progress_.BeginProgress(100, "Saving");
  // 29 steps of 100 ms make 2900 ms, just short of the three seconds, so neither the start nor a
  // move is reported; the end is reported all the same.
  for (int i = 0; i < 29; ++i) {
    clock_.Advance(100);
    progress_.DoProgress(i);
  }
  progress_.EndProgress();
  EXPECT_EQ(reports_, (std::vector<Report>{{0, "", ProgressMode::kEnd}}));
}

TEST_F(ProgressTest, AfterThreeSecondsCaptionThenMovesAtMostEveryHundredMs) {
  progress_.BeginProgress(1000, "Loading");
  progress_.SetProgressItem("file.txt");
  // Exactly 3000 ms is already enough. The first call after that sends the held-back start with
  // the maximum and caption, then its own move.
  clock_.Advance(3000);
  progress_.DoProgress(1);
  ASSERT_EQ(reports_, (std::vector<Report>{{1000, "Loading", ProgressMode::kStart},
                                           {1, "file.txt", ProgressMode::kMove}}));
  reports_.clear();
  // The last move was sent for 1, so the next is due 100 ms later at 11, then at 21 and so on up
  // to 101, which makes ten.
  for (int i = 2; i <= 101; ++i) {  // one second of reports 10 ms apart
    clock_.Advance(10);
    progress_.DoProgress(i);
  }
  ASSERT_EQ(reports_.size(), 10u);
  for (size_t k = 0; k < reports_.size(); ++k) {
    EXPECT_EQ(reports_[k],
              (Report{static_cast<int32_t>(11 + 10 * k), "file.txt", ProgressMode::kMove}));
  }
}

TEST_F(ProgressTest, BeginDuringAProgressKeepsTheTimeBase) {
  progress_.BeginProgress(10, "first");
  clock_.Advance(2000);
  // The second begin replaces the maximum and the caption but not the starting time: 2000 and 1000
  // ms add up to the three seconds. The position 50 is cut to the new maximum of 20.
  progress_.BeginProgress(20, "second");
  clock_.Advance(1000);
  progress_.DoProgress(50);
  EXPECT_EQ(reports_, (std::vector<Report>{{20, "second", ProgressMode::kStart},
                                           {20, "", ProgressMode::kMove}}));
}

TEST_F(ProgressTest, BytesAreReportedInKilobytesUpToTheMaximum) {
  progress_.BeginProgress(10, "Files");
  clock_.Advance(3000);
  // 6120 bytes are 5 whole kilobytes, rounded down. The next call brings the sum to 108520 bytes,
  // or 105 kilobytes, which is cut to the maximum of 10.
  progress_.AddProgressBytes(5 * 1024 + 1000);
  clock_.Advance(100);
  progress_.AddProgressBytes(100 * 1024);
  EXPECT_EQ(reports_, (std::vector<Report>{{10, "Files", ProgressMode::kStart},
                                           {5, "", ProgressMode::kMove},
                                           {10, "", ProgressMode::kMove}}));
}

TEST_F(ProgressTest, ReceiverExceptionEndsTheProgressAndPassesOn) {
  struct Cancelled {};
  // Throws only on a move, so the start and end reports still arrive. The end is reported before
  // the exception leaves DoProgress, and Cancelled has no base class, so it must pass whatever its
  // type.
  progress_.OnProgress = [this](int32_t value, const std::string& text, ProgressMode mode) {
    reports_.push_back({value, text, mode});
    if (mode == ProgressMode::kMove) throw Cancelled{};
  };
  progress_.BeginProgress(10, "Work");
  clock_.Advance(3000);
  EXPECT_THROW(progress_.DoProgress(3), Cancelled);
  EXPECT_FALSE(progress_.Running());
  EXPECT_EQ(reports_, (std::vector<Report>{{10, "Work", ProgressMode::kStart},
                                           {3, "", ProgressMode::kMove},
                                           {0, "", ProgressMode::kEnd}}));
  // Nothing more arrives once ended.
  clock_.Advance(5000);
  progress_.DoProgress(4);
  EXPECT_EQ(reports_.size(), 3u);
}

TEST_F(ProgressTest, NothingHappensWithoutReceiverOrRunningProgress) {
  progress_.DoProgress(1);
  EXPECT_TRUE(reports_.empty());
  // The first object has a receiver but no running progress; this one runs past the three seconds
  // with no receiver, and its reports must be skipped.
  TPwdProgress silent;
  silent.BeginProgress(5, "x");
  clock_.Advance(4000);
  silent.DoProgress(1);
  silent.EndProgress();
  EXPECT_FALSE(silent.Running());
}

// ---------------------------------------------------------------------------------------------

TEST(EngineCallbacks, HooksAreCalledWhenSetAndTheMessageBoxDefaultsToOk) {
  // The hooks are shared by the process and are cleared first, so that the defaults are what is
  // tested: IDOK from the message box and nothing from the wait calls.
  EngineRunState().BeginWaitProc = nullptr;
  EngineRunState().EndWaitProc = nullptr;
  EngineRunState().MsgBoxProc = nullptr;
  EXPECT_EQ(CallMsgBox("text", MB_ICONWARNING), IDOK);
  CallBeginWait();
  CallEndWait();

  std::vector<std::string> calls;
  EngineRunState().BeginWaitProc = [&] { calls.push_back("begin"); };
  EngineRunState().EndWaitProc = [&] { calls.push_back("end"); };
  EngineRunState().MsgBoxProc = [&](const std::string& text, uint32_t flags) {
    calls.push_back(text + "/" + std::to_string(flags));
    return IDCANCEL;
  };
  EXPECT_EQ(CallMsgBox("Warning", MB_ICONWARNING), IDCANCEL);
  // The exception leaves the scope of wait, and its destructor must still call the end hook;
  // otherwise "end" would be missing from calls.
  EXPECT_THROW(
      {
        TWaitScope wait;
        RaiseAccessDenied();
      },
      Exception);
  // 48 is the decimal value of MB_ICONWARNING.
  EXPECT_EQ(calls, (std::vector<std::string>{"Warning/48", "begin", "end"}));
  try {
    RaiseAccessDenied();
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Access denied.");
  }
  // The hooks refer to the local calls, so they must be gone before the test returns.
  EngineRunState().BeginWaitProc = nullptr;
  EngineRunState().EndWaitProc = nullptr;
  EngineRunState().MsgBoxProc = nullptr;
}

TEST(GuidRoutines, CompareSameNullAndRaw) {
  TGuid a;
  EXPECT_TRUE(IsNullGuid(a));
  CreateGuidOrRaise(a);
  EXPECT_FALSE(IsNullGuid(a));
  TGuid b = a;
  EXPECT_TRUE(SameGuid(a, b));
  EXPECT_EQ(CompareGuids(a, b), 0);
  // The first 15 bytes are equal, so the last decides. The bytes count as unsigned: 16 - 240 gives
  // -224, while signed bytes would give 16 + 16 and turn the order round.
  a.bytes[15] = 0x10;
  b.bytes[15] = 0xF0;
  EXPECT_FALSE(SameGuid(a, b));
  EXPECT_EQ(CompareGuids(a, b), 0x10 - 0xF0);
  EXPECT_EQ(CompareGuids(b, a), 0xF0 - 0x10);
  // (Set both: one more than a random 0xFF would wrap to 0.)
  a.bytes[0] = 0x40;
  // The result must now be -1 from the first byte and no longer -224 from the last.
  b.bytes[0] = 0x41;
  EXPECT_EQ(CompareGuids(a, b), -1) << "the first differing byte decides";
  // The raw form is the 16 bytes in memory order; the length is given because a GUID may contain
  // zero bytes.
  EXPECT_EQ(GuidToRawString(a), std::string(reinterpret_cast<const char*>(a.bytes.data()), 16));
  TGuid c;
  CreateGuidOrRaise(c);
  EXPECT_FALSE(SameGuid(a, c));
}

}  // namespace
}  // namespace pelorin
