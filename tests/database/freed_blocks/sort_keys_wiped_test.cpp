// Sorting records by their passwords leaves none of them in freed memory, in a program that
// does not replace operator new with the wiping one. This program replaces the global operator
// delete with one that, while a test watches, looks through every block it frees for the
// marked values; it is a program of its own, so the replacement reaches no other test.
#include <gtest/gtest.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "database/items/fields.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/support/model_test_support.h"
#include "database/transfer/item_sort.h"
#include "platform/text_time/text.h"

namespace {

// Every value of the test begins with this mark; nothing else the program frees holds it.
constexpr std::string_view kMark = "Qz#7";
std::atomic<bool> gWatching{false};
std::atomic<int> gFreedWithMark{0};

void CheckFreed(void* p) {
  if (p == nullptr || !gWatching.load()) return;
  const size_t size = malloc_usable_size(p);
  const std::string_view bytes(static_cast<const char*>(p), size);
  if (bytes.find(kMark) != std::string_view::npos) ++gFreedWithMark;
}

void* Allocate(size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void Release(void* p) noexcept {
  CheckFreed(p);
  std::free(p);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size ? size : 1);
}
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, size_t) noexcept { Release(p); }
void operator delete[](void* p, size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace pelorin {
namespace {

using namespace model_testing;

TEST(SortKeysTest, SortingByPasswordsLeavesNoneInFreedMemory) {
  std::unique_ptr<TPwdBase> base = NewOpenBase();
  TPwdFolder* folder = AddFolder(*base, "All");
  constexpr int kRecords = 100;
  for (int i = 0; i < kRecords; ++i) {
    auto* record =
        static_cast<TPwdPassword*>(folder->GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    const std::string n = std::to_string((i * 37) % kRecords);
    record->GetFields()->FindById(0)->SetAsText("title " + n);
    // Short values live inside the key itself, long ones in a block of their own.
    const std::string password = std::string(kMark) + (i % 2 == 0 ? n : n + " a long password");
    record->GetFields()->FindById(8)->SetAsText(password);
    record->Post();
  }
  TPwdItemsList& records = base->Records();
  ASSERT_EQ(records.Count(), kRecords);

  gFreedWithMark = 0;
  gWatching = true;
  folder->SortRecords(8, 0);
  gWatching = false;
  EXPECT_EQ(gFreedWithMark.load(), 0);

  // The sort did happen: the passwords come in order.
  std::string previous;
  for (TPwdItem* item : records.Items()) {
    const std::string value =
        static_cast<TPwdPassword*>(item)->GetFields()->FindById(8)->GetDisplayText();
    EXPECT_LE(AnsiCompareText(previous, value), 0) << previous << " " << value;
    previous = value;
  }
}

}  // namespace
}  // namespace pelorin
