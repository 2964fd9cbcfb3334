#include "integration/matcher/compare_urls.h"

#include <algorithm>
#include <optional>

#include "gui/text/text_utils.h"
#include "platform/text_time/text.h"

namespace pelorin {
namespace {

constexpr int32_t kSameSchemePoints = 5;
constexpr int32_t kSameBasePoints = 95;
constexpr int32_t kSameNormalizedBasePoints = 90;
constexpr int32_t kSameHostLevel = 80;
constexpr int32_t kPathPoints = 10;
constexpr int32_t kQueryPoints = 45;

// An address taken apart (views into it): the scheme with its "://" (empty when none), the base
// and the query, both as written.
struct AddressParts {
  std::string_view scheme;
  std::string_view base;
  std::string_view query;
  bool base_in_lower_case = true;  // only small ASCII letters: lowering changes nothing
};

// One pass over the address: every stored address of a database goes through here for each
// request.
AddressParts SplitAddress(std::string_view address) {
  AddressParts parts;
  const size_t size = address.size();
  for (size_t i = 0; i + 2 < size; ++i) {
    if (address[i] == ':' && address[i + 1] == '/' && address[i + 2] == '/') {
      parts.scheme = address.substr(0, i + 3);
      address.remove_prefix(i + 3);
      break;
    }
  }
  // The base ends at the first "?", or without one at the first ";".
  size_t question = std::string_view::npos;
  size_t semicolon = std::string_view::npos;
  bool lower = true;
  bool lower_before_semicolon = true;
  for (size_t i = 0; i < address.size(); ++i) {
    const char c = address[i];
    if (c == '?') {
      question = i;
      break;
    }
    if (c == ';' && semicolon == std::string_view::npos) {
      semicolon = i;
      lower_before_semicolon = lower;
    }
    if ((c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) lower = false;
  }
  const size_t base_end = question != std::string_view::npos ? question : semicolon;
  parts.base_in_lower_case =
      question == std::string_view::npos && semicolon != std::string_view::npos
          ? lower_before_semicolon
          : lower;
  parts.base = address.substr(0, base_end);
  if (base_end != std::string_view::npos) parts.query = address.substr(base_end + 1);
  return parts;
}

// The pieces between separators; a separator at the end adds no empty piece, and an empty text
// gives none.
void SplitPieces(std::string_view text, char separator, std::vector<std::string_view>& pieces) {
  pieces.clear();
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      break;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// The next "/" segment of a path (what follows the host), or nullopt at its end; a trailing "/"
// adds no empty segment.
std::optional<std::string_view> NextSegment(std::string_view& rest) {
  if (rest.empty()) return std::nullopt;
  const size_t end = rest.find('/');
  const std::string_view segment = rest.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  return segment;
}

// A base split into its host (up to the first "/") and the rest, which is empty or begins with
// "/".
std::string_view HostOf(std::string_view base) { return base.substr(0, base.find('/')); }
std::string_view PathOf(std::string_view base) { return base.substr(HostOf(base).size()); }

// The level of two bases on the same host by their path segments (the paths follow the host,
// each empty or beginning with "/"); an empty base has no segment, so no level.
std::optional<int32_t> PathLevel(bool empty1, std::string_view path1, bool empty2,
                                 std::string_view path2) {
  if (empty1 || empty2) return std::nullopt;
  if (!path1.empty()) path1.remove_prefix(1);
  if (!path2.empty()) path2.remove_prefix(1);
  // The host is the first segment of both.
  size_t segments1 = 1;
  size_t segments2 = 1;
  size_t equal = 0;
  bool agreeing = true;
  for (;;) {
    const std::optional<std::string_view> a = NextSegment(path1);
    const std::optional<std::string_view> b = NextSegment(path2);
    if (a) ++segments1;
    if (b) ++segments2;
    if (!a || !b) {
      while (NextSegment(path1)) ++segments1;
      while (NextSegment(path2)) ++segments2;
      break;
    }
    if (agreeing && *a == *b) {
      ++equal;
    } else {
      agreeing = false;
    }
  }
  size_t longer = std::max(segments1, segments2);
  if (longer > 1) --longer;
  return kSameHostLevel + static_cast<int32_t>(equal * kPathPoints / longer);
}

bool TextLess(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) < 0; }

// The query's parameters (a parameter is name and value as one text), sorted ignoring case.
void SortedParams(std::string_view query, std::vector<std::string_view>& params) {
  SplitPieces(query, '&', params);
  std::sort(params.begin(), params.end(), TextLess);
}

// Points for the query parameters both addresses carry, shared out over the larger count.
int32_t QueryPoints(const std::vector<std::string_view>& params1,
                    const std::vector<std::string_view>& params2) {
  const size_t larger = std::max(params1.size(), params2.size());
  if (larger == 0) return 0;
  size_t common = 0;
  size_t i = 0;
  size_t j = 0;
  while (i < params1.size() && j < params2.size()) {
    const int order = AnsiCompareText(params1[i], params2[j]);
    if (order == 0) {
      ++common;
      ++i;
      ++j;
    } else if (order < 0) {
      ++i;
    } else {
      ++j;
    }
  }
  return static_cast<int32_t>(common * kQueryPoints / larger);
}

bool SameScheme(std::string_view a, std::string_view b) { return a == b || AnsiSameText(a, b); }

}  // namespace

TUrlComparer::TUrlComparer(std::string_view address) {
  const AddressParts parts = SplitAddress(address);
  scheme_ = parts.scheme;
  AnsiLowerCaseInto(parts.base, base_);
  AnsiLowerCaseInto(parts.query, query_);
  host_ = HostOf(base_);
  path_ = PathOf(base_);
  normalized_host_ = NormalizeHostName(host_);
  SortedParams(query_, params_);
}

UrlLevels TUrlComparer::Compare(std::string_view other) {
  const AddressParts parts = SplitAddress(other);
  std::string_view other_base = parts.base;
  if (!parts.base_in_lower_case) {
    AnsiLowerCaseInto(parts.base, other_base_);
    other_base = other_base_;
  }
  const int32_t scheme_level = SameScheme(parts.scheme, scheme_) ? kSameSchemePoints : 0;
  // The query counts only for addresses on the same host; it is read once, when it does.
  std::optional<int32_t> query_points;
  const auto with_query = [&](int32_t level) {
    if (!query_points) {
      AnsiLowerCaseInto(parts.query, other_query_);
      SortedParams(other_query_, other_params_);
      query_points = QueryPoints(params_, other_params_);
    }
    return level + *query_points;
  };
  if (other_base == base_) {
    const int32_t level = with_query(scheme_level + kSameBasePoints);
    return {level, level};
  }
  const std::string_view host = HostOf(other_base);
  const std::string_view path = PathOf(other_base);
  UrlLevels levels{scheme_level, scheme_level};
  if (host == host_) {
    if (const std::optional<int32_t> level =
            PathLevel(other_base.empty(), path, base_.empty(), path_)) {
      levels.strict = with_query(*level);
    }
  }
  // The normalised bases are the normalised hosts followed by the same paths as before.
  if (NormalizedHostEquals(host, normalized_host_)) {
    if (path == path_) {
      levels.loose = with_query(scheme_level + kSameNormalizedBasePoints);
    } else if (const std::optional<int32_t> level =
                   PathLevel(other_base.empty(), path, base_.empty(), path_)) {
      levels.loose = with_query(*level);
    }
  }
  return levels;
}

int32_t CompareUrls(std::string_view address1, std::string_view address2, bool strict) {
  TUrlComparer comparer(address2);
  const UrlLevels levels = comparer.Compare(address1);
  return strict ? levels.strict : levels.loose;
}

bool IsSamePage(std::string_view address1, std::string_view address2) {
  const AddressParts parts1 = SplitAddress(address1);
  const AddressParts parts2 = SplitAddress(address2);
  return SameScheme(parts1.scheme, parts2.scheme) &&
         (parts1.base == parts2.base || AnsiLowerCase(parts1.base) == AnsiLowerCase(parts2.base));
}

}  // namespace pelorin
