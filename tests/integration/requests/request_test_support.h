#pragma once

// The world of a browser-request test: a database with a record, a shell, wizard, editors and
// integration services that record what the requests ask of them, and a browser peer that puts
// a form into the shared block and takes the filled form back as the browser side does.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "database/file/log_client_link.h"
#include "database/items/auto_fill_data.h"
#include "database/support/model_test_support.h"
#include "gui/application/gui_thread.h"
#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/services/editor_services.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shell_services.h"
#include "integration/forms/form_data.h"
#include "integration/forms/shared_form_data.h"
#include "integration/hooks/hook_action_message.h"
#include "integration/integration_state.h"
#include "integration/requests/hook_request.h"
#include "integration/requests/request_wizard.h"
#include "platform/instance/foreign_window_message.h"
#include "platform/shared_objects/named_event.h"
#include "platform/shared_objects/named_mutex.h"
#include "platform/shared_objects/shared_mapping.h"
#include "support/answer_message_box.h"
#include "support/offscreen_test.h"
#include "support/shared_objects_test.h"

namespace pelorin::request_testing {

inline constexpr int32_t kTitleField = 0;
inline constexpr int32_t kUserNameField = 1;
inline constexpr int32_t kPasswordField = 8;
inline constexpr uint32_t kBrowserWindow = 0x1234;
inline constexpr uint32_t kBrowserThread = 0x777;

// What the shell was asked for.
class RecordingShell : public gui::ShellServices {
 public:
  std::vector<std::string> calls;
  std::vector<TPwdBase*> bases;
  gui::Form* main_form = nullptr;
  bool grant_lock = true;
  // Runs at the rebuild that follows the lock (another program's changes arrive there).
  std::function<void()> on_rescan;
  struct Edit {
    bool existing = false;
    std::string values;
    TPwdFolder* folder = nullptr;
    TPwdPassword* record = nullptr;
    bool quiet = false;
  };
  std::vector<Edit> edits;
  // The record the record window gives back; by default the edited one, or a new one in the
  // folder.
  std::function<TPwdPassword*(const Edit&)> edit_result;

  std::vector<TPwdBase*> DatabaseList() override { return bases; }
  gui::Form* MainForm() override { return main_form; }
  bool LockDatabase(TPwdBase&, int32_t seconds, bool force) override {
    calls.push_back("Lock " + std::to_string(seconds) + (force ? " forced" : ""));
    return grant_lock;
  }
  void UnlockDatabase(TPwdBase&, bool) override { calls.push_back("Unlock"); }
  bool RebuildTreeAndList(bool keep, bool rescan, bool, bool) override {
    calls.push_back(std::string("Rebuild") + (keep ? " keep" : "") + (rescan ? " rescan" : ""));
    if (rescan && on_rescan) on_rescan();
    return false;
  }
  void HideAllForms() override { calls.push_back("HideAllForms"); }
  void ActivateAppHandshake(bool with_app_window) override {
    calls.push_back(with_app_window ? "Handshake app" : "Handshake");
  }
  void ClearHiddenFormsState() override { calls.push_back("ClearHidden"); }
  void HideAppIfItWasHidden() override { calls.push_back("HideAppIfHidden"); }
  void RestoreHiddenForms() override { calls.push_back("RestoreHidden"); }
  void SetHookTargetWindow(uint32_t window) override {
    calls.push_back("Target " + std::to_string(window));
  }
  void RefreshTreeSelection() override { calls.push_back("RefreshSelection"); }
  TPwdPassword* EditRecordWithValues(bool existing, const std::string& values, TPwdFolder& folder,
                                     TPwdPassword* record, bool quiet) override {
    edits.push_back({existing, values, &folder, record, quiet});
    if (edit_result) return edit_result(edits.back());
    return record != nullptr ? record : model_testing::AddRecord(folder, {{kTitleField, "New"}});
  }
  void SaveDatabase(TPwdBase& database, bool with_backup) override {
    calls.push_back(with_backup ? "Save" : "SaveWithoutBackup");
    database.SetModified(false);
  }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
  }
};

// What the wizard does in a test: its answers and choices, set before the request.
struct WizardScript {
  bool confirm = true;
  int execute = 1;
  TPwdFolder* folder = nullptr;
  TPwdPassword* record = nullptr;
  // Index of the record's stored form the bindings go into; -1 none (a new one is added).
  int target_form = -1;
  bool ask_anyway = false;
  bool clears_quiet = false;
  bool save_bindings = false;
  // (record field name, input name) of the drop-down lists past their first item.
  std::vector<std::pair<std::string, std::string>> choices;
  // (input name, value) written into the inputs when filling.
  std::vector<std::pair<std::string, std::string>> fill_values;
  // (input name, field id) the bindings store writes.
  std::vector<std::pair<std::string, int32_t>> bindings;
  // What happened.
  int made = 0;
  int destroyed = 0;
  std::optional<WizardMode> mode;
  std::function<void()> during_execute;
};

class ScriptedWizard : public RequestWizard {
 public:
  explicit ScriptedWizard(WizardScript& script) : script_(script) { ++script_.made; }
  ~ScriptedWizard() override { ++script_.destroyed; }
  void Prepare(TFormData& form, WizardMode mode) override {
    form_ = &form;
    script_.mode = mode;
  }
  bool Confirm() override { return script_.confirm; }
  int Execute() override {
    if (script_.during_execute) script_.during_execute();
    if (script_.clears_quiet) form_->Quiet = false;
    for (auto& [name, value] : script_.fill_values) {
      if (TEditFieldInfo* input = form_->FindFieldByName(name)) input->Value = value;
    }
    return script_.execute;
  }
  void HideWindows() override {}
  TPwdFolder* Folder() const override { return script_.folder; }
  TPwdPassword* Record() const override { return script_.record; }
  void SetRecord(TPwdPassword* record) override { script_.record = record; }
  TAutoFillFieldsList* TargetForm() const override {
    if (script_.record == nullptr || script_.target_form < 0) return nullptr;
    return &script_.record->AutoFill().GetItem(script_.target_form);
  }
  bool AskAnyway() const override { return script_.ask_anyway; }
  bool SaveFieldBindingsChecked() const override { return script_.save_bindings; }
  std::vector<FieldChoice> FieldChoices() const override {
    std::vector<FieldChoice> choices;
    for (auto& [field, input] : script_.choices) {
      choices.push_back({field, form_->FindFieldByName(input)});
    }
    return choices;
  }
  void StoreFieldBindings(TAutoFillFieldsList& stored_form) override {
    stored_form.SetUrl(form_->Url);
    while (stored_form.Count() > 0) stored_form.Delete(0);
    for (auto& [name, id] : script_.bindings) {
      stored_form.Add();
      stored_form.SetFormFieldName(stored_form.Count() - 1, name);
      stored_form.SetFieldId(stored_form.Count() - 1, id);
    }
  }

 private:
  WizardScript& script_;
  TFormData* form_ = nullptr;
};

// The password generator: a form the test answers, and a fixed password.
class FixedGeneratorDialog : public gui::PasswordGeneratorDialog {
 public:
  FixedGeneratorDialog() : form_(gui::NewForm(nullptr, "Password generator")) {}
  gui::Form& DialogForm() override { return *form_; }
  gui::Button& OkButton() override { throw Exception("no button"); }
  gui::Button& CancelButton() override { throw Exception("no button"); }
  SecureBuffer Password() const override { return SecureBuffer(std::string_view("Gen-3rated!")); }

 private:
  std::unique_ptr<gui::Form> form_;
};

class GeneratorEditors : public gui::EditorServices {
 public:
  int shown = 0;
  std::unique_ptr<gui::PasswordGeneratorDialog> ShowPasswordGenerator(gui::Form*) override {
    ++shown;
    return std::make_unique<FixedGeneratorDialog>();
  }
};

// The hook library's side as the requests see it: the install answer and the shared data.
class RecordingIntegration : public gui::IntegrationServices {
 public:
  std::vector<std::string> hook_calls;
  uint8_t install_answer = 1;
  std::vector<uint8_t> shared = std::vector<uint8_t>(kHookSharedDataSize, 0xAB);

  uint8_t CallHookLibrary(bool install, const std::string& kind, const std::string&) override {
    hook_calls.push_back((install ? "install" : "uninstall") + kind);
    return install ? install_answer : 0;
  }
  std::unique_ptr<HookSharedData> OpenHookSharedData(bool) override {
    struct View : HookSharedData {
      explicit View(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
      std::span<uint8_t> Bytes() override { return bytes_; }
      std::vector<uint8_t>& bytes_;
    };
    return std::make_unique<View>(shared);
  }
};

// What the browser side does when a filled form is sent to it.
enum class FillTaking {
  kTakes,   // takes it out of the block, which tells the program that it arrived
  kIgnores  // leaves it there, like a browser that does not respond
};

// The browser side: offers a form through the shared block and, listening as its window (or
// thread), takes the filled form out of the block when HA_FILLFORM arrives.
class BrowserPeer {
 public:
  ~BrowserPeer() { Stop(); }

  void Offer(const TFormData& form) {
    mapping_ = SharedMapping::Create(kFormDataBlockName, kSharedFormDataSize);
    mutex_ = NamedMutex::Create(kFormDataMutexName);
    event_ = NamedEvent::Create(kFormDataLoadedEventName, EventReset::kManual, false);
    ASSERT_TRUE(WriteFormDataToShared(form, *mapping_, *mutex_));
  }
  void Listen(ForeignTarget target, uint32_t id, FillTaking taking = FillTaking::kTakes) {
    inbox_ = ForeignMessageInbox::Listen(target, id);
    listener_ = std::thread([this, taking] {
      while (!stop_) {
        std::optional<ForeignMessage> message = inbox_->Receive(20);
        if (!message) continue;
        messages_.push_back(*message);
        if (taking == FillTaking::kTakes && message->message == hooks::HookActionMessage() &&
            message->wparam == static_cast<int64_t>(hooks::HookAction::HA_FILLFORM)) {
          taken_ = std::make_unique<TFormData>();
          ReadFormDataFromSharedMemory(taken_.get());
        }
      }
    });
  }
  // Ends the listener, keeps what still waits in its inbox and closes it; afterwards the
  // messages and the taken form may be read.
  void Stop() {
    stop_ = true;
    if (listener_.joinable()) listener_.join();
    if (inbox_ != nullptr) {
      while (std::optional<ForeignMessage> message = inbox_->Receive(0)) {
        messages_.push_back(*message);
      }
    }
    inbox_.reset();
  }
  // How many fill messages arrived.
  size_t FillsPosted() const {
    return static_cast<size_t>(
        std::count_if(messages_.begin(), messages_.end(), [](const ForeignMessage& message) {
          return message.message == hooks::HookActionMessage() &&
                 message.wparam == static_cast<int64_t>(hooks::HookAction::HA_FILLFORM);
        }));
  }
  const std::vector<ForeignMessage>& Messages() const { return messages_; }
  const TFormData* Taken() const { return taken_.get(); }

 private:
  std::unique_ptr<SharedMapping> mapping_;
  std::unique_ptr<NamedMutex> mutex_;
  std::unique_ptr<NamedEvent> event_;
  std::unique_ptr<ForeignMessageInbox> inbox_;
  std::thread listener_;
  std::atomic<bool> stop_{false};
  std::vector<ForeignMessage> messages_;
  std::unique_ptr<TFormData> taken_;
};

// A login page of bank.example with its two inputs.
inline std::unique_ptr<TFormData> LoginPage() {
  auto form = std::make_unique<TFormData>();
  form->Url = "https://bank.example/login";
  form->Title = "Bank";
  form->Address = "https://bank.example/";
  form->Window = kBrowserWindow;
  form->ThreadId = kBrowserThread;
  TEditFieldInfo& user = form->AddField();
  user.Name = "user";
  user.AuxText1 = "aux";
  TEditFieldInfo& password = form->AddField();
  password.Name = "password";
  password.IsPassword = true;
  return form;
}

class RequestTest : public testing::OffscreenTest {
 protected:
  void SetUp() override {
    OffscreenTest::SetUp();
    RegisterDefaultCryptAlgorithms();
    SetUserFormatSettings(model_testing::TestFormat());
    base_ = model_testing::NewOpenBase();
    base_->SetName("Main");
    record_ = model_testing::AddRecord(
        *base_, {{kTitleField, "Bank"}, {kUserNameField, "jdoe"}, {kPasswordField, "s3cret"}});
    base_->SetModified(false);
    shell_.bases = {base_.get()};
    script_.folder = base_.get();
    previous_log_ = std::exchange(
        EngineRunState().LogUserActionProc,
        [this](TPwdBase&, int32_t action, const TGuid* guid, int32_t field, const TGuid*,
               const std::string*, const std::string& details) {
          logged_.push_back(std::to_string(action) + " " + std::to_string(field) + " " + details);
          EXPECT_TRUE(guid != nullptr && script_.record != nullptr &&
                      *guid == script_.record->Guid());
          return log_answer_;
        });
  }
  void TearDown() override {
    EngineRunState().LogUserActionProc = previous_log_;
    EXPECT_FALSE(IntegrationRunState().HookRequestBusy);
    OffscreenTest::TearDown();
  }

  // Runs the request inside the message loop as the program does; the exit code when the
  // request ended the loop, else -1.
  int RunRequest(const HookRequestHandler& handler, bool quit_after = false) {
    gui::RunOnGuiThread([=] {
      HandleHookRequest(quit_after, handler);
      if (!App().Terminated()) App().Terminate(-1);
    });
    return App().Run();
  }

  // Offers the form and runs the request with a peer of its own listening as the form's window;
  // the messages that peer received.
  std::vector<ForeignMessage> RunWithOwnPeer(const TFormData& form,
                                             const HookRequestHandler& handler) {
    BrowserPeer peer;
    peer.Offer(form);
    peer.Listen(ForeignTarget::kWindow, kBrowserWindow);
    RunRequest(handler);
    peer.Stop();
    return peer.Messages();
  }

  // Offers the form and runs the request with the peer listening as the form's window.
  int RunWithPeer(const TFormData& form, const HookRequestHandler& handler,
                  ForeignTarget target = ForeignTarget::kWindow, uint32_t id = kBrowserWindow) {
    peer_.Offer(form);
    peer_.Listen(target, id);
    const int code = RunRequest(handler);
    peer_.Stop();
    return code;
  }

  testing::ScopedSharedObjects objects_;
  RecordingShell shell_;
  RecordingIntegration integration_;
  GeneratorEditors editors_;
  gui::ServiceSlot<gui::ShellServices> shell_slot_{gui::Services().shell, &shell_};
  gui::ServiceSlot<gui::IntegrationServices> integration_slot_{gui::Services().integration,
                                                               &integration_};
  gui::ServiceSlot<gui::EditorServices> editors_slot_{gui::Services().editors, &editors_};
  WizardScript script_;
  RequestWizardScope wizard_scope_{
      [this](gui::Form*) { return std::make_unique<ScriptedWizard>(script_); }};
  BrowserPeer peer_;
  std::unique_ptr<TPwdBase> base_;
  TPwdPassword* record_ = nullptr;
  std::vector<std::string> logged_;
  bool log_answer_ = true;
  TLogUserActionProc previous_log_;
};

using pelorin::testing::CloseMessageBoxWithOk;

}  // namespace pelorin::request_testing
