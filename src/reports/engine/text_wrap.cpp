/*
 * Breaks text into lines that fit a width, and draws them or just adds up their heights. WrapText
 * splits the text at its line ends and passes on unchanged what fits; a line that is too wide goes
 * to LineCutter, which works on decoded characters so that a cut never falls inside a UTF-8
 * sequence. The cutter finds the longest piece that fits, moves the cut to a break the options
 * allow, and hands the piece back through the callback that keeps the running height.
 */
#include "reports/engine/text_wrap.h"

#include <algorithm>
#include <vector>

#include "gui/drawing/canvas.h"
#include "platform/text_time/text.h"

namespace pelorin::reports {

namespace {

using Chars = std::u32string;

// The lead byte alone decides the length, which holds because ToValidUtf8 has run first. The bytes
// D0 90 give (0x10 << 6) | 0x10 = U+0410.
Chars Decode(std::string_view text) {
  const std::string valid = ToValidUtf8(text);
  Chars out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    const auto lead = static_cast<unsigned char>(valid[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t c = length == 1   ? lead
                 : length == 2 ? lead & 0x1Fu
                 : length == 3 ? lead & 0x0Fu
                               : lead & 0x07u;
    for (size_t k = 1; k < length && i + k < valid.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(valid[i + k]) & 0x3Fu);
    }
    out.push_back(c);
    i += length;
  }
  return out;
}

void Encode(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Lower case as far as the hyphenation's letter sets need it: Latin and Cyrillic capitals.
char32_t Lower(char32_t c) {
  if (c >= U'A' && c <= U'Z') return c + 0x20;
  if (c >= U'\u0410' && c <= U'\u042F') return c + 0x20;
  // This capital lies outside the run above, so the fixed offset of 0x20 would not lead to its
  // small letter.
  if (c == U'\u0401') return U'\u0451';
  return c;
}

// Expects a character that has been through Lower. Latin y falls to the default and counts as a
// consonant.
bool IsVowel(char32_t c) {
  switch (c) {
    case U'a':
    case U'e':
    case U'i':
    case U'o':
    case U'u':
    case U'\u0451':  // ё
    case U'\u0430':  // а
    case U'\u0435':  // е
    case U'\u0438':  // и
    case U'\u043E':  // о
    case U'\u0443':  // у
    case U'\u044B':  // ы
    case U'\u044D':  // э
    case U'\u044E':  // ю
    case U'\u044F':  // я
      return true;
    default:
      return false;
  }
}

bool IsSign(char32_t c) { return c == U'\u044A' || c == U'\u044C'; }  // ъ ь

// ё is not among the letters, as in the single-byte tables the rules were made for.
bool IsLetter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'\u0430' && c <= U'\u044F'); }

// One source line being cut into pieces; positions count characters from 1.
class LineCutter {
 public:
  // `n_` is read from `line_`, not from the moved-from parameter; this relies on `line_` being
  // declared before `n_`.
  LineCutter(Chars line, TextMeasurer& measurer, int width, TWrapOptions options)
      : line_(std::move(line)),
        n_(static_cast<int>(line_.size())),
        measurer_(measurer),
        width_(width),
        options_(options) {}

  // Hands every piece to `emit` (text, extent, end-of-line flag).
  template <class Emit>
  void Cut(int measured_width, Emit emit) {
    // A first guess from the average character width: 100 characters measuring 500 pixels, cut to
    // 200, give 40. The divisor is not zero, since WrapText comes here only with a line wider than
    // a positive width.
    const int est = static_cast<int>(static_cast<int64_t>(n_) * width_ / measured_width);
    bool first = true;
    int start = 1;
    while (start <= n_) {
      // Later pieces start their search as many characters on: with a guess of 40, a piece that
      // begins at 42 is first tried up to 81.
      int pos = first ? std::max(est, 1) : std::min(start + std::max(est - 1, 0), n_);
      first = false;
      gui::Size extent = FitSearch(start, pos);
      Piece piece = ChooseBreak(start, pos);
      std::string text = piece.text.empty() ? Text(start, piece.brk) : piece.text;
      // The extent from FitSearch covers `start` to `pos`, so it holds only while the break stayed
      // there and no hyphen was added.
      if (piece.brk != pos || !piece.text.empty()) extent = measurer_.Extent(text);
      emit(text, extent, piece.brk >= n_);
      start = piece.hyphenated ? piece.brk : piece.brk + 1;
      while (start <= n_ && line_[Index(start)] == U' ') ++start;
    }
  }

 private:
  // For a plain piece `brk` is its last character; for a hyphenated one it is the first character
  // of the next piece. Cut relies on this difference when it moves `start` on.
  struct Piece {
    int brk = 0;
    std::string text;  // set for a hyphenated piece
    bool hyphenated = false;
  };

  static size_t Index(int position) { return static_cast<size_t>(position - 1); }
  char32_t At(int position) const { return line_[Index(position)]; }
  bool Has(TWrapOptions option) const { return (options_ & option) != 0; }

  std::string Text(int from, int to) const {
    std::string out;
    for (int i = from; i <= to; ++i) Encode(At(i), out);
    return out;
  }

  gui::Size Measure(int from, int to) { return measurer_.Extent(Text(from, to)); }

  // Moves `pos` one character at a time from its estimate to the last character of the piece
  // that fits (or `start` when even that one is too wide); returns the piece's extent.
  gui::Size FitSearch(int start, int& pos) {
    gui::Size extent = Measure(start, pos);
    if (extent.width > width_) {
      while (pos > start) {
        --pos;
        extent = Measure(start, pos);
        if (extent.width <= width_) break;
      }
    } else {
      while (extent.width < width_ && pos < n_) {
        const gui::Size wider = Measure(start, pos + 1);
        if (wider.width > width_) break;
        ++pos;
        extent = wider;
      }
    }
    return extent;
  }

  // The last character of the word that holds `pos`.
  int WordEnd(int pos) const {
    int end = pos;
    while (end < n_ && At(end + 1) != U' ') ++end;
    return end;
  }

  // With woSpaces alone or with woBreakWords, "aaa bbb" with `pos` at 6 walks back to the space at
  // 4 and then to 3, which gives "aaa"; Cut skips the space before the next piece. woHyphenate
  // takes precedence over woSpaces.
  Piece ChooseBreak(int start, int pos) {
    Piece piece{pos, {}, false};
    if (Has(woSpaces) && !Has(woHyphenate)) {
      if ((pos == n_ || At(pos + 1) == U' ') && At(pos) != U' ') return piece;
      int brk = pos;
      while (brk > start && At(brk) != U' ') --brk;
      while (brk > start && At(brk) == U' ') --brk;
      // If the walk ends at `start`, woBreakWords keeps the cut at `pos`; without it the piece
      // runs to the end of the word and may be wider than the limit.
      if (brk != start) {
        piece.brk = brk;
      } else if (!Has(woBreakWords)) {
        piece.brk = WordEnd(pos);
      }
      return piece;
    }
    if (!Has(woHyphenate) && !Has(woBreakWords)) return piece;
    int brk = pos;
    while (brk > start && At(brk) == U' ') --brk;
    if (brk != pos || pos == n_ || !Has(woHyphenate)) {
      piece.brk = brk;
      return piece;
    }
    return Hyphenate(start, pos);
  }

  // `k` counts the characters before the hyphen and `w` is read from 1, where `start` is. The
  // search goes back from `pos` first. If that finds nothing, woBreakWords cuts at `pos`;
  // otherwise `w` is refilled up to the end of the word and the search runs forwards from 2 to the
  // first break, however wide.
  Piece Hyphenate(int start, int pos) {
    Chars w;
    for (int i = start; i <= std::min(pos + 2, n_); ++i) w.push_back(Lower(At(i)));
    int k = pos - start + 1;
    bool forwards = false;
    for (;;) {
      if (!forwards && k < 2) {
        if (Has(woBreakWords)) return Piece{pos, {}, false};
        forwards = true;
        w.clear();
        for (int i = start; i <= WordEnd(pos); ++i) w.push_back(Lower(At(i)));
        k = 2;
      }
      const int length = static_cast<int>(w.size());
      if (forwards && k > length - 2) return Piece{WordEnd(pos), {}, false};
      auto wk = [&](int i) { return w[static_cast<size_t>(i - 1)]; };
      // The search has backed up to a word's first letter, so the break goes before the space
      // instead: in "abc def" with `k` at 5, `brk` is 1 + 5 - 3 = 3, the "c".
      if (wk(k - 1) == U' ') {
        int brk = start + k - 3;
        while (brk > start && At(brk) == U' ') --brk;
        return Piece{std::max(brk, start), {}, false};
      }
      // Needs two letters on both sides of the break. A vowel may end the piece if one of the next
      // two letters is a vowel ("wa-ter"); a consonant may if a consonant other than a sign and
      // then a vowel follow ("let-ter").
      if (k <= length - 2 && IsLetter(wk(k - 1)) && IsLetter(wk(k)) && IsLetter(wk(k + 1)) &&
          IsLetter(wk(k + 2)) &&
          ((IsVowel(wk(k)) && (IsVowel(wk(k + 1)) || IsVowel(wk(k + 2)))) ||
           (!IsVowel(wk(k)) && !IsVowel(wk(k + 1)) && !IsSign(wk(k + 1)) && IsVowel(wk(k + 2))))) {
        std::string candidate = Text(start, start + k - 1) + "-";
        if (forwards || measurer_.Extent(candidate).width <= width_) {
          return Piece{start + k, std::move(candidate), true};
        }
      }
      k += forwards ? 1 : -1;
    }
  }

  Chars line_;
  int n_;
  TextMeasurer& measurer_;
  int width_;
  TWrapOptions options_;
};

// The source lines: a line ends at CR LF, CR or LF (the line end a value typed on this system
// holds); the text after the last break, even when empty, is a line of its own.
std::vector<std::string_view> SourceLines(std::string_view text) {
  // The views point into `text`, which must outlive them. "a\r\nb\n" gives "a", "b" and an empty
  // line.
  std::vector<std::string_view> lines;
  size_t begin = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(begin, i - begin));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    begin = i + 1;
  }
  lines.push_back(text.substr(begin));
  return lines;
}

}  // namespace

gui::Size TCanvasMeasurer::Extent(std::string_view text) { return canvas_.TextExtent(text); }

int WrapText(std::string_view text, TextMeasurer& measurer, int width, TWrapOptions options,
             const TWrapLineProc& callback) {
  if (width <= 0) return 0;
  int total = 0;
  // `total` is passed on before this line's height is added, so the callback gets the line's own
  // top.
  auto emit = [&](std::string_view line, gui::Size extent, bool end_of_line) {
    if (callback) callback(line, extent.width, extent.height, total, end_of_line);
    total += extent.height;
  };
  for (std::string_view line : SourceLines(text)) {
    if (line.empty()) {
      emit(line, gui::Size{0, measurer.Extent(" ").height}, true);
      continue;
    }
    const gui::Size extent = measurer.Extent(line);
    if (extent.width <= width || options == woNone) {
      emit(line, extent, true);
      continue;
    }
    // Cut takes `emit` by value, but the copy still refers to the same `total`, so the heights of
    // the pieces are counted here.
    LineCutter(Decode(line), measurer, width, options).Cut(extent.width, emit);
  }
  return total;
}

TWrapOptions WrapOptionsOf(unsigned flags) {
  return (flags & kDtWordBreak) != 0 ? woSpaces | woBreakWords : woBreakWords;
}

int DrawWrappedText(gui::Canvas& canvas, std::string_view text, gui::Rect& rect, unsigned flags) {
  TCanvasMeasurer measurer(canvas);
  return DrawWrappedText(canvas, measurer, text, rect, flags);
}

int DrawWrappedText(gui::Canvas& canvas, TextMeasurer& measurer, std::string_view text,
                    gui::Rect& rect, unsigned flags) {
  const bool draw = (flags & kDtCalcRect) == 0;
  // Each line is drawn on its own from its top: vertical alignment has nothing to place.
  const unsigned line_flags = flags & (kDtCenter | kDtRight);
  const gui::Rect area = rect;
  const int height =
      WrapText(text, measurer, rect.right - rect.left, WrapOptionsOf(flags),
               [&](std::string_view line, int, int, int top, bool) {
                 if (draw) {
                   canvas.DrawTextIn(gui::Rect{area.left, area.top + top, area.right, area.bottom},
                                     line, line_flags);
                 }
               });
  rect.bottom = rect.top + height;
  return height;
}

}  // namespace pelorin::reports
