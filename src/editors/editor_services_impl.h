#pragma once

#include "gui/services/editor_services.h"

namespace pelorin {

// The editors' side of the service the shell calls: the dialogs and engines that exist here.
class EditorServicesImpl : public gui::EditorServices {
 public:
  std::unique_ptr<gui::PasswordGeneratorDialog> ShowPasswordGenerator(gui::Form* parent) override;
  SecureBuffer GeneratePassword(int32_t length, uint8_t classes, std::string_view custom,
                                std::string_view excluded,
                                std::string_view password_template) override;
};

}  // namespace pelorin
