/*
 * Wraps a read notifier whose signal runs the handler through Guarded, so an exception from it
 * does not unwind into Qt.
 */
#include "gui/application/fd_watch.h"

#include <QSocketNotifier>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

FdWatch::FdWatch(int fd, std::function<void()> on_readable)
    : notifier_(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                   [handler = std::move(on_readable)] { detail::Guarded(handler); });
}

// Defined here because unique_ptr needs the complete QSocketNotifier to delete it.
FdWatch::~FdWatch() = default;

}  // namespace pelorin::gui
