/*
 * Small text helpers for list lookup, size display and host name comparison. NormalizeHostName
 * relies on IsIpAddressLiteral to set numeric hosts aside before it looks at labels; the other
 * helpers stand alone.
 */
#include "gui/text_utils.h"

#include <arpa/inet.h>

#include <QLocale>
#include <algorithm>
#include <cstdio>

#include "gui/qt_internal.h"
#include "gui/resource_strings.h"
#include "platform/text.h"

namespace pelorin {

bool IsInList(std::string_view list_text, std::string_view name, std::string_view separators) {
  size_t start = 0;
  while (start <= list_text.size()) {
    size_t end = list_text.find_first_of(separators, start);
    if (end == std::string_view::npos) {
      end = list_text.size();
    }
    const std::string_view entry = TrimAscii(list_text.substr(start, end - start));
    // Because this comes before the comparison, an empty name matches nothing. In "a,,b" the
    // search finds "a" but stops before "b".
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
  // Negative sizes also take this branch and are shown as bytes.
  if (size < 1024) {
    return std::to_string(size) + " " + LoadResString("bytes");
  }
  double value = size / 1024.0;
  std::string unit = LoadResString("KB");
  // The unit is chosen before rounding: 1048575 gives 1023.999 and so reads "1024.00 KB", while
  // 1048576 reads "1.00 MB".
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

bool IsIpAddressLiteral(std::string_view host) {
  if (host.empty()) {
    return false;
  }
  if (host.front() == '[' || host.find(':') != std::string_view::npos) {
    std::string inner(host);
    // inet_pton takes the bare address, so "[::1]" is passed on as "::1".
    if (inner.front() == '[' && inner.back() == ']') {
      inner = inner.substr(1, inner.size() - 2);
    }
    in6_addr address;
    return inet_pton(AF_INET6, inner.c_str(), &address) == 1;
  }
  // Dotted numbers of any count ("10.0.5", "192.168.0.5"): a numeric host is never a DNS name.
  bool digit_seen = false;
  for (char c : host) {
    if (c >= '0' && c <= '9') {
      digit_seen = true;
    } else if (c != '.') {
      return false;
    }
  }
  // Dots alone, as in "..", are not an address.
  return digit_seen;
}

std::string NormalizeHostName(std::string_view host) {
  if (IsIpAddressLiteral(host)) {
    return std::string(host);
  }
  const size_t dots = static_cast<size_t>(std::count(host.begin(), host.end(), '.'));
  if (dots < 2) {
    return std::string(host);
  }
  const size_t first_dot = host.find('.');
  const bool leading_dot = first_dot == 0;
  const bool digit_label =
      first_dot > 0 && host[first_dot - 1] >= '0' && host[first_dot - 1] <= '9';
  const bool www = host.substr(0, 3) == "www";
  if (leading_dot || digit_label || www) {
    // For "web1.example.com" first_dot is 4 and the character before it is "1", so "example.com"
    // is returned.
    return std::string(host.substr(first_dot + 1));
  }
  return std::string(host);
}

}  // namespace pelorin
