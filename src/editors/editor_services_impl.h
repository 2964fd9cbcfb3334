/*
 * Declares the class through which the shell reaches the password generator, permissions, options,
 * hot keys, custom icons, changes log and customizing dialogs. It adds no data members, so the
 * editor window state it consults comes from its base class. Methods returning a unique_ptr pass
 * ownership of the dialog or view to the caller.
 */
#pragma once

#include "editors/record_editor_services.h"

namespace pelorin {

// The editors' side of the service the shell calls: the dialogs and engines that exist here.
class EditorServicesImpl : public RecordEditorServices {
 public:
  // The implementation casts const away to call inherited accessors, so those accessors must go on
  // changing nothing.
  bool KeepsEditsWhenEndedByProgram(const gui::Form& form) const override;
  std::unique_ptr<gui::PasswordGeneratorDialog> ShowPasswordGenerator(gui::Form* parent) override;
  SecureBuffer GeneratePassword(int32_t length, uint8_t classes, std::string_view custom,
                                std::string_view excluded,
                                std::string_view password_template) override;

  // Needs the shell service to be registered, as its main form and the shell itself are passed on
  // to the permissions editor.
  bool EditPermissions(TPwdItem& item, const std::string& title, bool read_only) override;

  OptionsOutcome ShowOptionsDialog(gui::Form* parent, int start_page) override;
  std::vector<FormHotKey> StoredFormHotKeys() override;
  std::string HotKeyToText(uint32_t hot_key) override;

  std::unique_ptr<gui::DatabasePropertiesView> BuildDatabaseProperties(gui::Form* parent) override;

  // Columns and fields customising (customize_fields/customize_fields_view.cpp).
  bool ShowColumnsDialog(TzqColumnsList& columns, uint8_t options,
                         std::optional<int32_t> char_width, gui::Form* parent) override;
  std::unique_ptr<gui::CustomizeFieldsView> ShowCustomizeFields(gui::Form* parent) override;
  gui::Image CustomIconImage(const std::string& block) const override;

  void ShowChangesLog(gui::Form* parent, TPwdBase& database, std::optional<TGuid> item) override;
};

}  // namespace pelorin
