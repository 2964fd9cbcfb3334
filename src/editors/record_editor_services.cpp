/*
 * Connects the shell's abstract editor interface to the free functions that build and run the
 * record window, attachments, folder properties and image picker. A call arrives with the common
 * window type, is narrowed to RecordWindow where the function needs it, and goes on with its other
 * arguments unchanged. No state is kept between calls.
 */
#include "editors/record_editor_services.h"

#include "editors/attachments/extract_attachments.h"
#include "editors/attachments/files_page.h"
#include "editors/folder_properties/folder_properties_dialog.h"
#include "editors/images/custom_images_dialog.h"
#include "editors/images/image_picker.h"
#include "editors/record_window/description_editor.h"
#include "editors/record_window/record_window.h"

namespace pelorin {

namespace {
// The cast is unchecked: the window passed in must really be a RecordWindow, as BuildRecordWindow
// creates, or the behaviour is undefined.
RecordWindow& Window(gui::RecordWindowCommon& window) { return static_cast<RecordWindow&>(window); }
}  // namespace

std::unique_ptr<gui::RecordWindowCommon> RecordEditorServices::BuildRecordWindow(gui::Form* owner) {
  // The namespace prefix is needed here and in the methods below. Without it the name would find
  // the member itself, and the call would recurse without end.
  return pelorin::BuildRecordWindow(owner);
}
gui::RecordWindowCommon* RecordEditorServices::CurrentRecordWindow() {
  return pelorin::CurrentRecordWindow();
}
void RecordEditorServices::BuildFieldEditors(gui::RecordWindowCommon& window,
                                             TPwdPassword& record) {
  pelorin::BuildFieldEditors(Window(window), record);
}
void RecordEditorServices::RebindFieldEditors(gui::RecordWindowCommon& window,
                                              TPwdPassword& record) {
  pelorin::RebindFieldEditors(Window(window), record);
}
bool RecordEditorServices::StoreFieldValues(gui::RecordWindowCommon& window, TPwdPassword& record,
                                            bool validate_only) {
  // With validate_only the flag and the result pass straight through, so the caller sees the free
  // function's own verdict.
  return pelorin::StoreFieldValues(Window(window), record, validate_only);
}
void RecordEditorServices::AddAttachments(gui::RecordWindowCommon& window,
                                          const std::string& file_names) {
  pelorin::AddAttachments(Window(window), file_names);
}
void RecordEditorServices::AddAttachmentFiles(gui::RecordWindowCommon& window,
                                              const std::vector<std::string>& paths) {
  pelorin::AddAttachmentFiles(Window(window), paths);
}
void RecordEditorServices::MergePendingAttachments(gui::RecordWindowCommon& window,
                                                   TPwdPassword& record) {
  pelorin::MergePendingAttachments(Window(window), record);
}
void RecordEditorServices::ExtractAttachments(const std::vector<TPwdFileAttach*>& attachments) {
  // Works on the attachments alone, so no record window has to be open.
  pelorin::ExtractAttachments(attachments);
}
gui::Form* RecordEditorServices::DescriptionEditorWindow() {
  return pelorin::DescriptionEditorWindow();
}
std::unique_ptr<gui::FolderPropertiesCommon> RecordEditorServices::ShowFolderProperties(
    gui::Form* parent) {
  return pelorin::ShowFolderProperties(parent);
}

bool RecordEditorServices::PickImage(gui::Control& icon_box, TPwdBase& database,
                                     int32_t& icon_number, TPwdItem*& item) {
  // icon_number and item are references handed on as such, so what the picker writes reaches the
  // caller's variables.
  return pelorin::PickImage(icon_box, database, icon_number, item);
}

}  // namespace pelorin
