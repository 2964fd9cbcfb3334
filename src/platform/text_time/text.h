#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/memory/wiping_allocator.h"

namespace pelorin {

// Text helpers over ICU. Every std::string holds UTF-8; invalid sequences are compared and
// converted as U+FFFD.

// Locale-aware comparison by the rules of the user's locale (ICU's default locale, from the
// environment), ignoring case but not accents; result <0, 0 or >0.
int AnsiCompareText(std::string_view a, std::string_view b);
// The bytes whose order (as unsigned bytes, a prefix first) is AnsiCompareText's order of the
// texts: equal keys for texts it finds equal. For sorting many texts, where making a key once per
// text costs less than comparing each pair. Replaces `key`'s content; false (and `key` empty)
// when the locale's rules are not available, and AnsiCompareText must compare the texts.
[[nodiscard]] bool AnsiTextSortKey(std::string_view text, WipingString& key);
// Locale-aware comparison that respects case.
int AnsiCompareStr(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);

// Case-insensitive comparison independent of the locale (full Unicode case folding, then code
// point order). For names: settings sections and keys, registry keys and values.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
bool StartsWithText(std::string_view text, std::string_view prefix);
std::string FoldCase(std::string_view text);
// FoldCase into a string the caller keeps (its memory is used again): for a loop over many
// names.
void FoldCaseInto(std::string_view text, std::string& folded);

// Upper and lower case by the user's locale.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// AnsiLowerCase into a string the caller keeps (its memory is used again): for a loop over many
// texts.
void AnsiLowerCaseInto(std::string_view text, std::string& lower);

bool IsValidUtf8(std::string_view text);
// The number of characters (code points) of UTF-8 text: every byte that does not continue a
// sequence counts.
size_t Utf8CharacterCount(std::string_view text);
// Replaces every invalid sequence with U+FFFD.
std::string ToValidUtf8(std::string_view text);
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// ASCII white space trimming (space, tab, CR, LF, vertical tab, form feed).
std::string_view TrimAscii(std::string_view text);

// Replaces "%s" and "%d" in `format` by the arguments in order ("%%" is one "%"). A missing
// argument leaves its place empty, arguments beyond the places are not used, and the arguments
// are never read as formats (a "%s" in one stays as it is).
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace pelorin
