/*
 * Drives the print preview window through its tool bar, keys and view menu, and checks what a user
 * would see: the page label, the enabled buttons, the size of the page picture and the printed
 * PDF. Most tests first build a report, then a window that points to it, and move to the first
 * page before they act. The report, printer and PDF path come from the base fixture, so the window
 * has to be freed before that fixture is torn down. Questions the window asks modally are given
 * their answers before the action that raises them.
 */
#include "reports/preview/preview_form.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "gui/controls/label.h"
#include "gui/controls/paint_box.h"
#include "gui/controls/panel.h"
#include "gui/controls/scroll_box.h"
#include "gui/controls/tool_bar.h"
#include "gui/dialogs/modal_script.h"
#include "gui/forms/form.h"
#include "gui/menus_keys/keys.h"
#include "gui/menus_keys/popup_menu.h"
#include "reports/engine/report.h"
#include "reports/engine/report_fixture.h"
#include "support/answer_message_box.h"
#include "support/pdf_pages.h"

namespace pelorin::reports {
namespace {

class PreviewFormTest : public testing_support::ReportTest {
 protected:
  // A report of `pages` pages, each with a captioned band, and its preview window (not shown).
  void Make(int pages) {
    // At 900 pixels high, two bands cannot share a page of 1123 pixels, so each AddBand below
    // opens a page and the page count equals `pages`.
    gui::Panel& body = Band(400, 900);
    body.SetText("Preview band");
    for (int i = 0; i < pages; ++i) report->AddBand(body, gui::kBandFullWidth);
    preview = NewPreviewForm(nullptr);
    preview->Report = report.get();
    // Pages are counted from 0 here, while the label counts from 1. The call follows the Report
    // assignment because it needs the report's pages.
    GotoPage(*preview, 0);
  }

  std::string Label() const { return preview->PageLabel->Text(); }

  // The paint box's size in device pixels, which its page picture has.
  gui::Size BoxPixels() const {
    // Rounded to the nearest pixel: a width of 794 at a ratio of 1.5 gives 1191.
    const gui::Size size = preview->PaintBox->ClientSize();
    const double ratio = preview->PaintBox->PixelRatio();
    return gui::Size{static_cast<int>(std::lrint(size.width * ratio)),
                     static_cast<int>(std::lrint(size.height * ratio))};
  }

  // Calls the form's key handler directly, so the test depends on neither keyboard focus nor a
  // visible window. A failed ASSERT leaves this helper only, not the test that called it.
  void Key(int key, gui::ShiftState shift = {}) {
    ASSERT_TRUE(preview->Form->OnKeyDown);
    preview->Form->OnKeyDown(*preview->Form, key, shift);
  }

  // One flag per button in tool bar order: first, previous, next, last, print, setup, view, close.
  // The loop relies on the button constants running without a gap from kPreviewFirst to
  // kPreviewClose.
  std::vector<bool> Enabled() const {
    std::vector<bool> enabled;
    for (int i = kPreviewFirst; i <= kPreviewClose; ++i) {
      enabled.push_back(preview->Toolbar->ButtonEnabled(i));
    }
    return enabled;
  }

  void TearDown() override {
    // The window keeps a plain pointer to the base fixture's report, so it goes first.
    preview.reset();
    ReportTest::TearDown();
  }

  std::unique_ptr<TPreviewForm> preview;
};

TEST_F(PreviewFormTest, BuildsTheWindowAndItsToolBar) {
  Make(1);
  EXPECT_EQ(preview->Form->Caption(), "Preview");
  const std::vector<std::string> captions{"<<", "<", ">", ">>", " Print", "Setup", "View", "Close"};
  ASSERT_EQ(preview->Toolbar->ButtonCount(), 8);
  EXPECT_TRUE(preview->Toolbar->IsDropDown(kPreviewView));
  EXPECT_EQ(preview->ViewMode, kViewOneToOne);
  ASSERT_EQ(preview->ViewMenu->Count(), 3);
  EXPECT_EQ(preview->ViewMenu->ItemCaption(0), "Fit &Height");
  EXPECT_EQ(preview->ViewMenu->ItemCaption(1), "Fit &Width");
  EXPECT_EQ(preview->ViewMenu->ItemCaption(2), "&1:1");
  // With one page only the page-moving buttons are off.
  EXPECT_EQ(Enabled(), (std::vector<bool>{false, false, false, false, true, true, true, true}));
  EXPECT_EQ(Label(), "Page 1 of 1  ");
  // One to one: the page at its size in screen pixels.
  EXPECT_EQ(preview->PaintBox->Width(), 794);
  EXPECT_EQ(preview->PaintBox->Height(), 1123);
}

TEST_F(PreviewFormTest, ButtonsAndKeysMoveBetweenPages) {
  Make(3);
  struct Step {
    std::function<void()> act;
    int page;
  };
  gui::ToolBar& bar = *preview->Toolbar;
  // The steps form one walk: each starts on the page the step before it left. Moving past either
  // end must leave the page as it is, as kNext does on page 2 and kPrior on page 0.
  const Step steps[] = {
      {[&] { bar.ClickButton(kPreviewNext); }, 1},
      {[&] { bar.ClickButton(kPreviewLast); }, 2},
      {[&] { Key(gui::key::kNext); }, 2},  // no page after the last
      {[&] { Key(gui::key::kPrior); }, 1},
      {[&] { Key(gui::key::kHome); }, 0},
      {[&] { Key(gui::key::kPrior); }, 0},
      {[&] { Key(gui::key::kEnd); }, 2},
      {[&] { bar.ClickButton(kPreviewFirst); }, 0},
      {[&] { Key(gui::key::kNext); }, 1},
      {[&] { bar.ClickButton(kPreviewPrevious); }, 0},
  };
  int n = 0;
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(preview->CurrentPage, step.page) << "step " << n;
    EXPECT_EQ(Label(), "Page " + std::to_string(step.page + 1) + " of 3  ") << "step " << n;
    ++n;
  }
  Key(gui::key::kEnd);
  // On the last page only the two forward buttons are off; one page back, in the middle of three,
  // everything is on.
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, false, false, true, true, true, true}));
  Key(gui::key::kPrior);
  EXPECT_EQ(Enabled(), (std::vector<bool>{true, true, true, true, true, true, true, true}));
}

TEST_F(PreviewFormTest, ViewModesFitThePageToTheWindow) {
  Make(1);
  preview->Form->SetSize(700, 500);
  preview->Form->Show();
  const gui::Size client = preview->ScrollBox->ClientSize();
  int opened = 0;
  // Takes the place of the menu on screen. It runs OnPopup itself before it reads the check marks,
  // then picks an item: the first opening finds one-to-one ticked and picks fit width, the second
  // finds fit width ticked and picks fit height.
  preview->OpenMenu = [&](gui::PopupMenu& menu, gui::Point) {
    ++opened;
    if (menu.OnPopup) menu.OnPopup(menu);
    EXPECT_TRUE(menu.ItemChecked(opened == 1 ? kViewOneToOne : kViewFitWidth));
    menu.ClickItem(opened == 1 ? kViewFitWidth : kViewFitHeight);
  };
  Key('V', gui::ShiftState{false, true, false});
  EXPECT_EQ(opened, 1);
  EXPECT_EQ(preview->ViewMode, kViewFitWidth);
  const gui::Size fit_width = preview->PaintBox->ClientSize();
  // The client size is read again after the mode change, so the check holds whatever room scroll
  // bars take in the new mode.
  EXPECT_EQ(fit_width.width, preview->ScrollBox->ClientSize().width);
  // Keeps the page's proportions to within a pixel: a width of 660 asks for 933.5, so 933 and 934
  // both pass.
  EXPECT_NEAR(fit_width.height, fit_width.width * 1123.0 / 794.0, 1.0);
  preview->Toolbar->ClickButton(kPreviewView);
  EXPECT_EQ(opened, 2);
  EXPECT_EQ(preview->ViewMode, kViewFitHeight);
  EXPECT_EQ(preview->PaintBox->Height(), preview->ScrollBox->ClientSize().height);
  EXPECT_NEAR(preview->PaintBox->Width(), preview->PaintBox->Height() * 794.0 / 1123.0, 1.0);
  EXPECT_LE(preview->PaintBox->Height(), client.height);
  // The page is rendered at the paint box's size, again after a resize.
  Render(*preview->Form, "preview_fit_height");
  EXPECT_EQ(preview->PageBitmap.ImageSize(), BoxPixels());
  // Only the window's height changes and no mode is chosen again, so the page must follow the
  // resize by itself.
  preview->Form->SetSize(700, 800);
  const int taller = preview->ScrollBox->ClientSize().height;
  EXPECT_GT(taller, client.height);
  EXPECT_EQ(preview->PaintBox->Height(), taller);
  Render(*preview->Form, "preview_fit_height_taller");
  EXPECT_EQ(preview->PageBitmap.ImageSize(), BoxPixels());
}

TEST_F(PreviewFormTest, AShrunkPageKeepsThinLinesAsGrey) {
  // A page that is all hair lines 2 pixels apart: shrunk to a quarter with smooth stretching
  // it turns an even grey, not a pattern of whole lines and gaps.
  gui::Panel& band = Band(300, 100, 0);
  // Lines stand at x = 0, 2, up to 298, each one pixel wide, so half of the band's width is line
  // and half is gap.
  for (int x = 0; x < 300; x += 2) {
    gui::Panel* line = NewCellPanel(band, kBorderLeft);
    line->SetBounds(x, 0, 1, 100);
  }
  report->AddBand(band, gui::kBandAtLeft);
  // The pixel picked below assumes that the layout uses screen resolution; with another printer
  // resolution it would lie elsewhere.
  if (printer->Resolution().width != kScreenDpi) GTEST_SKIP() << "positions at layout resolution";
  const gui::Image shrunk = report->PageMetafile(0).Render(794 / 4, 1123 / 4);
  ASSERT_EQ(shrunk.ImageSize(), (gui::Size{198, 280}));
  // The middle of the band, (150, 50), moved by 19 and divided by four, is pixel (42, 17). The low
  // byte is one colour channel, which is enough to judge a grey.
  const uint32_t grey = shrunk.Pixel((19 + 150) / 4, (19 + 50) / 4) & 0xFF;
  // Black and white in equal parts average to about 0x80. Picking whole lines or gaps would give
  // values near 0x00 or 0xFF, which both bounds shut out.
  EXPECT_GT(grey, 0x40u);
  EXPECT_LT(grey, 0xC0u);
}

TEST_F(PreviewFormTest, PrintSendsTheBuiltPagesToThePrinter) {
  Make(2);
  int builds = 0;
  // Set after Make has built the pages, so the count stays 0 only if printing uses those pages and
  // does not build the report again.
  report->OnBuild = [&](TReport&) { ++builds; };
  int asked = 0;
  report->OnBeforePrint = [&](TReport&, bool&) { ++asked; };
  Key('P', gui::ShiftState{false, true, false});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(builds, 0);
  EXPECT_EQ(testing::PdfPageCount(ReadFile(pdf_path)), 2);
  preview->Toolbar->ClickButton(kPreviewPrint);
  EXPECT_EQ(asked, 2);
}

TEST_F(PreviewFormTest, TheShownPageIsOverwrittenWhenTheWindowGoes) {
  Make(1);
  Render(*preview->Form, "preview_before_closing");
  ASSERT_FALSE(preview->PageBitmap.IsNull());
  // A copy shares the pixels of the page shown.
  const gui::Image shown = preview->PageBitmap;
  // The paper is white before closing; the mask leaves the alpha byte out. After closing, the
  // whole pixel is compared with 0, alpha included.
  ASSERT_EQ(shown.Pixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);
  preview.reset();
  EXPECT_EQ(shown.Pixel(1, 1), 0u);
}

TEST_F(PreviewFormTest, SetupSaysItIsNotThere) {
  Make(1);
  std::string text;
  // Arranged before the click, because the box is answered while ClickButton is still running;
  // `text` is filled by the time it returns.
  testing::CloseMessageBoxWithOk(&text);
  preview->Toolbar->ClickButton(kPreviewSetup);
  EXPECT_EQ(text, "Not implemented.");
}

TEST_F(PreviewFormTest, TheReportShowsItsPagesModallyAndFreesTheWindow) {
  gui::Panel& body = Band(400, 900);
  report->Title = "Passwords";
  report->OnBuild = [&](TReport& r) {
    r.AddBand(body, gui::kBandAtLeft);
    r.AddBand(body, gui::kBandAtLeft);
  };
  std::string caption;
  std::string label;
  // Queued ahead of Preview, which returns only after the form has closed. The window can be
  // reached through the report just during that time, so the label is copied out here.
  gui::QueueModalAnswer([&](gui::Form& form) {
    caption = form.Caption();
    TPreviewForm* shown = report->PreviewWindow();
    ASSERT_NE(shown, nullptr);
    label = shown->PageLabel->Text();
    gui::PressKey(form, gui::key::kEscape);
  });
  report->Preview();
  EXPECT_EQ(caption, "Passwords");
  EXPECT_EQ(label, "Page 1 of 2  ");
  EXPECT_EQ(report->PreviewWindow(), nullptr);
  // A build without pages shows nothing.
  report->OnBuild = [](TReport&) {};
  // No answer is queued for this call, so a window shown by mistake would have nothing to close
  // it.
  report->Preview();
}

TEST_F(PreviewFormTest, Screenshot) {
  gui::Panel& band = Band(600, 60, 0);
  gui::Label* caption = NewLabelCell(band, "Title", kBordersAll);
  caption->SetAutoSize(false);
  caption->SetBounds(0, 0, 200, 60);
  gui::Label* value =
      NewWordWrapLabelCell(band, "A long value that wraps at words inside its cell", kBordersAll);
  value->SetAutoSize(false);
  value->SetBounds(200, 0, 250, 60);
  // Thirty bands of 60 pixels make 1800, more than one page holds, so the picture shows a full
  // page.
  for (int i = 0; i < 30; ++i) report->AddBand(band, gui::kBandFullWidth);
  preview = NewPreviewForm(nullptr);
  preview->Report = report.get();
  preview->Form->SetSize(900, 700);
  GotoPage(*preview, 0);
  preview->Form->Show();
  SetViewMode(*preview, kViewFitWidth);
  // The test only asserts that the picture was written; its content is there to be looked at.
  const std::string path = Render(*preview->Form, "preview_window");
  EXPECT_TRUE(FileExists(path));
}

}  // namespace
}  // namespace pelorin::reports
