/*
 * An event filter on the application object sees events ahead of their receivers, reports the
 * first paint of a window, then removes and deletes itself.
 */
#include "gui/forms/first_paint_report.h"

#include <stdlib.h>
#include <time.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>

namespace pelorin::gui {

namespace {

class FirstPaintFilter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      timespec now{};
      ::clock_gettime(CLOCK_MONOTONIC, &now);
      // Whole nanoseconds: 2 s and 5 ns print as 2000000005.
      std::fprintf(stderr, "first-paint %lld\n",
                   static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
      std::fflush(stderr);
      QCoreApplication::instance()->removeEventFilter(this);
      deleteLater();
    }
    // The paint itself still goes on to the window.
    return false;
  }
};

}  // namespace

void InstallFirstPaintReportIfAsked() {
  const char* asked = ::getenv("PELORIN_REPORT_FIRST_PAINT");
  QCoreApplication* app = QCoreApplication::instance();
  if (asked == nullptr || *asked == '\0' || app == nullptr) return;
  auto* filter = new FirstPaintFilter;
  filter->setParent(app);
  app->installEventFilter(filter);
}

}  // namespace pelorin::gui
