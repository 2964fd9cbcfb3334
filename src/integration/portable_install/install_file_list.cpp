/*
 * Works out which files an install copies and what each is called on the device, without copying
 * anything. CurrentProgramFiles gathers the paths of the running program and its language pack,
 * and PlanInstallFiles turns them and the user's options into pairs of source path and relative
 * target. Optional files are checked on disk and left out when missing; the program and the
 * language pack are listed unchecked, so that their absence shows up as a failed copy.
 */
#include "integration/portable_install/install_file_list.h"

#include <dirent.h>

#include <algorithm>
#include <filesystem>

#include "gui/languages/language_manager.h"
#include "gui/languages/locale_ids.h"
#include "gui/services/shared_state.h"
#include "integration/portable_install/install_options.h"
#include "platform/files/path_exists.h"
#include "platform/program/program_launcher.h"
#include "platform/program/program_paths.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

constexpr const char* kIntegrationFiles[] = {"GenPwd.htm", "InsPwd.htm", "SavePwd.htm",
                                             "ZqHelper.dll"};
constexpr const char* kMozillaFiles[] = {"vornak.manifest",    "contents.rdf",
                                         "ostrevanOverlay.js", "ostrevanOverlay.xul",
                                         "IOstvExtension.xpt", "OstvExtension.dll"};
constexpr const char* kReportFolders[] = {"Reports/Passwords", "Reports/ChangesLog"};

// The report templates of a folder, sorted so that the order does not depend on the disk.
std::vector<std::string> TemplatesIn(const std::string& folder) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, so an install without report templates
  // still goes on.
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // Something has to stand before the extension: "a.rpt" is taken, a file named just ".rpt" is
      // not. Folders with a matching name are left out by the file check.
      if (name.size() > 4 && SameText(name.substr(name.size() - 4), ".rpt") &&
          IsRegularFile(folder + "/" + name)) {
        names.push_back(name);
      }
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

std::vector<InstallFile> PlanInstallFiles(const InstallOptions& options,
                                          const ProgramFiles& program) {
  std::vector<InstallFile> files;
  const std::string from = program.program_folder + "/";
  // For files the portable copy can do without: a missing one is passed over without a message.
  auto add_if_there = [&](const std::string& source, const std::string& target) {
    if (IsRegularFile(source)) files.push_back({source, target});
  };
  files.push_back({program.module_file, kPortableProgramName});
  // The launched program is found by the module file's own name plus the suffix. The same suffix
  // goes on the new name, so the pair still matches after the renaming. When no such file exists,
  // the module file is copied alone.
  add_if_there(program.module_file + kLaunchedProgramSuffix,
               std::string(kPortableProgramName) + kLaunchedProgramSuffix);
  add_if_there(from + "RaDude.dll", "RaDude.dll");
  if (options.install_integration) {
    for (const char* name : kIntegrationFiles) add_if_there(from + name, name);
    // The overload with an error code answers false for a missing or unreadable folder, where the
    // other one could throw and end the planning.
    if (std::error_code ignored; std::filesystem::is_directory(from + "mozilla", ignored)) {
      for (const char* name : kMozillaFiles) {
        add_if_there(from + "mozilla/" + name, std::string("mozilla/") + name);
      }
    }
  }
  if (options.install_reports) {
    for (const char* folder : kReportFolders) {
      for (const std::string& name : TemplatesIn(from + folder)) {
        files.push_back({from + folder + "/" + name, std::string(folder) + "/" + name});
      }
    }
  }
  // The abbreviation alone decides whether there is a pack. With "DEU" it is copied as
  // "pelorin.DEU", following the program's new name.
  if (!program.language_ext.empty()) {
    files.push_back(
        {program.language_file, std::string(kPortableProgramName) + "." + program.language_ext});
  }
  return files;
}

ProgramFiles CurrentProgramFiles() {
  ProgramFiles program;
  program.module_file = ModuleFileName();
  program.program_folder = ProgramFolder();
  const gui::SharedState& shared = gui::SharedRunState();
  // An empty file name stands for the built-in language: both language fields stay empty, and
  // PlanInstallFiles then adds no pack.
  if (!shared.CurrentLanguage.FileName.empty()) {
    program.language_ext = LanguageExtFromLCID(shared.CurrentLanguage.LangId);
    // Without a language manager the file name recorded for the current language is used as it is.
    program.language_file = shared.LanguageManager != nullptr
                                ? shared.LanguageManager->LanguageFileName(program.language_ext)
                                : shared.CurrentLanguage.FileName;
  }
  return program;
}

}  // namespace pelorin
