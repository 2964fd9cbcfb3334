// Protecting values on worker threads while the caller goes on: every value ends with the
// protected form it gets on its own, whether the workers took part or not, and a protector given
// up half-way lets go of the values before it is gone.
#include "database/streams/value_protector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "database/streams/protected_string.h"

namespace pelorin {
namespace {

// Values of varied lengths (empty ones among them) until `bytes` bytes are reached.
std::vector<std::string> Values(size_t bytes) {
  std::vector<std::string> values;
  size_t total = 0;
  for (int i = 0; total < bytes; ++i) {
    values.push_back(
        std::string(static_cast<size_t>(i * 37 % 301), static_cast<char>('a' + i % 26)) +
        std::to_string(i));
    if (i % 11 == 0) values.push_back("");
    total += values.back().size();
  }
  values.push_back(std::string(3 * TValueProtector::kBatchBytes, 'L'));  // a value of batches
  return values;
}

TEST(ValueProtector, EveryValueGetsItsOwnProtectedForm) {
  struct Case {
    const char* what;
    size_t bytes;
    unsigned workers;
    bool workersExpected;
  } cases[] = {
      {"small: on the calling thread", TValueProtector::kBatchBytes / 2, 3, false},
      {"large: on the workers", 6 * kMemParallelBatchBytes, 3, true},
      {"large without workers", 2 * kMemParallelBatchBytes, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> clear = Values(c.bytes);
    std::vector<std::string> values = clear;
    TValueProtector protector(c.workers);
    for (std::string& v : values) protector.Add(v.data(), v.size());
    protector.Finish();
    EXPECT_EQ(protector.WorkersStarted(), c.workersExpected);
    for (size_t i = 0; i < clear.size(); ++i) {
      ASSERT_EQ(values[i], ProtectString(clear[i])) << "value " << i;
    }
  }
}

// The values of a read that fails are freed once the protector is gone: by then no worker may
// touch them (the sanitizers see a late write as a use after free or a race).
TEST(ValueProtector, GivenUpHalfWayLetsGoOfTheValues) {
  for (int round = 0; round < 5; ++round) {
    auto values = std::make_unique<std::vector<std::string>>(Values(8 * kMemParallelBatchBytes));
    {
      TValueProtector protector(TValueProtector::kMaxWorkers);
      for (std::string& v : *values) protector.Add(v.data(), v.size());
      EXPECT_TRUE(protector.WorkersStarted());
    }
    for (std::string& v : *values) v.assign(v.size(), 'x');
    values.reset();
  }
}

}  // namespace
}  // namespace pelorin
