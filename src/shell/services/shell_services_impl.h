#pragma once

#include "gui/services/shell_services.h"

namespace pelorin::shell {

// What the shell offers the other folders through the service registry: the list of databases,
// saving and closing them, the options applied to the main window, the lock of shared
// databases, reloads, rights, the shared tables, the options the record window reads and the
// way to show an item in the main window. Operations not overridden here keep the registry's
// "not there" bodies.
class ShellServicesImpl : public gui::ShellServices {
 public:
  void CopySecretToClipboard(std::string_view text) override;
  std::vector<TPwdBase*> DatabaseList() override;
  void CloseAllDatabases() override;
  void ApplySettings() override;
  std::string BackupFolder() override;
  gui::ImageList* AppImages() override;
  void LoadCustomIcons() override;
  void UpdateCustomIconIndexes(TPwdBase& database) override;
  gui::Form* MainForm() override;
  [[nodiscard]] bool LockDatabase(TPwdBase& database, int32_t seconds, bool force) override;
  void UnlockDatabase(TPwdBase& database, bool force) override;
  bool ReloadIfChangedByOthers(TPwdBase& database) override;
  bool DefShowPassword() override;
  bool DefExpTimeEnabled() override;
  int32_t DefExpTime() override;
  bool RebuildTreeAndList(bool keep_list_selection, bool rescan, bool expand,
                          bool only_if_changed) override;
  bool CurrentUserHasRight(const std::string& rights, TPwdBase* database) override;
  void UserNameFromGuid(TPwdBase& database, const std::string& text, std::string& name) override;
  const std::vector<std::string>& ActionNames() override;
  void SaveIfModified(TPwdBase& database) override;
  void LocateItem(TPwdBase& database, TPwdItem& item) override;
  gui::ImageList* ToolbarImages16() override;
  bool ShowOptions(uint8_t start_page) override;
  // The import of text files.
  TPwdFolder* SelectedTreeFolder() override;
  // Printing from the editors' windows.
  std::string ReportsFolder() override;
  // ---- The report template editor ----
  TPwdBase* CurrentDatabase() override;
  int32_t RecordListCharWidth() override;
  // ---- end of the report template editor ----
  // ---- The export ----
  gui::RecordListState CurrentRecordList() override;
  // ---- The fill wizard ----
  void RefreshDatabases() override;
  bool AddFolderNodes(gui::TreeView& tree, gui::TreeNode& node, bool show_expired,
                      bool expand_all) override;
  bool ExpandFoldersSetting() override;
  // ---- end of the fill wizard ----
  // ---- The web-form requests (shell_services_web_forms.cpp) ----
  void HideAllForms() override;
  void ClearHiddenFormsState() override;
  void HideAppIfItWasHidden() override;
  void RestoreHiddenForms() override;
  void ActivateAppHandshake(bool with_app_window) override;
  void SetHookTargetWindow(uint32_t window) override;
  void RefreshTreeSelection() override;
  TPwdPassword* EditRecordWithValues(bool existing, const std::string& values, TPwdFolder& folder,
                                     TPwdPassword* record, bool quiet) override;
  // ---- end of the web-form requests ----
  // ---- Database synchronisation and the mobile-device settings ----
  bool OpenDatabase(TPwdBase& database, std::string_view password, bool need_write,
                    std::string_view prompt) override;
  bool LoginDialog(TPwdBase& database) override;
  void SaveDatabase(TPwdBase& database, bool with_backup) override;
  bool SelectDatabaseNode(TPwdBase& database) override;
  // (RefreshTreeSelection: the web-form requests' block.)
  void AppStartup() override;
  void AppShutdown() override;
  // ---- end of the synchronisation ----
  // ---- The install to a removable device ----
  void RefreshTree(bool keep_list_selection, bool only_if_changed) override;
  std::optional<SecureBuffer> AskNewUserPassword(const std::string& caption,
                                                 const std::string& user_name) override;
  // ---- end of the install to a removable device ----
};

}  // namespace pelorin::shell
