// The texts a recorded report page prints, read back by replaying the page: shapes drawn around
// them are passed over without a word from the painting library.
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>
#include <string>
#include <vector>

#include "gui/drawing/canvas.h"
#include "gui/printing/report_page.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

std::vector<std::string>& Messages() {
  static std::vector<std::string> messages;
  return messages;
}

void Collect(QtMsgType, const QMessageLogContext&, const QString& message) {
  Messages().push_back(message.toStdString());
}

// Every message of the painting library while it lives is collected instead of printed.
class MessageCollector {
 public:
  MessageCollector() : previous_(qInstallMessageHandler(Collect)) { Messages().clear(); }
  ~MessageCollector() { qInstallMessageHandler(previous_); }
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

 private:
  QtMessageHandler previous_;
};

TEST_F(GuiTest, TextsOfAPageWithFilledCellsAreReadWithoutMessages) {
  ReportPage page(Size{200, 100});
  Canvas& canvas = page.GetCanvas();
  canvas.FillRect(Rect{0, 0, 100, 20}, Rgb(230, 230, 230));
  canvas.DrawText(4, 4, "Account 1");
  canvas.FillRect(Rect{0, 20, 100, 40}, Rgb(255, 255, 255));
  canvas.DrawText(4, 24, "Account 2");
  std::vector<DrawnText> texts;
  {
    const MessageCollector collector;
    texts = page.DrawnTexts();
    EXPECT_TRUE(Messages().empty()) << Messages().front();
  }
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "Account 1");
  EXPECT_EQ(texts[1].text, "Account 2");
}

}  // namespace
}  // namespace pelorin::gui
