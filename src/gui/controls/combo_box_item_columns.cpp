/*
 * Draws the items of a combo box's open list in one or two columns through an item delegate. The
 * column texts are stored with the item under a role of their own, so its display text stays
 * untouched; the layout is held by the delegate. SetComboItemColumns only stores texts: they show
 * once SetComboItemLayout has installed the delegate.
 */
#include "gui/controls/combo_box_item_columns.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include "gui/application/qt_internal.h"
#include "gui/controls/combo_box.h"

namespace pelorin::gui {

namespace {

// The item's texts of the two columns (a QStringList of two).
constexpr int kColumnsRole = Qt::UserRole + 0x105;

class ItemColumnsDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void SetLayout(const ComboItemLayout& layout) { layout_ = layout; }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class still supplies the width, and the height too unless the layout sets a
    // positive one.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (layout_.item_height > 0) size.setHeight(layout_.item_height);
    return size;
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    // Fills the copy with the item's text, font and palette from the model; the option passed in
    // does not yet hold the text.
    initStyleOption(&opt, index);
    const QString text = opt.text;
    // The style draws the background and the selection; the texts are drawn here.
    opt.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // The view paints its items with one painter, so font and pen must not carry over to the next.
    painter->save();
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(
        (option.state & QStyle::State_Enabled) != 0 ? QPalette::Active : QPalette::Disabled,
        selected ? QPalette::HighlightedText : QPalette::Text));
    const QRect item = option.rect;
    // An item that was given no columns yields an empty list and takes the single text branch
    // below.
    const QStringList columns = index.data(kColumnsRole).toStringList();
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (columns.size() == 2) {
      // With an item from x = 0 that is 200 wide, margin 4 and second column 120, the first text
      // gets 116 pixels from x = 4 and the second 80 from x = 120. The max keeps a width from
      // going negative when the column starts before the margin or past the item.
      const int second = item.left() + layout_.second_column;
      const QRect first_rect(item.left() + layout_.margin, item.top(),
                             std::max(0, second - item.left() - layout_.margin), item.height());
      // QRect::right() is the last pixel inside the rectangle, hence the + 1.
      const QRect second_rect(second, item.top(), std::max(0, item.right() + 1 - second),
                              item.height());
      const QFontMetrics metrics(opt.font);
      painter->drawText(first_rect, flags,
                        metrics.elidedText(columns[0], Qt::ElideRight, first_rect.width()));
      painter->drawText(second_rect, flags,
                        metrics.elidedText(columns[1], Qt::ElideRight, second_rect.width()));
    } else {
      const QRect rect = item.adjusted(layout_.margin, 0, 0, 0);
      painter->drawText(rect, flags,
                        QFontMetrics(opt.font).elidedText(text, Qt::ElideRight, rect.width()));
    }
    painter->restore();
  }

 private:
  ComboItemLayout layout_;
};

QComboBox* Box(const ComboBox& combo) { return qobject_cast<QComboBox*>(combo.Native()); }

}  // namespace

void SetComboItemLayout(ComboBox& combo, const ComboItemLayout& layout) {
  QComboBox* box = Box(combo);
  if (box == nullptr) return;
  // The class has no Q_OBJECT macro, so dynamic_cast is what recognises it. A delegate of another
  // type, such as Qt's own, is replaced.
  auto* delegate = dynamic_cast<ItemColumnsDelegate*>(box->itemDelegate());
  if (delegate == nullptr) {
    // Parented to the box, so it goes with it whoever else holds it.
    delegate = new ItemColumnsDelegate(box);
    box->setItemDelegate(delegate);
  }
  delegate->SetLayout(layout);
  // Makes the view ask for the item sizes again after a change of height.
  if (box->view() != nullptr) box->view()->doItemsLayout();
}

void SetComboItemColumns(ComboBox& combo, int index, const std::string& first,
                         const std::string& second) {
  QComboBox* box = Box(combo);
  if (box == nullptr || index < 0 || index >= box->count()) return;
  box->setItemData(index, QStringList{detail::ToQt(first), detail::ToQt(second)}, kColumnsRole);
}

int ComboItemHeight(const ComboBox& combo, int index) {
  QComboBox* box = Box(combo);
  if (box == nullptr || box->view() == nullptr || index < 0 || index >= box->count()) return 0;
  QAbstractItemView* view = box->view();
  // Built from the box's own column and root, so that it names the same entry the list shows.
  const QModelIndex item = box->model()->index(index, box->modelColumn(), box->rootModelIndex());
  return view->sizeHintForIndex(item).height();
}

}  // namespace pelorin::gui
