#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crypto/exception.h"
#include "platform/settings/registry_document.h"

namespace pelorin {

// The registry stand-in: hierarchical keys with string, 32-bit and binary values, kept in
// registry files (see RegistryDocument):
//   HKEY_CURRENT_USER   <user config folder>/registry.reg        (UserConfigFolder)
//   HKEY_LOCAL_MACHINE  <system folder>/machine.reg              (SystemConfigFolder)
//   HKEY_CLASSES_ROOT   <system folder>/classes.reg
// Keys under "Software\Policies" are administrator policies: they are read only from files
// root owns and nobody else can write (IsTrustedSystemFile) and never written by the program:
//   HKEY_CURRENT_USER   <system folder>/policies/<user name>.reg
//   HKEY_LOCAL_MACHINE  <system folder>/machine.reg
// A policy file that fails the trust test is read as empty (and named in the warnings).
// Each change re-reads the file under an exclusive lock and replaces it atomically, so two
// processes that change different values at the same time keep both changes. RegistryBatch
// keeps a group of changes to write them in one such update.
enum class RegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

class RegistryError : public Exception {
 public:
  using Exception::Exception;
};

// Path-level access. Key paths are relative to the root ("Software\Brevanta\Pelorin").
namespace registry {

std::optional<RegValue> QueryValue(RegistryRoot root, const std::string& key,
                                   const std::string& name);
bool KeyExists(RegistryRoot root, const std::string& key);
std::vector<std::string> SubkeyNames(RegistryRoot root, const std::string& key);
std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key);
// Changes throw RegistryError when the key cannot be written (a policy key, a file the user
// may not write) or the file cannot be saved.
void CreateKey(RegistryRoot root, const std::string& key);
void SetValue(RegistryRoot root, const std::string& key, const RegValue& value);
bool DeleteValue(RegistryRoot root, const std::string& key, const std::string& name);
bool DeleteKey(RegistryRoot root, const std::string& key);
// Whether keys at this path are only read (policy keys).
bool IsPolicyPath(const std::string& key);
// The file that holds a key, and whether it must pass the trust test.
std::string HiveFile(RegistryRoot root, const std::string& key, bool* must_be_trusted = nullptr);
// Problems met reading the file that holds the key (damaged lines, an untrusted policy file).
std::vector<std::string> Warnings(RegistryRoot root, const std::string& key);

}  // namespace registry

// Changes to the registry file that holds `key` (the key, its subkeys and the other keys of that
// file), kept in memory until Commit writes them in one locked update, so that a whole group of
// settings costs one save. Every read in this process sees them at once (registry::QueryValue
// and the rest). A change made directly (registry::SetValue, a Registry object) also writes the
// kept changes, before its own and in the same update, so the file takes all changes in the
// order they were made. The changes kept for a file are shared by every batch on it. A change is
// checked when it is made (a bad path, a policy key: as registry::SetValue refuses them); only
// its writing is left for later.
class RegistryBatch {
 public:
  RegistryBatch(RegistryRoot root, std::string key);

  void SetValue(const std::string& key, const RegValue& value);
  void DeleteValue(const std::string& key, const std::string& name);
  // Deletes a key with its subkeys.
  void DeleteKey(const std::string& key);
  // Deletes the values of a key; its subkeys stay.
  void DeleteValues(const std::string& key);

  // Writes the changes kept for the file; nothing when there are none. When they cannot be
  // written it throws RegistryError as registry::SetValue does for the batch's key, and the
  // changes are dropped: the file stays as it was.
  void Commit();

 private:
  void Keep(const std::string& key, std::function<bool(RegistryDocument&)> change);

  RegistryRoot root_;
  std::string key_;
};

enum class RegistryAccess { Read, ReadWrite };

// A registry access object with one current key, in the manner of the program's registry
// objects: set the root, open a key, read and write its values, close it.
class Registry {
 public:
  explicit Registry(RegistryRoot root = RegistryRoot::CurrentUser,
                    RegistryAccess access = RegistryAccess::ReadWrite);

  RegistryRoot RootKey() const { return root_; }
  // Closes the current key.
  void SetRootKey(RegistryRoot root);
  RegistryAccess Access() const { return access_; }
  void SetAccess(RegistryAccess access) { access_ = access; }

  // A path starting with "\" is taken from the root, others from the current key when one is
  // open. Returns false when the key does not exist (and may not or cannot be created).
  bool OpenKey(const std::string& key, bool can_create);
  bool OpenKeyReadOnly(const std::string& key);
  void CloseKey();
  bool HasCurrentKey() const { return open_; }
  const std::string& CurrentPath() const { return current_; }

  bool KeyExists(const std::string& key) const;
  bool ValueExists(const std::string& name) const;
  std::vector<std::string> GetKeyNames() const;
  std::vector<std::string> GetValueNames() const;
  RegValueType GetDataType(const std::string& name) const;

  // A missing value reads as empty text; a value of another type throws RegistryError.
  std::string ReadString(const std::string& name) const;
  // Missing or of another type: RegistryError.
  int32_t ReadInteger(const std::string& name) const;
  std::vector<uint8_t> ReadBinaryData(const std::string& name) const;
  // Ini-style read of a string below the current key: `section` is a subkey (empty: the key
  // itself); the default when missing or not a string.
  std::string ReadString(const std::string& section, const std::string& name,
                         const std::string& default_value) const;

  // Throw RegistryError when no key is open, the access is Read or the write fails.
  void WriteString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBinaryData(const std::string& name, std::span<const uint8_t> data);
  // Ini-style write of a string value below the current key.
  void WriteString(const std::string& section, const std::string& name, const std::string& value);
  bool DeleteValue(const std::string& name);
  // Deletes a key (relative like OpenKey) with its subkeys.
  bool DeleteKey(const std::string& key);

 private:
  std::string Resolve(const std::string& key) const;
  const std::string& RequireKey() const;
  void RequireWrite() const;

  RegistryRoot root_;
  RegistryAccess access_;
  bool open_ = false;
  bool read_only_key_ = false;
  std::string current_;
};

// The program's shared registry object (root HKEY_CURRENT_USER, full access). A caller that
// changes its root or access restores both before it returns. Its root, access and open key are
// not locked: only the GUI thread (the start-up, the installer options and the mobile export)
// may use it; another thread makes a Registry of its own (the parsed files they share are
// locked).
Registry& AppRegistry();

}  // namespace pelorin
