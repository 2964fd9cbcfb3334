/*
 * Holds the details of posted main-window messages in two process-wide tables, one per kind of
 * note, while the message itself carries a ticket number. A Post function stores its note and then
 * posts the ticket; the message's handler passes that ticket to the matching Take function, which
 * removes the note, so each note is handed out at most once. The tables have no lock, so posting
 * and taking belong on the same thread.
 */
#include "shell/messages/main_form_notes.h"

#include <map>
#include <utility>

#include "gui/forms/form.h"
#include "shell/mainwindow/main_form.h"
#include "shell/mainwindow/main_form_messages.h"

namespace pelorin::shell {

namespace {

// Notes waiting for their message, by ticket. Tickets count up from 1 and are never reused.
template <class Note>
class NoteTable {
 public:
  intptr_t Put(Note note) {
    const intptr_t ticket = ++last_ticket_;
    notes_.emplace(ticket, std::move(note));
    return ticket;
  }
  std::optional<Note> Take(intptr_t ticket) {
    auto found = notes_.find(ticket);
    if (found == notes_.end()) {
      return std::nullopt;
    }
    std::optional<Note> note(std::move(found->second));
    notes_.erase(found);
    return note;
  }

 private:
  intptr_t last_ticket_ = 0;
  std::map<intptr_t, Note> notes_;
};

NoteTable<FolderRenamedNote>& FolderRenamedNotes() {
  static NoteTable<FolderRenamedNote> table;
  return table;
}

NoteTable<FilesDroppedNote>& FilesDroppedNotes() {
  static NoteTable<FilesDroppedNote> table;
  return table;
}

template <class Note>
void PostNote(TMainForm& mf, NoteTable<Note>& table, uint32_t msg, Note note) {
  // The note is stored before the message is posted, so it is already in the table whenever the
  // handler runs.
  const intptr_t ticket = table.Put(std::move(note));
  if (mf.Ui().Form != nullptr) {
    mf.Ui().Form->PostMessage(msg, ticket);
  }
}

}  // namespace

void PostFolderRenamed(TMainForm& mf, FolderRenamedNote note) {
  PostNote(mf, FolderRenamedNotes(), main_form_message::kFolderRenamed, std::move(note));
}

void PostFilesDropped(TMainForm& mf, FilesDroppedNote note) {
  PostNote(mf, FilesDroppedNotes(), main_form_message::kFilesDropped, std::move(note));
}

std::optional<FolderRenamedNote> TakeFolderRenamed(intptr_t ticket) {
  return FolderRenamedNotes().Take(ticket);
}

std::optional<FilesDroppedNote> TakeFilesDropped(intptr_t ticket) {
  return FilesDroppedNotes().Take(ticket);
}

}  // namespace pelorin::shell
