/*
 * Wraps a Qt list widget that holds the texts, the data values and the selection, so the methods
 * here translate to and from it and keep no second copy. Items enter through Add or Insert, and
 * changes of the current row and double clicks come back out through OnChange and OnDoubleClick.
 * Rows that do not exist are tolerated by the item accessors: reads give an empty or zero value
 * and writes do nothing.
 */
#include "gui/controls/list_box.h"

#include <QListWidget>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

namespace {
// A role of its own keeps the data value apart from the text and from the roles Qt uses itself.
constexpr int kDataRole = Qt::UserRole + 1;
QListWidget* W(const Control* c) { return static_cast<QListWidget*>(c->Native()); }
}  // namespace

ListBox* ListBox::Create(Control& parent, bool multi_select, bool sorted) {
  return Adopt(parent, std::unique_ptr<ListBox>(new ListBox(parent, multi_select, sorted)));
}

ListBox::ListBox(Control& parent, bool multi_select, bool sorted)
    : Control(ControlKind::kListBox, &parent, new QListWidget(parent.Native())), sorted_(sorted) {
  QListWidget* list = W(this);
  list->setSelectionMode(multi_select ? QAbstractItemView::ExtendedSelection
                                      : QAbstractItemView::SingleSelection);
  list->resize(120, 97);
  // The signal also fires when code moves the current row, so SetCurrentIndex can run OnChange
  // just as a click does.
  QObject::connect(list, &QListWidget::currentRowChanged, list, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
  QObject::connect(list, &QListWidget::itemDoubleClicked, list, [this] {
    detail::Guarded([this] {
      if (OnDoubleClick) {
        OnDoubleClick(*this);
      }
    });
  });
}

int ListBox::Add(const std::string& text, intptr_t data) {
  int index = Count();
  if (sorted_) {
    const QString t = detail::ToQt(text);
    index = 0;
    // Walks past smaller and equal texts, ignoring case: adding "b" to A, B, C stops at index 2,
    // after the equal B. This relies on the rows already being in order.
    while (index < Count() &&
           QString::compare(W(this)->item(index)->text(), t, Qt::CaseInsensitive) <= 0) {
      ++index;
    }
  }
  Insert(index, text, data);
  return index;
}

void ListBox::Insert(int index, const std::string& text, intptr_t data) {
  auto* item = new QListWidgetItem(detail::ToQt(text));
  item->setData(kDataRole, QVariant::fromValue(static_cast<qlonglong>(data)));
  // The item is made without a list, and insertItem hands its ownership to the widget.
  W(this)->insertItem(index, item);
}

// takeItem gives the item back to the caller, so it must be deleted here; for a row that does not
// exist it returns null, and deleting null does nothing.
void ListBox::Delete(int index) { delete W(this)->takeItem(index); }

void ListBox::Clear() { W(this)->clear(); }

int ListBox::Count() const { return W(this)->count(); }

std::string ListBox::ItemText(int index) const {
  const QListWidgetItem* item = W(this)->item(index);
  return item != nullptr ? detail::FromQt(item->text()) : std::string();
}

void ListBox::SetItemText(int index, const std::string& text) {
  if (QListWidgetItem* item = W(this)->item(index)) {
    item->setText(detail::ToQt(text));
  }
}

intptr_t ListBox::ItemData(int index) const {
  const QListWidgetItem* item = W(this)->item(index);
  return item != nullptr ? static_cast<intptr_t>(item->data(kDataRole).toLongLong()) : 0;
}

void ListBox::SetItemData(int index, intptr_t data) {
  if (QListWidgetItem* item = W(this)->item(index)) {
    item->setData(kDataRole, QVariant::fromValue(static_cast<qlonglong>(data)));
  }
}

int ListBox::CurrentIndex() const { return W(this)->currentRow(); }

void ListBox::SetCurrentIndex(int index) {
  QListWidget* list = W(this);
  if (index < 0) {
    // The selection and the current row are separate in Qt, so both are reset to leave nothing
    // chosen.
    list->clearSelection();
    list->setCurrentRow(-1);
  } else {
    list->setCurrentRow(index);
  }
}

bool ListBox::Selected(int index) const {
  const QListWidgetItem* item = W(this)->item(index);
  return item != nullptr && item->isSelected();
}

void ListBox::SetSelected(int index, bool selected) {
  if (QListWidgetItem* item = W(this)->item(index)) {
    item->setSelected(selected);
  }
}

// The scan runs from the top, so the indices come out in ascending order whatever the order of
// selection.
std::vector<int> ListBox::SelectedIndices() const {
  std::vector<int> out;
  for (int i = 0; i < Count(); ++i) {
    if (Selected(i)) {
      out.push_back(i);
    }
  }
  return out;
}

void ListBox::ClearSelection() { W(this)->clearSelection(); }

}  // namespace pelorin::gui
