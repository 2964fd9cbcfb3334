// The shared form-data block: the 65,528-byte limit, the 3,000 ms freshness of an unread form
// by the program's clock (also across the tick count's wrap), reads that always empty the block
// and set the loaded event, a held mutex, missing objects, and a second process on the other
// side.
#include "integration/forms/shared_form_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "integration/integration_services_impl.h"
#include "platform/shared_objects/named_event.h"
#include "platform/text_time/clock.h"
#include "support/child_process.h"
#include "support/mutex_held_elsewhere.h"
#include "support/shared_objects_test.h"

namespace pelorin {
namespace {

uint32_t HeaderWord(const SharedMapping& mapping, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, mapping.Map()->Data() + at, 4);
  return value;
}

// A form whose serialised length is exactly `length` (between its empty size and 80,000):
// four inputs, the rest spread over texts of at most 4,000 bytes.
void FormOfLength(TFormData& form, size_t length) {
  form.Clear();
  std::vector<std::string*> texts = {&form.Url, &form.Title, &form.Address, &form.FocusedName};
  for (int i = 0; i < 4; ++i) {
    TEditFieldInfo& field = form.AddField();
    texts.insert(texts.end(), {&field.Name, &field.AuxText1, &field.Value, &field.AuxText2});
  }
  size_t left = length - form.SaveToString().size();
  for (std::string* text : texts) {
    const size_t take = std::min<size_t>(left, 4000);
    text->assign(take, 'x');
    left -= take;
  }
  ASSERT_EQ(form.SaveToString().size(), length);
}

class SharedFormDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    mutex_ = NamedMutex::Create(kFormDataMutexName);
    loaded_ = NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    sample_.Url = "https://example.org";
    sample_.AddField().Value = "alice";
  }

  testing::ScopedSharedObjects objects_;
  ManualClock clock_{1000};
  ScopedClockOverride use_clock_{clock_};
  std::unique_ptr<SharedMapping> mapping_;
  std::unique_ptr<NamedMutex> mutex_;
  std::unique_ptr<NamedEvent> loaded_;
  TFormData sample_;
};

TEST_F(SharedFormDataTest, AFormOfExactly65528BytesIsStoredAndOneByteMoreOnlyMarksTheOverflow) {
  TFormData form;
  FormOfLength(form, kSharedFormDataMaxForm);
  ASSERT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
  EXPECT_EQ(HeaderWord(*mapping_, 0), 1000u);
  EXPECT_EQ(HeaderWord(*mapping_, 4), kSharedFormDataMaxForm);
  TFormData back;
  ReadFormDataFromShared(&back, *mapping_, *mutex_);
  EXPECT_EQ(back.SaveToString(), form.SaveToString());

  FormOfLength(form, kSharedFormDataMaxForm + 1);
  EXPECT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
  EXPECT_EQ(HeaderWord(*mapping_, 4), kSharedFormDataOverflow);
  EXPECT_EQ(mapping_->Map()->Data()[8], 0) << "no data is copied";
  loaded_->Reset();
  try {
    ReadFormDataFromShared(&back, *mapping_, *mutex_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Shared buffer overflow.");
  }
  EXPECT_EQ(HeaderWord(*mapping_, 4), 0u) << "the block is emptied";
  EXPECT_TRUE(loaded_->IsSet());
}

TEST_F(SharedFormDataTest, AnUnreadFormIsKeptFor3000MsAlsoAcrossTheTickWrap) {
  TFormData other;
  other.Url = "https://other.example";
  const uint32_t starts[] = {1000, 0xFFFFF000u};  // the second write's time wraps past 0
  for (const uint32_t start : starts) {
    SCOPED_TRACE(start);
    clock_.SetTick(start);
    ASSERT_TRUE(WriteFormDataToShared(sample_, *mapping_, *mutex_));
    clock_.Advance(2999);
    EXPECT_FALSE(WriteFormDataToShared(other, *mapping_, *mutex_));
    TFormData back;
    {
      // Still the first form (read without emptying, through a copy of the bytes).
      const std::string bytes(reinterpret_cast<const char*>(mapping_->Map()->Data()) + 8,
                              HeaderWord(*mapping_, 4));
      back.LoadFromString(bytes);
      EXPECT_EQ(back.Url, sample_.Url);
    }
    clock_.Advance(1);
    EXPECT_TRUE(WriteFormDataToShared(other, *mapping_, *mutex_));
    ReadFormDataFromShared(&back, *mapping_, *mutex_);
    EXPECT_EQ(back.Url, other.Url);
    // Read: a new write goes in at once.
    EXPECT_TRUE(WriteFormDataToShared(sample_, *mapping_, *mutex_));
    ReadFormDataFromShared(nullptr, *mapping_, *mutex_);
  }
}

TEST_F(SharedFormDataTest, ReadingEmptiesTheBlockAndSetsTheEventEvenWithoutAFormOrData) {
  // The empty block raises, and still tells the writer.
  try {
    TFormData back;
    ReadFormDataFromShared(&back, *mapping_, *mutex_);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Shared buffer is empty.");
  }
  EXPECT_TRUE(loaded_->IsSet());

  // Without a form: emptied and signalled, nothing parsed (the data is not even a form).
  loaded_->Reset();
  std::unique_ptr<SharedMappingView> view = mapping_->Map();
  std::memcpy(view->Data() + 4, "\x05\0\0\0", 4);
  std::memcpy(view->Data() + 8, "junk!", 5);
  EXPECT_NO_THROW(ReadFormDataFromShared(nullptr, *mapping_, *mutex_));
  EXPECT_TRUE(loaded_->IsSet());
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(view->Data()[i], 0) << i;

  // With a form, the same junk is emptied and then fails to parse.
  std::memcpy(view->Data() + 4, "\x05\0\0\0", 4);
  std::memcpy(view->Data() + 8, "junk!", 5);
  TFormData back;
  EXPECT_THROW(ReadFormDataFromShared(&back, *mapping_, *mutex_), Exception);
  EXPECT_EQ(HeaderWord(*mapping_, 4), 0u);

  // A stated size beyond the block is an overflow: the header is emptied, nothing is read.
  std::memcpy(view->Data() + 4, "\xF9\xFF\0\0", 4);
  EXPECT_THROW(ReadFormDataFromShared(&back, *mapping_, *mutex_), Exception);
  EXPECT_EQ(HeaderWord(*mapping_, 4), 0u);
}

TEST_F(SharedFormDataTest, AMutexHeldByAnotherProcessTimesOutAndTheBlockIsLeftAlone) {
  ASSERT_TRUE(WriteFormDataToShared(sample_, *mapping_, *mutex_));
  testing::MutexHeldElsewhere other(kFormDataMutexName);
  loaded_->Reset();
  const auto expect_timeout = [](const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Cannot accure mutex.");
    }
  };
  expect_timeout([&] { static_cast<void>(WriteFormDataToShared(sample_, *mapping_, *mutex_)); });
  expect_timeout([&] { ReadFormDataFromShared(nullptr, *mapping_, *mutex_); });
  EXPECT_TRUE(loaded_->IsSet()) << "a read that timed out still signals";
  EXPECT_NE(HeaderWord(*mapping_, 4), 0u) << "the form stays";
}

// Another process cuts the block's file short while the program works on it (the file is
// shrunk between the opening of the block and each access): the program is not ended by the
// fault, and neither a read nor a write counts as done.
TEST_F(SharedFormDataTest, ABlockCutShortByAnotherProcessFailsTheReadAndTheWrite) {
  const std::string path = UserObjectPath(kFormDataBlockName);
  const auto cut_short = [&] {
    const pid_t child =
        testing::Spawn([&path] { return ::truncate(path.c_str(), 0) == 0 ? 0 : 1; });
    ASSERT_EQ(testing::ExitCode(child), 0);
  };
  const auto expect_cut = [](const std::function<void()>& action) {
    try {
      action();
      ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), "Shared buffer was cut short by another program.");
    }
  };
  ASSERT_TRUE(WriteFormDataToShared(sample_, *mapping_, *mutex_));
  cut_short();
  loaded_->Reset();
  TFormData back;
  expect_cut([&] { ReadFormDataFromShared(&back, *mapping_, *mutex_); });
  EXPECT_EQ(back.Count(), 0);
  EXPECT_TRUE(loaded_->IsSet()) << "a failed read still signals";
  expect_cut([&] { static_cast<void>(WriteFormDataToShared(sample_, *mapping_, *mutex_)); });
}

TEST_F(SharedFormDataTest, ReadingByNameWithoutTheBlockDoesNothingAndWithoutTheMutexRaises) {
  mapping_.reset();
  mutex_.reset();
  SharedMapping::Remove(kFormDataBlockName);
  NamedMutex::Remove(kFormDataMutexName);
  TFormData form;
  EXPECT_NO_THROW(ReadFormDataFromSharedMemory(&form));
  EXPECT_EQ(form.Count(), 0);
  EXPECT_FALSE(loaded_->IsSet());

  mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
  try {
    ReadFormDataFromSharedMemory(&form);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Cannot open shared buffer mutex.\rNo such file or directory");
  }
}

TEST_F(SharedFormDataTest, ARequestTheStartWillNotServeIsDiscardedAndTheWriterTold) {
  ASSERT_TRUE(WriteFormDataToShared(sample_, *mapping_, *mutex_));
  IntegrationServicesImpl services;
  services.DiscardFormRequest();
  EXPECT_EQ(HeaderWord(*mapping_, 4), 0u);
  EXPECT_TRUE(loaded_->IsSet());
}

TEST_F(SharedFormDataTest, ABrowserProcessWritesAndTheProgramTakesTheFormByName) {
  const pid_t child = testing::Spawn([] {
    std::unique_ptr<SharedMapping> block =
        SharedMapping::Open(kFormDataBlockName, kSharedFormDataSize);
    std::unique_ptr<NamedMutex> mutex = NamedMutex::Open(kFormDataMutexName);
    if (block == nullptr || mutex == nullptr) return 2;
    TFormData form;
    form.Url = "https://bank.example/";
    TEditFieldInfo& field = form.AddField();
    field.Name = "pin";
    field.AuxText2 = "carried";
    if (!WriteFormDataToShared(form, *block, *mutex)) return 3;
    // The writer learns that the form was taken.
    return NamedEvent::Open(kFormDataLoadedEventName)->Wait(10000) ? 0 : 4;
  });
  // The child's write is stamped with its own tick; wait for it by the size word.
  for (int i = 0; i < 10000 && HeaderWord(*mapping_, 4) == 0; ++i) ::usleep(1000);
  TFormData form;
  ReadFormDataFromSharedMemory(&form);
  EXPECT_EQ(testing::ExitCode(child), 0);
  EXPECT_EQ(form.Url, "https://bank.example/");
  ASSERT_EQ(form.Count(), 1);
  EXPECT_EQ(form.GetItem(0).AuxText2, "carried");
  EXPECT_EQ(HeaderWord(*mapping_, 0), 0u);
}

}  // namespace
}  // namespace pelorin
