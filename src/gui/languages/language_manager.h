#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/languages/language_errors.h"
#include "gui/languages/language_file.h"

namespace pelorin {

// One interface language: the program's own (no file name) or a language pack.
struct TDLLInfoItem {
  std::string FileName;
  uint32_t LangId = 0;
  uint32_t Value = 0;
  std::string Name;
  std::u16string WideName;
  uint32_t Extra = 0;
};

class TDLLInfoList {
 public:
  size_t Count() const { return items_.size(); }
  TDLLInfoItem& GetItem(size_t index) { return *items_.at(index); }
  void Add(std::unique_ptr<TDLLInfoItem> item) { items_.push_back(std::move(item)); }
  void Delete(size_t index) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index)); }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<TDLLInfoItem>> items_;
};

// Language packs are data files named like the program with the language's abbreviation as
// extension ("pelorin.DEU") in the language folder; "pelorin.NTV" there, when it exists, names
// the program's built-in language. A pack is read and checked as data and its texts replace the
// built-in ones for the whole process; nothing of it is ever run.
class TKLocUtils {
 public:
  // The language folder starts as the program's folder.
  TKLocUtils();

  void SetLanguageFolder(const std::string& folder) { folder_ = folder; }
  const std::string& LanguageFolder() const { return folder_; }
  TDLLInfoList& List() { return list_; }

  // The file of a language extension (found ignoring case, as the names are written by hand),
  // or the name it would have when there is none.
  std::string LanguageFileName(const std::string& ext) const;
  bool LanguageFileExists(const std::string& ext) const;

  // The language id of the built-in language: from the native-language file when it exists,
  // else the program's own record.
  uint16_t NativeLanguageId() const;
  // Makes the pack of `ext` the source of every text. Raises ELULoadResLibError when it cannot
  // be read or is damaged; the texts in use then stay as they were.
  void SwitchLanguageByExt(const std::string& ext);
  // The built-in texts again.
  void UseExecutableResources();
  // The language whose texts are in use now.
  TDLLInfoItem CurrentLanguageInfo();
  // Lists the program's language first, then every readable pack of the folder (files named
  // like the program with an extension other than .ntv, .exe, .~ex and .bak); unreadable files
  // are skipped. False when the folder does not exist or `list` is nullptr.
  bool EnumLanguageDLLs(TDLLInfoList* list) const;

 private:
  std::string folder_;
  std::string exe_name_;  // file name of the program without folder and extension
  TDLLInfoList list_;
  TDLLInfoItem current_;
  std::string current_file_;  // the pack in use; empty = the built-in texts
  LanguageRecord current_record_;
};

// The choice at start-up: the setting "Language", else the installer's "InstLanguage" (a locale
// id), else the user's locale; the built-in language when that is it, a pack when one exists
// (an explicitly chosen pack that fails is reported; one found by locale fails silently), and
// never a pack of another build. Errors are shown and start-up goes on.
void ChooseInterfaceLanguage();
// Ends the language of the run (the built-in texts again).
void FreeInterfaceLanguage();

}  // namespace pelorin
