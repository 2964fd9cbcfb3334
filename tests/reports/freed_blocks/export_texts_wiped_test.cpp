// An export leaves none of the values it wrote in freed memory, in a program that does not
// replace operator new with the wiping one: neither the text it hands back nor the texts of the
// pieces its threads built, nor what it had built when it was stopped. This program replaces
// the global operator delete with one that, while a test watches, looks through every block it
// frees for the marked values; it is a program of its own, so the replacement reaches no other
// test.
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

#include "reports/export/export_test_world.h"
#include "reports/export/export_text.h"
#include "support/freed_blocks_watch.h"

namespace pelorin {
namespace {

using export_testing::ExportWorld;

// Every marked value of the test holds this; nothing else the program frees does.
constexpr std::string_view kMark = "Qz#7";

// How an export of the test ends.
enum class TEnd {
  kWhole,      // the text is built whole and released
  kStopped,    // its progress report stops it
  kWriteFails  // its file cannot be written
};

TEST(ExportTextsWipedTest, NoValueWrittenIsLeftInFreedMemory) {
  ExportWorld world;
  // Values written as they are, in quotes, and escaped onto one line in a text file.
  const std::string values[] = {std::string(kMark) + "-plain", std::string(kMark) + " \"q\"",
                                std::string(kMark) + "\\two\nlines"};
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    model_testing::AddRecord(
        *world.b,
        {{100, values[i % 3] + n}, {101, values[(i + 1) % 3] + n}, {102, values[(i + 2) % 3] + n}});
  }
  struct Case {
    const char* what;
    unsigned threads;
    bool csv;
    TEnd end;
  };
  const Case cases[] = {
      {"one thread", 1, true, TEnd::kWhole},
      {"several threads", 4, true, TEnd::kWhole},
      {"several threads, a text file", 3, false, TEnd::kWhole},
      {"one thread, stopped", 1, false, TEnd::kStopped},
      {"several threads, stopped", 4, true, TEnd::kStopped},
      {"several threads, the file cannot be written", 4, false, TEnd::kWriteFails},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TExportRequest request;
    request.format = {c.csv ? "," : "\t", c.csv};
    request.start = world.base.get();
    request.blocks.push_back({world.base.get(), nullptr});
    request.threading = {c.threads, 500};
    const TExportProgress progress = [&c](int32_t done, int32_t) {
      if (c.end == TEnd::kStopped && done > 0) throw std::runtime_error("stopped");
    };
    // A value of the last record as the file holds it, made before the freed blocks are looked
    // at.
    const std::string last =
        c.csv ? values[2] + "2999\"" : std::string(kMark) + "\\\\two\\nlines2999";
    testing::FreedBlocksWatch::Start(kMark);
    bool ended = false;
    try {
      if (c.end == TEnd::kWriteFails) {
        WriteExportPieces(-1, "nowhere.txt", BuildExportPieces(request));
      } else {
        const auto text = BuildExportText(request, progress);
        ended = text.find(last) != std::string_view::npos;
      }
    } catch (const std::exception&) {
      ended = c.end != TEnd::kWhole;
    }
    EXPECT_EQ(testing::FreedBlocksWatch::Stop(), 0);
    EXPECT_TRUE(ended);
  }
}

}  // namespace
}  // namespace pelorin
