/*
 * Event filters turn Qt's drag and mouse events into plain callbacks, and files can also be
 * dragged out of the program. Each filter is a child of the widget it watches, so Qt deletes it
 * with that widget, and the drop filter is found again by searching the children. The drop
 * functions for tests go through the same filter and handlers as real drops. DragFilesOut starts a
 * desktop drag unless a runner has been set to stand in for it.
 */
#include "gui/clipboard_drag/drag_drop.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include "gui/application/qt_internal.h"
#include "gui/clipboard_drag/drag_start_gesture.h"
#include "gui/forms/form.h"

namespace pelorin::gui {

namespace {

// Other URLs are skipped one by one, so a drag of one local file and one web address yields a
// single path. An empty result means there is nothing to take.
std::vector<std::string> LocalFiles(const QMimeData* data) {
  std::vector<std::string> out;
  if (data == nullptr || !data->hasUrls()) return out;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) out.push_back(detail::FromQt(url.toLocalFile()));
  }
  return out;
}

class DropFilter : public QObject {
 public:
  DropFilter(QObject* parent, FileDropHandlers handlers)
      : QObject(parent), handlers_(std::move(handlers)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        if (LocalFiles(e->mimeData()).empty()) {
          e->ignore();
          return true;
        }
        // The action is set before accept() because the proposed one may be a move, after which
        // the source could remove its files.
        e->setDropAction(Qt::CopyAction);
        e->accept();
        Call(handlers_.OnEnter);
        return true;
      }
      case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // The paths are not looked at again here; only the place can change between moves.
        if (!AcceptsAt(GlobalPoint(*e))) {
          e->ignore();
          return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        return true;
      }
      case QEvent::DragLeave:
        Call(handlers_.OnLeave);
        return true;
      case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        const std::vector<std::string> paths = LocalFiles(e->mimeData());
        const Point at = GlobalPoint(*e);
        // The place is asked about again at the drop itself. A refusal still runs OnLeave, so that
        // whatever OnEnter began is ended.
        if (!AcceptsAt(at)) {
          e->ignore();
          Call(handlers_.OnLeave);
          return true;
        }
        e->setDropAction(Qt::CopyAction);
        e->accept();
        Deliver(paths, at);
        return true;
      }
      default:
        return false;
    }
  }

  // OnLeave comes first even when there are no paths. OnDropAt wins when both drop handlers are
  // set, and DropFilesOn reaches it with a default Point.
  void Deliver(const std::vector<std::string>& paths, Point at = {}) {
    Call(handlers_.OnLeave);
    detail::Guarded([&] {
      if (paths.empty()) return;
      if (handlers_.OnDropAt) {
        handlers_.OnDropAt(paths, at);
      } else if (handlers_.OnDrop) {
        handlers_.OnDrop(paths);
      }
    });
  }

  // The event's position on the screen (events come with the form's own coordinates).
  Point GlobalPoint(const QDropEvent& e) const {
    const QPoint global = static_cast<QWidget*>(parent())->mapToGlobal(e.position().toPoint());
    return Point{global.x(), global.y()};
  }

  // Whether the form takes the files at the point (always, unless it decides by place).
  bool AcceptsAt(Point at) {
    // With OnDragOver set the answer starts as a refusal, so a handler that fails before answering
    // does not accept the files.
    bool accept = !handlers_.OnDragOver;
    detail::Guarded([&] {
      if (handlers_.OnDragOver) accept = handlers_.OnDragOver(at);
    });
    return accept;
  }

  // For tests acting like a drag: enter, move to the point, drop.
  bool DropAt(const std::vector<std::string>& paths, Point at) {
    // Without paths no handler runs, as a drag without files is refused on entering. After
    // OnEnter, both ways out run OnLeave exactly once, the accepted one through Deliver.
    if (paths.empty()) return false;
    Call(handlers_.OnEnter);
    if (!AcceptsAt(at)) {
      Call(handlers_.OnLeave);
      return false;
    }
    Deliver(paths, at);
    return true;
  }

 private:
  // Handlers are optional, and calling an empty std::function would throw, hence the test.
  static void Call(const std::function<void()>& f) {
    detail::Guarded([&] {
      if (f) f();
    });
  }
  FileDropHandlers handlers_;
};

// Looks at direct children only, which is where SetFileDropTarget puts the filter. The class has
// no Q_OBJECT macro, so dynamic_cast is used instead of qobject_cast.
DropFilter* FindDropFilter(QWidget* widget) {
  for (QObject* child : widget->children()) {
    if (auto* f = dynamic_cast<DropFilter*>(child)) return f;
  }
  return nullptr;
}

// Created on first use, so it does not depend on the initialization order of other statics. An
// empty function means the desktop's drag.
FileDragRunner& Runner() {
  static FileDragRunner runner;
  return runner;
}

class DragStartFilter : public QObject {
 public:
  DragStartFilter(QObject* parent, std::function<void()> on_begin)
      : QObject(parent), on_begin_(std::move(on_begin)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    // Only the move that begins the drag is kept from the control; presses and shorter moves still
    // reach it. The gesture has already disarmed itself here, so events handled while on_begin_
    // runs a drag cannot begin it a second time.
    if (gesture_.Feed(*event) != detail::DragStartGesture::Step::kBegin) return false;
    detail::Guarded([this] { on_begin_(); });
    return true;
  }

 private:
  std::function<void()> on_begin_;
  detail::DragStartGesture gesture_;
};

}  // namespace

void SetFileDropTarget(Form& form, FileDropHandlers handlers) {
  QWidget* widget = form.Native();
  // The old filter goes first, otherwise both would stay installed and FindDropFilter could return
  // the outdated one.
  if (DropFilter* old = FindDropFilter(widget)) {
    widget->removeEventFilter(old);
    delete old;
  }
  // Qt widgets get no drag events until they accept drops.
  widget->setAcceptDrops(true);
  widget->installEventFilter(new DropFilter(widget, std::move(handlers)));
}

void DropFilesOn(Form& form, const std::vector<std::string>& paths) {
  if (DropFilter* filter = FindDropFilter(form.Native())) filter->Deliver(paths);
}

bool DropFilesAt(Form& form, const std::vector<std::string>& paths, Point screen_point) {
  DropFilter* filter = FindDropFilter(form.Native());
  return filter != nullptr && filter->DropAt(paths, screen_point);
}

DragResult DragFilesOut(Control& source, const std::vector<std::string>& paths) {
  if (Runner()) return Runner()(paths);
  auto* data = new QMimeData;
  QList<QUrl> urls;
  for (const std::string& path : paths) urls.push_back(QUrl::fromLocalFile(detail::ToQt(path)));
  data->setUrls(urls);
  QDrag drag(source.Native());
  // The QDrag takes ownership of the mime data, so it is not deleted here.
  drag.setMimeData(data);
  // Both actions are offered with copy as the default. Any other outcome, such as a cancelled
  // drag, counts as kNone.
  switch (drag.exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction)) {
    case Qt::CopyAction:
      return DragResult::kCopy;
    case Qt::MoveAction:
      return DragResult::kMove;
    default:
      return DragResult::kNone;
  }
}

FileDragRunner SetFileDragRunner(FileDragRunner runner) {
  FileDragRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

void SetDragStartHandler(Control& control, std::function<void()> on_begin) {
  QWidget* widget = control.Native();
  // Lists take their mouse input in their viewport.
  if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
  // The filter belongs to the widget that really gets the mouse events, so for a list it lives as
  // long as the viewport.
  widget->installEventFilter(new DragStartFilter(widget, std::move(on_begin)));
}

}  // namespace pelorin::gui
