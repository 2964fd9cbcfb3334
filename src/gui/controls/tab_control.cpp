/*
 * Wraps a QTabWidget whose pages are child controls. Page looks an index up in the child list,
 * while the current index and tab visibility use the widget's own numbering, so both must stay in
 * the same order. Captions live only in the widget and are found through the page's present
 * position.
 */
#include "gui/controls/tab_control.h"

#include <QTabWidget>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {
QTabWidget* W(const Control* c) { return static_cast<QTabWidget*>(c->Native()); }
}  // namespace

// The page widget starts without a Qt parent; addTab gives it one.
TabPage::TabPage(TabControl& tabs, const std::string& caption)
    : Control(ControlKind::kTabPage, &tabs, new QWidget()), tabs_(&tabs) {
  W(&tabs)->addTab(Native(), detail::ToQt(caption));
}

std::string TabPage::Text() const {
  const int index = W(tabs_)->indexOf(Native());
  return detail::FromQt(W(tabs_)->tabText(index));
}

void TabPage::SetText(const std::string& caption) {
  const int index = W(tabs_)->indexOf(Native());
  W(tabs_)->setTabText(index, detail::ToQt(caption));
}

TabControl* TabControl::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<TabControl>(new TabControl(parent)));
}

TabControl::TabControl(Control& parent)
    : Control(ControlKind::kTabControl, &parent, new QTabWidget(parent.Native())) {
  QTabWidget* tabs = W(this);
  tabs->resize(289, 193);
  // Adding the first page moves the current index from -1 to 0, so OnChange, if already set, runs
  // inside the TabPage constructor, before Adopt receives the page.
  QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [this] {
    detail::Guarded([&] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

TabPage* TabControl::AddPage(const std::string& caption) {
  return Adopt(*this, std::unique_ptr<TabPage>(new TabPage(*this, caption)));
}

int TabControl::PageCount() const { return static_cast<int>(ChildCount()); }

TabPage* TabControl::Page(int index) const {
  if (index < 0 || index >= PageCount()) {
    return nullptr;
  }
  return static_cast<TabPage*>(Child(static_cast<size_t>(index)));
}

int TabControl::CurrentIndex() const { return W(this)->currentIndex(); }

void TabControl::SetCurrentIndex(int index) { W(this)->setCurrentIndex(index); }

void TabControl::SetPageVisible(int index, bool visible) { W(this)->setTabVisible(index, visible); }

}  // namespace pelorin::gui
