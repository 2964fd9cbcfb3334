#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelorin {

// Takes the entries of `list_text` one by one, split at any character of `separators` and
// trimmed, and tells whether one equals `name` (case ignored). The search ends at the first
// empty entry.
bool IsInList(std::string_view list_text, std::string_view name, std::string_view separators);

// A size for people: "1023 bytes", "1.50 KB", "3.00 MB" (two decimals, the user's decimal
// separator; the units are localisable texts).
std::string SizeToText(int32_t size);

// The host part of a web address prepared for comparing addresses, so that a site's mirrors
// compare as the site: a DNS name of three or more labels loses its first label when the name
// begins with a dot, with "www", or its first label ends with a digit ("web1.example.com" and
// "www.example.com" compare as "example.com"), but only when what remains is still a
// registrable domain by the Public Suffix List ("mybank1.co.uk" stays whole: "co.uk" is no
// site). A trailing dot is dropped; user information ("user@") and the port stay, so that
// another port is another host. An IP address, with or without brackets and port, is an identity
// of its own and is returned whole, so that "192.168.0.5" never matches "10.168.0.5".
std::string NormalizeHostName(std::string_view host);

// Whether NormalizeHostName(host) is `normalized`, asking the Public Suffix List only when its
// answer decides: for comparing many hosts with one.
bool NormalizedHostEquals(std::string_view host, std::string_view normalized);

// True for a literal IPv4 or IPv6 address, with or without brackets and a port ("10.0.0.1:8080",
// "[2001:db8::1]:443"); a name whose last label is a number counts as an IPv4 address.
bool IsIpAddressLiteral(std::string_view host);

}  // namespace pelorin
