// Default bodies of the record window's operations of the service classes: the service is
// missing until the editors and the shell fill the registry.
#include <string>

#include "gui/services/editor_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"

namespace pelorin::gui {

// RaiseServiceMissing is [[noreturn]], so this body and the others that declare a result need no
// return statement. The caller gets an exception reading "The service 'BuildRecordWindow' is not
// available." and never a null window.
std::unique_ptr<RecordWindowCommon> EditorServices::BuildRecordWindow(gui::Form*) {
  RaiseServiceMissing("BuildRecordWindow");
}
// Answers null instead of raising, so callers must test the pointer before using it.
RecordWindowCommon* EditorServices::CurrentRecordWindow() { return nullptr; }
void EditorServices::BuildFieldEditors(RecordWindowCommon&, TPwdPassword&) {
  RaiseServiceMissing("BuildFieldEditors");
}
void EditorServices::RebindFieldEditors(RecordWindowCommon&, TPwdPassword&) {
  RaiseServiceMissing("RebindFieldEditors");
}
bool EditorServices::StoreFieldValues(RecordWindowCommon&, TPwdPassword&, bool) {
  RaiseServiceMissing("StoreFieldValues");
}
void EditorServices::AddAttachments(RecordWindowCommon&, const std::string&) {
  RaiseServiceMissing("AddAttachments");
}
void EditorServices::AddAttachmentFiles(RecordWindowCommon&, const std::vector<std::string>&) {
  RaiseServiceMissing("AddAttachmentFiles");
}
void EditorServices::MergePendingAttachments(RecordWindowCommon&, TPwdPassword&) {
  RaiseServiceMissing("MergePendingAttachments");
}
gui::Form* EditorServices::DescriptionEditorWindow() { return nullptr; }
std::unique_ptr<FolderPropertiesCommon> EditorServices::ShowFolderProperties(gui::Form*) {
  RaiseServiceMissing("ShowFolderProperties");
}
gui::Image EditorServices::StoredIconImage(const std::string&) { return gui::Image(); }
bool EditorServices::PickImage(gui::Control&, TPwdBase&, int32_t&, TPwdItem*&) {
  RaiseServiceMissing("PickImage");
}

gui::ImageList* ShellServices::AppImages() { return nullptr; }
gui::Form* ShellServices::MainForm() { return nullptr; }
// Raises even for a database that needs no lock: false already means the user gave up retrying,
// and true would let the caller go on without a lock.
bool ShellServices::LockDatabase(TPwdBase&, int32_t, bool) { RaiseServiceMissing("LockDatabase"); }
void ShellServices::UnlockDatabase(TPwdBase&, bool) { RaiseServiceMissing("UnlockDatabase"); }
// False tells the caller that nothing was reloaded, so item pointers it holds into the database
// were not replaced by this call.
bool ShellServices::ReloadIfChangedByOthers(TPwdBase&) { return false; }
bool ShellServices::RebuildTreeAndList(bool, bool, bool, bool) { return false; }
// Denies every right, whatever the name or the database, null included.
bool ShellServices::CurrentUserHasRight(const std::string&, TPwdBase*) { return false; }
void ShellServices::LoadCustomIcons() {}
void ShellServices::UpdateCustomIconIndexes(TPwdBase&) {}
// Overwrites whatever the caller passed in `name`, with the same text a real lookup gives for a
// GUID it cannot match.
void ShellServices::UserNameFromGuid(TPwdBase&, const std::string&, std::string& name) {
  name = "<unknown>";
}
bool ShellServices::DefShowPassword() { return false; }
bool ShellServices::DefExpTimeEnabled() { return false; }
int32_t ShellServices::DefExpTime() { return 0; }
void ShellServices::SetProgressToFront(bool) {}

}  // namespace pelorin::gui
