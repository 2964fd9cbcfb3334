// The header watch of a list: the user's resize or move of a column is reported once, at its
// end; a change made by code is not; the sort arrow follows the column asked for.
#include "gui/controls/list_view_header_watch.h"

#include <QHeaderView>
#include <QTest>
#include <QTreeView>
#include <iterator>
#include <vector>

#include "gui/controls/list_view.h"
#include "gui/forms/form.h"
#include "gui/support/gui_test_support.h"

namespace pelorin {
namespace {

using testing::GuiTest;

class ListViewHeaderWatchTest : public GuiTest {
 protected:
  void SetUp() override {
    GuiTest::SetUp();
    form_ = gui::NewForm(nullptr, "list");
    list_ = gui::NewListView(*form_, gui::ListViewStyle::kReport, true, true);
    list_->SetBounds(0, 0, 300, 200);
    list_->AddColumn("One", 80);
    list_->AddColumn("Two", 80);
    list_->SetColumnsMovable(true);
    watch_ = gui::WatchListViewHeader(*list_, [this] { ++reports_; });
    form_->Show();
  }
  void TearDown() override {
    form_.reset();
    GuiTest::TearDown();
  }
  QHeaderView* Header() { return static_cast<QTreeView*>(list_->Native())->header(); }

  std::unique_ptr<gui::Form> form_;
  gui::ListView* list_ = nullptr;
  gui::ListViewHeaderWatch* watch_ = nullptr;
  int reports_ = 0;
};

TEST_F(ListViewHeaderWatchTest, TheUsersChangeIsReportedOnceAtItsEnd) {
  QWidget* viewport = Header()->viewport();
  // Code changes nothing that is reported.
  list_->SetColumnWidth(0, 120);
  list_->SetColumnOrder({1, 0});
  EXPECT_EQ(reports_, 0);

  // A drag of a divider: resized while the button is down, reported on its release.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  Header()->resizeSection(0, 140);
  Header()->resizeSection(0, 150);
  EXPECT_EQ(reports_, 0);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(reports_, 1);

  // A click without a change: nothing.
  QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(reports_, 1);

  // A double click on a divider (automatic width).
  emit Header()->sectionHandleDoubleClicked(0);
  EXPECT_EQ(reports_, 2);
}

TEST_F(ListViewHeaderWatchTest, TheSortArrowFollowsTheColumn) {
  watch_->SetSortArrow(1, true);
  EXPECT_TRUE(Header()->isSortIndicatorShown());
  EXPECT_EQ(Header()->sortIndicatorSection(), 1);
  // Qt's ascending order is drawn as a down arrow: a descending sort gets it.
  EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::AscendingOrder);
  watch_->SetSortArrow(0, false);
  EXPECT_EQ(Header()->sortIndicatorOrder(), Qt::DescendingOrder);
  watch_->SetSortArrow(-1, false);
  EXPECT_FALSE(Header()->isSortIndicatorShown());
}

// The header's sections are buttons: a click reaches the list's column click, and the arrow is
// the one its owner shows afterwards, also when the click changed nothing.
TEST_F(ListViewHeaderWatchTest, AHeaderClickReachesTheListAndTheOwnersArrowStays) {
  std::vector<int> clicked;
  bool sorts = true;
  list_->OnColumnClick = [&](gui::ListView&, int column) {
    clicked.push_back(column);
    if (sorts) watch_->SetSortArrow(column, column == 1);
  };
  watch_->SetSortArrow(0, false);
  QWidget* viewport = Header()->viewport();
  const auto click = [&](int section) {
    const QPoint at(Header()->sectionViewportPosition(section) + 10, Header()->height() / 2);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
  };
  struct Step {
    int section;
    bool sorts;
    gui::ListView::SortArrow shown;
  };
  const Step steps[] = {{1, true, {1, true}},
                        {1, true, {1, true}},
                        {0, true, {0, false}},
                        {0, false, {0, false}},
                        {1, false, {0, false}}};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.section);
    sorts = step.sorts;
    click(step.section);
    ASSERT_FALSE(clicked.empty());
    EXPECT_EQ(clicked.back(), step.section);
    EXPECT_EQ(list_->ShownSortArrow(), step.shown);
  }
  EXPECT_EQ(clicked.size(), std::size(steps));
}

}  // namespace
}  // namespace pelorin
