/*
 * Finds language packs, puts one pack's texts in force for the whole process and picks the
 * language at start-up. TKLocUtils keeps the record and path of the pack in use, while the texts
 * themselves go to SetResourceStrings, so the two have to change together. ChooseInterfaceLanguage
 * creates the manager in the shared run state, works out an extension, switches to its pack and
 * then drops a pack whose build tag differs. FreeInterfaceLanguage undoes this at the end.
 */
#include "gui/languages/language_manager.h"

#include <dirent.h>

#include <algorithm>

#include "gui/dialogs/message_box.h"
#include "gui/languages/locale_ids.h"
#include "gui/languages/resource_strings.h"
#include "gui/services/shared_state.h"
#include "platform/files/checked_io.h"
#include "platform/files/path_exists.h"
#include "platform/program/program_paths.h"
#include "platform/settings/settings_store.h"
#include "platform/text_time/number_text.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr char kNativeExt[] = "NTV";

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string WithoutExtension(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
  }
  // readdir promises no order; sorting makes the choice between names that differ only in case
  // repeatable: "pelorin.DEU" comes before "pelorin.deu".
  std::sort(names.begin(), names.end());
  return names;
}

TDLLInfoItem ItemOf(const LanguageRecord& r, const std::string& file_name) {
  TDLLInfoItem item;
  item.FileName = file_name;
  item.LangId = r.lang_id;
  item.Value = r.value;
  item.Name = r.name;
  item.WideName = r.wide_name;
  item.Extra = r.extra;
  return item;
}

// Reads and checks a whole pack (a file larger than any pack is refused unread).
LanguagePack ReadPack(const std::string& path) {
  bool truncated = false;
  const std::string bytes = ReadFileBytes(path, kMaxLanguagePackSize, &truncated);
  if (truncated) {
    throw ELUInvalidResLibrary(LoadResString("Invalid resource file format") + "\r\n" +
                               LoadResString("The file is too large."));
  }
  return ParseLanguagePack(bytes);
}

}  // namespace

TKLocUtils::TKLocUtils()
    : folder_(ProgramFolder()), exe_name_(WithoutExtension(FileNameOf(ModuleFileName()))) {
  current_record_ =
      ParseLanguageRecord(BuiltInLanguageRecord(kLibraryRecordMagic), kLibraryRecordMagic);
  current_ = ItemOf(current_record_, "");
}

std::string TKLocUtils::LanguageFileName(const std::string& ext) const {
  const std::string wanted = exe_name_ + "." + ext;
  for (const std::string& name : FolderEntries(folder_)) {
    if (SameText(name, wanted) && IsRegularFile(folder_ + "/" + name)) {
      return folder_ + "/" + name;
    }
  }
  return folder_ + "/" + wanted;
}

bool TKLocUtils::LanguageFileExists(const std::string& ext) const {
  return IsRegularFile(LanguageFileName(ext));
}

uint16_t TKLocUtils::NativeLanguageId() const {
  // A damaged native-language file raises here; it does not fall back to the built-in id.
  if (LanguageFileExists(kNativeExt)) {
    return ReadPack(LanguageFileName(kNativeExt)).record.lang_id;
  }
  return kBuiltInLangId;
}

void TKLocUtils::SwitchLanguageByExt(const std::string& ext) {
  const std::string path = LanguageFileName(ext);
  // Read into a local first, so a failure leaves the record, path and texts untouched.
  LanguagePack pack;
  try {
    pack = ReadPack(path);
  } catch (const std::exception& e) {
    throw ELULoadResLibError(
        FormatText(LoadResString("Error loading resource file \"%s\""), {path}) + "\r\n" +
        e.what());
  }
  current_record_ = pack.record;
  current_file_ = path;
  SetResourceStrings(std::make_shared<const StringTable>(std::move(pack.strings)));
}

void TKLocUtils::UseExecutableResources() {
  SetResourceStrings(nullptr);
  current_file_.clear();
  current_record_ =
      ParseLanguageRecord(BuiltInLanguageRecord(kLibraryRecordMagic), kLibraryRecordMagic);
}

TDLLInfoItem TKLocUtils::CurrentLanguageInfo() {
  current_ = ItemOf(current_record_, current_file_);
  return current_;
}

bool TKLocUtils::EnumLanguageDLLs(TDLLInfoList* list) const {
  // Tested before Clear(), so on false the caller's list keeps its items.
  if (list == nullptr || !FolderExists(folder_)) {
    return false;
  }
  list->Clear();
  list->Add(std::make_unique<TDLLInfoItem>(
      ItemOf(ParseLanguageRecord(BuiltInLanguageRecord(kExeRecordMagic), kExeRecordMagic), "")));
  const std::string prefix = exe_name_ + ".";
  for (const std::string& name : FolderEntries(folder_)) {
    if (name.size() <= prefix.size() || !SameText(name.substr(0, prefix.size()), prefix)) {
      continue;
    }
    // Starts at the prefix's own dot: for "pelorin.DEU" the prefix has 8 characters and substr(7)
    // gives ".DEU", which is then folded for the comparison.
    const std::string ext = FoldCase(name.substr(prefix.size() - 1));
    if (ext == ".ntv" || ext == ".exe" || ext == ".~ex" || ext == ".bak") {
      continue;
    }
    const std::string path = folder_ + "/" + name;
    if (!IsRegularFile(path)) {
      continue;
    }
    try {
      // Packs of another build are listed too, since the build tag is not compared here.
      list->Add(std::make_unique<TDLLInfoItem>(ItemOf(ReadPack(path).record, path)));
    } catch (const std::exception&) {
      // Not a language pack of ours: not listed.
    }
  }
  return true;
}

void ChooseInterfaceLanguage() {
  gui::SharedState& state = gui::SharedRunState();
  try {
    state.LanguageManager = std::make_unique<TKLocUtils>();
    // The built-in texts come first, so a path below that does not switch leaves them in use.
    state.LanguageManager->UseExecutableResources();
    const std::string lang_folder = ProgramFolder() + "/Lang";
    if (FolderExists(lang_folder)) {
      state.LanguageManager->SetLanguageFolder(lang_folder);
    }
    std::string ext;
    bool from_setting = false;
    {
      SettingsGroup settings(false);
      if (settings) {
        ext = AppSettings().ReadString("", "Language", "");
        // Only "Language" counts as an explicit choice; a failing pack found through
        // "InstLanguage" or the locale stays unreported.
        from_setting = !ext.empty();
        if (ext.empty()) {
          const std::string installer = AppSettings().ReadString("", "InstLanguage", "");
          if (!installer.empty()) {
            const std::optional<int32_t> lcid = ParseInt32(installer);
            if (!lcid) {
              // Ends the choice through the outer handler: the error is shown, the locale is not
              // tried and the built-in texts stay.
              throw Exception(
                  FormatText(LoadResString("'%s' is not a valid integer value"), {installer}));
            }
            // "1031" is 0x0407 and gives "DEU"; an unlisted id gives an empty extension, so the
            // locale decides below.
            ext = LanguageExtFromLCID(static_cast<uint32_t>(*lcid));
          }
        }
      }
    }
    if (ext.empty()) {
      ext = LanguageExtFromLCID(UserDefaultLCID());
    }
    // Without a native-language file the id is 9, which becomes "EN". "ENU" therefore does not
    // match here and goes on to the file test; with no such file the built-in texts stay.
    if (SameText(ext, LanguageExtFromLCID(state.LanguageManager->NativeLanguageId()))) {
      state.LanguageManager->UseExecutableResources();
    } else if (!ext.empty() && state.LanguageManager->LanguageFileExists(ext)) {
      try {
        state.LanguageManager->SwitchLanguageByExt(ext);
      } catch (...) {
        if (from_setting) {
          ShowError("");
        }
      }
    }
  } catch (...) {
    ShowError("");
  }
  // A pack of another build is never used.
  try {
    state.ExeLanguageValue =
        ParseLanguageRecord(BuiltInLanguageRecord(kExeRecordMagic), kExeRecordMagic).value;
    // Runs even when the choice above failed, in a try of its own; the manager may be null if
    // creating it threw.
    if (state.LanguageManager != nullptr &&
        state.LanguageManager->CurrentLanguageInfo().Value != state.ExeLanguageValue) {
      state.LanguageManager->UseExecutableResources();
    }
  } catch (...) {
  }
  if (state.LanguageManager != nullptr) {
    // Copied after the build check, so it names the language really in use.
    state.CurrentLanguage = state.LanguageManager->CurrentLanguageInfo();
  }
}

void FreeInterfaceLanguage() {
  gui::SharedState& state = gui::SharedRunState();
  if (state.LanguageManager != nullptr) {
    // Must come before the reset: the texts are held outside the manager, and destroying it would
    // not bring the built-in ones back.
    state.LanguageManager->UseExecutableResources();
  }
  state.LanguageManager.reset();
  state.CurrentLanguage = TDLLInfoItem();
}

}  // namespace pelorin
