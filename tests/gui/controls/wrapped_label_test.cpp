// Word-wrapping labels: a text breaks between words as before; a word wider than the label (a
// long database name without blanks) breaks inside where the line is full instead of
// running past the label's edge, so the label that fits its text shows all of it. The state
// report says so of a label too low for its text.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>
#include <string>

#include "gui/controls/interface_utils.h"
#include "gui/controls/label.h"
#include "gui/forms/form.h"
#include "gui/forms/state_report.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

class WrappedLabelTest : public testing::GuiTest {};

TEST_F(WrappedLabelTest, AWordWiderThanTheLabelTakesMoreLinesInsteadOfBeingCut) {
  auto form = gui::NewForm(nullptr, "Wrapping");
  form->SetClientSize(400, 400);
  constexpr int kWidth = 150;
  struct Case {
    const char* text;
    bool has_long_word;
  };
  const Case cases[] = {
      {"Short words of a sentence that takes a few lines", false},
      {"Supercalifragilisticexpialidocious_Password_Database", true},
      {"A_description_without_any_space_that_goes_on_and_on_and_on", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gui::Label* label = gui::NewWordWrapLabel(*form, c.text);
    label->SetBounds(10, 10, kWidth, 14);
    const QFontMetrics metrics(label->Native()->font());
    const int word_wrapped =
        metrics.boundingRect(QRect(0, 0, kWidth, 100000), Qt::TextWordWrap, QString(c.text))
            .height();
    label->FitToText();
    if (!c.has_long_word) {
      EXPECT_EQ(label->Height(), word_wrapped) << "a text of short words wraps as before";
    } else {
      // Every part of the long word on a line of the label's width: as many lines as that
      // takes, where the word alone on one line would be cut at the label's edge.
      const int word_width = metrics.horizontalAdvance(QString(c.text));
      EXPECT_GE(label->Height(), metrics.height() * ((word_width + kWidth - 1) / kWidth));
    }
    EXPECT_EQ(label->Width(), kWidth);
    // The grown dialog label of the same text takes the same height.
    gui::Label* grown = gui::NewWordWrapLabel(*form, c.text);
    grown->SetBounds(10, 10, kWidth, 14);
    static_cast<void>(GrowLabelToText(*grown, 0));
    EXPECT_EQ(grown->Height(), label->Height());
  }
}

TEST_F(WrappedLabelTest, TheReportCallsAWrappedLabelTooLowForItsTextClipped) {
  auto form = gui::NewForm(nullptr, "Low labels");
  form->SetClientSize(400, 400);
  gui::Label* low = gui::NewWordWrapLabel(*form, "Supercalifragilisticexpialidocious_Passwords");
  low->SetBounds(10, 10, 120, 14);
  gui::Label* fitted = gui::NewWordWrapLabel(*form, "Extraordinarily_long_words_break_too");
  fitted->SetBounds(10, 100, 120, 14);
  fitted->FitToText();
  form->Show();
  App().ProcessMessages();
  const std::string report = gui::DescribeWindows();
  EXPECT_NE(report.find("label \"Supercalifragilisticexpialidocious_Passwords\" clipped"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("label \"Extraordinarily_long_words_break_too\" at="), std::string::npos)
      << report;
  form->Hide();
}

}  // namespace
}  // namespace pelorin
