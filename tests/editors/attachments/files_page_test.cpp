// The record window's "Files" page: adding files (the size check, the overwrite question, the
// progress), removing several rows, sorting, extracting into a folder and carrying the page's
// copy back into the record.
#include "editors/attachments/files_page.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/attachments/attachment_archive.h"
#include "database/attachments/record_attachments.h"
#include "database/file/pwd_base.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/stream.h"
#include "editors/attachments/extract_attachments.h"
#include "editors/fake_shell.h"
#include "editors/record_window/record_window.h"
#include "gui/clipboard_drag/drag_drop.h"
#include "gui/controls/list_view.h"
#include "gui/controls/tab_control.h"
#include "gui/dialogs/file_choosers.h"
#include "gui/dialogs/message_box.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/text/text_utils.h"
#include "support/offscreen_test.h"

namespace pelorin {
namespace {

// What a scripted message box saw.
struct Asked {
  std::string text;
  std::vector<std::string> buttons;
  int32_t progress_max = -1;
};

class FilesPageTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    base_.SetPassword("database password");
    base_.Archive().SetFilesKey("database password", std::string(1, '\x09'));
    record_ = static_cast<TPwdPassword*>(base_.GetItems()->AddNew(kItemTypeRecord, false, nullptr));
    record_->Post();
    base_.Progress().OnProgress = [this](int32_t, const std::string&, ProgressMode mode) {
      if (mode == ProgressMode::kEnd) ++progress_ends_;
    };
    window_ = Open();
  }

  void TearDown() override {
    window_.reset();
    OffscreenTest::TearDown();
  }

  std::unique_ptr<RecordWindow> Open() {
    auto w = BuildRecordWindow(nullptr);
    w->ExistingRecord = true;
    w->CaptionBase = "Record properties";
    BuildFieldEditors(*w, *record_);
    return w;
  }

  // A file of `content` in a folder of the test (made when missing); returns its path.
  std::string Source(const std::string& folder, const std::string& name,
                     const std::string& content) {
    const std::string dir = root_ + "/" + folder;
    ::mkdir(dir.c_str(), 0700);
    WriteFile(dir + "/" + name, content);
    return dir + "/" + name;
  }

  // Answers the next message box: notes what it asked and clicks `button`.
  void Answer(const std::string& button) {
    gui::QueueModalAnswer([this, button](gui::Form& box) {
      Asked asked;
      if (gui::Control* message = box.FindChild("MsgText")) asked.text = message->Text();
      for (int id : {IDOK, IDCANCEL, IDYES, IDNO, kAnswerYesToAll}) {
        if (gui::Control* b = box.FindChild("MsgButton" + std::to_string(id)))
          asked.buttons.push_back(b->Text());
      }
      asked.progress_max = base_.Progress().Running() ? base_.Progress().Max() : -1;
      asked_.push_back(asked);
      EXPECT_TRUE(gui::ClickButton(box, button)) << button << " in " << asked.text;
    });
  }

  static std::string Content(TPwdFileAttach& file) {
    std::unique_ptr<TStream> data = file.OpenData();
    std::string out(file.Size, '\0');
    size_t at = 0;
    while (at < out.size()) {
      const size_t got = data->Read(out.data() + at, out.size() - at);
      if (got == 0) break;
      at += got;
    }
    out.resize(at);
    return out;
  }

  // The rows as "name=content", in row order.
  std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int row = 0; row < window_->FilesList->RowCount(); ++row) {
      auto* file = reinterpret_cast<TPwdFileAttach*>(window_->FilesList->ItemData(row));
      rows.push_back(file->Name + "=" + Content(*file));
    }
    return rows;
  }

  std::string Caption() { return window_->Pages->Page(window_->Pages->PageCount() - 1)->Text(); }

  testing::FakeImageShell shell_;
  TPwdBase base_;
  TPwdPassword* record_ = nullptr;
  std::unique_ptr<RecordWindow> window_;
  std::vector<Asked> asked_;
  int progress_ends_ = 0;
};

TEST_F(FilesPageTest, AddingFilesAsksBeforeReplacingAndStopsAtWhatCannotBeAdded) {
  struct Case {
    const char* what;
    // Files attached first ("folder/name=content"), without questions.
    std::vector<std::string> before;
    // Files added by the call; "name/" is a folder, "big:name" a file of 3 GiB.
    std::vector<std::string> added;
    std::vector<std::string> answers;
    std::vector<std::string> rows;
    // The first question's text starts so; its buttons.
    std::string question;
    std::vector<std::string> buttons;
  };
  // The box shows the text's CR CR as a line break.
  const std::string yes_no_text = "File 'a.txt' already exists.\n\nOverwrite it?";
  const std::vector<std::string> four = {"Yes", "Cancel", "No", "Yes to all"};
  const Case cases[] = {
      {"a folder is skipped", {}, {"x/a.txt=one", "x/sub/"}, {}, {"a.txt=one"}, "", {}},
      {"3 GiB refuses the call",
       {},
       {"x/a.txt=one", "big:huge.bin"},
       {"OK"},
       {},
       "File '" + root_ + "/x/huge.bin' is too big.",
       {"OK"}},
      {"No keeps the old one",
       {"x/a.txt=old"},
       {"y/A.TXT=new"},
       {"No"},
       {"a.txt=old"},
       yes_no_text,
       {"Yes", "No"}},
      {"Yes replaces it in its row",
       {"x/a.txt=old", "x/b.txt=bee"},
       {"y/a.txt=new"},
       {"Yes"},
       {"a.txt=new", "b.txt=bee"},
       yes_no_text,
       {"Yes", "No"}},
      {"the same name twice in one call",
       {},
       {"x/a.txt=first", "y/a.txt=second", "z/a.txt=3rd"},
       {"Yes to all"},
       {"a.txt=3rd"},
       yes_no_text,
       four},
      {"Cancel ends the call",
       {"x/a.txt=old"},
       {"x/c.txt=cee", "y/a.txt=new", "y/d.txt=dee"},
       {"Cancel"},
       {"a.txt=old", "c.txt=cee"},
       yes_no_text,
       four},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_ = Open();
    asked_.clear();
    std::string names;
    for (const std::string& spec : c.before) {
      const size_t slash = spec.find('/'), eq = spec.find('=');
      names += Source(spec.substr(0, slash), spec.substr(slash + 1, eq - slash - 1),
                      spec.substr(eq + 1)) +
               "\r\n";
    }
    AddAttachments(*window_, names);
    ASSERT_TRUE(asked_.empty());
    names.clear();
    int64_t bytes = 0;
    for (const std::string& spec : c.added) {
      if (spec.rfind("big:", 0) == 0) {
        const std::string path = Source("x", spec.substr(4), "");
        ASSERT_EQ(::truncate(path.c_str(), int64_t{3} << 30), 0);
        names += path + "\r\n";
      } else if (spec.back() == '/') {
        const std::string dir = root_ + "/" + spec.substr(0, spec.size() - 1);
        ::mkdir(dir.c_str(), 0700);
        names += dir + "\n";
      } else {
        const size_t slash = spec.find('/'), eq = spec.find('=');
        names += Source(spec.substr(0, slash), spec.substr(slash + 1, eq - slash - 1),
                        spec.substr(eq + 1)) +
                 "\r\n";
        bytes += static_cast<int64_t>(spec.size() - eq - 1);
      }
    }
    for (const std::string& answer : c.answers) Answer(answer);
    const int ends = progress_ends_;
    AddAttachments(*window_, names);
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);
    std::vector<std::string> rows = Rows();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, c.rows) << (asked_.empty() ? "" : asked_.front().text);
    EXPECT_EQ(Caption(),
              c.rows.empty() ? "Files" : "Files (" + std::to_string(c.rows.size()) + ")");
    EXPECT_EQ(window_->PendingFiles->Count(), static_cast<int32_t>(c.rows.size()));
    if (!c.question.empty()) {
      ASSERT_FALSE(asked_.empty());
      EXPECT_EQ(asked_.front().text, c.question);
      std::vector<std::string> buttons = asked_.front().buttons;
      std::sort(buttons.begin(), buttons.end());
      std::vector<std::string> expected = c.buttons;
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(buttons, expected);
      // A question comes while the progress runs over the files' kilobytes; the size check
      // comes before any progress.
      EXPECT_EQ(asked_.front().progress_max, c.question.find("too big") != std::string::npos
                                                 ? -1
                                                 : static_cast<int32_t>((bytes + 1023) / 1024));
    }
    // The progress is ended on every path that began it.
    EXPECT_EQ(progress_ends_ - ends, c.question.find("too big") != std::string::npos ? 0 : 1);
    EXPECT_FALSE(base_.Progress().Running());
  }
}

// Every file added gets its row, in the order of the call behind the rows already there, with
// its size; the last one added is the selected row. A file that cannot be read ends the call:
// the files before it keep their rows, and the failing one goes (with its row when it was
// replacing a listed one) while the last file added stays selected.
TEST_F(FilesPageTest, AddedFilesAreListedInOrderWithTheirSizesAndAFailureKeepsTheOnesBefore) {
  RegisterDefaultCryptAlgorithms();  // a content above the memory limit goes to a temporary file
  struct Case {
    const char* what;
    std::vector<std::string> before;  // "name=content", attached first
    std::vector<std::string> added;   // "name=content", or "missing:name" (no such file)
    std::vector<std::string> answers;
    std::vector<std::string> rows;  // names in row order
    std::string selected;
  };
  std::vector<std::string> many;
  std::vector<std::string> many_rows;
  const size_t sizes[] = {0, 1, 1023, 1024, 1500, 9000, kMemoryContentLimit + 10};
  for (size_t i = 0; i < 300; ++i) {
    const std::string name = "n" + std::to_string(i * 919 % 1000) + ".bin";
    many.push_back(name + "=" +
                   std::string(sizes[i % std::size(sizes)], static_cast<char>('a' + i % 26)));
    many_rows.push_back(name);
  }
  const Case cases[] = {
      {"many files", {}, many, {}, many_rows, many_rows.back()},
      {"behind the rows there",
       {"b.txt=bee", "a.txt=ay"},
       {"d.txt=dee", "c.txt=cee"},
       {},
       {"b.txt", "a.txt", "d.txt", "c.txt"},
       "c.txt"},
      {"a failing file ends the call",
       {},
       {"a.txt=ay", "b.txt=bee", "missing:c.txt", "d.txt=dee"},
       {"OK"},
       {"a.txt", "b.txt"},
       "b.txt"},
      {"a failing replacement takes its row",
       {"a.txt=ay", "b.txt=bee"},
       {"a.txt=new", "c.txt=cee", "missing:b.txt", "d.txt=dee"},
       {"Yes to all", "OK"},
       {"a.txt", "c.txt"},
       "c.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    window_ = Open();
    asked_.clear();
    auto names_of = [this](const std::vector<std::string>& specs) {
      std::string names;
      for (const std::string& spec : specs) {
        if (spec.rfind("missing:", 0) == 0) {
          names += root_ + "/nowhere/" + spec.substr(8) + "\r\n";
        } else {
          const size_t eq = spec.find('=');
          names += Source("src", spec.substr(0, eq), spec.substr(eq + 1)) + "\r\n";
        }
      }
      return names;
    };
    AddAttachments(*window_, names_of(c.before));
    for (const std::string& answer : c.answers) Answer(answer);
    AddAttachments(*window_, names_of(c.added));
    EXPECT_EQ(gui::PendingModalAnswers(), 0u);

    gui::ListView& list = *window_->FilesList;
    std::vector<std::string> rows;
    for (int row = 0; row < list.RowCount(); ++row) {
      auto* file = reinterpret_cast<TPwdFileAttach*>(list.ItemData(row));
      ASSERT_NE(file, nullptr);
      rows.push_back(list.CellText(row, 0));
      EXPECT_EQ(file->Name, rows.back());
      // The row's attachment is the pending one at its place, with the file's whole content.
      ASSERT_LT(row, window_->PendingFiles->Count());
      EXPECT_EQ(&window_->PendingFiles->GetItem(row), file);
      struct stat st {};
      ASSERT_EQ(::stat((root_ + "/src/" + file->Name).c_str(), &st), 0);
      EXPECT_EQ(file->Size, static_cast<uint32_t>(st.st_size)) << file->Name;
      EXPECT_EQ(list.CellText(row, 1), SizeToText(static_cast<int32_t>(st.st_size)));
    }
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(window_->PendingFiles->Count(), static_cast<int32_t>(c.rows.size()));
    EXPECT_EQ(Caption(), "Files (" + std::to_string(c.rows.size()) + ")");
    const std::vector<int> selected = list.SelectedRows();
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(list.CellText(selected.front(), 0), c.selected);
    EXPECT_EQ(list.CurrentRow(), selected.front());
  }
}

TEST_F(FilesPageTest, RemovingSeveralSelectedRowsAsksOnceAndRemovesEachOfThem) {
  std::string names;
  for (const char* name : {"a.txt", "b.txt", "c.txt", "d.txt", "e.txt"})
    names += Source("x", name, name) + "\n";
  AddAttachments(*window_, names);
  ASSERT_EQ(Caption(), "Files (5)");
  window_->FilesList->ClearSelection();
  for (int row : {0, 1, 3}) window_->FilesList->SetSelected(row, true);
  Answer("No");
  RemoveSelectedAttachments(*window_);
  EXPECT_EQ(Rows().size(), 5u);
  Answer("Yes");
  RemoveSelectedAttachments(*window_);
  ASSERT_EQ(asked_.size(), 2u);
  EXPECT_EQ(asked_[1].text, "Do you want to remove 3 files ?");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"c.txt=c.txt", "e.txt=e.txt"}));
  EXPECT_EQ(window_->PendingFiles->Count(), 2);
  EXPECT_EQ(Caption(), "Files (2)");
  window_->FilesList->ClearSelection();
  window_->FilesList->SetSelected(1, true);
  Answer("Yes");
  RemoveSelectedAttachments(*window_);
  EXPECT_EQ(asked_.back().text, "Do you want to remove e.txt ?");
  window_->FilesList->SelectAll();
  Answer("Yes");
  RemoveSelectedAttachments(*window_);
  EXPECT_TRUE(Rows().empty());
  EXPECT_EQ(Caption(), "Files");
}

TEST_F(FilesPageTest, SortingOrdersSizesAsNumbersAndTheSameColumnAgainReverses) {
  // 900 bytes come before 1.00 KB although the text sorts the other way.
  std::string names = Source("x", "b.txt", std::string(1500, 'b')) + "\n" +
                      Source("x", "A.txt", std::string(900, 'a')) + "\n" +
                      Source("x", "c.txt", std::string(5, 'c')) + "\n";
  AddAttachments(*window_, names);
  window_->FilesList->ClearSelection();
  window_->FilesList->SetSelected(0, true);  // b.txt: the selection follows its attachment
  struct Step {
    int column;
    std::vector<std::string> order;
  };
  const Step steps[] = {
      {1, {"c.txt", "A.txt", "b.txt"}}, {1, {"b.txt", "A.txt", "c.txt"}},
      {0, {"A.txt", "b.txt", "c.txt"}}, {0, {"c.txt", "b.txt", "A.txt"}},
      {1, {"c.txt", "A.txt", "b.txt"}},
  };
  for (const Step& step : steps) {
    SortFilesByColumn(*window_, step.column);
    std::vector<std::string> order;
    for (int row = 0; row < window_->FilesList->RowCount(); ++row)
      order.push_back(window_->FilesList->CellText(row, 0));
    EXPECT_EQ(order, step.order) << "column " << step.column;
    const std::vector<TPwdFileAttach*> selected = SelectedAttachments(*window_);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected.front()->Name, "b.txt");
  }
  EXPECT_EQ(window_->FilesList->CellText(0, 1).empty(), false);
}

TEST_F(FilesPageTest, ExtractingAsksOnceForYesToAllAndWritesOnlyPlainNamesIntoTheFolder) {
  AddAttachments(*window_, Source("x", "a.txt", "new a") + "\n" + Source("x", "b.txt", "new b") +
                               "\n" + Source("x", "c.txt", "new c") + "\n");
  // A stored name from another user's database that points out of the folder.
  reinterpret_cast<TPwdFileAttach*>(window_->FilesList->ItemData(2))->Name = "../../c.txt";
  const std::string target = root_ + "/target";
  ::mkdir(target.c_str(), 0700);
  WriteFile(target + "/a.txt", "old a");
  WriteFile(target + "/c.txt", "old c");
  window_->FilesList->SelectAll();
  gui::QueueFileDialogAnswer({target});
  Answer("Yes to all");
  ExtractAttachments(SelectedAttachments(*window_));
  ASSERT_EQ(asked_.size(), 1u);
  EXPECT_EQ(asked_[0].text, "File 'a.txt' already exists.\n\nOverwrite it?");
  EXPECT_EQ(asked_[0].buttons.size(), 4u);
  EXPECT_EQ(ReadFile(target + "/a.txt"), "new a");
  EXPECT_EQ(ReadFile(target + "/b.txt"), "new b");
  EXPECT_EQ(ReadFile(target + "/c.txt"), "new c");
  EXPECT_FALSE(FileExists(root_ + "/c.txt"));
  EXPECT_EQ(gui::PendingFileDialogAnswers(), 0u);
  // A cancelled folder dialog writes nothing.
  WriteFile(target + "/b.txt", "kept");
  gui::QueueFileDialogAnswer({});
  ExtractAttachments(SelectedAttachments(*window_));
  EXPECT_EQ(ReadFile(target + "/b.txt"), "kept");
}

// Dragging rows out: the files are written before the drag into a private folder, under plain
// names only; a drop target (here a form of the test taking the drop) reads them; they stay
// while the window lives (a target may copy late) and go with it; a drag nobody took removes
// them at once.
TEST_F(FilesPageTest, DraggedOutFilesReachTheDropTargetAndGoWithTheWindow) {
  AddAttachments(*window_, Source("x", "a.txt", "content a") + "\n" +
                               Source("x", "b.bin", std::string("b\0b", 3)) + "\n");
  reinterpret_cast<TPwdFileAttach*>(window_->FilesList->ItemData(1))->Name = "..\\..\\b.bin";
  auto target = gui::NewForm(nullptr, "Drop target");
  std::vector<std::string> received;
  gui::FileDropHandlers drop;
  drop.OnDrop = [&](const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
      struct stat st {};
      ASSERT_EQ(::stat(path.substr(0, path.find_last_of('/')).c_str(), &st), 0) << path;
      EXPECT_EQ(st.st_mode & 0777, 0700u) << "the folder is the user's own";
      received.push_back(path.substr(path.find_last_of('/') + 1) + "=" + ReadFile(path));
    }
  };
  gui::SetFileDropTarget(*target, std::move(drop));
  std::vector<std::string> dragged;
  gui::DragResult answer = gui::DragResult::kCopy;
  const gui::FileDragRunner previous =
      gui::SetFileDragRunner([&](const std::vector<std::string>& paths) {
        dragged = paths;
        if (answer != gui::DragResult::kNone) gui::DropFilesOn(*target, paths);
        return answer;
      });
  window_->FilesList->SelectAll();
  DragOutAttachments(*window_);
  const std::vector<std::string> expected = {"a.txt=content a", std::string("b.bin=b\0b", 9)};
  EXPECT_EQ(received, expected);
  ASSERT_EQ(dragged.size(), 2u);
  for (const std::string& path : dragged) EXPECT_TRUE(FileExists(path)) << "kept for the target";
  EXPECT_FALSE(FileExists(root_ + "/b.bin"));

  // Not taken: nothing stays behind.
  answer = gui::DragResult::kNone;
  const std::vector<std::string> first = dragged;
  DragOutAttachments(*window_);
  ASSERT_EQ(dragged.size(), 2u);
  for (const std::string& path : dragged) EXPECT_FALSE(FileExists(path)) << path;

  window_.reset();
  for (const std::string& path : first) {
    EXPECT_FALSE(FileExists(path)) << path;
    EXPECT_FALSE(FileExists(path.substr(0, path.find_last_of('/'))));
  }
  gui::SetFileDragRunner(previous);
}

TEST_F(FilesPageTest, MergingRemovesByGuidUpdatesTheKeptAndAddsTheNew) {
  // The record's attachments a, b, c, stored through a first window.
  AddAttachments(*window_, Source("x", "a.txt", "a") + "\n" + Source("x", "b.txt", "b") + "\n" +
                               Source("x", "c.txt", "c") + "\n");
  record_->Edit();
  MergePendingAttachments(*window_, *record_);
  record_->Post();
  TPwdFilesList& files = record_->GetFiles();
  ASSERT_EQ(files.Count(), 3);
  const TGuid a = files.GetItem(0).Guid, b = files.GetItem(1).Guid, c = files.GetItem(2).Guid;

  // A window that never shows the page changes nothing.
  window_ = Open();
  record_->Edit();
  MergePendingAttachments(*window_, *record_);
  record_->Post();
  EXPECT_EQ(files.Count(), 3);

  // b removed, c replaced, d added.
  window_ = Open();
  FilesPageShown(*window_);
  ASSERT_EQ(window_->PendingFiles->Count(), 3);
  window_->FilesList->ClearSelection();
  for (int row = 0; row < window_->FilesList->RowCount(); ++row) {
    if (window_->FilesList->CellText(row, 0) == "b.txt") window_->FilesList->SetSelected(row, true);
  }
  Answer("Yes");
  RemoveSelectedAttachments(*window_);
  Answer("Yes to all");
  AddAttachments(*window_, Source("y", "c.txt", "new c") + "\n" + Source("y", "d.txt", "d") + "\n");
  record_->Edit();
  MergePendingAttachments(*window_, *record_);
  record_->Post();

  ASSERT_EQ(files.Count(), 3);
  EXPECT_LT(files.IndexOfGuid(b), 0);
  ASSERT_GE(files.IndexOfGuid(a), 0);
  ASSERT_GE(files.IndexOfGuid(c), 0);
  EXPECT_EQ(Content(files.GetItem(files.IndexOfGuid(a))), "a");
  EXPECT_EQ(Content(files.GetItem(files.IndexOfGuid(c))), "new c");
  EXPECT_TRUE(files.GetItem(files.IndexOfGuid(c)).Changed());
  bool found_d = false;
  for (int32_t i = 0; i < files.Count(); ++i) {
    if (files.GetItem(i).Name == "d.txt") {
      found_d = true;
      EXPECT_EQ(Content(files.GetItem(i)), "d");
    }
  }
  EXPECT_TRUE(found_d);
}

}  // namespace
}  // namespace pelorin
