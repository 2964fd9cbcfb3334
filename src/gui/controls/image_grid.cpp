/*
 * Shows images as a wrapping grid of cells, built on a QListWidget in icon mode. cells_ holds the
 * image index of each cell and runs parallel to the widget's rows: entry i belongs to row i, so
 * adding, deleting and clearing must change both. Icons are rendered from the image list when a
 * cell is added or the list is set, and CellDelegate draws them. Clicks, Return and selection
 * changes reach the program through OnChoose and OnSelectionChange.
 */
#include "gui/controls/image_grid.h"

#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>

#include "gui/application/qt_internal.h"
#include "gui/drawing/image_list.h"

namespace pelorin::gui {

namespace {

// The unchecked cast holds because the constructor gives each ImageGrid a GridWidget, which is a
// QListWidget.
QListWidget* W(const Control* c) { return static_cast<QListWidget*>(c->Native()); }

class GridWidget : public QListWidget {
 public:
  GridWidget(QWidget* parent, ImageGrid* grid) : QListWidget(parent), grid_(grid) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Return with a modifier such as Ctrl goes to the list's own handling. OnChoose runs even when
    // no cell is current, so a handler should expect -1 from CurrentCell.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
      detail::Guarded([this] {
        if (grid_->OnChoose) grid_->OnChoose(*grid_);
      });
      return;
    }
    QListWidget::keyPressEvent(event);
  }

 private:
  ImageGrid* grid_;
};

// A cell is its picture centred on the whole cell, which is filled with the highlight colour
// while selected (the view's own drawing marks only the empty text line under an icon).
class CellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // One pixel stays free on each side. A 24 by 24 cell at (0, 0) becomes 22 by 22 at (1, 1), and
    // a 16 by 16 picture then starts at 1 + (22 - 16) / 2 = 4 in both directions.
    const QRect cell = option.rect.adjusted(1, 1, -1, -1);
    const bool active =
        (option.state & QStyle::State_Active) != 0 || (option.state & QStyle::State_HasFocus) != 0;
    // The highlight takes the inactive shade only when neither the window is active nor the cell
    // has the focus.
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    if ((option.state & QStyle::State_Selected) != 0) {
      painter->fillRect(cell, option.palette.brush(group, QPalette::Highlight));
    }
    const QIcon icon = qvariant_cast<QIcon>(index.data(Qt::DecorationRole));
    const QSize size = option.decorationSize;
    const QRect target(cell.left() + (cell.width() - size.width()) / 2,
                       cell.top() + (cell.height() - size.height()) / 2, size.width(),
                       size.height());
    icon.paint(painter, target);
    if ((option.state & QStyle::State_HasFocus) != 0) {
      QStyleOptionFocusRect focus;
      // Copies just the fields common to all style options. It has to come before rect is set, or
      // the whole item's rectangle would replace the cell.
      focus.QStyleOption::operator=(option);
      focus.rect = cell;
      focus.backgroundColor = option.palette.color(group, QPalette::Highlight);
      QApplication::style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter,
                                           option.widget);
    }
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // AddCell stores this size with the item; the default hint is only a fallback.
    const QSize hint = index.data(Qt::SizeHintRole).toSize();
    return hint.isValid() ? hint : QStyledItemDelegate::sizeHint(option, index);
  }
};

}  // namespace

ImageGrid* ImageGrid::Create(Control& parent, bool multi_select) {
  return Adopt(parent, std::unique_ptr<ImageGrid>(new ImageGrid(parent, multi_select)));
}

ImageGrid::ImageGrid(Control& parent, bool multi_select)
    : Control(ControlKind::kListView, &parent, new GridWidget(parent.Native(), this)) {
  QListWidget* w = W(this);
  w->setViewMode(QListView::IconMode);
  w->setFlow(QListView::LeftToRight);
  w->setWrapping(true);
  w->setResizeMode(QListView::Adjust);
  w->setMovement(QListView::Static);
  w->setUniformItemSizes(true);
  w->setSpacing(0);
  // setItemDelegate takes no ownership, so the delegate is made a child of the widget and deleted
  // with it.
  w->setItemDelegate(new CellDelegate(w));
  // Cells wrap at the control's width, so scrolling is vertical only.
  w->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  w->setSelectionMode(multi_select ? QAbstractItemView::ExtendedSelection
                                   : QAbstractItemView::SingleSelection);
  w->resize(200, 100);
  QObject::connect(w, &QListWidget::itemClicked, w, [this] {
    detail::Guarded([this] {
      if (OnChoose) OnChoose(*this);
    });
  });
  QObject::connect(w, &QListWidget::itemSelectionChanged, w, [this] {
    detail::Guarded([this] {
      if (OnSelectionChange) OnSelectionChange(*this);
    });
  });
}

ImageGrid::~ImageGrid() = default;

void ImageGrid::SetImages(ImageList* images) {
  // The pointer is kept, not owned: the list must stay alive while set, since AddCell reads it
  // later. Icons are copies, so a change inside the list shows in existing cells only after
  // another SetImages.
  images_ = images;
  if (images_ != nullptr) {
    const Size s = images_->ImageSize();
    // The delegate gets this size as decorationSize and centres by it. With a null list the
    // previous size stays and Reload leaves the cells without pictures.
    W(this)->setIconSize(QSize(s.width, s.height));
  }
  Reload();
}

// Call this before adding cells: each item takes its size hint from the grid size at the time it
// is added.
void ImageGrid::SetCellSize(int width, int height) { W(this)->setGridSize(QSize(width, height)); }

void ImageGrid::SetVerticalScrollBar(bool shown) {
  W(this)->setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

void ImageGrid::SetBorder(bool on) {
  W(this)->setFrameShape(on ? QFrame::StyledPanel : QFrame::NoFrame);
}

namespace {
QIcon IconOf(ImageList* images, int image) {
  // A missing list or picture gives an empty icon rather than an error, so the cell still exists
  // and the numbering holds.
  if (images == nullptr) return QIcon();
  const Image picture = images->Get(image);
  if (picture.IsNull()) return QIcon();
  const Size s = images->ImageSize();
  QImage scaled = picture.Native();
  if (scaled.width() != s.width || scaled.height() != s.height) {
    // Fits the picture into the list's image size without distortion: with 16 by 16 images, one of
    // 32 by 16 becomes 16 by 8.
    scaled = scaled.scaled(s.width, s.height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return QIcon(QPixmap::fromImage(scaled));
}
}  // namespace

int ImageGrid::AddCell(int image) {
  cells_.push_back(image);
  auto* item = new QListWidgetItem(IconOf(images_, image), QString());
  // Until SetCellSize is called the grid size is invalid and cells ask for 24 by 24.
  item->setSizeHint(W(this)->gridSize().isValid() ? W(this)->gridSize() : QSize(24, 24));
  W(this)->addItem(item);
  // The new cell is the last one, so the third cell added returns 2.
  return static_cast<int>(cells_.size()) - 1;
}

void ImageGrid::DeleteCell(int index) {
  if (index < 0 || index >= CellCount()) return;
  // Later cells move down by one: after cell 1 is deleted, the former cell 2 is cell 1. Indexes a
  // caller has kept must be adjusted.
  cells_.erase(cells_.begin() + index);
  // takeItem removes the row and hands the item to the caller, who must delete it.
  delete W(this)->takeItem(index);
}

void ImageGrid::Clear() {
  cells_.clear();
  W(this)->clear();
}

int ImageGrid::CellCount() const { return static_cast<int>(cells_.size()); }

int ImageGrid::CellImage(int index) const {
  return index >= 0 && index < CellCount() ? cells_[static_cast<size_t>(index)] : -1;
}

void ImageGrid::Reload() {
  QListWidget* w = W(this);
  for (int i = 0; i < CellCount(); ++i) {
    // item(i) is used without a null check, which relies on one row for each entry of cells_.
    w->item(i)->setIcon(IconOf(images_, cells_[static_cast<size_t>(i)]));
  }
}

int ImageGrid::CurrentCell() const { return W(this)->currentRow(); }

void ImageGrid::SetCurrentCell(int index) {
  // Any other selected cells are deselected, also in a multi-select grid.
  W(this)->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

bool ImageGrid::Selected(int index) const {
  // item() returns null for an index out of range, which then counts as not selected.
  const QListWidgetItem* item = W(this)->item(index);
  return item != nullptr && item->isSelected();
}

void ImageGrid::SetSelected(int index, bool selected) {
  if (QListWidgetItem* item = W(this)->item(index)) item->setSelected(selected);
}

std::vector<int> ImageGrid::SelectedCells() const {
  std::vector<int> out;
  // Walks the rows in order, so the result is ascending whatever order the cells were selected in.
  for (int i = 0; i < CellCount(); ++i) {
    if (Selected(i)) out.push_back(i);
  }
  return out;
}

void ImageGrid::EnsureVisible(int index) {
  if (QListWidgetItem* item = W(this)->item(index)) W(this)->scrollToItem(item);
}

int ImageGrid::CellAt(Point point) const {
  QListWidgetItem* item = W(this)->itemAt(QPoint(point.x, point.y));
  return item == nullptr ? -1 : W(this)->row(item);
}

bool ImageGrid::VerticalScrollBarShown() const {
  const QScrollBar* bar = W(this)->verticalScrollBar();
  // Judged by the scroll range: a maximum of 0 means that all rows fit.
  return bar != nullptr && bar->maximum() > 0;
}

Rect ImageGrid::CellBounds(int index) const {
  QListWidgetItem* item = W(this)->item(index);
  if (item == nullptr) return Rect{};
  // The rectangle follows the scroll position, so a cell scrolled off the top has a negative y.
  const QRect r = W(this)->visualItemRect(item);
  return Rect::FromBounds(r.x(), r.y(), r.width(), r.height());
}

int ImageGrid::ScrollBarWidth() {
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

}  // namespace pelorin::gui
