#pragma once

// Answers for the message boxes a test expects: the box is answered with one of its buttons, the
// way a user would, or closed with OK, and what it said is kept for the test to check.

#include <gtest/gtest.h>

#include <string>

#include "gui/controls/button.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"

namespace pelorin::testing {

// Answers the next message box with the button of `id` (IDYES, IDNO, ...), keeping its text in
// `text` when one is given; the test fails when the box has no such button.
inline void AnswerMessageBox(int id, std::string* text = nullptr) {
  gui::QueueModalAnswer([id, text](gui::Form& box) {
    if (text != nullptr) {
      gui::Control* shown = box.FindChild("MsgText");
      *text = shown != nullptr ? shown->Text() : std::string("<no text>");
    }
    auto* button = static_cast<gui::Button*>(box.FindChild("MsgButton" + std::to_string(id)));
    ASSERT_NE(button, nullptr) << "no button " << id;
    button->Click();
  });
}

// Closes the next message box with the OK result, whatever its buttons, keeping its text.
inline void CloseMessageBoxWithOk(std::string* text) {
  gui::QueueModalAnswer([text](gui::Form& box) {
    gui::Control* shown = box.FindChild("MsgText");
    *text = shown != nullptr ? shown->Text() : std::string("<no text>");
    box.SetModalResult(gui::kModalOk);
  });
}

}  // namespace pelorin::testing
