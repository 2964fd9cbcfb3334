#pragma once

#include <string_view>

namespace pelorin {

// Whether `host` (lower case, UTF-8 or punycode, without port or trailing dot) is a domain that
// someone can register, or a name below one: "example.com", "www.example.co.uk", but not a
// public suffix such as "co.uk", "com" or "github.io", nor a single unknown label such as
// "localhost". Judged by the Public Suffix List of the system (the publicsuffix package read
// through libpsl); without that list no host counts as registrable, so that no address is ever
// taken for another one.
[[nodiscard]] bool IsRegistrableHost(std::string_view host);

}  // namespace pelorin
