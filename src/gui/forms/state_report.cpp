/*
 * Writes a text picture of the program's windows to a file when the process receives SIGUSR1,
 * provided an environment variable names the path. The signal handler just puts a byte into a
 * pipe; FdWatch then calls StateReporter::Serve, which empties the pipe, has DescribeWindows build
 * the text and replaces the file by a rename. DescribeWindows passes the forms and the other
 * visible top-level windows to one Writer, which walks the widget trees and appends indented lines
 * to a single string. The application state and the registered parts follow.
 * InstallStateReportIfAsked needs the QCoreApplication to exist already.
 */
#include "gui/forms/state_report.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHash>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTabBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "gui/application/application.h"
#include "gui/application/fd_watch.h"
#include "gui/application/qt_internal.h"
#include "gui/controls/wrapped_text_internal.h"
#include "gui/forms/form.h"
#include "platform/text_time/quoted_text.h"

namespace pelorin::gui {

namespace {

// Bounds that keep a report of a large database short; the count lines give the whole size.
constexpr int kMaxRows = 300;
constexpr int kMaxNodes = 2000;

// A signal handler gets no pointer to the reporter, so it finds the pipe here. -1 means that
// nobody is listening.
int report_pipe_write = -1;

// The parts that are no windows, by name.
std::map<std::string, std::function<std::string()>>& ReportedParts() {
  // Built at first use, so a part can be registered even while other globals are still being set
  // up.
  static std::map<std::string, std::function<std::string()>> parts;
  return parts;
}

// Runs in signal context, where few calls are allowed: write is one of them, while Qt calls and
// memory allocation are not. errno is put back because the interrupted code may be about to read
// it.
void OnReportSignal(int) {
  const int saved = errno;
  const char byte = 1;
  if (report_pipe_write >= 0) {
    // A full pipe already holds a request that is not yet served.
    [[maybe_unused]] const ssize_t written = ::write(report_pipe_write, &byte, 1);
  }
  errno = saved;
}

std::string Q(const QString& text) { return QuotedReportText(detail::FromQt(text)); }

// Two spaces a level: depth 3 gives six.
std::string Indent(int depth) { return std::string(static_cast<size_t>(depth) * 2, ' '); }

// A label's text as the user reads it: rich text without its markup.
QString PlainText(const QLabel& label) {
  const QString text = label.text();
  // Automatic format is decided by the same Qt test for rich text that a label uses. Plain text is
  // returned as it is, so that a "<" in it is not taken for markup.
  if (label.textFormat() == Qt::PlainText ||
      (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(text))) {
    return text;
  }
  QTextDocument document;
  document.setHtml(text);
  return document.toPlainText();
}

// A colour as #rrggbb.
std::string ColorName(const QColor& color) { return detail::FromQt(color.name(QColor::HexRgb)); }

// The colour of a foreground role (a colour or a brush); invalid when the item has none.
QColor ForegroundOf(const QVariant& value) {
  // Models may hand out this role as either type; of a brush just the colour is told, not its
  // pattern.
  if (value.typeId() == QMetaType::QColor) return value.value<QColor>();
  if (value.typeId() == QMetaType::QBrush) return value.value<QBrush>().color();
  return {};
}

// The colour most of a picture's opaque pixels have: what tells one item's picture from
// another's in a text; invalid when the item shows none.
QColor MainColorOf(const QVariant& decoration, const QSize& size) {
  QImage image;
  if (decoration.typeId() == QMetaType::QIcon) {
    const QIcon icon = decoration.value<QIcon>();
    // An icon has no size of its own, so it is drawn at the view's icon size, or at 16 by 16 when
    // the view has none set.
    if (!icon.isNull()) image = icon.pixmap(size.isValid() ? size : QSize(16, 16)).toImage();
  } else if (decoration.typeId() == QMetaType::QPixmap) {
    image = decoration.value<QPixmap>().toImage();
  } else if (decoration.typeId() == QMetaType::QImage) {
    image = decoration.value<QImage>();
  }
  if (image.isNull()) return {};
  // With one known format the scan lines can be read as QRgb values. This format is not
  // premultiplied, so a half-transparent pixel keeps its real colour.
  image = image.convertToFormat(QImage::Format_ARGB32);
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Pixels less than about half opaque are left out. The others are counted as fully opaque,
      // so 0x80FF0000 and 0xFFFF0000 add to the same entry.
      if (qAlpha(line[x]) >= 128) ++counts[line[x] | 0xFF000000U];
    }
  }
  QRgb main = 0;
  int most = 0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    // Ties go to the smaller value, so that the same picture always says the same colour.
    if (it.value() > most || (it.value() == most && it.key() < main)) {
      main = it.key();
      most = it.value();
    }
  }
  // A picture without any pixel opaque enough gives the invalid colour, and its item then gets no
  // icon entry.
  return most > 0 ? QColor::fromRgb(main) : QColor();
}

// " at=<x>,<y>,<width>x<height>": where an item of `view` stands in its window, when it is
// shown in the view's visible part.
std::string PlaceOf(const QAbstractItemView& view, QRect rect) {
  const QWidget* viewport = view.viewport();
  // Cut to what the viewport shows: an item at y 190 and 20 high in a viewport 200 high is given a
  // height of 10. An item scrolled out of sight gets no place at all.
  rect = rect.intersected(viewport->rect());
  if (rect.isEmpty()) return {};
  const QPoint at = viewport->mapTo(view.window(), rect.topLeft());
  return " at=" + std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
         std::to_string(rect.width()) + "x" + std::to_string(rect.height());
}

// Builds the report in one string, a widget's own line before the lines of what it holds. Take
// moves the string out, so a Writer serves for one report.
class Writer {
 public:
  std::string Take() { return std::move(out_); }

  // A hidden form still gets its head line, marked so, but its controls are left out.
  void Window(QWidget& window, const std::string& caption, const std::string& name,
              const std::string& state) {
    out_ += "window " + QuotedReportText(caption);
    if (!name.empty()) out_ += " name=" + name;
    out_ += " state=" + state;
    if (!window.isVisible()) out_ += " hidden";
    if (QApplication::activeWindow() == &window) out_ += " active";
    if (window.isModal()) out_ += " modal";
    const QRect g = window.geometry();
    out_ += " geometry=" + std::to_string(g.x()) + "," + std::to_string(g.y()) + "," +
            std::to_string(g.width()) + "x" + std::to_string(g.height());
    out_ += '\n';
    if (window.isVisible()) {
      Children(window, 1);
    }
  }

  // A menu that is open, a tool tip or another window that is not one of the forms.
  void OtherWindow(QWidget& window) {
    // A menu's entries are its actions and not child widgets, so they are listed from there and
    // the widget walk is skipped.
    if (auto* menu = qobject_cast<QMenu*>(&window)) {
      out_ += "popup " + Q(menu->title()) + '\n';
      Actions(menu->actions(), 1);
      if (const QAction* active = menu->activeAction()) {
        Line(1, "highlighted " + Q(active->text()));
      }
      return;
    }
    const QRect g = window.geometry();
    out_ += std::string("window ") + Q(window.windowTitle()) +
            " class=" + window.metaObject()->className() + (window.isModal() ? " modal" : "") +
            " geometry=" + std::to_string(g.x()) + "," + std::to_string(g.y()) + "," +
            std::to_string(g.width()) + "x" + std::to_string(g.height()) + '\n';
    Children(window, 1);
  }

 private:
  void Line(int depth, const std::string& text) {
    out_ += Indent(depth);
    out_ += text;
    out_ += '\n';
  }

  // The name and the state flags every control line ends with.
  static std::string Tail(const QWidget& w) {
    std::string tail;
    // Widgets that Qt made for itself may have no Control behind them and then go without a name.
    if (const Control* control = Control::FromNative(&w); control && !control->Name().empty()) {
      tail += " name=" + control->Name();
    }
    if (!w.accessibleName().isEmpty()) tail += " accessible=" + Q(w.accessibleName());
    // Qt also counts a widget as disabled when one of its parents is, so the flag can come from
    // further up.
    if (!w.isEnabled()) tail += " disabled";
    // The control that has the keyboard focus in its window (whether the window is active or not).
    if (w.window()->focusWidget() == &w) tail += " focus";
    if (Clipped(w)) tail += " clipped";
    // Places are relative to the window, not the screen, so they stay the same when the window is
    // moved.
    const QPoint at = w.mapTo(w.window(), QPoint(0, 0));
    tail += " at=" + std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
            std::to_string(w.width()) + "x" + std::to_string(w.height());
    return tail;
  }

  // A panel with an edge that its builder named: the user sees it as a box of its own.
  static bool IsNamedPanel(const QWidget& w) {
    const auto* frame = qobject_cast<const QFrame*>(&w);
    const Control* control = Control::FromNative(&w);
    return frame != nullptr && frame->frameShape() != QFrame::NoFrame && control != nullptr &&
           !control->Name().empty();
  }

  // Whether part of the control lies past an edge of one of the controls it stands on, or of its
  // window, so that the user does not see all of it.
  static bool Clipped(const QWidget& w) {
    // A word-wrapping text taller than its label: its last lines are not seen.
    if (const auto* label = qobject_cast<const QLabel*>(&w);
        label != nullptr && label->wordWrap() && label->textFormat() == Qt::PlainText &&
        !label->text().isEmpty() &&
        detail::WrappedTextHeight(label->font(), label->text(), label->contentsRect().width()) >
            label->contentsRect().height()) {
      return true;
    }
    const QWidget* window = w.window();
    // Both rectangles are put into window coordinates, so that parents at different levels can be
    // compared with the same `own`.
    const QRect own(w.mapTo(window, QPoint(0, 0)), w.size());
    for (const QWidget* parent = w.parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
      const QRect shown(parent == window ? QPoint(0, 0) : parent->mapTo(window, QPoint(0, 0)),
                        parent->size());
      // The whole control must fit in every parent up to the window: one at x 180 and 40 wide ends
      // at 220, past a panel 200 wide that starts at 0. Sharing an edge with the parent is
      // allowed.
      if (!shown.contains(own)) return true;
      if (parent == window) break;
    }
    return false;
  }

  void Children(QWidget& parent, int depth) {
    for (QObject* child : parent.children()) {
      auto* w = qobject_cast<QWidget*>(child);
      // Child windows are left out here because DescribeWindows lists top-level windows itself. A
      // widget hidden in its parent is dropped with everything below it.
      if (w == nullptr || w->isWindow() || !w->isVisibleTo(&parent)) continue;
      Widget(*w, depth);
    }
  }

  // Picks the line by the widget's class. Most branches return without going down, so the edit box
  // inside a combo or spin box is not told a second time. Containers fall through to the end,
  // where their children are walked.
  void Widget(QWidget& w, int depth) {
    if (auto* view = qobject_cast<QAbstractItemView*>(&w)) {
      ItemView(*view, depth);
      return;
    }
    if (auto* combo = qobject_cast<QComboBox*>(&w)) {
      Line(depth, "combo " + Q(combo->currentText()) + " items=" + std::to_string(combo->count()) +
                      Tail(w));
      return;
    }
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(&w)) {
      Line(depth, "spin " + Q(spin->text()) + Tail(w));
      return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(&w)) {
      // Any echo mode but the normal one hides what is typed, as for passwords, so the text is
      // kept out of the report as well.
      const bool hidden = edit->echoMode() != QLineEdit::Normal;
      std::string line = "edit " + (hidden ? std::string("<hidden>") : Q(edit->text()));
      if (edit->isReadOnly()) line += " readonly";
      Line(depth, line + Tail(w));
      return;
    }
    if (auto* memo = qobject_cast<QPlainTextEdit*>(&w)) {
      Line(depth,
           "memo " + Q(memo->toPlainText()) + (memo->isReadOnly() ? " readonly" : "") + Tail(w));
      return;
    }
    if (auto* memo = qobject_cast<QTextEdit*>(&w)) {
      Line(depth,
           "memo " + Q(memo->toPlainText()) + (memo->isReadOnly() ? " readonly" : "") + Tail(w));
      return;
    }
    if (auto* button = qobject_cast<QAbstractButton*>(&w)) {
      Button(*button, depth);
      return;
    }
    if (auto* label = qobject_cast<QLabel*>(&w)) {
      const QString text = PlainText(*label);
      // A label with neither text nor picture shows the user nothing and gets no line.
      if (!text.isEmpty()) {
        Line(depth, "label " + Q(text) + Tail(w));
      } else if (!label->pixmap().isNull()) {
        Line(depth, "label picture" + Tail(w));
      }
      return;
    }
    // With no tab selected the current index is -1, for which Qt gives an empty text.
    if (auto* tabs = qobject_cast<QTabBar*>(&w)) {
      Line(depth, "tabs current=" + Q(tabs->tabText(tabs->currentIndex())) + Tail(w));
      for (int i = 0; i < tabs->count(); ++i) {
        Line(depth + 1, "tab " + Q(tabs->tabText(i)) + (tabs->isTabEnabled(i) ? "" : " disabled") +
                            (i == tabs->currentIndex() ? " current" : ""));
      }
      return;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(&w)) {
      Line(depth, "menubar" + Tail(w));
      Actions(bar->actions(), depth + 1);
      return;
    }
    if (auto* progress = qobject_cast<QProgressBar*>(&w)) {
      Line(depth, "progress " + std::to_string(progress->value()) + " of " +
                      std::to_string(progress->minimum()) + ".." +
                      std::to_string(progress->maximum()) + Tail(w));
      return;
    }
    if (qobject_cast<QScrollBar*>(&w) != nullptr) {
      return;
    }
    // A container that the user does not see as a box writes no line and hands its own depth on.
    // Inside a group at depth 1 the controls stand at 2, and a plain wrapper between them does not
    // push them to 3.
    int inner = depth;
    if (auto* group = qobject_cast<QGroupBox*>(&w)) {
      Line(depth, "group " + Q(group->title()) + Tail(w));
      inner = depth + 1;
    } else if (IsNamedPanel(w)) {
      Line(depth, "panel" + Tail(w));
      inner = depth + 1;
    } else if (!w.accessibleName().isEmpty()) {
      // A control that paints its own text says it through its accessible name.
      Line(depth, "widget" + Tail(w));
      inner = depth + 1;
    }
    Children(w, inner);
  }

  void Button(QAbstractButton& button, int depth) {
    std::string kind = "button";
    // Other classes, push and tool buttons among them, stay "button".
    if (qobject_cast<QCheckBox*>(&button) != nullptr) {
      kind = "check";
    } else if (qobject_cast<QRadioButton*>(&button) != nullptr) {
      kind = "radio";
    }
    QString text = button.text();
    // A button that shows just an icon is told by its tool tip.
    if (text.isEmpty() && !button.toolTip().isEmpty()) text = button.toolTip();
    std::string line = kind + " " + Q(text);
    if (auto* push = qobject_cast<QPushButton*>(&button); push && push->isDefault()) {
      line += " default";
    }
    // Tested before isChecked, because Qt calls a partly checked box checked too and it would be
    // reported as fully checked.
    if (auto* check = qobject_cast<QCheckBox*>(&button);
        check && check->checkState() == Qt::PartiallyChecked) {
      line += " partial";
    } else if (button.isCheckable() && button.isChecked()) {
      line += " checked";
    }
    Line(depth, line + Tail(button));
  }

  void Actions(const QList<QAction*>& actions, int depth) {
    for (const QAction* action : actions) {
      // Invisible entries are left out as the user cannot see them, and separators have nothing to
      // tell.
      if (action->isSeparator() || !action->isVisible()) continue;
      std::string line = "action " + Q(action->text());
      if (!action->shortcut().isEmpty()) {
        // The portable form does not change with the user's language.
        line += " shortcut=" + Q(action->shortcut().toString(QKeySequence::PortableText));
      }
      // The entries of a submenu are not followed from here; when it is open it is a window of its
      // own and OtherWindow lists it.
      if (action->menu() != nullptr) line += " submenu";
      if (!action->isEnabled()) line += " disabled";
      if (action->isCheckable() && action->isChecked()) line += " checked";
      Line(depth, line);
    }
  }

  // Tells a real tree from a tree view that serves as a list with columns. A QTreeWidget counts as
  // a tree at once; another tree view needs a decorated root and at least one top-level row with
  // children. The same view can therefore be reported as a list while its model is flat.
  static bool IsTree(const QAbstractItemView& view) {
    if (qobject_cast<const QTreeWidget*>(&view) != nullptr) return true;
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    if (tree == nullptr || !tree->rootIsDecorated() || view.model() == nullptr) return false;
    const QAbstractItemModel& model = *view.model();
    for (int row = 0; row < model.rowCount(); ++row) {
      if (model.hasChildren(model.index(row, 0))) return true;
    }
    return false;
  }

  void ItemView(QAbstractItemView& view, int depth) {
    QAbstractItemModel* model = view.model();
    // Without a model there are no items to tell, and the view gets no line.
    if (model == nullptr) return;
    if (IsTree(view)) {
      Tree(view, *model, depth);
    } else {
      List(view, *model, depth);
    }
    // What stands over the items, such as the box in which an item's text is edited.
    Children(*view.viewport(), depth + 1);
  }

  // The selected and current flags are independent: the current item has the keyboard position and
  // need not be selected. A node without children is not called expanded, whatever the view has
  // stored for it.
  std::string ItemFlags(const QAbstractItemView& view, const QModelIndex& index) {
    std::string flags;
    if (const auto* tree = qobject_cast<const QTreeView*>(&view);
        tree && view.model()->hasChildren(index) && tree->isExpanded(index)) {
      flags += " expanded";
    }
    if (view.selectionModel() != nullptr && view.selectionModel()->isSelected(index)) {
      flags += " selected";
    }
    if (view.currentIndex() == index) flags += " current";
    return flags;
  }

  // The picture of an item and its place in the window (the end of its line).
  static std::string IconAndPlace(const QAbstractItemView& view, const QModelIndex& index,
                                  const QRect& rect) {
    std::string tail;
    // The icon size of the view is passed on so that the colour is taken from the picture at the
    // size the user sees.
    if (const QColor icon = MainColorOf(index.data(Qt::DecorationRole), view.iconSize());
        icon.isValid()) {
      tail += " icon=" + ColorName(icon);
    }
    return tail + PlaceOf(view, rect);
  }

  void Tree(QAbstractItemView& view, QAbstractItemModel& model, int depth) {
    // The head line gives the number of nodes, which is known after the walk, so the node lines
    // are gathered apart and appended behind it.
    std::string nodes;
    int count = 0;
    Nodes(view, model, QModelIndex(), depth + 1, nodes, count);
    Line(depth, "tree nodes=" + std::to_string(count) + Tail(view));
    out_ += nodes;
  }

  // Goes depth first, so a node is followed by its children one level deeper. `nodes` and `count`
  // are shared by the whole recursion. Collapsed branches are walked too; the expanded flag of the
  // parent tells whether they are open.
  void Nodes(QAbstractItemView& view, QAbstractItemModel& model, const QModelIndex& parent,
             int depth, std::string& nodes, int& count) {
    const int rows = model.rowCount(parent);
    for (int row = 0; row < rows; ++row) {
      // A node is told by its first column; further columns of a tree are not read.
      const QModelIndex index = model.index(row, 0, parent);
      ++count;
      // Past the limit nodes are counted but not written: of 2500 nodes the head line says 2500
      // and 2000 lines follow. The recursion goes on for the sake of the count.
      if (count <= kMaxNodes) {
        std::string line =
            "node " + Q(model.data(index, Qt::DisplayRole).toString()) + ItemFlags(view, index);
        if (const QColor color = ForegroundOf(index.data(Qt::ForegroundRole)); color.isValid()) {
          line += " color=" + ColorName(color);
        }
        nodes += Indent(depth) + line + IconAndPlace(view, index, view.visualRect(index)) + '\n';
      }
      Nodes(view, model, index, depth + 1, nodes, count);
    }
  }

  // The head line has the model's full row and column counts, hidden columns included, while the
  // lines below show what the view shows, up to the row limit.
  void List(QAbstractItemView& view, QAbstractItemModel& model, int depth) {
    const int rows = model.rowCount();
    const int columns = model.columnCount();
    Line(depth,
         "list rows=" + std::to_string(rows) + " columns=" + std::to_string(columns) + Tail(view));
    // Stays null for a view without columns of its own, such as a plain list; the cells then come
    // in the model's order.
    const QHeaderView* header = nullptr;
    if (const auto* tree = qobject_cast<const QTreeView*>(&view)) {
      header = tree->header();
    } else if (const auto* table = qobject_cast<const QTableView*>(&view)) {
      header = table->horizontalHeader();
    }
    if (header != nullptr && !header->isHidden()) {
      // Goes in the order on screen and maps to the model's column, so that columns the user has
      // moved are listed where they now stand.
      for (int visual = 0; visual < header->count(); ++visual) {
        const int section = header->logicalIndex(visual);
        if (header->isSectionHidden(section)) continue;
        std::string line = "header " + Q(model.headerData(section, Qt::Horizontal).toString());
        if (header->isSortIndicatorShown() && header->sortIndicatorSection() == section) {
          // The arrow as it is drawn: the header paints Qt's ascending order as "sort down",
          // which the style draws as a downward arrow.
          line += header->sortIndicatorOrder() == Qt::AscendingOrder ? " sort=down" : " sort=up";
        }
        // Where the header's button lies in its window, for a click.
        const QRect button(header->sectionViewportPosition(section), 0,
                           header->sectionSize(section), header->height());
        const QPoint at = header->viewport()->mapTo(view.window(), button.topLeft());
        line += " at=" + std::to_string(at.x()) + "," + std::to_string(at.y()) + "," +
                std::to_string(button.width()) + "x" + std::to_string(button.height());
        Line(depth + 1, line);
      }
    }
    for (int row = 0; row < rows && row < kMaxRows; ++row) {
      std::string line = "row";
      const QModelIndex first = model.index(row, 0);
      std::string colors;
      bool colored = false;
      QRect place;
      for (int visual = 0; visual < columns; ++visual) {
        // The same mapping as for the headers, so that cells and headers line up.
        const int column = header != nullptr ? header->logicalIndex(visual) : visual;
        if (header != nullptr && header->isSectionHidden(column)) continue;
        if (visual > 0) line += " |";
        const QModelIndex cell = model.index(row, column);
        line += " " + Q(model.data(cell, Qt::DisplayRole).toString());
        const QColor color = ForegroundOf(cell.data(Qt::ForegroundRole));
        colored = colored || color.isValid();
        // One entry for each shown column, "-" where the cell has no colour. With three columns
        // and just the middle one red this gives "-,#ff0000,-"; the list is left off when no cell
        // has a colour.
        colors += (colors.empty() ? "" : ",") + (color.isValid() ? ColorName(color) : "-");
        // The cells join into one rectangle for the row: 0 to 80 and 80 to 200 give a width of
        // 200. PlaceOf later cuts it to the visible part.
        place = place.united(view.visualRect(cell));
      }
      // The check mark, flags and icon of a row come from the model's first column, wherever that
      // column stands on screen.
      const QVariant check = model.data(first, Qt::CheckStateRole);
      if (check.isValid() && check.toInt() == Qt::Checked) line += " checked";
      line += ItemFlags(view, first);
      if (colored) line += " color=" + colors;
      Line(depth + 1, line + IconAndPlace(view, first, place));
    }
  }

  std::string out_;
};

const char* StateName(WindowState state) {
  switch (state) {
    case WindowState::kMinimized:
      return "minimized";
    case WindowState::kMaximized:
      return "maximized";
    case WindowState::kNormal:
      break;
  }
  return "normal";
}

// Writes the report file anew on each request; lives as long as the application.
class StateReporter : public QObject {
 public:
  // Takes over both ends of the pipe and closes them when it is destroyed. The watch calls back
  // into this object, so it must not outlive it.
  StateReporter(std::string path, int read_fd, int write_fd)
      : path_(std::move(path)), read_fd_(read_fd), write_fd_(write_fd) {
    watch_ = std::make_unique<FdWatch>(read_fd_, [this] { Serve(); });
  }
  ~StateReporter() override {
    // Cleared first, so that a signal arriving now does not write to a descriptor that is closed
    // or already used for something else.
    report_pipe_write = -1;
    // The watch goes before the descriptor it watches is closed.
    watch_.reset();
    ::close(read_fd_);
    ::close(write_fd_);
  }

 private:
  void Serve() {
    char bytes[64];
    // The read end does not block, so the loop ends when the pipe is empty. Several requests that
    // came in close together are thus answered by one report.
    while (::read(read_fd_, bytes, sizeof bytes) > 0) {
    }
    // The number lets a reader tell a fresh report from the last one even when the windows have
    // not changed.
    ++serial_;
    const std::string text = "report " + std::to_string(serial_) + '\n' + DescribeWindows();
    // The text goes to a file beside the target and is renamed over it, so a reader finds either
    // the old report or the whole new one. Being in the same directory keeps both on one file
    // system, which rename needs.
    const std::string temporary = path_ + ".part";
    // The mode lets just the owner read the report, as it holds the texts on screen. If opening
    // fails, the earlier report stays and the next request tries again.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
      std::perror("state report");
      return;
    }
    size_t done = 0;
    while (done < text.size()) {
      // A write may take part of the text, so the loop goes on from `done`. An interrupted call is
      // repeated; any other failure leaves `done` short, and the report is not put in place.
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // The result of close counts as well, since some file systems report a failed write there.
    const bool whole = done == text.size() && ::close(fd) == 0;
    if (!whole || ::rename(temporary.c_str(), path_.c_str()) != 0) {
      std::perror("state report");
      ::unlink(temporary.c_str());
    }
  }

  std::string path_;
  int read_fd_;
  // Kept for closing; the handler writes through its own copy in report_pipe_write.
  int write_fd_;
  uint64_t serial_ = 0;
  std::unique_ptr<FdWatch> watch_;
};

}  // namespace

// Gives parts outside this layer the same quoting that the window lines use.
std::string QuotedReportText(const std::string& text) { return QuotedText(text); }

std::string DescribeWindows() {
  Writer writer;
  // Remembers the windows of the forms so that the second loop does not list them again.
  QSet<const QWidget*> forms;
  for (Form* form : Application::Forms()) {
    QWidget* window = form->Native();
    forms.insert(window);
    writer.Window(*window, form->Caption(), form->Name(), StateName(form->State()));
  }
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (!forms.contains(window) && window->isVisible()) {
      writer.OtherWindow(*window);
    }
  }
  std::string text = writer.Take();
  // Qt closes every open menu when the program stops being the active application, which the
  // desktop says some time after the program's last window hid: a menu opened in between shuts
  // at once.
  text += QGuiApplication::applicationState() == Qt::ApplicationActive ? "application active\n"
                                                                       : "application inactive\n";
  // The map is sorted by name, so the parts keep their order from report to report. Their text is
  // added as it comes, so a part has to end its own lines.
  for (const auto& [part, lines] : ReportedParts()) text += lines();
  return text;
}

// Setting a part again replaces it, and an empty function takes it out. The function is kept and
// called at later reports, so whatever it refers to must live until the part is removed.
void SetReportedPart(const std::string& part, std::function<std::string()> lines) {
  if (lines) {
    ReportedParts()[part] = std::move(lines);
  } else {
    ReportedParts().erase(part);
  }
}

void InstallStateReportIfAsked() {
  const char* path = ::getenv("PELORIN_STATE_REPORT");
  QCoreApplication* app = QCoreApplication::instance();
  // An unset or empty variable leaves reporting off: no pipe is made and the signal is not
  // touched.
  if (path == nullptr || *path == '\0' || app == nullptr) return;
  int fds[2];
  // Not blocking matters at both ends: Serve can drain the pipe without waiting, and the handler
  // cannot hang on a full one. The close-on-exec flag keeps the pipe out of programs started from
  // here.
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    std::perror("state report");
    return;
  }
  auto* reporter = new StateReporter(path, fds[0], fds[1]);
  // The application owns the reporter from here on and deletes it with its other children.
  reporter->setParent(app);
  // Set before the handler is installed, so that the very first signal already finds the pipe.
  report_pipe_write = fds[1];
  struct sigaction action {};
  action.sa_handler = &OnReportSignal;
  sigemptyset(&action.sa_mask);
  // System calls that the signal interrupts are resumed where the system allows it, so a report
  // request does not make them fail elsewhere in the program.
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGUSR1, &action, nullptr);
}

}  // namespace pelorin::gui
