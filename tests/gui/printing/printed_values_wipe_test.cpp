// What a print leaves of its values in memory that Qt gives back without wiping: a page's
// recording, a picture of a page, and the texts of cells that show one value after the other are
// overwritten where they are kept.
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <string>
#include <string_view>

#include "gui/controls/label.h"
#include "gui/drawing/canvas.h"
#include "gui/drawing/image.h"
#include "gui/drawing/image_canvas.h"
#include "gui/forms/form.h"
#include "gui/printing/report_page.h"
#include "gui/support/gui_test_support.h"

namespace pelorin::gui {
namespace {

using testing::GuiTest;

// The UTF-16 bytes of an ASCII text, as the recording keeps a text.
std::string Utf16(std::string_view ascii) {
  std::string out;
  for (const char c : ascii) out += std::string(1, c) + '\0';
  return out;
}

bool AllZero(std::string_view bytes) { return bytes.find_first_not_of('\0') == std::string::npos; }

TEST_F(GuiTest, AWipedPageKeepsNothingOfItsTextsAndDrawsNothing) {
  ReportPage page(Size{200, 100});
  page.GetCanvas().DrawText(10, 10, "pw-Secret-42");
  const std::string_view kept = page.RecordedBytes();
  ASSERT_NE(kept.find(Utf16("pw-Secret-42")), std::string::npos);
  page.Wipe();
  // The same memory, still the page's: overwritten.
  EXPECT_EQ(page.RecordedBytes().data(), kept.data());
  EXPECT_TRUE(AllZero(kept));
  EXPECT_TRUE(page.DrawnTexts().empty());
  const Image shown = page.Render(200, 100);
  EXPECT_EQ(shown.Pixel(15, 15) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(GuiTest, AWipedPictureIsOverwrittenForEveryCopy) {
  ImageCanvas canvas(20, 10, Rgb(10, 20, 30));
  Image picture = canvas.Finish();
  const Image copy = picture;
  const QImage native = picture.Native();
  picture.Wipe();
  EXPECT_EQ(copy.Pixel(5, 5), 0u);
  EXPECT_EQ(native.pixel(5, 5), 0u);
}

TEST_F(GuiTest, ALabelDrawnByItsOwnerOverwritesEachTextItShowed) {
  std::unique_ptr<Form> form = NewForm(nullptr, "Cells");
  Label* cell = NewLabel(*form, "");
  cell->SetDrawnByOwner(true);
  cell->SetText("first secret");
  // A copy shares the characters where the label keeps them.
  const QString first = static_cast<QLabel*>(cell->Native())->text();
  cell->SetText("second secret");
  EXPECT_EQ(first, QString(first.size(), QChar(0)));
  EXPECT_EQ(cell->Text(), "second secret");
  const QString second = static_cast<QLabel*>(cell->Native())->text();
  cell->WipeText();
  EXPECT_EQ(second, QString(second.size(), QChar(0)));
  EXPECT_EQ(cell->Text(), "");
  // Any other label keeps what it showed as Qt does.
  Label* plain = NewLabel(*form, "caption");
  const QString caption = static_cast<QLabel*>(plain->Native())->text();
  plain->SetText("other");
  EXPECT_EQ(caption, QStringLiteral("caption"));
}

}  // namespace
}  // namespace pelorin::gui
