// Checks the replacement of the global operator new/delete (linked into this program only):
// every form hands out blocks with the wiping header, keeps its alignment and takes them back.
// That freed blocks are wiped is checked through the seam in wiping_memory_test.cpp, which does
// not need to read freed memory.
#include <gtest/gtest.h>
#include <malloc.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "platform/memory/wiping_memory.h"

namespace pelorin {
namespace {

TEST(GlobalOperatorsTest, EveryFormCarriesTheHeader) {
  char* single = new char('x');
  EXPECT_TRUE(HasValidWipeHeader(single));
  EXPECT_EQ(WipeBlockSize(single), 1u);
  delete single;

  char* array = new char[10];
  EXPECT_TRUE(HasValidWipeHeader(array));
  EXPECT_EQ(WipeBlockSize(array), 10u);
  // The underlying heap block starts at the header and is large enough for it.
  EXPECT_GE(malloc_usable_size(array - kWipeHeaderSize), 10 + kWipeHeaderSize);
  delete[] array;

  void* nothrow = ::operator new(24, std::nothrow);
  ASSERT_NE(nothrow, nullptr);
  EXPECT_EQ(WipeBlockSize(nothrow), 24u);
  ::operator delete(nothrow, std::nothrow);

  void* sized = ::operator new(40);
#if defined(__cpp_sized_deallocation)
  ::operator delete(sized, 40);
#else
  ::operator delete(sized);  // clang before 19 declares no sized forms without -fsized-deallocation
#endif

  void* zero = ::operator new(0);
  EXPECT_NE(zero, nullptr);
  ::operator delete(zero);
}

TEST(GlobalOperatorsTest, AlignmentHolds) {
  for (int i = 0; i < 64; ++i) {
    auto* p = static_cast<char*>(::operator new(static_cast<size_t>(i) + 1));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % __STDCPP_DEFAULT_NEW_ALIGNMENT__, 0u);
    ::operator delete(p);
  }
  struct alignas(64) Wide {
    char bytes[100];
  };
  auto wide = std::make_unique<Wide>();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide.get()) % 64, 0u);
  EXPECT_TRUE(HasValidWipeHeader(wide.get()));
  EXPECT_EQ(WipeBlockSize(wide.get()), sizeof(Wide));
  auto* wide_array = new Wide[3];
  EXPECT_EQ(reinterpret_cast<uintptr_t>(wide_array) % 64, 0u);
  delete[] wide_array;
  void* aligned = ::operator new(10, std::align_val_t(4096), std::nothrow);
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 4096, 0u);
  ::operator delete(aligned, std::align_val_t(4096), std::nothrow);
  void* small_alignment = ::operator new(10, std::align_val_t(2));
#if defined(__cpp_sized_deallocation)
  ::operator delete(small_alignment, 10, std::align_val_t(2));
#else
  ::operator delete(small_alignment, std::align_val_t(2));
#endif
}

TEST(GlobalOperatorsTest, ContainersWorkOverIt) {
  std::vector<std::string> texts;
  for (int i = 0; i < 1000; ++i) texts.push_back(std::string(static_cast<size_t>(i % 97), 'p'));
  texts.erase(texts.begin(), texts.begin() + 500);
  EXPECT_EQ(texts.size(), 500u);
  EXPECT_EQ(texts[0].size(), 500u % 97);
}

TEST(GlobalOperatorsTest, ExhaustionThrowsBadAlloc) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer ends the process on a request this large instead of failing it";
#else
  volatile size_t huge = SIZE_MAX - 8;  // not known to the compiler, which would warn
  EXPECT_THROW((void)::operator new(huge), std::bad_alloc);
  EXPECT_EQ(::operator new(huge, std::nothrow), nullptr);
#endif
}

}  // namespace
}  // namespace pelorin
