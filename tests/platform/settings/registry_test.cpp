/*
 * Checks the settings registry that is kept in text files: where a root and key path lead, how
 * Registry objects and the free functions in registry:: read and change values, and how a policy
 * is picked when several keys hold it. Tests fill the files either as raw text or through
 * registry::SetValue, then look at what the reading calls return. Steps within a test share those
 * files, so later expectations often build on what earlier steps left there. The policy tests also
 * vary file mode, folder mode and owner, because these decide whether a policy file counts.
 */
#include "platform/settings/registry.h"

#include <unistd.h>

#include "platform/settings/policies.h"
#include "platform/support/platform_test_env.h"

namespace pelorin {
namespace {

using testing::PlatformTest;

class RegistryTest : public PlatformTest {};

TEST_F(RegistryTest, HivesLiveInTheirFiles) {
  EXPECT_EQ(registry::HiveFile(RegistryRoot::CurrentUser, "Software\\Brevanta\\Pelorin"),
            UserRegistryFile());
  EXPECT_EQ(registry::HiveFile(RegistryRoot::LocalMachine, "Software\\Brevanta\\Pelorin"),
            MachineFile());
  EXPECT_EQ(registry::HiveFile(RegistryRoot::ClassesRoot, "CLSID"), system_ + "/classes.reg");
  bool trusted = false;
  // The odd spelling of the path shows that the policy branch is recognised without regard to
  // case.
  EXPECT_EQ(registry::HiveFile(RegistryRoot::CurrentUser, "software\\POLICIES\\Brevanta", &trusted),
            UserPolicyFile());
  EXPECT_TRUE(trusted);
  registry::HiveFile(RegistryRoot::LocalMachine, "Software\\Policies\\Brevanta\\Pelorin", &trusted);
  EXPECT_TRUE(trusted);
  // A key that is merely called Policies, below the program's own key, is outside the policy
  // branch. The flag is still true from the call before, so this also proves that the function
  // writes false and does not just leave the flag alone.
  registry::HiveFile(RegistryRoot::CurrentUser, "Software\\Brevanta\\Pelorin\\Policies", &trusted);
  EXPECT_FALSE(trusted);
}

TEST_F(RegistryTest, RegistryObjectOpensReadsAndWritesKeys) {
  Registry reg;
  // The second argument asks for a missing key to be created. Without it the open reports false
  // and throws nothing.
  EXPECT_FALSE(reg.OpenKey("Software\\Brevanta\\Pelorin", false));
  ASSERT_TRUE(reg.OpenKey("Software\\Brevanta\\Pelorin", true));
  reg.WriteString("Name", "value");
  reg.WriteInteger("Count", -2);
  const uint8_t blob[] = {0, 1, 0xFF};
  reg.WriteBinaryData("Contexts", blob);
  EXPECT_EQ(reg.ReadString("name"), "value");
  EXPECT_EQ(reg.ReadInteger("COUNT"), -2);
  EXPECT_EQ(reg.ReadBinaryData("Contexts"), (std::vector<uint8_t>{0, 1, 0xFF}));
  // Missing text reads as an empty string, but a missing integer throws, as does reading a value
  // as the other type. A Registry object does not convert between types here.
  EXPECT_EQ(reg.ReadString("Missing"), "");
  EXPECT_THROW(reg.ReadInteger("Missing"), RegistryError);
  EXPECT_THROW(reg.ReadString("Count"), RegistryError);
  EXPECT_THROW(reg.ReadInteger("Name"), RegistryError);
  EXPECT_EQ(reg.GetDataType("Count"), RegValueType::Integer);
  // Names come back in the order and spelling in which they were written, although lookups ignore
  // case.
  EXPECT_EQ(reg.GetValueNames(), (std::vector<std::string>{"Name", "Count", "Contexts"}));

  // Relative paths go below the open key; "\" starts at the root.
  ASSERT_TRUE(reg.OpenKey("ActiveSync", true));
  EXPECT_EQ(reg.CurrentPath(), "Software\\Brevanta\\Pelorin\\ActiveSync");
  ASSERT_TRUE(reg.OpenKey("\\Software\\Brevanta", false));
  EXPECT_EQ(reg.GetKeyNames(), (std::vector<std::string>{"Pelorin"}));
  reg.CloseKey();
  EXPECT_THROW(reg.WriteString("x", "y"), RegistryError);

  // The path counts from the root because no key is open any more. The subkey ActiveSync goes
  // together with its parent.
  EXPECT_TRUE(reg.DeleteKey("Software\\Brevanta\\Pelorin"));
  EXPECT_FALSE(reg.KeyExists("Software\\Brevanta\\Pelorin\\ActiveSync"));
  EXPECT_FALSE(reg.KeyExists("Software")) << "a parent exists only while something is below it";
}

TEST_F(RegistryTest, ReadAccessAndPolicyKeysRefuseWrites) {
  Registry reg(RegistryRoot::CurrentUser, RegistryAccess::Read);
  // Missing write access makes a creating open return false. The access can be widened later on
  // the same object and then applies to the next open.
  EXPECT_FALSE(reg.OpenKey("Software\\X", true));
  reg.SetAccess(RegistryAccess::ReadWrite);
  ASSERT_TRUE(reg.OpenKey("Software\\X", true));
  // The leading backslash matters: Software\X is already open, so a relative path would mean
  // Software\X\Software\X. This open forbids writing although the object itself has ReadWrite
  // access.
  EXPECT_TRUE(reg.OpenKeyReadOnly("\\Software\\X"));
  EXPECT_THROW(reg.WriteString("a", "b"), RegistryError);
  // The program never writes policies, wherever they live.
  EXPECT_FALSE(reg.OpenKey("\\Software\\Policies\\Brevanta\\Pelorin", true));
  // The free function reports the refusal by throwing, where OpenKey returns false.
  EXPECT_THROW(
      registry::SetValue(RegistryRoot::CurrentUser, "Software\\Policies\\Brevanta\\Pelorin",
                         RegValue::Integer("DisableOptions", 1)),
      RegistryError);
  EXPECT_THROW(registry::SetValue(RegistryRoot::LocalMachine, "software\\policies\\x",
                                  RegValue::Integer("y", 1)),
               RegistryError);
  // A refused write must not leave even an empty policy file behind.
  EXPECT_FALSE(FileExists(UserPolicyFile()));
}

TEST_F(RegistryTest, IniStyleReadsBelowTheOpenKey) {
  Registry reg;
  ASSERT_TRUE(reg.OpenKey("Software\\Brevanta\\Pelorin", true));
  reg.WriteString("ActiveSync", "NewDbFileName", "/b/RJV%d.dat");
  // The text comes back with its %d untouched, so it is not used as a format.
  EXPECT_EQ(reg.ReadString("ActiveSync", "NewDbFileName", "d"), "/b/RJV%d.dat");
  EXPECT_EQ(reg.ReadString("", "Missing", "d"), "d");
}

TEST_F(RegistryTest, ChangesAreKeptByOtherObjectsAndReReadFromDisk) {
  registry::SetValue(RegistryRoot::CurrentUser, "Software\\A", RegValue::String("v", "1"));
  // Another process replaces the file.
  WriteFile(UserRegistryFile(), "[Software\\A]\n\"v\"=\"2\"\n\"w\"=dword:0000000a\n");
  // This process wrote "1" itself, so an answer from memory would be stale. The second value is
  // hexadecimal: 0000000a is 10.
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "v")->text, "2");
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "w")->integer, 10u);
  // The write must start from the file as it is now. If it started from this process's older copy,
  // it would wipe out w, which this process never set.
  registry::SetValue(RegistryRoot::CurrentUser, "Software\\A", RegValue::String("x", "3"));
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "w")->integer, 10u);
}

TEST_F(RegistryTest, DamagedUserFileIsReadAsFarAsItIsSound) {
  // Three kinds of damage: a dword that is no hex number, a section header without its closing
  // bracket, and a line of junk with control bytes.
  std::string damaged =
      "[Software\\A]\n\"good\"=\"yes\"\n\"bad\"=dword:xyz\n[Software\\B\n\"lost\"="
      "\"1\"\njunk\x01\x02";
  // The explicit length is needed because the string would otherwise end at its first NUL byte.
  damaged += std::string("\0\0\n", 3);
  damaged += "[Software\\C]\n\"c\"=dword:1\n";
  WriteFile(UserRegistryFile(), damaged);
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "good")->text, "yes");
  EXPECT_FALSE(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "bad"));
  EXPECT_FALSE(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\B", "lost"));
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\C", "c")->integer, 1u);
  const auto warnings = registry::Warnings(RegistryRoot::CurrentUser, "Software\\A");
  // A lower bound, so the test does not depend on how many warnings one damaged line gives.
  EXPECT_GE(warnings.size(), 3u);
  // A write keeps the sound part and drops the damage.
  registry::SetValue(RegistryRoot::CurrentUser, "Software\\A", RegValue::String("new", "n"));
  EXPECT_EQ(registry::QueryValue(RegistryRoot::CurrentUser, "Software\\A", "good")->text, "yes");
  EXPECT_TRUE(registry::Warnings(RegistryRoot::CurrentUser, "Software\\A").empty());
}

// Puts policies into the places they can come from. The two policy branches are written as raw
// file text, since SetValue refuses them; the program's own policy key is an ordinary key and goes
// through SetValue.
class PolicyTest : public PlatformTest {
 protected:
  void WriteUserPolicies(const std::string& values, mode_t mode = 0644) {
    WriteFile(UserPolicyFile(), "[Software\\Policies\\Brevanta\\Pelorin]\n" + values, mode);
  }
  void WriteMachinePolicies(const std::string& values, mode_t mode = 0644) {
    WriteFile(MachineFile(), "[Software\\Policies\\Brevanta\\Pelorin]\n" + values, mode);
  }
  void WriteOwnPolicies(const RegValue& value) {
    registry::SetValue(RegistryRoot::CurrentUser, kUserPolicyKey, value);
  }
};

TEST_F(PolicyTest, OrderOfThePolicyKeys) {
  struct Case {
    const char* name;
    const char* user_policy;     // HKCU policy file line, or ""
    const char* machine_policy;  // HKLM policy line, or ""
    bool own_policy;             // "...\Pelorin\Policies" holds the value 3
    int expected;                // GetPolicyInt with default -1
  };
  // The search goes from user policy to machine policy to the program's own key, and the first key
  // holding the value settles it. With 1, 2 and 3 stored the result is 1. If the first holds the
  // text "1", the result is the default -1, not the 2 or 3 further on.
  const Case cases[] = {
      {"none", "", "", false, -1},
      {"own key only", "", "", true, 3},
      {"machine only", "", "\"P\"=dword:00000002\n", true, 2},
      {"user policy wins", "\"P\"=dword:00000001\n", "\"P\"=dword:00000002\n", true, 1},
      {"wrong kind in the first key ends the search", "\"P\"=\"1\"\n", "\"P\"=dword:00000002\n",
       true, -1},
      {"wrong kind in the machine key ends it too", "", "\"P\"=hex:01\n", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::unlink(UserPolicyFile().c_str());
    ::unlink(MachineFile().c_str());
    ::unlink(UserRegistryFile().c_str());
    // An empty string leaves the file absent, which is not the same as a file with an empty policy
    // key.
    if (*c.user_policy) WriteUserPolicies(c.user_policy);
    if (*c.machine_policy) WriteMachinePolicies(c.machine_policy);
    if (c.own_policy) WriteOwnPolicies(RegValue::Integer("P", 3));
    EXPECT_EQ(GetPolicyInt("P", -1), c.expected);
  }
}

TEST_F(PolicyTest, KindsOfPolicies) {
  WriteMachinePolicies(
      "\"DisableOptions\"=dword:00000001\n\"DisableBackup\"=dword:00000000\n"
      "\"DbFileNameTemplate\"=\"DB*.pwd\"\n");
  // The defaults are the opposite of the stored values, so a default cannot pass for a value that
  // was read.
  EXPECT_TRUE(GetPolicyBool("DisableOptions", false));
  EXPECT_FALSE(GetPolicyBool("DisableBackup", true));
  EXPECT_TRUE(GetPolicyBool("DisableRestore", true)) << "missing gives the default";
  EXPECT_EQ(GetPolicyString("DbFileNameTemplate", ""), "DB*.pwd");
  EXPECT_EQ(GetPolicyString("DisableOptions", "d"), "d") << "a number is no text";
  std::string out;
  GetPolicyString("AutoBackupFolder", "x", out);
  EXPECT_EQ(out, "x");
  PolicyValue value;
  EXPECT_TRUE(ReadPolicy("DisableOptions", PolicyKind::Integer, value));
  EXPECT_EQ(value.integer, 1);
}

TEST_F(PolicyTest, APolicyFileTheUserCanWriteIsIgnored) {
  // Writable by others: not an administrator's decision.
  WriteUserPolicies("\"DisableOptions\"=dword:00000001\n", 0666);
  WriteMachinePolicies("\"DisableOptions\"=dword:00000000\n", 0644);
  // The false can come only from the machine file: the ignored user file says 1 and the default is
  // true. So an ignored file does not end the search.
  EXPECT_FALSE(GetPolicyBool("DisableOptions", true));
  EXPECT_FALSE(registry::Warnings(RegistryRoot::CurrentUser, kPolicyKey).empty());

  // A folder on the way that others can write is as bad.
  WriteUserPolicies("\"DisableOptions\"=dword:00000001\n", 0644);
  EXPECT_TRUE(GetPolicyBool("DisableOptions", false));
  ASSERT_EQ(::chmod((system_ + "/policies").c_str(), 0777), 0);
  // The file still has mode 0644; the open folder alone makes the answer fall back to the
  // machine's 0.
  EXPECT_FALSE(GetPolicyBool("DisableOptions", true));
  ASSERT_EQ(::chmod((system_ + "/policies").c_str(), 0700), 0);

  // Policies the user put into their own registry file under the policy path are never read.
  ::unlink(UserPolicyFile().c_str());
  ::unlink(MachineFile().c_str());
  WriteFile(UserRegistryFile(),
            "[Software\\Policies\\Brevanta\\Pelorin]\n\"DisableOptions\"=dword:1\n");
  EXPECT_FALSE(GetPolicyBool("DisableOptions", false));
}

TEST_F(PolicyTest, APolicyFileOwnedByAnotherUserIsIgnored) {
  if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
  SetTrustedOwnerForTesting(0);
  WriteMachinePolicies("\"DisableOptions\"=dword:00000001\n", 0644);
  EXPECT_TRUE(GetPolicyBool("DisableOptions", false));
  // Content and mode stay the same, so the new owner alone turns the answer back to the default.
  ASSERT_EQ(::chown(MachineFile().c_str(), 65534, 65534), 0);
  EXPECT_FALSE(GetPolicyBool("DisableOptions", false));
}

}  // namespace
}  // namespace pelorin
