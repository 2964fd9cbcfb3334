/*
 * Shows rows and columns in a Qt tree view that draws from a model reading straight out of the
 * list object. Rows come either from the stored items or, with owner data, from a bare count plus
 * handlers asked at the time of drawing. Changes to the items are paired with a notice to the
 * model, which makes the view redraw or shift its selection. A view subclass answers typing, an
 * event filter on the viewport looks at the mouse first, and selection lives in Qt's selection
 * model and nowhere else.
 */
#include "gui/controls/list_view.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QTreeView>
#include <algorithm>

#include "gui/application/qt_internal.h"
#include "gui/drawing/image_list.h"

namespace pelorin::gui {

namespace {

Qt::Alignment ToQtAlign(TextAlign align) {
  switch (align) {
    case TextAlign::kCenter:
      return Qt::AlignHCenter | Qt::AlignVCenter;
    case TextAlign::kRight:
      return Qt::AlignRight | Qt::AlignVCenter;
    default:
      return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// The table the view shows: the list's own items, or for owner data only a row count whose
// texts come from the list's handlers when a row is drawn.
class ListView::Model : public QAbstractTableModel {
 public:
  explicit Model(ListView* list) : list_(list) {}

  struct Column {
    QString caption;
    TextAlign align = TextAlign::kLeft;
  };

  int rowCount(const QModelIndex& parent) const override {
    if (parent.isValid()) {
      return 0;
    }
    // The two sources do not mix: with owner data the stored items are not counted, and without it
    // the number given to SetRowCount has no effect.
    return list_->owner_data_ ? row_count_ : static_cast<int>(list_->items_.size());
  }
  int columnCount(const QModelIndex& parent) const override {
    // At least one column is reported, so rows added before any AddColumn still have a cell to
    // show their first text in.
    return parent.isValid() ? 0 : std::max(1, static_cast<int>(columns_.size()));
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) {
      return {};
    }
    const int row = index.row();
    const int column = index.column();
    switch (role) {
      case Qt::DisplayRole:
      // The tooltip repeats the cell's text, which lets the user read a text cut off by a narrow
      // column. With owner data it asks OnGetText again.
      case Qt::ToolTipRole:
        return detail::ToQt(list_->CellText(row, column));
      case Qt::DecorationRole: {
        if (column != 0 || list_->small_images_ == nullptr) {
          return {};
        }
        // These defaults stand when no handler is set: image -1 and no overlay.
        int image = -1;
        int overlay = 0;
        if (list_->owner_data_) {
          detail::Guarded([&] {
            if (list_->OnGetImage) {
              image = list_->OnGetImage(*list_, row);
            }
            if (list_->OnGetOverlay) {
              overlay = list_->OnGetOverlay(*list_, row);
            }
          });
        } else if (row < static_cast<int>(list_->items_.size())) {
          image = list_->items_[static_cast<size_t>(row)].image;
        }
        // An overlay of 0 means none, so the plain image is fetched; a null image becomes an empty
        // value and the cell gets no icon.
        const Image img = overlay > 0 ? list_->small_images_->WithOverlay(image, overlay)
                                      : list_->small_images_->Get(image);
        return img.IsNull() ? QVariant() : QVariant(img.Native());
      }
      case Qt::CheckStateRole:
        // Returning an empty value, not Unchecked, is what keeps Qt from drawing a box. Owner data
        // has no stored checked state, so it shows none.
        if (column != 0 || !list_->check_boxes_ || list_->owner_data_ ||
            row >= static_cast<int>(list_->items_.size())) {
          return {};
        }
        return list_->items_[static_cast<size_t>(row)].checked ? Qt::Checked : Qt::Unchecked;
      case Qt::TextAlignmentRole:
        if (column < static_cast<int>(columns_.size())) {
          return QVariant::fromValue(ToQtAlign(columns_[static_cast<size_t>(column)].align));
        }
        return {};
      case Qt::ForegroundRole:
      case Qt::BackgroundRole: {
        // The drop target is tested before the colour handlers, so its highlight wins over the
        // colours they would give.
        if (row == list_->drop_target_row_) {
          const QPalette& palette = static_cast<QWidget*>(list_->Native())->palette();
          return palette.brush(role == Qt::ForegroundRole ? QPalette::HighlightedText
                                                          : QPalette::Highlight);
        }
        if (!list_->OnRowColors && !list_->OnCellTextColor) {
          return {};
        }
        Color text = kColorDefault;
        Color background = kColorDefault;
        detail::Guarded([&] {
          if (list_->OnRowColors) {
            list_->OnRowColors(*list_, row, text, background);
          }
          // The cell handler is a fallback for the text colour: it is asked when the row handler
          // left the text at its default, and it has no say in the background.
          if (role == Qt::ForegroundRole && text == kColorDefault && list_->OnCellTextColor) {
            list_->OnCellTextColor(*list_, row, column, text);
          }
        });
        const Color c = role == Qt::ForegroundRole ? text : background;
        // An empty value lets Qt use its own palette colour, including the one for selected rows.
        return c == kColorDefault ? QVariant() : QVariant(detail::ToQColor(c));
      }
      default:
        return {};
    }
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Has to agree with the check state given by data(): the same column and the same conditions,
    // or a box would be drawn that cannot be clicked.
    if (index.isValid() && index.column() == 0 && list_->check_boxes_ && !list_->owner_data_) {
      f |= Qt::ItemIsUserCheckable;
    }
    return f;
  }

  // The way a user's click on a check box reaches the item; SetChecked writes to the item
  // directly. False tells Qt that nothing was changed.
  bool setData(const QModelIndex& index, const QVariant& value, int role) override {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
        !list_->check_boxes_ || index.row() >= static_cast<int>(list_->items_.size())) {
      return false;
    }
    list_->items_[static_cast<size_t>(index.row())].checked =
        value.toInt() == static_cast<int>(Qt::Checked);
    RowsChanged(index.row(), index.row());
    return true;
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || section >= static_cast<int>(columns_.size())) {
      return {};
    }
    if (role == Qt::DisplayRole) {
      return columns_[static_cast<size_t>(section)].caption;
    }
    if (role == Qt::TextAlignmentRole) {
      return QVariant::fromValue(ToQtAlign(columns_[static_cast<size_t>(section)].align));
    }
    return {};
  }

  // A reset makes the view read everything again, and it also drops the selection and the current
  // row.
  void Reset() {
    beginResetModel();
    endResetModel();
  }
  void SetRowCount(int count) {
    beginResetModel();
    // A negative count is taken as 0, since a model must not report fewer than no rows.
    row_count_ = std::max(count, 0);
    endResetModel();
  }
  void InsertColumn(int at, Column column) {
    // The change to the columns must lie between the begin and end calls, which let the header and
    // the selection follow; RemoveColumn keeps to the same order.
    beginInsertColumns(QModelIndex(), at, at);
    columns_.insert(columns_.begin() + at, std::move(column));
    endInsertColumns();
  }
  void RemoveColumn(int at) {
    beginRemoveColumns(QModelIndex(), at, at);
    columns_.erase(columns_.begin() + at);
    endRemoveColumns();
  }
  void RowsChanged(int first, int last) {
    // The range spans whole rows: with three columns, rows 2 to 4 are announced as cells (2, 0) to
    // (4, 2).
    emit dataChanged(index(first, 0), index(last, std::max(0, columnCount({}) - 1)));
  }
  // The list owns the items, so it changes them itself between a begin call and the matching end
  // call. A single row and a block of rows share EndInsertRow.
  void BeginInsertRow(int row) { beginInsertRows(QModelIndex(), row, row); }
  void BeginInsertRows(int first, int last) { beginInsertRows(QModelIndex(), first, last); }
  void EndInsertRow() { endInsertRows(); }
  void BeginRemoveRow(int row) { beginRemoveRows(QModelIndex(), row, row); }
  void EndRemoveRow() { endRemoveRows(); }

  std::vector<Column> columns_;

 private:
  ListView* list_;
  // Used with owner data; without it the number of items counts.
  int row_count_ = 0;
};

namespace {
QTreeView* V(const Control* c) { return static_cast<QTreeView*>(c->Native()); }
}  // namespace

// The view, with typing answered by the list's own search when it has one. Typed letters
// within the system's key interval add to the text; a new text searches from the row after the
// current one, a longer one from the current row, so typing only moves forward.
class ListView::View : public QTreeView {
 public:
  View(ListView* list, QWidget* parent) : QTreeView(parent), list_(list) {}

  void keyboardSearch(const QString& search) override {
    if (!list_->OnFindItem) {
      QTreeView::keyboardSearch(search);
      return;
    }
    // An empty search also ends the running text, so the next letter starts afresh.
    const bool continued = typed_.isValid() && !search.isEmpty() &&
                           typed_.elapsed() <= QApplication::keyboardInputInterval();
    // Restarted at each key, so the interval is measured between neighbouring keys and not from
    // the first one.
    typed_.start();
    text_ = continued ? text_ + search : search;
    if (text_.isEmpty()) {
      return;
    }
    const int current = list_->CurrentRow();
    // With row 4 current, a first "a" searches from row 5; a quick "b" then searches for "ab" from
    // row 4, or the row just found, so that row may match again. Without a current row both cases
    // begin at 0.
    const int start = continued ? std::max(current, 0) : current + 1;
    int found = -1;
    detail::Guarded([&] { found = list_->OnFindItem(*list_, detail::FromQt(text_), start); });
    // The handler's answer is checked against the row count before an index is made from it; a
    // miss leaves the selection alone but keeps the typed text for the next letter.
    if (found < 0 || found >= list_->RowCount()) {
      return;
    }
    const QModelIndex index = model()->index(found, 0);
    selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
  }

 private:
  ListView* list_;
  QElapsedTimer typed_;
  QString text_;
};

// The mouse over the rows: presses that the list's handler may take, and the hand cursor.
class ListView::RowsFilter : public QObject {
 public:
  explicit RowsFilter(ListView* list) : list_(list) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    QWidget* viewport = V(list_)->viewport();
    // The filter sits on the viewport because that is where a scrolling view receives the mouse
    // events over its rows.
    if (watched != viewport) {
      return false;
    }
    if (event->type() == QEvent::MouseButtonPress && list_->OnRowsMouseDown) {
      auto* me = static_cast<QMouseEvent*>(event);
      const MouseEvent m = detail::ToMouseEvent(*me);
      bool handled = false;
      detail::Guarded([&] { list_->OnRowsMouseDown(*list_, m, handled); });
      // True stops the event here, so the view neither selects a row nor starts a drag for a press
      // the handler took.
      return handled;
    }
    if (event->type() == QEvent::MouseMove && list_->OnHandCursorAt) {
      const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
      bool hand = false;
      detail::Guarded([&] { hand = list_->OnHandCursorAt(*list_, Point{p.x(), p.y()}); });
      if (hand) {
        viewport->setCursor(Qt::PointingHandCursor);
      } else {
        // Gives the cursor back to what it would be without the hand, rather than forcing an
        // arrow.
        viewport->unsetCursor();
      }
    }
    return false;
  }

 private:
  ListView* list_;
};

// The viewport's size leaves out the header and the scroll bars, so it is the room the rows really
// have.
Size ListView::ClientSize() const {
  const QWidget* viewport = V(this)->viewport();
  return Size{viewport->width(), viewport->height()};
}

ListView* ListView::Create(Control& parent, ListViewStyle style, bool owner_data,
                           bool multi_select) {
  return Adopt(parent,
               std::unique_ptr<ListView>(new ListView(parent, style, owner_data, multi_select)));
}

ListView::ListView(Control& parent, ListViewStyle style, bool owner_data, bool multi_select)
    : Control(ControlKind::kListView, &parent, new View(this, parent.Native())),
      style_(style),
      owner_data_(owner_data),
      model_(std::make_unique<Model>(this)) {
  QTreeView* view = V(this);
  // Must come before the selection model is used below: setModel creates a new selection model,
  // and a connection made to an earlier one would be lost.
  view->setModel(model_.get());
  rows_filter_ = std::make_unique<RowsFilter>(this);
  view->viewport()->installEventFilter(rows_filter_.get());
  // Without tracking, mouse moves arrive only while a button is held, and the hand cursor would
  // not follow a plain hover.
  view->viewport()->setMouseTracking(true);
  view->setRootIsDecorated(false);
  view->setItemsExpandable(false);
  // Lets the view measure one row and use that height for the rest, which keeps long owner-data
  // lists quick but requires rows of equal height.
  view->setUniformRowHeights(true);
  view->setAllColumnsShowFocus(true);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(multi_select ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
  view->header()->setStretchLastSection(false);
  view->header()->setSectionsMovable(false);
  // The column headers are buttons, as in every report list users know: a click reaches
  // OnColumnClick (which sorts where the owner sorts).
  view->header()->setSectionsClickable(true);
  view->header()->setHighlightSections(false);
  view->header()->setVisible(style == ListViewStyle::kReport);
  view->resize(161, 97);
  // The stored arrow is put back after the handler has run, so a handler that sorts and calls
  // SetSortArrow sees its choice kept, and one that does nothing sees the arrow unchanged.
  QObject::connect(view->header(), &QHeaderView::sectionClicked, view, [this](int section) {
    detail::Guarded([&] {
      if (OnColumnClick) {
        OnColumnClick(*this, section);
      }
    });
    // The header turned its own arrow before it reported the click.
    SetSortArrow(sort_arrow_.column, sort_arrow_.descending);
  });
  QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, view, [this] {
    detail::Guarded([&] {
      if (OnSelectionChange) {
        OnSelectionChange(*this);
      }
    });
  });
  QObject::connect(view, &QTreeView::doubleClicked, view, [this] {
    detail::Guarded([&] {
      if (OnDoubleClick) {
        OnDoubleClick(*this);
      }
    });
  });
}

void ListView::SetCheckBoxes(bool on) {
  check_boxes_ = on;
  // Check marks touch both the flags and the contents of the first column, so the whole model is
  // reset, at the price of the selection.
  model_->Reset();
}

bool ListView::Checked(int row) const {
  return row >= 0 && row < static_cast<int>(items_.size()) &&
         items_[static_cast<size_t>(row)].checked;
}

void ListView::SetChecked(int row, bool checked) {
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    return;
  }
  items_[static_cast<size_t>(row)].checked = checked;
  model_->RowsChanged(row, row);
}

ListView::~ListView() {
  // The view goes with the control's widget; it must not outlive its model.
  detail::BlockHandlers block;
  // The filter and the model are members and die after this body, while the widget is still there;
  // both are detached first so that Qt holds no pointer to them.
  V(this)->viewport()->removeEventFilter(rows_filter_.get());
  V(this)->setModel(nullptr);
}

int ListView::AddColumn(const std::string& caption, int width, TextAlign align) {
  const int at = static_cast<int>(model_->columns_.size());
  model_->InsertColumn(at, Model::Column{detail::ToQt(caption), align});
  // The header has no section for the new column until the model has announced it, so the width is
  // set afterwards.
  V(this)->header()->resizeSection(at, width);
  return at;
}

int ListView::ColumnCount() const { return static_cast<int>(model_->columns_.size()); }

int ListView::ColumnWidth(int column) const { return V(this)->header()->sectionSize(column); }

void ListView::SetColumnWidth(int column, int width) {
  V(this)->header()->resizeSection(column, std::max(width, 0));
}

std::string ListView::ColumnCaption(int column) const {
  if (column < 0 || column >= ColumnCount()) {
    return {};
  }
  return detail::FromQt(model_->columns_[static_cast<size_t>(column)].caption);
}

void ListView::SetColumnCaption(int column, const std::string& caption) {
  if (column < 0 || column >= ColumnCount()) {
    return;
  }
  model_->columns_[static_cast<size_t>(column)].caption = detail::ToQt(caption);
  // The caption was changed behind the model's back, so the header has to be told to redraw it.
  emit model_->headerDataChanged(Qt::Horizontal, column, column);
}

void ListView::DeleteColumn(int column) {
  if (column >= 0 && column < ColumnCount()) {
    model_->RemoveColumn(column);
  }
}

void ListView::ClearColumns() {
  // Removing from the end keeps the remaining column numbers valid throughout.
  while (ColumnCount() > 0) {
    model_->RemoveColumn(ColumnCount() - 1);
  }
}

std::vector<int> ListView::ColumnOrder() const {
  std::vector<int> order;
  QHeaderView* header = V(this)->header();
  // Entry 0 is the model column shown leftmost; the result can be passed to SetColumnOrder to
  // restore the arrangement.
  for (int visual = 0; visual < ColumnCount(); ++visual) {
    order.push_back(header->logicalIndex(visual));
  }
  return order;
}

void ListView::SetColumnOrder(const std::vector<int>& order) {
  QHeaderView* header = V(this)->header();
  for (int visual = 0; visual < static_cast<int>(order.size()); ++visual) {
    const int logical = order[static_cast<size_t>(visual)];
    if (logical < 0 || logical >= ColumnCount()) {
      continue;
    }
    // Places are filled from the left, and later moves do not disturb those already filled. For
    // {2, 0, 1} over 0, 1, 2, column 2 moves to the front and the other two are then already in
    // place. Numbers of unknown columns are skipped, so an order saved with more columns does no
    // harm.
    header->moveSection(header->visualIndex(logical), visual);
  }
}

void ListView::SetColumnsMovable(bool on) { V(this)->header()->setSectionsMovable(on); }

void ListView::SetHeaderVisible(bool on) { V(this)->header()->setVisible(on); }

// Qt's header draws its ascending order as a down arrow and its descending order as an up one.
void ListView::SetSortArrow(int column, bool descending) {
  // Remembered apart from the header because a click changes the header's own indicator; the click
  // handler restores it from here.
  sort_arrow_ = {column < 0 ? -1 : column, descending};
  QHeaderView* header = V(this)->header();
  if (column < 0) {
    header->setSortIndicatorShown(false);
    return;
  }
  header->setSortIndicatorShown(true);
  // The order is swapped to match how Qt draws it; ShownSortArrow swaps it back when it reads the
  // header.
  header->setSortIndicator(column, descending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

ListView::SortArrow ListView::ShownSortArrow() const {
  const QHeaderView* header = V(this)->header();
  if (!header->isSortIndicatorShown() || header->sortIndicatorSection() < 0) return {};
  return {header->sortIndicatorSection(), header->sortIndicatorOrder() == Qt::AscendingOrder};
}

void ListView::SetGridLines(bool on) {
  V(this)->setStyleSheet(
      on ? QStringLiteral("QTreeView::item { border-bottom: 1px solid palette(midlight); "
                          "border-right: 1px solid palette(midlight); }")
         : QString());
}

void ListView::SetRowCount(int count) { model_->SetRowCount(count); }

int ListView::AddItem(const std::string& text, intptr_t data) {
  const int row = static_cast<int>(items_.size());
  InsertItem(row, text, data);
  return row;
}

void ListView::InsertItem(int row, const std::string& text, intptr_t data) {
  // Clamped before the model is told, because the announced row must be the one really inserted:
  // row 9 in a list of 3 becomes row 3, the end.
  row = std::clamp(row, 0, static_cast<int>(items_.size()));
  model_->BeginInsertRow(row);
  Item item;
  item.texts.push_back(text);
  item.data = data;
  items_.insert(items_.begin() + row, std::move(item));
  model_->EndInsertRow();
}

void ListView::AppendItems(std::vector<Item> items) {
  if (items.empty()) {
    return;
  }
  const int first = static_cast<int>(items_.size());
  // One announcement covers the whole batch, far cheaper than one per row. With 5 items present
  // and 3 added it names rows 5 to 7; an empty batch has no valid last row, hence the early
  // return.
  model_->BeginInsertRows(first, first + static_cast<int>(items.size()) - 1);
  items_.insert(items_.end(), std::make_move_iterator(items.begin()),
                std::make_move_iterator(items.end()));
  model_->EndInsertRow();
}

void ListView::DeleteItem(int row) {
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    return;
  }
  // Announced while the row still exists, so that the selection and the current row can move off
  // it.
  model_->BeginRemoveRow(row);
  items_.erase(items_.begin() + row);
  model_->EndRemoveRow();
}

void ListView::ClearItems() {
  items_.clear();
  model_->Reset();
}

void ListView::SetItemText(int row, int column, const std::string& text) {
  if (row < 0 || row >= static_cast<int>(items_.size()) || column < 0) {
    return;
  }
  auto& texts = items_[static_cast<size_t>(row)].texts;
  if (texts.size() <= static_cast<size_t>(column)) {
    // An item stores just the texts it has been given. Setting column 3 of an item with one text
    // grows it to four, with columns 1 and 2 empty.
    texts.resize(static_cast<size_t>(column) + 1);
  }
  texts[static_cast<size_t>(column)] = text;
  model_->RowsChanged(row, row);
}

void ListView::SetItemImage(int row, int image) {
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    return;
  }
  items_[static_cast<size_t>(row)].image = image;
  model_->RowsChanged(row, row);
}

void ListView::SetItemRow(int row, const std::vector<std::string>& texts, int image) {
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    return;
  }
  Item& item = items_[static_cast<size_t>(row)];
  // The texts grow but do not shrink: giving two texts to an item with four replaces the first two
  // and leaves the others.
  if (item.texts.size() < texts.size()) {
    item.texts.resize(texts.size());
  }
  std::copy(texts.begin(), texts.end(), item.texts.begin());
  item.image = image;
  // One notice for the texts and the image together, where separate setters would cause one for
  // each cell.
  model_->RowsChanged(row, row);
}

intptr_t ListView::ItemData(int row) const {
  if (row < 0 || row >= static_cast<int>(items_.size())) {
    return 0;
  }
  return items_[static_cast<size_t>(row)].data;
}

void ListView::SetItemData(int row, intptr_t data) {
  if (row >= 0 && row < static_cast<int>(items_.size())) {
    // No notice to the model, since the data value is not shown.
    items_[static_cast<size_t>(row)].data = data;
  }
}

int ListView::RowCount() const { return model_->rowCount(QModelIndex()); }

std::string ListView::CellText(int row, int column) const {
  if (owner_data_) {
    std::string text;
    detail::Guarded([&] {
      if (OnGetText) {
        // The handler takes a list it may change, hence the cast in a const method. Row and column
        // are passed on unchecked, and without a handler the text is empty.
        text = OnGetText(const_cast<ListView&>(*this), row, column);
      }
    });
    return text;
  }
  if (row < 0 || row >= static_cast<int>(items_.size()) || column < 0) {
    return {};
  }
  const auto& texts = items_[static_cast<size_t>(row)].texts;
  // A missing text reads as empty, so items need not have one for each column.
  return static_cast<size_t>(column) < texts.size() ? texts[static_cast<size_t>(column)]
                                                    : std::string();
}

int ListView::CurrentRow() const {
  const QModelIndex current = V(this)->selectionModel()->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void ListView::SetCurrentRow(int row) {
  if (row < 0 || row >= RowCount()) {
    V(this)->selectionModel()->clearCurrentIndex();
    return;
  }
  // NoUpdate moves the current row without touching the selection; callers that want it selected
  // as well use SetSelected.
  V(this)->selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

bool ListView::Selected(int row) const {
  return row >= 0 && row < RowCount() && V(this)->selectionModel()->isRowSelected(row);
}

void ListView::SetSelected(int row, bool selected) {
  if (row < 0 || row >= RowCount()) {
    return;
  }
  V(this)->selectionModel()->select(
      model_->index(row, 0),
      (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
          QItemSelectionModel::Rows);
}

void ListView::SelectRows(std::vector<int> rows) {
  // Sorting brings neighbours together so that they merge into ranges: 5, 3, 4, 4, 9 becomes 3 to
  // 5 and 9 to 9. The `last + 1` test also swallows duplicates.
  std::sort(rows.begin(), rows.end());
  QItemSelection selection;
  const int count = RowCount();
  for (size_t i = 0; i < rows.size();) {
    const int first = rows[i];
    int last = first;
    while (++i < rows.size() && rows[i] <= last + 1) {
      last = rows[i];
    }
    if (first >= 0 && last < count) {
      selection.select(model_->index(first, 0), model_->index(last, 0));
    }
  }
  // Added to what is already selected, in one call, so OnSelectionChange need not run for each
  // row.
  V(this)->selectionModel()->select(selection,
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

std::vector<int> ListView::SelectedRows() const {
  // Rows are selected whole, so a range spanning every column gives its rows at once; asking
  // the selection row by row (selectedRows) costs a pass over the ranges per row.
  QItemSelectionModel* selection = V(this)->selectionModel();
  const int last_column = model_->columnCount(QModelIndex()) - 1;
  std::vector<int> rows;
  for (const QItemSelectionRange& range : selection->selection()) {
    const bool whole_rows = range.left() == 0 && range.right() >= last_column;
    for (int row = range.top(); row <= range.bottom(); ++row) {
      // The slower question is asked just for ranges that do not span the full width, which might
      // cover part of a row.
      if (whole_rows || selection->isRowSelected(row)) {
        rows.push_back(row);
      }
    }
  }
  // Ranges come in no particular order and may share rows, so the result is sorted and freed of
  // duplicates.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

// Builds the whole list of rows to count them, so keep the result when it is needed repeatedly.
int ListView::SelectedCount() const { return static_cast<int>(SelectedRows().size()); }

void ListView::ClearSelection() { V(this)->selectionModel()->clearSelection(); }

void ListView::SelectAll() { V(this)->selectAll(); }

void ListView::EnsureVisible(int row) {
  if (row >= 0 && row < RowCount()) {
    V(this)->scrollTo(model_->index(row, 0));
  }
}

int ListView::RowAt(Point point) const {
  const QModelIndex index =
      V(this)->indexAt(V(this)->viewport()->mapFrom(Native(), QPoint(point.x, point.y)));
  return index.isValid() ? index.row() : -1;
}

ListView::Cell ListView::CellAt(Point point) const {
  const QModelIndex index = V(this)->indexAt(QPoint(point.x, point.y));
  return index.isValid() ? Cell{index.row(), index.column()} : Cell{};
}

Rect ListView::CellRect(int row, int column) const {
  if (row < 0 || row >= RowCount() || column < 0 || column >= model_->columnCount({})) {
    return {};
  }
  // The rectangle is in viewport coordinates, matching CellAt, and follows the scroll position.
  return detail::FromQt(V(this)->visualRect(model_->index(row, column)));
}

int ListView::FirstVisualColumn() const { return V(this)->header()->logicalIndex(0); }

void ListView::SetDropTargetRow(int row) {
  const int old = drop_target_row_;
  // Stored before the rows are announced, since data() compares against it when they are redrawn.
  // The old row loses the highlight and the new one gains it; -1 matches no row and switches it
  // off.
  drop_target_row_ = row;
  for (int changed : {old, row}) {
    if (changed >= 0 && changed < RowCount()) {
      model_->RowsChanged(changed, changed);
    }
  }
}

void ListView::Invalidate() {
  if (RowCount() > 0) {
    model_->RowsChanged(0, RowCount() - 1);
  }
  // Also repaints the area below the last row, and does the work alone when the list is empty.
  V(this)->viewport()->update();
}

void ListView::SetSmallImages(ImageList* images) {
  // The pointer is kept and read whenever the first column is drawn, so the image list must live
  // as long as it is set here. Null removes the icons but leaves the icon size as it was.
  small_images_ = images;
  if (images != nullptr) {
    V(this)->setIconSize(QSize(images->ImageSize().width, images->ImageSize().height));
  }
  Invalidate();
}

}  // namespace pelorin::gui
