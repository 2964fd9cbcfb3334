/*
 * Works out the text of a database's tree node from the database list and the configured folders.
 * Both public functions first settle whether another listed database has the same name, then leave
 * the text to one shared helper, so a single caption and the whole batch come out alike. Folder
 * numbers are looked up just for namesakes.
 */
#include "shell/databases/database_node_caption.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "database/file/pwd_base.h"
#include "gui/languages/resource_strings.h"
#include "platform/program/app_paths.h"
#include "platform/settings/database_locations.h"
#include "shell/databases/database_discovery.h"

namespace pelorin::shell {

namespace {

// Makes two spellings of a folder comparable as text: "/data/./db/" becomes "/data/db". The loop
// is needed because normalizing keeps a final slash, which parent_path() does not give; a lone "/"
// stays. Links are not resolved and letter case counts.
std::string NormalFolder(const std::string& path) {
  std::string normal = std::filesystem::path(ExpandAppPath(path)).lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') {
    normal.pop_back();
  }
  return normal;
}

// The 1-based place of the database's folder among the database folders, or 0.
size_t FolderNumber(const TPwdBase& db) {
  const std::string folder =
      NormalFolder(std::filesystem::path(db.FileName()).parent_path().string());
  const std::vector<DatabaseFolder>& folders = DatabaseFolders();
  for (size_t i = 0; i < folders.size(); ++i) {
    if (NormalFolder(folders[i].path) == folder) {
      return i + 1;
    }
  }
  return 0;
}

// A namesake in the second folder that is read-only becomes "2 - Name - [Read only]". When its
// folder is not among the database folders, the number is 0 and the prefix is left out.
std::string CaptionOf(const TPwdBase& db, bool has_namesake) {
  std::string caption = db.Name();
  if (has_namesake) {
    if (const size_t number = FolderNumber(db); number != 0) {
      caption = std::to_string(number) + " - " + caption;
    }
  }
  if (db.ReadOnly()) {
    caption = FormatText(LoadResString("%s - [Read only]"), {caption});
  }
  return caption;
}

}  // namespace

std::string DatabaseNodeCaption(const TPwdBase& db) {
  bool has_namesake = false;
  for (const std::unique_ptr<TPwdBase>& other : DatabaseList()) {
    if (other.get() != &db && other->Name() == db.Name()) {
      has_namesake = true;
      break;
    }
  }
  return CaptionOf(db, has_namesake);
}

std::vector<std::string> DatabaseNodeCaptions() {
  const TDatabaseList& list = DatabaseList();
  // Names compared as they are (case counts).
  std::unordered_map<std::string_view, int> named;
  named.reserve(list.size());
  for (const std::unique_ptr<TPwdBase>& d : list) {
    // The keys are views of the databases' own names, so no database may be renamed or freed until
    // the captions are built.
    ++named[d->Name()];
  }
  std::vector<std::string> captions;
  captions.reserve(list.size());
  for (const std::unique_ptr<TPwdBase>& d : list) {
    captions.push_back(CaptionOf(*d, named[d->Name()] > 1));
  }
  return captions;
}

}  // namespace pelorin::shell
