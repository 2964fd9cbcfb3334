// The start-up benchmark's peer: the least a Qt Widgets program does to show a window of the
// main window's size. With PELORIN_REPORT_FIRST_PAINT set it reports its first paint the way the
// program does ("first-paint <ns>" on standard error, monotonic clock).
#include <time.h>

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

class EmptyWindow : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    if (reported_ || std::getenv("PELORIN_REPORT_FIRST_PAINT") == nullptr) return;
    reported_ = true;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(stderr, "first-paint %lld\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    std::fflush(stderr);
  }

 private:
  bool reported_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  EmptyWindow window;
  window.setWindowTitle("Pelorin");
  window.resize(574, 362);
  window.show();
  return app.exec();
}
