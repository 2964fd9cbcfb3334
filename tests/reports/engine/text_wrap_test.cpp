#include "reports/engine/text_wrap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/drawing/canvas.h"
#include "gui/drawing/image_canvas.h"
#include "reports/report_services_impl.h"
#include "support/offscreen_test.h"

namespace pelorin::reports {
namespace {

constexpr int kCharWidth = 10;
constexpr int kLineHeight = 16;

// Every character is 10 pixels wide and 16 high; counts its measurements.
class FixedMeasurer : public TextMeasurer {
 public:
  gui::Size Extent(std::string_view text) override {
    ++calls;
    int chars = 0;
    for (char c : text) chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return gui::Size{chars * kCharWidth, kLineHeight};
  }
  int calls = 0;
};

struct Line {
  std::string text;
  int width;
  int top;
  bool end_of_line;
  friend bool operator==(const Line&, const Line&) = default;
};

std::ostream& operator<<(std::ostream& out, const Line& line) {
  return out << "{\"" << line.text << "\", " << line.width << ", " << line.top << ", "
             << line.end_of_line << "}";
}

std::vector<Line> Wrap(std::string_view text, int width, TWrapOptions options,
                       int* total = nullptr) {
  FixedMeasurer measurer;
  std::vector<Line> lines;
  const int height = WrapText(text, measurer, width, options,
                              [&](std::string_view line, int w, int h, int top, bool eol) {
                                EXPECT_EQ(h, kLineHeight);
                                lines.push_back(Line{std::string(line), w, top, eol});
                              });
  if (total != nullptr) *total = height;
  return lines;
}

std::vector<std::string> Texts(const std::vector<Line>& lines) {
  std::vector<std::string> texts;
  for (const Line& line : lines) texts.push_back(line.text);
  return texts;
}

TEST(TextWrapTest, NoRoomGivesNothing) {
  for (int width : {0, -5}) {
    int total = -1;
    EXPECT_TRUE(Wrap("abc", width, woSpaces | woBreakWords, &total).empty());
    EXPECT_EQ(total, 0);
  }
}

TEST(TextWrapTest, SourceLinesEndAtEveryLineBreak) {
  int total = 0;
  EXPECT_EQ(Wrap("", 100, woSpaces, &total), (std::vector<Line>{{"", 0, 0, true}}));
  EXPECT_EQ(total, kLineHeight);
  EXPECT_EQ(Wrap("abc\r\n", 100, woSpaces, &total),
            (std::vector<Line>{{"abc", 30, 0, true}, {"", 0, 16, true}}));
  EXPECT_EQ(total, 2 * kLineHeight);
  // A lone LF (what a value typed in the record window holds) ends a line, as a lone CR does.
  EXPECT_EQ(Texts(Wrap("a\nb", 100, woSpaces)), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(Texts(Wrap("a\rb\r\nc\n\nd\n", 100, woSpaces)),
            (std::vector<std::string>{"a", "b", "c", "", "d", ""}));
  EXPECT_EQ(Wrap("abc\nx", 100, woSpaces, &total),
            (std::vector<Line>{{"abc", 30, 0, true}, {"x", 10, 16, true}}));
  EXPECT_EQ(total, 2 * kLineHeight);
}

TEST(TextWrapTest, LinesThatFitOrMayNotWrapAreHandedOverWhole) {
  EXPECT_EQ(Wrap("abcde", 50, woSpaces), (std::vector<Line>{{"abcde", 50, 0, true}}));
  EXPECT_EQ(Wrap("abcde fghij", 30, woNone), (std::vector<Line>{{"abcde fghij", 110, 0, true}}));
}

TEST(TextWrapTest, BreakPointsByOptions) {
  struct Case {
    const char* text;
    int width;
    TWrapOptions options;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      // Words go to the next line whole; continuation lines start without spaces and pieces
      // drop their trailing spaces.
      {"one two three", 75, woSpaces | woBreakWords, {"one two", "three"}},
      {"abc   def", 40, woSpaces | woBreakWords, {"abc", "def"}},
      {"abcd    efgh", 60, woSpaces | woBreakWords, {"abcd", "efgh"}},
      // A word wider than the line: cut at the last character that fits, or left whole.
      {"abcdefghij", 45, woSpaces | woBreakWords, {"abcd", "efgh", "ij"}},
      {"abcdefghij", 45, woSpaces, {"abcdefghij"}},
      {"abcdefghij xy", 45, woSpaces, {"abcdefghij", "xy"}},
      // A first word of one character is no break point: the long word is cut instead.
      {"a bbbbbbbb", 55, woSpaces | woBreakWords, {"a bbb", "bbbbb"}},
      // Without word wrap the line breaks at the last character that fits.
      {"ab cdef gh", 45, woBreakWords, {"ab c", "def", "gh"}},
      // Even one character too wide makes a piece of its own, so the cutting ends.
      {"abc", 5, woSpaces | woBreakWords, {"a", "b", "c"}},
      // Hyphenation of Latin and Cyrillic words, in either case.
      {"information", 65, woHyphenate | woBreakWords, {"infor-", "mation"}},
      {"информация", 65, woHyphenate | woBreakWords, {"инфор-", "мация"}},
      {"ИНФОРМАЦИЯ", 65, woHyphenate | woBreakWords, {"ИНФОР-", "МАЦИЯ"}},
      // With nothing that fits to hyphenate at, the search goes forwards and overflows.
      {"information", 15, woHyphenate, {"in-", "for-", "ma-", "ti-", "on"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Texts(Wrap(c.text, c.width, c.options)), c.lines) << c.text << " at " << c.width;
  }
}

TEST(TextWrapTest, PiecesReportTheirExtentOffsetAndEndOfLine) {
  int total = 0;
  EXPECT_EQ(
      Wrap("one two three\r\nx", 75, woSpaces | woBreakWords, &total),
      (std::vector<Line>{{"one two", 70, 0, false}, {"three", 50, 16, true}, {"x", 10, 32, true}}));
  EXPECT_EQ(total, 3 * kLineHeight);
}

TEST(TextWrapTest, FitSearchStartsFromTheEstimate) {
  // A 1,000-character line cut into 100-character pieces costs a few measurements per piece.
  const std::string text(1000, 'x');
  FixedMeasurer measurer;
  int pieces = 0;
  WrapText(text, measurer, 1000, woSpaces | woBreakWords,
           [&](std::string_view line, int, int, int, bool) {
             EXPECT_EQ(line.size(), 100u);
             ++pieces;
           });
  EXPECT_EQ(pieces, 10);
  EXPECT_LE(measurer.calls, 1 + pieces * 3);
}

class DrawWrappedTextTest : public testing::OffscreenTest {};

TEST_F(DrawWrappedTextTest, MeasuresWithoutDrawingOrDrawsEveryLine) {
  gui::ImageCanvas image(200, 100);
  gui::Canvas& canvas = image.GetCanvas();
  canvas.SetFont(gui::FontSpec{"", -12});
  const int line = canvas.TextExtent(" ").height;
  const std::string text = "first words\r\nthird";
  gui::Rect rect{10, 20, 10 + canvas.TextExtent("first words").width - 1, 0};
  EXPECT_EQ(DrawWrappedText(canvas, text, rect, kDtCalcRect | kDtWordBreak), 3 * line);
  EXPECT_EQ(rect.bottom, 20 + 3 * line);
  // Without word break the first line is cut inside its second word instead.
  gui::Rect no_words{10, 20, rect.right, 0};
  EXPECT_EQ(DrawWrappedText(canvas, text, no_words, kDtCalcRect), 3 * line);
  gui::Rect none{10, 20, 10, 0};
  EXPECT_EQ(DrawWrappedText(canvas, text, none, kDtCalcRect), 0);
  EXPECT_EQ(none.bottom, 20);
  const gui::Image blank = image.Finish();

  gui::ImageCanvas drawn(200, 100);
  drawn.GetCanvas().SetFont(gui::FontSpec{"", -12});
  gui::Rect area{10, 20, rect.right, 100};
  DrawWrappedText(drawn.GetCanvas(), text, area, kDtWordBreak);
  const gui::Image image_drawn = drawn.Finish();
  auto ink_in_rows = [](const gui::Image& picture, int top, int bottom) {
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < picture.Width(); ++x) {
        if ((picture.Pixel(x, y) & 0xFFFFFF) != 0xFFFFFF) return true;
      }
    }
    return false;
  };
  EXPECT_FALSE(ink_in_rows(blank, 0, 100));
  for (int row = 0; row < 3; ++row) {
    EXPECT_TRUE(ink_in_rows(image_drawn, 20 + row * line, 20 + (row + 1) * line)) << row;
  }
  EXPECT_FALSE(ink_in_rows(image_drawn, 20 + 3 * line, 100));
}

TEST_F(DrawWrappedTextTest, TheServiceMeasuresInTheGivenFont) {
  ReportServicesImpl services;
  gui::Rect small{0, 5, 60, 0};
  gui::Rect large{0, 5, 60, 0};
  const int one = services.DrawWrappedText(gui::FontSpec{"", -10}, "x", small, kDtWordBreak);
  const int more = services.DrawWrappedText(gui::FontSpec{"", -20}, "x", large, kDtWordBreak);
  EXPECT_GT(one, 0);
  EXPECT_GT(more, one);
  EXPECT_EQ(small.bottom, 5 + one);
}

}  // namespace
}  // namespace pelorin::reports
