/*
 * Lets a callback refuse the end of the desktop session. The constructor connects to the
 * application's commitDataRequest signal, so a QGuiApplication must already exist; without one the
 * watch does nothing. The connection lasts as long as receiver_.
 */
#include "gui/session_end_watch.h"

#include <QGuiApplication>
#include <QObject>
#include <QSessionManager>

#include "gui/qt_internal.h"

namespace pelorin::gui {

SessionEndWatch::SessionEndWatch(std::function<bool()> may_end)
    : may_end_(std::move(may_end)), receiver_(std::make_unique<QObject>()) {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (app == nullptr) {
    return;
  }
  QObject::connect(app, &QGuiApplication::commitDataRequest, receiver_.get(),
                   [this](QSessionManager& manager) {
                     // Stays true if Ask throws, so a failing callback does not cancel the
                     // session's end.
                     bool allow = true;
                     detail::Guarded([&] { allow = Ask(); });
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

bool SessionEndWatch::Ask() { return !may_end_ || may_end_(); }

}  // namespace pelorin::gui
