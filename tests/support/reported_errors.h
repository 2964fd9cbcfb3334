#pragma once

// Keeps what reaches the application's exception handler (the errors a handler let escape) for
// a test to check, for the life of the object.

#include <exception>
#include <string>
#include <vector>

#include "gui/application/application.h"

namespace pelorin::testing {

class ReportedErrors {
 public:
  ReportedErrors()
      : before_(gui::Application::SetExceptionHandler([this](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const std::exception& e) {
            texts.push_back(e.what());
          } catch (...) {
            texts.push_back("<not an exception>");
          }
        })) {}
  ~ReportedErrors() { gui::Application::SetExceptionHandler(before_); }
  ReportedErrors(const ReportedErrors&) = delete;
  ReportedErrors& operator=(const ReportedErrors&) = delete;

  std::vector<std::string> texts;

 private:
  gui::Application::ExceptionHandler before_;
};

}  // namespace pelorin::testing
