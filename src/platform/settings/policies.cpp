/*
 * Looks a policy up by name in three registry keys, in a fixed order, and hands back its text or
 * number. The GetPolicy functions call ReadPolicy and turn a false from it into the caller's
 * default, so a missing policy, one of the wrong kind and a failed lookup all look the same to
 * their callers.
 */
#include "platform/settings/policies.h"

#include "platform/settings/registry.h"

namespace pelorin {

bool ReadPolicy(const std::string& name, PolicyKind kind, PolicyValue& value) {
  struct Place {
    RegistryRoot root;
    const char* key;
  };
  static constexpr Place kPlaces[] = {
      {RegistryRoot::CurrentUser, kPolicyKey},
      {RegistryRoot::LocalMachine, kPolicyKey},
      {RegistryRoot::CurrentUser, kUserPolicyKey},
  };
  try {
    for (const Place& place : kPlaces) {
      if (!registry::KeyExists(place.root, place.key)) continue;
      const auto stored = registry::QueryValue(place.root, place.key, name);
      if (!stored) continue;
      // The first key that holds the name decides, also when its value is of the wrong kind.
      if (kind == PolicyKind::Text) {
        if (stored->type != RegValueType::String) return false;
        value.text = stored->text;
      } else {
        if (stored->type != RegValueType::Integer) return false;
        // The store keeps 32 unsigned bits; the cast brings the sign back, so dword:ffffffff reads
        // as -1.
        value.integer = static_cast<int32_t>(stored->integer);
      }
      return true;
    }
  } catch (const Exception&) {
    // A lookup that throws ends the search as well: the later keys are not tried.
    return false;
  }
  return false;
}

bool GetPolicyBool(const std::string& name, bool default_value) {
  PolicyValue value;
  return ReadPolicy(name, PolicyKind::Boolean, value) ? value.integer != 0 : default_value;
}

int32_t GetPolicyInt(const std::string& name, int32_t default_value) {
  PolicyValue value;
  return ReadPolicy(name, PolicyKind::Integer, value) ? value.integer : default_value;
}

std::string GetPolicyString(const std::string& name, const std::string& default_value) {
  PolicyValue value;
  return ReadPolicy(name, PolicyKind::Text, value) ? value.text : default_value;
}

void GetPolicyString(const std::string& name, const std::string& default_value,
                     std::string& value) {
  value = GetPolicyString(name, default_value);
}

}  // namespace pelorin
