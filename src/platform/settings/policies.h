#pragma once

#include <cstdint>
#include <string>

namespace pelorin {

// Administrator policies. Looked up in this order, the first key holding the name decides:
//   1. HKEY_CURRENT_USER  "Software\Policies\Brevanta\Pelorin"  (a root-owned per-user file)
//   2. HKEY_LOCAL_MACHINE "Software\Policies\Brevanta\Pelorin"  (the root-owned machine file)
//   3. HKEY_CURRENT_USER  "Software\Brevanta\Pelorin\Policies"  (the user's own registry)
// A value of another kind than asked for ends the search with no policy.
enum class PolicyKind : int { Integer = 3, Boolean = 11, Text = 256 };

struct PolicyValue {
  int32_t integer = 0;  // Integer and Boolean (non-zero is true)
  std::string text;     // Text
};

[[nodiscard]] bool ReadPolicy(const std::string& name, PolicyKind kind, PolicyValue& value);

bool GetPolicyBool(const std::string& name, bool default_value);
int32_t GetPolicyInt(const std::string& name, int32_t default_value);
std::string GetPolicyString(const std::string& name, const std::string& default_value);
void GetPolicyString(const std::string& name, const std::string& default_value, std::string& value);

inline constexpr const char kPolicyKey[] = "Software\\Policies\\Brevanta\\Pelorin";
inline constexpr const char kUserPolicyKey[] = "Software\\Brevanta\\Pelorin\\Policies";

}  // namespace pelorin
