#pragma once

// For the layer's own code: the Qt application object, which counts the events it is
// delivering so that InOutermostLoop can tell the program's own loop from nested ones.

#include <QApplication>

namespace pelorin::gui::detail {

class DepthCountingApplication : public QApplication {
 public:
  DepthCountingApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace pelorin::gui::detail
