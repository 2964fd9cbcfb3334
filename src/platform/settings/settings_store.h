#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin {

// The ini-style interface every reader and writer of settings uses: a section, a key, a typed
// value and a default. The empty section is the store's default section. A missing or
// unreadable value is never an error: readers return their default. Writers throw
// pelorin::Exception when the value cannot be stored (callers that bracket their writes with
// OpenSettings(true) skip them when it returns false).
//
// A group for writing runs from an Open(true) that succeeds to the next Close (a further Open
// goes on with it; groups do not nest, the first Close ends it). Its changes are kept in memory,
// reads see them (in registry mode every registry read of the process does), and Close writes
// them all in one locked update of the store's file: a group of many settings costs one save,
// and writers in other processes still lose nothing. A write that cannot be stored then fails at
// Close, with the exception it would have thrown outside a group (the file stays as it was and
// the group's changes are gone); names are still checked by each write. Outside a group for
// writing every write goes to the file at once. A store that goes while its group is open
// writes the group's changes (a failure is dropped then).
class SettingsStore {
 public:
  virtual ~SettingsStore() = default;

  virtual std::string ReadString(const std::string& section, const std::string& key,
                                 const std::string& default_value) = 0;
  virtual void WriteString(const std::string& section, const std::string& key,
                           const std::string& value) = 0;
  // Decimal text (or a 32-bit registry value); anything that is not a number gives the default.
  virtual int32_t ReadInteger(const std::string& section, const std::string& key,
                              int32_t default_value);
  virtual void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  // Stored as "1"/"0", read as an integer not equal to 0.
  bool ReadBool(const std::string& section, const std::string& key, bool default_value);
  void WriteBool(const std::string& section, const std::string& key, bool value);

  virtual bool ValueExists(const std::string& section, const std::string& key) = 0;
  virtual bool SectionExists(const std::string& section) = 0;
  // Key names of a section, in stored order.
  virtual std::vector<std::string> ReadSection(const std::string& section) = 0;
  virtual std::vector<std::string> ReadSections() = 0;
  virtual void DeleteKey(const std::string& section, const std::string& key) = 0;
  virtual void EraseSection(const std::string& section) = 0;

  // The OpenSettings/CloseSettings pair of the global store; see below. Close writes the
  // group's changes and throws pelorin::Exception when they cannot be written.
  [[nodiscard]] virtual bool Open(bool for_write) = 0;
  virtual void Close() = 0;
  virtual bool IsIniFile() const = 0;
  // What the user should hear of once about the store (writes it keeps in memory because its
  // file cannot take them); empty after it was taken.
  virtual std::optional<std::string> TakeNotice() { return std::nullopt; }
};

// The portable store: an ini file (Windows private-profile semantics) in which the empty section
// is "Options". Also serves other ini files of the program (the administrators' file).
class TAppIniFile : public SettingsStore {
 public:
  explicit TAppIniFile(std::string file_name);
  ~TAppIniFile() override;

  const std::string& FileName() const { return file_name_; }

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  bool ValueExists(const std::string& section, const std::string& key) override;
  bool SectionExists(const std::string& section) override;
  std::vector<std::string> ReadSection(const std::string& section) override;
  std::vector<std::string> ReadSections() override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void EraseSection(const std::string& section) override;
  // for_write: tests that the file can be written (never truncates it); else always true.
  [[nodiscard]] bool Open(bool for_write) override;
  void Close() override;
  bool IsIniFile() const override { return true; }
  std::optional<std::string> TakeNotice() override;

  // Problems met reading the file the last time it was parsed (damaged lines and the like).
  std::vector<std::string> LoadWarnings();

 private:
  class Impl;
  std::string file_name_;
  std::unique_ptr<Impl> impl_;
};

// The registry store: the key "Software\Brevanta\Pelorin" of the current user; the empty section
// is that key, any other section a subkey of that name ("\" in it makes nested subkeys).
// Integers are 32-bit values; texts and Booleans are string values.
class RegistrySettingsStore : public SettingsStore {
 public:
  explicit RegistrySettingsStore(std::string base_key = "Software\\Brevanta\\Pelorin");
  ~RegistrySettingsStore() override;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& default_value) override;
  void WriteString(const std::string& section, const std::string& key,
                   const std::string& value) override;
  int32_t ReadInteger(const std::string& section, const std::string& key,
                      int32_t default_value) override;
  void WriteInteger(const std::string& section, const std::string& key, int32_t value) override;
  bool ValueExists(const std::string& section, const std::string& key) override;
  bool SectionExists(const std::string& section) override;
  std::vector<std::string> ReadSection(const std::string& section) override;
  std::vector<std::string> ReadSections() override;
  void DeleteKey(const std::string& section, const std::string& key) override;
  void EraseSection(const std::string& section) override;
  // Opens the base key, creating it when for_write; false when it does not open.
  [[nodiscard]] bool Open(bool for_write) override;
  void Close() override;
  bool IsIniFile() const override { return false; }

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// Name of the default section of ini files.
inline constexpr const char kDefaultIniSection[] = "Options";
// Key of the program's settings under the current user.
inline constexpr const char kSettingsKey[] = "Software\\Brevanta\\Pelorin";

// The global settings store. Made on first use (or by CreateAppSettings): the ini file named like
// the program module with ".ini" in the program's folder when it exists (portable use), else the
// registry store. The choice holds until FreeAppSettings. Making and freeing the store is locked,
// so any thread may call these three; the store itself (its open group, reads and writes) is not
// locked, and the program reads and writes its settings on the GUI thread only.
SettingsStore& AppSettings();
void CreateAppSettings();
void FreeAppSettings();
// Path of the portable settings file that exists beside the program, or empty.
std::string FindPortableSettingsFile();

// Every group of reads or writes is bracketed by these; when OpenSettings returns false the
// group is skipped and the defaults apply. CloseSettings writes the group's changes and throws
// pelorin::Exception when that fails.
[[nodiscard]] bool OpenSettings(bool for_write);
void CloseSettings();

// Opens the global store on construction and closes it on destruction. When the group's changes
// cannot be written, the exception leaves the scope, as that of a failed write would; while
// another exception is already leaving it, that one goes on and the failure is dropped.
class SettingsGroup {
 public:
  explicit SettingsGroup(bool for_write)
      : open_(OpenSettings(for_write)), exceptions_(std::uncaught_exceptions()) {}
  ~SettingsGroup() noexcept(false);
  SettingsGroup(const SettingsGroup&) = delete;
  SettingsGroup& operator=(const SettingsGroup&) = delete;
  bool IsOpen() const { return open_; }
  explicit operator bool() const { return open_; }

 private:
  bool open_;
  int exceptions_;  // exceptions on their way when the group began
};

}  // namespace pelorin
