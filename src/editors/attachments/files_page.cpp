/*
 * Runs the attachments page of a record editor on a working copy of the record's file list.
 * FilesPageShown makes that copy in PendingFiles; adding, removing and describing files change the
 * copy, and MergePendingAttachments later carries the result into a record. List rows hold bare
 * pointers to attachments in PendingFiles, so a row and its attachment must go together.
 * BuildFilesPage has to run before the functions that use the list, and UpdateFileActions is
 * called after changes to keep buttons and menu in step with the selection and the host's rights.
 */
#include "editors/attachments/files_page.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <set>
#include <unordered_set>

#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_password.h"
#include "editors/attachments/attachment_files.h"
#include "editors/attachments/extract_attachments.h"
#include "editors/attachments/files_page_host.h"
#include "gui/application/application.h"
#include "gui/application/wait_cursor.h"
#include "gui/clipboard_drag/drag_drop.h"
#include "gui/controls/button.h"
#include "gui/controls/interface_utils.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/controls/tool_bar.h"
#include "gui/dialogs/file_choosers.h"
#include "gui/dialogs/message_box.h"
#include "gui/drawing/file_type_icons.h"
#include "gui/drawing/image_list.h"
#include "gui/drawing/named_icons.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/popup_menu.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "gui/text/text_utils.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

// The largest file that can be attached: sizes are 32-bit signed in the stored form.
constexpr int64_t kMaxAttachmentSize = int64_t{1} << 31;

// The values are button indexes, so they must match the order of the AddButton calls in
// BuildFilesPage.
enum ToolbarButton {
  kButtonAttach = 0,
  kButtonExtract = 1,
  kButtonProperties = 2,
  kButtonRemove = 3
};
// Positions of the context menu's items.
enum MenuItem {
  // The separator takes position 4, which is why the last entry jumps from 3 to 5. A new menu item
  // shifts the numbers after it.
  kMenuExtract = 0,
  kMenuAttach = 1,
  kMenuRemove = 2,
  kMenuProperties = 3,
  kMenuSelectAll = 5
};

// The pointer was stored by AttachmentRowItem and is valid as long as PendingFiles still holds the
// attachment.
TPwdFileAttach* RowFile(FilesPageHost& w, int row) {
  return reinterpret_cast<TPwdFileAttach*>(w.FilesList->ItemData(row));
}

void SetProgressToFront(bool value) {
  if (gui::ShellServices* shell = gui::Services().shell) shell->SetProgressToFront(value);
}

void AttachClick(FilesPageHost& w) {
  if (!w.CanModifyFiles) return;
  gui::OpenFileRequest request;
  request.title = "Attach files";
  request.filter = "All files (*.*)|*.*";
  request.multi_select = true;
  const std::vector<std::string> paths = gui::RunOpenFileDialog(w.Form.get(), request);
  if (paths.empty()) return;
  BusyScope busy;
  // Waiting messages are handled before the long work starts, so the window can repaint where the
  // dialog was.
  if (gui::Application* app = gui::Application::Current()) app->ProcessMessages();
  AddAttachmentFiles(w, paths);
}

void ExtractClick(FilesPageHost& w) {
  if (!w.CanExtractFiles || w.FilesList->SelectedCount() == 0) return;
  ExtractAttachments(SelectedAttachments(w));
}

}  // namespace

namespace {

// The list row of an attachment: name, size, description on one line, its icon, the attachment.
gui::ListView::Item AttachmentRowItem(FilesPageHost& w, TPwdFileAttach& file) {
  std::string description = file.Description;
  // Each CRLF pair becomes one space, so "a\r\nb" shows as "a b". The search goes on from the
  // replaced place, which cannot match again. The attachment's own description is not changed,
  // since this works on a copy.
  for (size_t at = description.find("\r\n"); at != std::string::npos;
       at = description.find("\r\n", at)) {
    description.replace(at, 2, " ");
  }
  // The image list is attached when the first row is made, so a page that shows no files does not
  // ask for it.
  if (!w.ListImagesSet) {
    w.FilesList->SetSmallImages(&SystemSmallImages());
    w.ListImagesSet = true;
  }
  gui::ListView::Item item;
  item.texts = {file.Name, SizeToText(static_cast<int32_t>(file.Size)), std::move(description)};
  item.image = FileTypeIconIndex(file.Name, true);
  item.data = reinterpret_cast<intptr_t>(&file);
  return item;
}

}  // namespace

void FillAttachmentRow(FilesPageHost& w, int row, TPwdFileAttach& file) {
  gui::ListView::Item item = AttachmentRowItem(w, file);
  // The data pointer is not passed on, so this suits just the row that already belongs to this
  // attachment.
  w.FilesList->SetItemRow(row, item.texts, item.image);
}

// Removing and extracting need a right and a selection, attaching needs the right alone, and
// properties need exactly one selected row whatever the rights are. The handlers test the rights
// again, because keys and double clicks do not pass through these buttons.
void UpdateFileActions(FilesPageHost& w) {
  const int selected = w.FilesList->SelectedCount();
  w.FilesToolbar->SetButtonEnabled(kButtonRemove, w.CanModifyFiles && selected > 0);
  w.FilesToolbar->SetButtonEnabled(kButtonExtract, w.CanExtractFiles && selected > 0);
  w.FilesToolbar->SetButtonEnabled(kButtonProperties, selected == 1);
  w.FilesToolbar->SetButtonEnabled(kButtonAttach, w.CanModifyFiles);
  w.FilesMenu->SetItemEnabled(kMenuExtract, w.CanExtractFiles && selected > 0);
  w.FilesMenu->SetItemEnabled(kMenuAttach, w.CanModifyFiles);
  w.FilesMenu->SetItemEnabled(kMenuRemove, w.CanModifyFiles && selected > 0);
  w.FilesMenu->SetItemEnabled(kMenuProperties, selected == 1);
  w.FilesMenu->SetItemEnabled(kMenuSelectAll, selected > 0);
}

// The handlers keep a reference to the host, so it must outlive the controls made here.
void BuildFilesPage(FilesPageHost& w) {
  w.FilesPage = w.Pages->AddPage("Files");
  w.FilesPage->SetHelpContext(kHelpFilesPage);
  // The page gets its final size only when the page control lays it out (after the dialog's
  // scaling, at the first show): its toolbar and list follow it then.
  w.FilesPage->OnResize = [&w](gui::Control&) { FitFilesPage(w); };
  w.ToolbarImages = gui::NewImageList(*w.Form, 16, 16);
  // The order gives the image indexes 0 to 3 that the AddButton calls below use.
  for (const char* name : {"Attach16", "Decrypt16", "Properties16", "Delete16"}) {
    gui::LoadIconToList(name, *w.ToolbarImages);
  }
  w.DisabledToolbarImages = gui::NewImageList(*w.Form, 16, 16);
  // Derived from the list filled above, so it has to come after the loading loop.
  MakeDisabledImageList(*w.ToolbarImages, *w.DisabledToolbarImages);
  w.FilesToolbar = gui::NewToolBar(*w.FilesPage);
  w.FilesToolbar->SetPosition(8, 8);
  w.FilesToolbar->SetTabStop(true);
  w.FilesToolbar->SetImages(w.ToolbarImages, w.DisabledToolbarImages);
  w.FilesToolbar->AddButton("", 0, "Attach file");
  w.FilesToolbar->AddButton("", 1, "Extract file");
  w.FilesToolbar->AddButton("", 2, "File properties");
  w.FilesToolbar->AddButton("", 3, "Remove file");
  w.FilesToolbar->OnButtonClick = [&w](gui::ToolBar&, int index) {
    switch (index) {
      case kButtonAttach:
        AttachClick(w);
        break;
      case kButtonExtract:
        ExtractClick(w);
        break;
      case kButtonProperties:
        ShowFileProperties(w);
        break;
      default:
        RemoveSelectedAttachments(w);
        break;
    }
  };
  w.FilesList = gui::NewListView(*w.FilesPage, gui::ListViewStyle::kReport, false, true);
  w.FilesList->SetPosition(8, 36);
  w.FilesList->SetColor(gui::kColorWindow);
  w.FilesList->AddColumn("Name", 150);
  w.FilesList->AddColumn("Size", 70);
  w.FilesList->AddColumn("Description", 300);
  w.FilesList->OnColumnClick = [&w](gui::ListView&, int column) { SortFilesByColumn(w, column); };
  w.FilesList->OnSelectionChange = [&w](gui::ListView&) { UpdateFileActions(w); };
  w.FilesList->OnDoubleClick = [&w](gui::Control&) { ExtractClick(w); };
  // Setting the key to 0 marks it as used, so that Return, for example, does not go on to the
  // dialog's default button. Delete is used up even when there is nothing to remove or no right to
  // do so.
  w.FilesList->OnKeyDown = [&w](gui::Control&, int& key, gui::ShiftState shift) {
    if (key == 'A' && shift.control) {
      w.FilesList->SelectAll();
      key = 0;
    } else if (key == gui::key::kReturn) {
      ExtractClick(w);
      key = 0;
    } else if (key == gui::key::kDelete) {
      if (w.CanModifyFiles && w.FilesList->SelectedCount() > 0) RemoveSelectedAttachments(w);
      key = 0;
    }
  };
  gui::SetDragStartHandler(*w.FilesList, [&w] {
    if (w.CanExtractFiles && w.FilesList->SelectedCount() > 0) DragOutAttachments(w);
  });
  w.FilesMenu = gui::NewPopupMenu(*w.Form);
  w.FilesMenu->AddItem("Extract...", [&w] { ExtractClick(w); });
  w.FilesMenu->AddItem("Attach...", [&w] { AttachClick(w); });
  w.FilesMenu->AddItem("Remove", [&w] { RemoveSelectedAttachments(w); });
  w.FilesMenu->AddItem("Properties...", [&w] { ShowFileProperties(w); });
  w.FilesMenu->AddSeparator();
  w.FilesMenu->AddItem("Select all", [&w] { w.FilesList->SelectAll(); });
  // The states are worked out afresh each time the menu opens.
  w.FilesMenu->OnPopup = [&w](gui::PopupMenu&) { UpdateFileActions(w); };
  gui::SetContextMenu(*w.FilesList, w.FilesMenu);
  UpdateFileActions(w);
}

// With a client area of 400 by 300 and a toolbar at 8 of height 34, the list starts at max(36, 8 +
// 34 + 2) = 44, is 400 - 16 = 384 wide and 300 - 44 - 8 = 248 high. The lower limits keep the
// sizes positive while the page is still tiny.
void FitFilesPage(FilesPageHost& w) {
  const gui::Size client = w.FilesPage->ClientSize();
  w.FilesToolbar->SetWidth(std::max(client.width - 16, 60));
  // The list starts below the toolbar, whose height follows the style's button size.
  const int top = std::max(36, w.FilesToolbar->Top() + w.FilesToolbar->Height() + 2);
  w.FilesList->SetBounds(8, top, std::max(client.width - 16, 60),
                         std::max(client.height - top - 8, 40));
  UpdateFileActions(w);
}

void UpdateFilesCaption(FilesPageHost& w) {
  if (w.FilesPage == nullptr) return;
  int32_t count = 0;
  // Once the working copy exists its count is shown, as it includes changes not yet merged; before
  // that the record is asked.
  if (w.PendingFiles != nullptr) {
    count = w.PendingFiles->Count();
  } else if (w.Record != nullptr && w.Record->HasFiles()) {
    count = w.Record->GetFiles().Count();
  }
  w.FilesPage->SetText(count > 0 ? "Files (" + std::to_string(count) + ")" : "Files");
}

void FilesPageShown(FilesPageHost& w) {
  // The copy is made once. Coming back to the page must not replace it, or the user's pending
  // changes would be lost.
  if (w.PendingFiles != nullptr || w.Record == nullptr) return;
  BusyScope busy;
  w.PendingFiles = std::make_unique<TPwdFilesList>(w.Record->GetBase(), nullptr);
  w.ShownFileGuids.clear();
  if (w.Record->HasFiles()) {
    w.PendingFiles->Assign(w.Record->GetFiles(), true);
    std::vector<gui::ListView::Item> rows;
    rows.reserve(static_cast<size_t>(w.PendingFiles->Count()));
    for (int32_t i = 0; i < w.PendingFiles->Count(); ++i) {
      TPwdFileAttach& file = w.PendingFiles->GetItem(i);
      // Remembers what the page started with, so that the merge can tell an attachment removed
      // here from one that was never shown.
      w.ShownFileGuids.push_back(file.Guid);
      // Copying must not count as a change: from here on the flag tells the merge which contents
      // were loaded on the page.
      file.SetChanged(false);
      rows.push_back(AttachmentRowItem(w, file));
    }
    w.FilesList->AppendItems(std::move(rows));
  }
  w.SortColumn = 0;
  w.SortDescending = false;
  // Passing -1 sorts by the column set above. Passing 0 would count as a second click on the name
  // column and turn the order to descending.
  SortFilesByColumn(w, -1);
  UpdateFileActions(w);
}

void SortFilesByColumn(FilesPageHost& w, int column) {
  if (column >= 0) {
    // A click on the current column reverses the order and another column starts ascending: from
    // name ascending, clicking 0 gives name descending, and then clicking 1 gives size ascending.
    w.SortDescending = column == w.SortColumn ? !w.SortDescending : false;
    w.SortColumn = column;
  }
  std::vector<TPwdFileAttach*> files;
  // The selection is remembered by attachment, because row numbers mean nothing after the sort.
  std::set<TPwdFileAttach*> selected;
  for (int row = 0; row < w.FilesList->RowCount(); ++row) {
    files.push_back(RowFile(w, row));
    if (w.FilesList->Selected(row)) selected.insert(files.back());
  }
  const int by = w.SortColumn;
  const bool descending = w.SortDescending;
  // Equal entries keep their present order in both directions, since a result of 0 makes neither
  // come first. Strict comparison is also what std::stable_sort requires.
  std::stable_sort(files.begin(), files.end(), [&](TPwdFileAttach* a, TPwdFileAttach* b) {
    int result = 0;
    if (by == 1) {
      result = a->Size < b->Size ? -1 : (a->Size > b->Size ? 1 : 0);
    } else if (by == 2) {
      result = AnsiCompareText(a->Description, b->Description);
    } else {
      result = AnsiCompareText(a->Name, b->Name);
    }
    return descending ? result > 0 : result < 0;
  });
  // Clearing removes just the rows; the attachments live on in PendingFiles and the pointers
  // gathered above stay usable.
  w.FilesList->ClearItems();
  std::vector<gui::ListView::Item> rows;
  std::vector<int> selected_rows;
  rows.reserve(files.size());
  for (TPwdFileAttach* file : files) {
    // The size before the push is the index the row is about to get.
    if (selected.count(file) != 0) selected_rows.push_back(static_cast<int>(rows.size()));
    rows.push_back(AttachmentRowItem(w, *file));
  }
  w.FilesList->AppendItems(std::move(rows));
  if (!selected_rows.empty()) w.FilesList->SelectRows(std::move(selected_rows));
}

std::vector<TPwdFileAttach*> SelectedAttachments(FilesPageHost& w) {
  std::vector<TPwdFileAttach*> out;
  for (const int row : w.FilesList->SelectedRows()) out.push_back(RowFile(w, row));
  return out;
}

// Splits on line feeds and drops one trailing carriage return and empty lines: "a\r\nb\n\nc" gives
// a, b and c. A last line without a line feed counts as well.
void AddAttachments(FilesPageHost& w, const std::string& file_names) {
  std::vector<std::string> paths;
  size_t start = 0;
  while (start < file_names.size()) {
    size_t end = file_names.find('\n', start);
    if (end == std::string::npos) end = file_names.size();
    std::string line = file_names.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) paths.push_back(std::move(line));
    start = end + 1;
  }
  AddAttachmentFiles(w, paths);
}

void AddAttachmentFiles(FilesPageHost& w, const std::vector<std::string>& given) {
  BusyScope busy;
  // Relies on the files page being the last one.
  w.Pages->SetCurrentIndex(w.Pages->PageCount() - 1);
  // Called directly so that the working copy exists whether or not the page was shown before.
  // Without a record there is still none, and the call ends below.
  FilesPageShown(w);
  if (w.PendingFiles == nullptr) return;
  // First pass: folders are dropped, sizes summed; one file too big ends the call.
  std::vector<std::string> paths;
  paths.reserve(given.size());
  int64_t total = 0;
  for (const std::string& path : given) {
    struct stat st {};
    // A path that cannot be examined is kept and adds nothing to the total; loading it later
    // decides whether it fails.
    if (::stat(path.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      // 2147483647 bytes still pass and 2147483648 do not, so an accepted size fits a signed
      // 32-bit value. The return comes before anything is added, so one such file keeps out the
      // whole batch.
      if (st.st_size >= kMaxAttachmentSize) {
        MsgBox(FormatText("File '%s' is too big.", {path}), MB_ICONERROR);
        return;
      }
      total += st.st_size;
    }
    paths.push_back(path);
  }
  TPwdBase* base = w.PendingFiles->Base();
  // The total is rounded up to whole KiB below: 1 byte gives 1 step, 1024 give 1 and 1025 give 2.
  SetProgressToFront(false);
  if (base != nullptr)
    base->Progress().BeginProgress(static_cast<int32_t>((total + 1023) / 1024), "Adding files");
  // The row added or replaced last becomes the only selected one: before a question, and at the
  // end on every path. Selecting each row as it comes would lay the list out again per file.
  int last_row = -1;
  // Resetting last_row at the end makes a second call do nothing until another file has been added
  // or replaced.
  auto select_last = [&w, &last_row] {
    if (last_row < 0 || last_row >= w.FilesList->RowCount()) return;
    w.FilesList->ClearSelection();
    w.FilesList->SetSelected(last_row, true);
    w.FilesList->SetCurrentRow(last_row);
    last_row = -1;
  };
  // Holds the closing steps for every way out, including the early returns after Cancel or a
  // failed load. The copied lambda still refers to the one last_row, so it sees the value at the
  // end of the call.
  struct EndProgress {
    FilesPageHost& w;
    TPwdBase* base;
    std::function<void()> select_last;
    ~EndProgress() {
      select_last();
      if (base != nullptr) base->Progress().EndProgress();
      UpdateFilesCaption(w);
      UpdateFileActions(w);
    }
  } end{w, base, select_last};
  // Known names, without regard to case (by their case-folded form, which keeps the look-up
  // cheap for thousands of files); a name added by this call is known too.
  std::unordered_set<std::string> known;
  known.reserve(static_cast<size_t>(w.FilesList->RowCount()) + paths.size());
  for (int row = 0; row < w.FilesList->RowCount(); ++row) {
    known.insert(FoldCase(RowFile(w, row)->Name));
  }
  // New attachments get their rows in runs, one report to the list for each: before anything
  // that looks at the rows or shows them (a question, the end), and every kListInterval while
  // the files come, so that the list grows with the progress shown.
  std::vector<TPwdFileAttach*> unlisted;
  // Emptying the vector before the append keeps an attachment from getting two rows.
  auto list_unlisted = [&w, &unlisted] {
    std::vector<gui::ListView::Item> rows;
    rows.reserve(unlisted.size());
    for (TPwdFileAttach* file : unlisted) rows.push_back(AttachmentRowItem(w, *file));
    unlisted.clear();
    w.FilesList->AppendItems(std::move(rows));
  };
  // Must be declared after the object that ends the progress: destructors run in reverse order, so
  // the remaining rows are in the list before the last one is selected and the counts are updated.
  struct ListAtEnd {
    std::function<void()> list;
    ~ListAtEnd() { list(); }
  } list_at_end{list_unlisted};
  constexpr auto kListInterval = std::chrono::milliseconds(100);
  auto listed_at = std::chrono::steady_clock::now();
  const bool several = paths.size() > 1;
  bool yes_to_all = false;
  for (const std::string& path : paths) {
    const size_t cut = path.find_last_of('/');
    // The part after the last slash is compared and asked about: "/home/docs/a.txt" gives "a.txt".
    const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    int row = -1;
    // A failed insert means the name was there before, either in the list or earlier in this
    // batch. The waiting rows are then listed first, as the search below sees just what the list
    // holds.
    if (!known.insert(FoldCase(name)).second) {
      list_unlisted();
      for (int r = 0; r < w.FilesList->RowCount(); ++r) {
        // The loop does not stop at a match, so with several rows of one name the lowest one in
        // the list is replaced.
        if (SameText(RowFile(w, r)->Name, name)) row = r;
      }
      if (!yes_to_all && row >= 0) {
        select_last();
        const int answer = AskOverwrite(RowFile(w, row)->Name, several);
        // No leaves the existing attachment as it is and goes on with the next path.
        if (answer == IDNO) continue;
        // Cancel ends the call, but files added before it stay.
        if (answer != IDYES && answer != kAnswerYesToAll) return;
        yes_to_all = answer == kAnswerYesToAll;
      }
    }
    // A replacement loads into the existing attachment, so the pointer in its row stays right. If
    // no row matched, a new attachment is made even though the name was known.
    TPwdFileAttach* file = row >= 0 ? RowFile(w, row) : &w.PendingFiles->AddNew(true);
    try {
      file->LoadFromFile(path);
      file->SetChanged(true);
    } catch (...) {
      // The failing attachment goes (also one that was being replaced, with its row).
      list_unlisted();
      if (row >= 0) {
        w.FilesList->DeleteItem(row);
        // The row to be selected may be the deleted one or may have moved: with last_row at 6,
        // deleting row 2 makes it 5.
        if (last_row == row) last_row = -1;
        if (last_row > row) --last_row;
      }
      for (int32_t i = 0; i < w.PendingFiles->Count(); ++i) {
        // Compared by address, because names need not be unique. A new attachment that failed was
        // not yet put into the waiting rows, so none is made for it later.
        if (&w.PendingFiles->GetItem(i) == file) {
          w.PendingFiles->Delete(i);
          break;
        }
      }
      ShowError("");
      return;
    }
    if (row >= 0) {
      FillAttachmentRow(w, row, *file);
      last_row = row;
    } else {
      // The future row number: with 5 rows listed and 2 waiting, this one will be row 7, counted
      // from 0.
      last_row = w.FilesList->RowCount() + static_cast<int>(unlisted.size());
      unlisted.push_back(file);
      // The clock is read after a new file is loaded, so a batch quicker than the interval is
      // listed in one go at the end.
      if (const auto now = std::chrono::steady_clock::now(); now - listed_at >= kListInterval) {
        list_unlisted();
        listed_at = now;
      }
    }
  }
}

void RemoveSelectedAttachments(FilesPageHost& w) {
  if (!w.CanModifyFiles || w.PendingFiles == nullptr) return;
  const std::vector<int> rows = w.FilesList->SelectedRows();
  if (rows.empty()) return;
  // One file is named in the question; several are given as a count, such as "3 files".
  const std::string what =
      rows.size() == 1 ? RowFile(w, rows.front())->Name : std::to_string(rows.size()) + " files";
  if (MsgBox(FormatText("Do you want to remove %s ?", {what}),
             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES) {
    return;
  }
  BusyScope busy;
  // From the bottom, so that deleting a row does not move the rows still to be looked at.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    // The pointer has to be read before the row is deleted. The row goes before its attachment, so
    // the list does not hold a pointer to something removed.
    TPwdFileAttach* file = RowFile(w, *it);
    w.FilesList->DeleteItem(*it);
    for (int32_t i = 0; i < w.PendingFiles->Count(); ++i) {
      if (&w.PendingFiles->GetItem(i) == file) {
        w.PendingFiles->Delete(i);
        break;
      }
    }
  }
  UpdateFilesCaption(w);
  UpdateFileActions(w);
}

// Works in two passes: first removals, then additions and changes. If the page showed A and B, the
// user removed B and someone else added C, then B is deleted, C stays because it was never shown,
// and A is handled by the second pass.
void MergePendingAttachments(FilesPageHost& w, TPwdPassword& record) {
  w.LostFiles.clear();
  // Without a working copy the page was never filled, so the record keeps its files as they are.
  if (w.PendingFiles == nullptr) return;
  TPwdFilesList& files = record.GetFiles();
  // Only what the user removed on the page goes: the record read again after another user's
  // save may hold attachments the page never showed.
  for (int32_t i = files.Count() - 1; i >= 0; --i) {
    const TGuid& guid = files.GetItem(i).Guid;
    const bool shown =
        std::find(w.ShownFileGuids.begin(), w.ShownFileGuids.end(), guid) != w.ShownFileGuids.end();
    if (shown && w.PendingFiles->IndexOfGuid(guid) < 0) files.Delete(i);
  }
  for (int32_t i = 0; i < w.PendingFiles->Count(); ++i) {
    TPwdFileAttach& pending = w.PendingFiles->GetItem(i);
    if (pending.ContentLost()) {
      // Removed by another user meanwhile: no content is left to store.
      w.LostFiles.push_back(pending.Name);
      continue;
    }
    const int32_t at = files.IndexOfGuid(pending.Guid);
    // Three things must hold: the record has the attachment, nothing was loaded into it here, and
    // both sides name the same temporary file. Then just the description is taken over.
    if (at >= 0 && !pending.Changed() && pending.TempFile() == files.GetItem(at).TempFile()) {
      // The content was not replaced on the page: the record's own stays where it lies.
      files.GetItem(at).TakeDescription(pending);
      continue;
    }
    TPwdFileAttach* target = nullptr;
    if (at >= 0) {
      target = &files.GetItem(at);
    } else {
      target = &files.AddNew(false);
      // The new entry takes over the identity of the pending one, so a later merge finds it by
      // guid instead of adding it twice.
      target->Guid = pending.Guid;
    }
    target->Assign(pending, pending.Changed());
    // Marks the record's attachment as changed when its content was loaded on the page.
    if (pending.Changed()) target->SetChanged(true);
  }
}

// To be called when stored contents may have moved. The rows are refilled in place, so order and
// selection are not rebuilt.
void PendingFilesFollowDatabase(FilesPageHost& w) {
  if (w.PendingFiles == nullptr) return;
  w.PendingFiles->FollowStoredContents();
  for (int row = 0; row < w.FilesList->RowCount(); ++row)
    FillAttachmentRow(w, row, *RowFile(w, row));
}

void DragOutAttachments(FilesPageHost& w) {
  const std::vector<TPwdFileAttach*> files = SelectedAttachments(w);
  if (files.empty() || !w.CanExtractFiles) return;
  w.DragError.clear();
  FilesPageHost::TDragFolder drag;
  int64_t total = 0;
  for (const TPwdFileAttach* file : files) total += file->Size;
  TPwdBase* base = files.front()->GetBase();
  // The files exist before the drag starts: a target may read them at any time after the
  // drop, also after the drag has ended, so they stay until the window goes.
  try {
    BusyScope busy;
    drag.Folder = MakePrivateTempFolder("pelorin-drag-");
    SetProgressToFront(true);
    if (base != nullptr) {
      base->Progress().BeginProgress(static_cast<int32_t>((total + 1023) / 1024),
                                     "Extracting files");
    }
    // Ends the progress when the try block is left, which is before the drag begins or an error is
    // shown.
    struct End {
      TPwdBase* base;
      ~End() {
        if (base != nullptr) base->Progress().EndProgress();
      }
    } end{base};
    int32_t ordinal = 0;
    for (TPwdFileAttach* file : files) {
      ++ordinal;
      std::string name = AttachmentTargetName(file->Name, ordinal);
      // Two attachments of one name: the later one gets a generated name.
      for (const std::string& taken : drag.Files) {
        // Compares the bare file names, since the paths gathered so far include the folder.
        if (taken.substr(taken.find_last_of('/') + 1) == name) {
          name = AttachmentTargetName("", ordinal);
        }
      }
      // A path is recorded once its file is complete. If the write throws, the list names just the
      // finished files, which is what the cleanup needs.
      drag.Files.push_back(WriteAttachmentInto(*file, drag.Folder, name, TExistingFile::kKeep));
    }
  } catch (const std::exception& e) {
    w.DragError = e.what();
  }
  // The drag starts outside the try block, after the wait cursor and the progress have ended.
  if (w.DragError.empty()) {
    const gui::DragResult result = gui::DragFilesOut(*w.FilesList, drag.Files);
    if (result == gui::DragResult::kNone) {
      // Nothing was dropped, so no other program was given the files and they can go at once.
      RemoveTempFiles(drag.Folder, drag.Files);
    } else {
      w.DragFolders.push_back(drag);
    }
  } else {
    // If making the folder itself failed, its name is still empty and the cleanup has nothing to
    // do.
    RemoveTempFiles(drag.Folder, drag.Files);
    MsgBox(w.DragError, MB_ICONERROR);
  }
}

}  // namespace pelorin
