#pragma once

// A record window for tests of EditRecord and its callers: a script of what the "user" types,
// and a record of the calls made, over a real (empty) form so that modal answers reach it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/items/fields.h"
#include "database/items/pwd_password.h"
#include "gui/controls/button.h"
#include "gui/forms/form.h"
#include "gui/services/editor_services.h"
#include "shell/databases/edit_record.h"
#include "shell/program/shell_state.h"

namespace pelorin::shell {
namespace {

// The record window as a script: what the "user" types into which field (by id), and a record of
// the calls EditRecord made.
class ScriptedRecordWindow : public gui::EditorServices {
 public:
  std::vector<std::pair<int32_t, std::string>> typed;
  bool icons_changed = false;
  int built = 0;
  int rebound = 0;
  int stored = 0;
  int merged = 0;
  bool busy_while_built = false;
  bool ok_enabled = true;
  std::vector<std::string> files;
  // The values a store without OK's checks keeps (as the window reports them).
  std::vector<std::string> kept;
  // The attachments the merge could not keep.
  std::vector<std::string> lost;
  gui::RecordWindowCommon* window = nullptr;

  std::unique_ptr<gui::RecordWindowCommon> BuildRecordWindow(gui::Form* owner) override {
    auto w = std::make_unique<gui::RecordWindowCommon>();
    w->Form = gui::NewForm(owner, "New record");
    w->OkButton = gui::Button::Create(*w->Form, "OK");
    window = w.get();
    return w;
  }
  void BuildFieldEditors(gui::RecordWindowCommon& w, TPwdPassword& record) override {
    ++built;
    busy_while_built = ShellRunState().RecordValuesBusy;
    EXPECT_EQ(w.Record, &record);
    w.IconsChanged = icons_changed;
  }
  void RebindFieldEditors(gui::RecordWindowCommon& w, TPwdPassword& record) override {
    ++rebound;
    EXPECT_EQ(w.Record, &record);
  }
  bool StoreFieldValues(gui::RecordWindowCommon& w, TPwdPassword& record, bool) override {
    ++stored;
    ok_enabled = window->OkButton->Enabled();
    for (const auto& [id, text] : typed) record.GetFields()->FindById(id)->SetAsText(text);
    w.KeptValues = kept;
    return true;
  }
  void AddAttachmentFiles(gui::RecordWindowCommon&,
                          const std::vector<std::string>& paths) override {
    files = paths;
  }
  void MergePendingAttachments(gui::RecordWindowCommon& w, TPwdPassword&) override {
    ++merged;
    w.LostFiles = lost;
  }
};

// Every text of a form and its controls, one after the other.
[[maybe_unused]] std::string AllTexts(const gui::Control& control) {
  std::string out = control.Text();
  for (size_t i = 0; i < control.ChildCount(); ++i) out += "\n" + AllTexts(*control.Child(i));
  return out;
}

}  // namespace
}  // namespace pelorin::shell
