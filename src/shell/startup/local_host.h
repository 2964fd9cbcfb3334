#pragma once

#include <string>

namespace pelorin::shell {

// The one name the program gives this computer: the short host name (up to its first "."), as
// the accounts' domain, the administrator's list of exempt computers and the change records
// know it; not cut to the 15 characters of older systems, so that two hosts never share a cut
// name; "localhost" when the system has none.
std::string ComputerName();

// The computer's address as change records carry it: the first IPv4 address of an interface that
// is up and not a loopback one, in dotted decimal without leading zeros ("192.168.0.5"). The host
// name's own address would often be the loopback alias 127.0.1.1, which names no computer. Empty
// when there is none.
std::string GetLocalIpAddress();

}  // namespace pelorin::shell
