/*
 * Tells column changes made by the user from those made by code by tracking whether a mouse button
 * is down on the header's viewport. An event filter opens and closes that window, the header's
 * signals leave a mark while it is open, and the release turns the mark into one callback. A
 * double click on a divider bypasses the mark and reports straight from its signal.
 */
#include "gui/controls/list_view_header_watch.h"

#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QTreeView>
#include <utility>

#include "gui/application/qt_internal.h"
#include "gui/controls/list_view.h"

namespace pelorin::gui {

class ListViewHeaderWatch::Impl : public QObject {
 public:
  Impl(QHeaderView* header, std::function<void()> on_user_change)
      : header_(header), on_user_change_(std::move(on_user_change)) {
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, [this] {
      // A drag can emit this signal many times; the flag folds them into one report at the
      // release.
      if (pressed_) changed_ = true;
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
      if (pressed_) changed_ = true;
    });
    // The view sizes the column to its contents on this signal (connected before ours).
    connect(header, &QHeaderView::sectionHandleDoubleClicked, this, [this] { Report(); });
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        pressed_ = true;
        changed_ = false;
        break;
      case QEvent::MouseButtonRelease:
        pressed_ = false;
        if (changed_) {
          changed_ = false;
          Report();
        }
        break;
      default:
        break;
    }
    // The base filter returns false, so the header still gets its mouse events.
    return QObject::eventFilter(watched, event);
  }

 private:
  void Report() {
    if (on_user_change_) detail::Guarded(on_user_change_);
  }

  QPointer<QHeaderView> header_;
  std::function<void()> on_user_change_;
  bool pressed_ = false;
  bool changed_ = false;
};

// The cast is unchecked: the list's native widget must be a QTreeView.
ListViewHeaderWatch::ListViewHeaderWatch(ListView& list, std::function<void()> on_user_change)
    : list_(&list),
      impl_(std::make_unique<Impl>(static_cast<QTreeView*>(list.Native())->header(),
                                   std::move(on_user_change))) {}

ListViewHeaderWatch::~ListViewHeaderWatch() = default;

ListViewHeaderWatch* WatchListViewHeader(ListView& list, std::function<void()> on_user_change) {
  return list.Own(std::make_unique<ListViewHeaderWatch>(list, std::move(on_user_change)));
}

void ListViewHeaderWatch::SetSortArrow(int column, bool descending) {
  list_->SetSortArrow(column, descending);
}

}  // namespace pelorin::gui
