#include "gui/text/text_utils.h"

#include <arpa/inet.h>

#include <QLocale>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "gui/application/qt_internal.h"
#include "gui/languages/resource_strings.h"
#include "platform/text_time/public_suffix.h"
#include "platform/text_time/text.h"

namespace pelorin {

bool IsInList(std::string_view list_text, std::string_view name, std::string_view separators) {
  size_t start = 0;
  while (start <= list_text.size()) {
    size_t end = list_text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      end = list_text.size();
    }
    const std::string_view entry = TrimAscii(list_text.substr(start, end - start));
    if (entry.empty()) {
      return false;
    }
    if (SameText(entry, name)) {
      return true;
    }
    if (end == list_text.size()) {
      break;
    }
    start = end + 1;
  }
  return false;
}

std::string SizeToText(int32_t size) {
  if (size < 1024) {
    return std::to_string(size) + " " + LoadResString("bytes");
  }
  double value = size / 1024.0;
  std::string unit = LoadResString("KB");
  if (value >= 1024) {
    value = size / 1048576.0;
    unit = LoadResString("MB");
  }
  char number[64];
  std::snprintf(number, sizeof(number), "%.2f", value);
  std::string text = number;
  const QString point = QLocale().decimalPoint();
  if (point != QLatin1String(".")) {
    const std::string sep = gui::detail::FromQt(point);
    if (const size_t dot = text.find('.'); dot != std::string::npos) {
      text.replace(dot, 1, sep);
    }
  }
  return text + " " + unit;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// A host name whose last label is a number ("10.0.5", "1.2.3.0x10") is read by browsers as an
// IPv4 address, never as a DNS name.
bool EndsInNumber(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  if (last.size() > 1 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X')) {
    last.remove_prefix(2);
    return std::all_of(last.begin(), last.end(), IsHexDigit);
  }
  return std::all_of(last.begin(), last.end(), IsDigit);
}

// A host taken apart: the user information before "@" (with the "@"), the name, and the port
// (with its ":"). A bracketed IPv6 address keeps its brackets in the name; an IPv6 address
// without brackets has no port.
struct HostParts {
  std::string_view user;
  std::string_view name;
  std::string_view port;
};

HostParts SplitHost(std::string_view host) {
  HostParts parts;
  if (const size_t at = host.rfind('@'); at != std::string_view::npos) {
    parts.user = host.substr(0, at + 1);
    host.remove_prefix(at + 1);
  }
  size_t name_end = host.size();
  if (!host.empty() && host.front() == '[') {
    const size_t close = host.find(']');
    if (close != std::string_view::npos) name_end = close + 1;
  } else if (std::count(host.begin(), host.end(), ':') == 1) {
    name_end = host.find(':');
  }
  parts.name = host.substr(0, name_end);
  parts.port = host.substr(name_end);
  return parts;
}

bool IsAddressLiteral(std::string_view name) {
  if (name.empty()) return false;
  if (name.front() == '[' || name.find(':') != std::string_view::npos) {
    std::string inner(name);
    if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']') {
      inner = inner.substr(1, inner.size() - 2);
    }
    in6_addr address;
    return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
  }
  return EndsInNumber(name);
}

// Whether the name of the host (before any port) ends with a dot.
bool EndsWithDot(std::string_view host) {
  if (!host.empty() && host.back() == '.') return true;
  for (size_t i = 1; i < host.size(); ++i) {
    if (host[i] == ':' && host[i - 1] == '.') return true;
  }
  return false;
}

bool IsAsciiLower(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
  });
}

// The name without its first label when that label looks like a mirror's ("www", "web1", or
// empty before a leading dot) and there are three labels or more; nullopt otherwise. Whether the
// label is really dropped depends on what remains (MayDropTo).
std::optional<std::string_view> MirrorRest(std::string_view name) {
  if (std::count(name.begin(), name.end(), '.') < 2) return std::nullopt;
  const size_t first_dot = name.find('.');
  const bool leading_dot = first_dot == 0;
  const bool digit_label = first_dot > 0 && IsDigit(name[first_dot - 1]);
  const bool www = name.substr(0, 3) == "www";
  if (!leading_dot && !digit_label && !www) return std::nullopt;
  return name.substr(first_dot + 1);
}

// "mybank1.co.uk" never becomes "co.uk": a label is dropped only down to a registrable domain.
bool MayDropTo(std::string_view rest) {
  return IsAsciiLower(rest) ? IsRegistrableHost(rest) : IsRegistrableHost(AnsiLowerCase(rest));
}

std::string_view DropMirrorLabel(std::string_view name) {
  const std::optional<std::string_view> rest = MirrorRest(name);
  return rest && MayDropTo(*rest) ? *rest : name;
}

// The name of a host as normalisation sees it: without its trailing dot. Nullopt for an address
// literal, which stays whole.
std::optional<std::string_view> NormalizableName(const HostParts& parts) {
  if (IsAddressLiteral(parts.name)) return std::nullopt;
  std::string_view name = parts.name;
  // "example.com." is the absolute form of "example.com".
  if (name.size() > 1 && name.back() == '.') name.remove_suffix(1);
  return name;
}

}  // namespace

bool IsIpAddressLiteral(std::string_view host) {
  const HostParts parts = SplitHost(host);
  return parts.user.empty() && IsAddressLiteral(parts.name);
}

std::string NormalizeHostName(std::string_view host) {
  const HostParts parts = SplitHost(host);
  const std::optional<std::string_view> name = NormalizableName(parts);
  if (!name) return std::string(host);
  std::string normalized;
  normalized.reserve(host.size());
  normalized.append(parts.user).append(DropMirrorLabel(*name)).append(parts.port);
  return normalized;
}

bool NormalizedHostEquals(std::string_view host, std::string_view normalized) {
  // Normalising keeps the end of a host (the last labels and the port) unless it drops a
  // trailing dot: most hosts are told apart by that alone, without taking them apart.
  size_t tail_start = normalized.size();
  while (tail_start > 0 && normalized[tail_start - 1] != '@') --tail_start;
  const std::string_view tail = normalized.substr(tail_start);
  const bool same_end =
      host.size() >= tail.size() && host.substr(host.size() - tail.size()) == tail;
  if (!same_end && !EndsWithDot(host)) return false;
  const HostParts parts = SplitHost(host);
  const std::optional<std::string_view> name = NormalizableName(parts);
  if (!name) return host == normalized;
  // The user information and the port stay as they are: they must match before the name counts.
  if (normalized.size() < parts.user.size() + parts.port.size() ||
      normalized.substr(0, parts.user.size()) != parts.user ||
      normalized.substr(normalized.size() - parts.port.size()) != parts.port) {
    return false;
  }
  const std::string_view wanted = normalized.substr(
      parts.user.size(), normalized.size() - parts.user.size() - parts.port.size());
  // The list is asked only when its answer decides: the name is either kept or loses its first
  // label, and only one of the two can be the wanted one.
  const std::optional<std::string_view> rest = MirrorRest(*name);
  if (!rest) return *name == wanted;
  if (*rest == wanted) return MayDropTo(*rest);
  if (*name == wanted) return !MayDropTo(*rest);
  return false;
}

}  // namespace pelorin
