#pragma once

#include <string>

#include "platform/settings/registry.h"

namespace pelorin::browsers {

// Whether an existing key could be opened for writing by this user: the key exists, is no
// policy key, and the registry file that holds it may be changed (the machine's files are
// read-only to users).
bool CanWriteKey(RegistryRoot root, const std::string& key);

}  // namespace pelorin::browsers
