#include "integration/matcher/compare_urls.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "gui/text_utils.h"
#include "platform/text.h"

namespace pelorin {
namespace {

constexpr int32_t kSameSchemePoints = 5;
constexpr int32_t kSameBasePoints = 95;
constexpr int32_t kSameNormalizedBasePoints = 90;
constexpr int32_t kSameHostLevel = 80;
constexpr int32_t kPathPoints = 10;
constexpr int32_t kQueryPoints = 45;

// An address taken apart: the scheme with its "://" (empty when none), the base and the query
// (both in lower case).
struct AddressParts {
  std::string_view scheme;
  std::string base;
  std::string query;
};

AddressParts SplitAddress(std::string_view address) {
  AddressParts parts;
  const size_t scheme_end = address.find("://");
  if (scheme_end != std::string_view::npos) {
    parts.scheme = address.substr(0, scheme_end + 3);
    address.remove_prefix(scheme_end + 3);
  }
  size_t base_end = address.find('?');
  if (base_end == std::string_view::npos) base_end = address.find(';');
  if (base_end == std::string_view::npos) {
    parts.base = AnsiLowerCase(address);
  } else {
    parts.base = AnsiLowerCase(address.substr(0, base_end));
    parts.query = AnsiLowerCase(address.substr(base_end + 1));
  }
  return parts;
}

// The pieces between separators; a separator at the end adds no empty piece, and an empty text
// gives none.
std::vector<std::string_view> SplitPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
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
  return pieces;
}

// The host of a base (up to the first "/") normalised, the path kept. Only the host is given to
// NormalizeHostName, so that dots in the path are not counted as labels and an IP address stays
// whole.
std::string NormalizeBase(const std::string& base) {
  const size_t host_end = std::min(base.find('/'), base.size());
  return NormalizeHostName(std::string_view(base).substr(0, host_end)) + base.substr(host_end);
}

// The level of two bases on the same host by their path segments; nothing for another host.
std::optional<int32_t> PathLevel(const std::string& base1, const std::string& base2) {
  const std::vector<std::string_view> segments1 = SplitPieces(base1, '/');
  const std::vector<std::string_view> segments2 = SplitPieces(base2, '/');
  const size_t shorter = std::min(segments1.size(), segments2.size());
  if (shorter == 0 || segments1[0] != segments2[0]) return std::nullopt;
  size_t equal = 0;
  for (size_t i = 1; i < shorter && segments1[i] == segments2[i]; ++i) ++equal;
  size_t longer = std::max(segments1.size(), segments2.size());
  if (longer > 1) --longer;
  return kSameHostLevel + static_cast<int32_t>(equal * kPathPoints / longer);
}

bool TextLess(std::string_view a, std::string_view b) { return AnsiCompareText(a, b) < 0; }

// Points for the query parameters both addresses carry (a parameter is name and value as one
// text), shared out over the larger parameter count.
int32_t QueryPoints(const std::string& query1, const std::string& query2) {
  std::vector<std::string_view> params1 = SplitPieces(query1, '&');
  std::vector<std::string_view> params2 = SplitPieces(query2, '&');
  const size_t larger = std::max(params1.size(), params2.size());
  if (larger == 0) return 0;
  std::sort(params1.begin(), params1.end(), TextLess);
  std::sort(params2.begin(), params2.end(), TextLess);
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

}  // namespace

int32_t CompareUrls(std::string_view address1, std::string_view address2, bool strict) {
  AddressParts parts1 = SplitAddress(address1);
  AddressParts parts2 = SplitAddress(address2);
  int32_t level = AnsiSameText(parts1.scheme, parts2.scheme) ? kSameSchemePoints : 0;
  if (parts1.base == parts2.base) {
    level += kSameBasePoints;
  } else {
    if (!strict) {
      parts1.base = NormalizeBase(parts1.base);
      parts2.base = NormalizeBase(parts2.base);
    }
    if (!strict && parts1.base == parts2.base) {
      level += kSameNormalizedBasePoints;
    } else {
      // The path decides; another host leaves the query unread.
      const std::optional<int32_t> path_level = PathLevel(parts1.base, parts2.base);
      if (!path_level) return level;
      level = *path_level;
    }
  }
  return level + QueryPoints(parts1.query, parts2.query);
}

}  // namespace pelorin
