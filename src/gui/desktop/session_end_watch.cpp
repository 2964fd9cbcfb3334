#include "gui/desktop/session_end_watch.h"

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

SessionEndWatch::SessionEndWatch(std::function<bool()> may_end)
    : may_end_(std::move(may_end)), receiver_(std::make_unique<QObject>()) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    return;
  }
  QObject::connect(app, &QGuiApplication::commitDataRequest, receiver_.get(),
                   [this](QSessionManager& manager) {
                     const bool allow = Ask();
                     if (!allow && manager.allowsInteraction()) {
                       manager.cancel();
                       manager.release();
                     }
                   });
}

SessionEndWatch::~SessionEndWatch() {
  detail::BlockHandlers block;
  receiver_.reset();
}

bool SessionEndWatch::Ask() {
  if (!may_end_) {
    return true;
  }
  // A handler that fails (a save that could not be made) refuses the end: what it was to look
  // after is still there. The failure is reported.
  bool asked = false;
  bool allow = false;
  detail::Guarded([&] {
    asked = true;
    allow = may_end_();
  });
  return allow || !asked;
}

}  // namespace pelorin::gui
