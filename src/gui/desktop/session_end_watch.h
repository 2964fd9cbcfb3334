#pragma once

#include <functional>
#include <memory>

#include "gui/controls/control.h"

class QObject;

namespace pelorin::gui {

// Listens for the desktop session's question before it ends (log-off, shut-down): the handler
// decides whether the program lets the session end; false asks the session manager to cancel
// the end. Without a session manager the question never comes.
class SessionEndWatch : public Component {
 public:
  explicit SessionEndWatch(std::function<bool()> may_end);
  ~SessionEndWatch() override;
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;

  // Asks the handler as the session manager does; its answer, false when the handler failed
  // (the failure goes to the application's exception handler).
  bool Ask();

 private:
  std::function<bool()> may_end_;
  std::unique_ptr<QObject> receiver_;
};

inline SessionEndWatch* NewSessionEndWatch(Control& owner, std::function<bool()> may_end) {
  return owner.Own(std::make_unique<SessionEndWatch>(std::move(may_end)));
}

}  // namespace pelorin::gui
