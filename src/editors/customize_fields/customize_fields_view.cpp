// The columns and customize-fields dialogs as the shell reaches them through the editor
// services: the working list of the fields dialog is handed over as plain records.
#include "editors/customize_fields/customize_fields_dialog.h"
#include "editors/editor_services_impl.h"
#include "gui/columns/columns_editor.h"
#include "gui/controls/list_box.h"
#include "gui/forms/form.h"

namespace pelorin {

namespace {

// Copies the plain base part into a new dialog record; members that TPwdFieldRec adds keep their
// initial values.
std::unique_ptr<TPwdFieldRec> ToDialogRecord(const gui::TFieldEditRec& field) {
  auto record = std::make_unique<TPwdFieldRec>();
  static_cast<gui::TFieldEditRec&>(*record) = field;
  return record;
}

// Owns the dialog and translates between the plain records of the interface and the dialog's own
// heap records, so callers never touch the latter.
class CustomizeFieldsHandle : public gui::CustomizeFieldsView {
 public:
  explicit CustomizeFieldsHandle(std::unique_ptr<TCustomizeFieldsDialog> dialog)
      : dialog_(std::move(dialog)) {}
  gui::Form& DialogForm() override { return *dialog_->Form; }
  // Replaces the whole list. The sort is needed because moves and section changes rely on records
  // being in Group and Order sequence. Row 0 is selected, or nothing if the list is empty.
  void SetFields(std::vector<gui::TFieldEditRec> fields) override {
    dialog_->Fields.clear();
    for (const gui::TFieldEditRec& field : fields) {
      dialog_->Fields.push_back(ToDialogRecord(field));
    }
    SortFieldsByGroup(*dialog_);
    FieldsChanged(*dialog_, 0);
  }
  std::vector<gui::TFieldEditRec> Fields() const override {
    std::vector<gui::TFieldEditRec> out;
    // Only the base part of each record is copied out, in the order shown in the list.
    for (const auto& field : dialog_->Fields) out.push_back(*field);
    return out;
  }
  void SetSectionNames(const std::vector<std::string>& names) override {
    // The qualified name is required, since the member of the same name hides the free function.
    pelorin::SetSectionNames(*dialog_, names);
    // The free function only restores an earlier selection, so a first fill has to choose one.
    if (!names.empty()) dialog_->SectionsList->SetCurrentIndex(0);
    UpdateCustomizeFieldsCommands(*dialog_);
  }
  std::vector<std::string> SectionNames() const override { return pelorin::SectionNames(*dialog_); }

 private:
  std::unique_ptr<TCustomizeFieldsDialog> dialog_;
};

}  // namespace

bool EditorServicesImpl::ShowColumnsDialog(TzqColumnsList& columns, uint8_t options,
                                           std::optional<int32_t> char_width, gui::Form* parent) {
  return pelorin::ShowColumnsDialog(columns, options, char_width, parent);
}

std::unique_ptr<gui::CustomizeFieldsView> EditorServicesImpl::ShowCustomizeFields(
    gui::Form* parent) {
  // The handle takes ownership of the dialog, so the form lives as long as the returned view.
  return std::make_unique<CustomizeFieldsHandle>(pelorin::ShowCustomizeFields(parent));
}

}  // namespace pelorin
