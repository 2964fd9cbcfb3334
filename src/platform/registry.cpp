/*
 * A registry of keys and values kept in a few files. The functions in namespace registry hold no
 * position: HiveFile picks the file for a root and key, reads go through HiveCache, and writes go
 * through Change, which edits the file's text and puts the result into the cache. The Registry
 * class adds an open key on top, resolves relative names against it and checks write access before
 * it calls those functions. Policy keys can be read but not changed, and are read only from a file
 * that passes the trust check.
 */
#include "platform/registry.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/config_dirs.h"
#include "platform/file_snapshot.h"
#include "platform/locked_update.h"
#include "platform/text.h"
#include "platform/trusted_file.h"

namespace pelorin {

namespace {

struct LoadedHive {
  FileSnapshot snapshot;
  // Stays true in the cached entry; Get clears it only in the copy it returns.
  bool trusted = true;
  // Replaced as a whole, never edited, so a reader that still holds an earlier document can go on
  // using it.
  std::shared_ptr<const RegistryDocument> document;
  std::vector<std::string> warnings;
};

// Parsed registry files, shared by every reader in the process; a file is parsed again when it
// changed on disk.
class HiveCache {
 public:
  static HiveCache& Instance() {
    static HiveCache cache;
    return cache;
  }

  LoadedHive Get(const std::string& path, bool must_be_trusted) {
    std::string why;
    // Judged on each call rather than cached, as the same file can hold policy keys and other
    // keys, and only the former need it.
    const bool trusted = !must_be_trusted || IsTrustedSystemFile(path, &why);
    std::lock_guard lock(mutex_);
    LoadedHive& hive = hives_[path];
    // Taken before the file is read: a change during the read then leaves an older snapshot
    // behind, and the next call parses again.
    const FileSnapshot now = FileSnapshot::Of(path);
    if (!hive.document || !(now == hive.snapshot)) {
      std::vector<std::string> warnings;
      std::string bytes;
      try {
        bytes = ReadFileIfExists(path, RegistryDocument::kMaxFileSize + 1);
      } catch (const SystemError& error) {
        // A file that cannot be read counts as empty, with the error as its warning. This result
        // is cached too, until the snapshot differs.
        warnings.push_back(error.Message());
      }
      hive.document = std::make_shared<RegistryDocument>(RegistryDocument::Parse(bytes, &warnings));
      hive.warnings = std::move(warnings);
      hive.snapshot = now;
    }
    // A copy, so that hiding an untrusted file below leaves the parsed document in the cache for
    // callers that need no trust.
    LoadedHive result = hive;
    if (!trusted) {
      result.trusted = false;
      result.document = std::make_shared<RegistryDocument>();
      result.warnings = {"policies in " + path + " are ignored: " + why};
      // Having no policy file is the normal case and deserves no warning.
      if (!now.exists) result.warnings.clear();
    }
    return result;
  }

  // Caches the text just written, so that this process sees its own change without reading the
  // file again.
  void Store(const std::string& path, const std::string& content) {
    std::lock_guard lock(mutex_);
    LoadedHive& hive = hives_[path];
    hive.warnings.clear();
    hive.document =
        std::make_shared<RegistryDocument>(RegistryDocument::Parse(content, &hive.warnings));
    hive.snapshot = FileSnapshot::Of(path);
  }

 private:
  std::mutex mutex_;
  std::map<std::string, LoadedHive> hives_;
};

std::shared_ptr<const RegistryDocument> Document(RegistryRoot root, const std::string& key) {
  bool trusted = false;
  const std::string path = registry::HiveFile(root, key, &trusted);
  return HiveCache::Instance().Get(path, trusted).document;
}

// The callback returns whether it changed the document; on false the text is left as it was.
// SystemError leaves here as RegistryError, so callers see one kind of error for a failed write.
void Change(RegistryRoot root, const std::string& key,
            const std::function<bool(RegistryDocument&)>& change) {
  if (registry::IsPolicyPath(key)) {
    throw RegistryError("Policy keys are read-only: " + key);
  }
  const std::string path = registry::HiveFile(root, key);
  try {
    // Only the user's own folder is created; for the other roots no folder is made.
    if (root == RegistryRoot::CurrentUser) CreateFolders(UserConfigFolder());
    SafeSaveOptions options;
    options.mode = 0600;
    const std::string content = UpdateFileLocked(
        path, RegistryDocument::kMaxFileSize,
        [&](std::string& text) {
          // Parses the text handed in by the update, not the cached document, which may be older
          // than the file.
          RegistryDocument doc = RegistryDocument::Parse(text);
          if (!change(doc)) return false;
          text = doc.Serialize();
          return true;
        },
        options);
    HiveCache::Instance().Store(path, content);
  } catch (const SystemError& error) {
    throw RegistryError("Cannot change the registry key " + key + ": " + error.Message());
  }
}

}  // namespace

namespace registry {

bool IsPolicyPath(const std::string& key) {
  const std::string path = FoldCase(RegistryDocument::NormalizePath(key));
  // The second test includes the separator, so "Software\PoliciesX" is an ordinary key while
  // "Software\Policies\X" is a policy key.
  return path == "software\\policies" || path.rfind("software\\policies\\", 0) == 0;
}

// For the current user, policy keys live in a file of their own in the system folder, so listing
// "Software" there does not show what that file holds. For the other roots they share the file
// with the ordinary keys, and only the trust flag differs.
std::string HiveFile(RegistryRoot root, const std::string& key, bool* must_be_trusted) {
  const bool policy = IsPolicyPath(key);
  if (must_be_trusted) *must_be_trusted = policy;
  switch (root) {
    case RegistryRoot::CurrentUser:
      if (policy) return SystemConfigFolder() + "/policies/" + CurrentUserName() + ".reg";
      return UserConfigFolder() + "/registry.reg";
    case RegistryRoot::LocalMachine:
      return SystemConfigFolder() + "/machine.reg";
    case RegistryRoot::ClassesRoot:
      return SystemConfigFolder() + "/classes.reg";
  }
  return {};
}

std::vector<std::string> Warnings(RegistryRoot root, const std::string& key) {
  bool trusted = false;
  const std::string path = HiveFile(root, key, &trusted);
  return HiveCache::Instance().Get(path, trusted).warnings;
}

std::optional<RegValue> QueryValue(RegistryRoot root, const std::string& key,
                                   const std::string& name) {
  const auto doc = Document(root, key);
  const RegValue* value = doc->FindValue(key, name);
  if (!value) return std::nullopt;
  // Copied out, since the pointer leads into a document that doc may be the last to hold.
  return *value;
}

bool KeyExists(RegistryRoot root, const std::string& key) {
  return Document(root, key)->KeyExists(key);
}

std::vector<std::string> SubkeyNames(RegistryRoot root, const std::string& key) {
  return Document(root, key)->SubkeyNames(key);
}

std::vector<std::string> ValueNames(RegistryRoot root, const std::string& key) {
  return Document(root, key)->ValueNames(key);
}

void CreateKey(RegistryRoot root, const std::string& key) {
  RegistryDocument::ValidatePath(key);
  Change(root, key, [&](RegistryDocument& doc) { return doc.CreateKey(key); });
}

void SetValue(RegistryRoot root, const std::string& key, const RegValue& value) {
  RegistryDocument::ValidatePath(key);
  Change(root, key, [&](RegistryDocument& doc) { return doc.SetValue(key, value); });
}

bool DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) {
  // A missing value ends here without a write. This also means that a policy key gives false for a
  // missing value, but makes Change throw for an existing one.
  if (!QueryValue(root, key, name)) return false;
  bool deleted = false;
  // The answer comes from the document being edited, as another process may have deleted the value
  // since the check above.
  Change(root, key, [&](RegistryDocument& doc) { return deleted = doc.DeleteValue(key, name); });
  return deleted;
}

bool DeleteKey(RegistryRoot root, const std::string& key) {
  if (!KeyExists(root, key)) return false;
  bool deleted = false;
  Change(root, key, [&](RegistryDocument& doc) { return deleted = doc.DeleteKey(key); });
  return deleted;
}

}  // namespace registry

Registry::Registry(RegistryRoot root, RegistryAccess access) : root_(root), access_(access) {}

void Registry::SetRootKey(RegistryRoot root) {
  // The open path belongs to the old root and must not be looked up in the new one.
  CloseKey();
  root_ = root;
}

// With "Software\A" open, "B" means "Software\A\B", while "\B" starts at the root again. With no
// key open, every name starts at the root.
std::string Registry::Resolve(const std::string& key) const {
  if (!key.empty() && key.front() == '\\') return RegistryDocument::NormalizePath(key);
  if (open_ && !current_.empty()) return RegistryDocument::NormalizePath(current_ + "\\" + key);
  return RegistryDocument::NormalizePath(key);
}

bool Registry::OpenKey(const std::string& key, bool can_create) {
  const std::string path = Resolve(key);
  try {
    if (!registry::KeyExists(root_, path)) {
      if (!can_create || access_ == RegistryAccess::Read || path.empty()) return false;
      registry::CreateKey(root_, path);
    }
  } catch (const Exception&) {
    return false;
  }
  // Set only after success, so a failed call leaves the key opened before in place.
  current_ = path;
  open_ = true;
  // A policy key opens even with write access, but RequireWrite then refuses to change it.
  read_only_key_ = access_ == RegistryAccess::Read || registry::IsPolicyPath(path);
  return true;
}

bool Registry::OpenKeyReadOnly(const std::string& key) {
  const std::string path = Resolve(key);
  if (!registry::KeyExists(root_, path)) return false;
  current_ = path;
  open_ = true;
  // Bars writing through this key even on an object with write access, until another key is opened
  // or this one is closed.
  read_only_key_ = true;
  return true;
}

void Registry::CloseKey() {
  open_ = false;
  read_only_key_ = false;
  current_.clear();
}

bool Registry::KeyExists(const std::string& key) const {
  return registry::KeyExists(root_, Resolve(key));
}

// Guards the calls that make no sense without a key. The reference is to current_ itself, so it
// changes with the next open or close.
const std::string& Registry::RequireKey() const {
  if (!open_) throw RegistryError("No registry key is open");
  return current_;
}

void Registry::RequireWrite() const {
  RequireKey();
  if (read_only_key_ || access_ == RegistryAccess::Read) {
    throw RegistryError("The registry key " + current_ + " is open for reading only");
  }
}

bool Registry::ValueExists(const std::string& name) const {
  return open_ && registry::QueryValue(root_, current_, name).has_value();
}

std::vector<std::string> Registry::GetKeyNames() const {
  // With no key open this lists the root's top keys, whereas GetValueNames gives nothing.
  return open_ ? registry::SubkeyNames(root_, current_) : registry::SubkeyNames(root_, "");
}

std::vector<std::string> Registry::GetValueNames() const {
  return open_ ? registry::ValueNames(root_, current_) : std::vector<std::string>{};
}

RegValueType Registry::GetDataType(const std::string& name) const {
  if (!open_) return RegValueType::None;
  const auto value = registry::QueryValue(root_, current_, name);
  return value ? value->type : RegValueType::None;
}

std::string Registry::ReadString(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  // A missing value reads as empty; only one of another type throws.
  if (!value) return {};
  if (value->type != RegValueType::String) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  return value->text;
}

int32_t Registry::ReadInteger(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  // Here a missing value throws as well, unlike in the text and binary readers.
  if (!value || value->type != RegValueType::Integer) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  // WriteInteger stores the 32 bits unsigned: -1 is kept as 4294967295 and comes back as -1.
  return static_cast<int32_t>(value->integer);
}

std::vector<uint8_t> Registry::ReadBinaryData(const std::string& name) const {
  const auto value = registry::QueryValue(root_, RequireKey(), name);
  if (!value) return {};
  if (value->type != RegValueType::Binary) {
    throw RegistryError("Invalid data type for '" + name + "'");
  }
  return value->binary;
}

// The lenient reader: a missing value or one of another type gives the default, and no key has to
// be open. With "Software\A" open, the section "UI" reads from "Software\A\UI".
std::string Registry::ReadString(const std::string& section, const std::string& name,
                                 const std::string& default_value) const {
  const std::string base = open_ ? current_ : std::string();
  const std::string key =
      section.empty() ? base : RegistryDocument::NormalizePath(base + "\\" + section);
  const auto value = registry::QueryValue(root_, key, name);
  if (!value || value->type != RegValueType::String) return default_value;
  return value->text;
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  RequireWrite();
  registry::SetValue(root_, current_, RegValue::String(name, value));
}

void Registry::WriteInteger(const std::string& name, int32_t value) {
  RequireWrite();
  registry::SetValue(root_, current_, RegValue::Integer(name, static_cast<uint32_t>(value)));
}

void Registry::WriteBinaryData(const std::string& name, std::span<const uint8_t> data) {
  RequireWrite();
  registry::SetValue(root_, current_,
                     RegValue::Binary(name, std::vector<uint8_t>(data.begin(), data.end())));
}

void Registry::WriteString(const std::string& section, const std::string& name,
                           const std::string& value) {
  RequireWrite();
  const std::string key =
      section.empty() ? current_ : RegistryDocument::NormalizePath(current_ + "\\" + section);
  // RequireWrite has judged only the open key; Change checks the joined path, so a section that
  // leads into the policies is still refused.
  registry::SetValue(root_, key, RegValue::String(name, value));
}

bool Registry::DeleteValue(const std::string& name) {
  RequireWrite();
  return registry::DeleteValue(root_, current_, name);
}

bool Registry::DeleteKey(const std::string& key) {
  // Needs no open key, so only the object's access is checked here; a policy key that exists is
  // refused by Change.
  if (access_ == RegistryAccess::Read) throw RegistryError("The registry is open for reading only");
  return registry::DeleteKey(root_, Resolve(key));
}

// One object for the whole process, made at first use. Its open key is shared by all callers, so
// each must open its own key before it reads or writes by name.
Registry& AppRegistry() {
  static Registry registry(RegistryRoot::CurrentUser, RegistryAccess::ReadWrite);
  return registry;
}

}  // namespace pelorin
