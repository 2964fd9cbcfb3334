#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/services/editor_services.h"
#include "platform/system/guid.h"

namespace pelorin {

class TPwdFilesList;

namespace gui {
class ImageList;
class ListView;
class PopupMenu;
class TabControl;
class TabPage;
class ToolBar;
}  // namespace gui

// Help topic of the "Files" page.
inline constexpr int kHelpFilesPage = 485;

// The window that holds the "Files" page (the record window): its page control and what the
// page keeps of the record's attachments.
struct FilesPageHost : gui::RecordWindowCommon {
  FilesPageHost();
  ~FilesPageHost() override;
  FilesPageHost(const FilesPageHost&) = delete;
  FilesPageHost& operator=(const FilesPageHost&) = delete;

  // The window's page control; the "Files" page is its last tab.
  gui::TabControl* Pages = nullptr;
  gui::TabPage* FilesPage = nullptr;
  gui::ListView* FilesList = nullptr;
  gui::ToolBar* FilesToolbar = nullptr;
  gui::ImageList* ToolbarImages = nullptr;
  gui::ImageList* DisabledToolbarImages = nullptr;
  gui::PopupMenu* FilesMenu = nullptr;
  // The working copy of the attachments, made when the Files page is first shown.
  std::unique_ptr<TPwdFilesList> PendingFiles;
  // The GUIDs of the record's attachments when that copy was made: OK removes from the record
  // only those of them that the copy no longer holds, never one another user attached since.
  std::vector<TGuid> ShownFileGuids;
  std::string DragError;
  // Private folders of files dragged out, with their files: removed when the window goes
  // (a drop target may read them after the drag has ended).
  struct TDragFolder {
    std::string Folder;
    std::vector<std::string> Files;
  };
  std::vector<TDragFolder> DragFolders;
  bool ListImagesSet = false;
  int32_t SortColumn = 0;
  bool SortDescending = false;
  bool CanModifyFiles = false;
  bool CanExtractFiles = false;
};

}  // namespace pelorin
