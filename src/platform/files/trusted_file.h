#pragma once

#include <sys/types.h>

#include <string>

namespace pelorin {

// Whether a file can be trusted to hold what an administrator decided: it is a regular file
// owned by root, writable by nobody else, and every folder above it is owned by root and
// writable by nobody else (a sticky folder such as /tmp is fine, others cannot replace what
// root put in it). A user who could change such a file could change the decision, so a file
// that fails the test is not read. `why` (when given) receives the reason of a refusal.
[[nodiscard]] bool IsTrustedSystemFile(const std::string& path, std::string* why = nullptr);

// Test seam: treat files of this owner like root's (tests that run without root own their
// fixture files). Pass 0 to go back to root alone.
void SetTrustedOwnerForTesting(uid_t owner);

}  // namespace pelorin
