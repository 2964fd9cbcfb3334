/*
 * Declares the implementation of the shell's editor interface, through which the shell reaches the
 * editors without including their headers. It has no data members, so one instance can serve
 * several windows; the window and record come in with the calls that need them.
 */
#pragma once

#include "gui/services/editor_services.h"

namespace pelorin {

// The record window, its attachments, the folder and file properties and the image picker as
// the shell calls them through the service registry.
class RecordEditorServices : public gui::EditorServices {
 public:
  // The caller owns the returned window, while CurrentRecordWindow gives a bare pointer that must
  // not be deleted.
  std::unique_ptr<gui::RecordWindowCommon> BuildRecordWindow(gui::Form* owner) override;
  gui::RecordWindowCommon* CurrentRecordWindow() override;
  void BuildFieldEditors(gui::RecordWindowCommon& window, TPwdPassword& record) override;
  void RebindFieldEditors(gui::RecordWindowCommon& window, TPwdPassword& record) override;
  bool StoreFieldValues(gui::RecordWindowCommon& window, TPwdPassword& record,
                        bool validate_only) override;
  void AddAttachments(gui::RecordWindowCommon& window, const std::string& file_names) override;
  void AddAttachmentFiles(gui::RecordWindowCommon& window,
                          const std::vector<std::string>& paths) override;
  void MergePendingAttachments(gui::RecordWindowCommon& window, TPwdPassword& record) override;
  void ExtractAttachments(const std::vector<TPwdFileAttach*>& attachments) override;
  gui::Form* DescriptionEditorWindow() override;
  std::unique_ptr<gui::FolderPropertiesCommon> ShowFolderProperties(gui::Form* parent) override;
  gui::Image StoredIconImage(const std::string& block) override;
  // Both icon_number and item are in-out parameters: the caller's values go in and may come back
  // changed.
  bool PickImage(gui::Control& icon_box, TPwdBase& database, int32_t& icon_number,
                 TPwdItem*& item) override;
};

}  // namespace pelorin
