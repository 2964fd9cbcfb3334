/*
 * Wraps a QComboBox, which holds the items, their data, the selection and the text. The class
 * itself keeps only the sort flag and whether edits are already being watched. Index changes and,
 * in an editable box, text changes both lead to OnChange, whether the user or code made them.
 */
#include "gui/controls/combo_box.h"

#include <QComboBox>
#include <QIcon>
#include <QLineEdit>
#include <QPixmap>

#include "gui/application/qt_internal.h"

namespace pelorin::gui {

ComboBox* ComboBox::Create(Control& parent, bool editable, bool sorted) {
  return Adopt(parent, std::unique_ptr<ComboBox>(new ComboBox(parent, editable, sorted)));
}

ComboBox::ComboBox(Control& parent, bool editable, bool sorted)
    : Control(ControlKind::kComboBox, &parent, new QComboBox(parent.Native())), sorted_(sorted) {
  auto* box = static_cast<QComboBox*>(Native());
  box->setEditable(editable);
  // Without this, Enter in an editable box would add the typed text to the list as a new item.
  box->setInsertPolicy(QComboBox::NoInsert);
  box->resize(145, 21);
  box->setCurrentIndex(-1);
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
  if (editable) WatchEditText();
}

// The signal belongs to the box and its connection survives a switch back to a plain list. The
// flag keeps a second switch to editable from connecting again, which would run OnChange twice for
// one edit.
void ComboBox::WatchEditText() {
  if (watching_edit_text_) return;
  watching_edit_text_ = true;
  auto* box = static_cast<QComboBox*>(Native());
  QObject::connect(box, &QComboBox::editTextChanged, box, [this] {
    detail::Guarded([this] {
      if (OnChange) {
        OnChange(*this);
      }
    });
  });
}

void ComboBox::SetEditable(bool editable) {
  auto* box = static_cast<QComboBox*>(Native());
  if (box->isEditable() == editable) return;
  box->setEditable(editable);
  if (editable) {
    box->setInsertPolicy(QComboBox::NoInsert);
    // An editable box would complete typed names from its list; a name is taken as typed.
    box->setCompleter(nullptr);
    WatchEditText();
  }
}

std::string ComboBox::Text() const {
  return detail::FromQt(static_cast<QComboBox*>(Native())->currentText());
}

void ComboBox::SetText(const std::string& text) {
  auto* box = static_cast<QComboBox*>(Native());
  if (box->isEditable()) {
    box->setEditText(detail::ToQt(text));
  } else {
    // This search is exact and respects case. A text that is not in the list gives -1, which
    // clears the selection.
    box->setCurrentIndex(box->findText(detail::ToQt(text)));
  }
}

int ComboBox::Add(const std::string& text, intptr_t data) {
  auto* box = static_cast<QComboBox*>(Native());
  const QString t = detail::ToQt(text);
  int index = box->count();
  if (sorted_) {
    index = 0;
    // Equal texts count as smaller, so a new item goes after its equals: adding "b" to "A", "B",
    // "c" passes two items and returns 2. Indexes from there on move up by one.
    while (index < box->count() &&
           QString::compare(box->itemText(index), t, Qt::CaseInsensitive) <= 0) {
      ++index;
    }
  }
  const int current = box->currentIndex();
  box->insertItem(index, t, QVariant::fromValue(static_cast<qlonglong>(data)));
  // Qt selects the first item put into an empty box by itself; this restores the state of nothing
  // selected.
  if (current < 0) {
    box->setCurrentIndex(-1);
  }
  return index;
}

void ComboBox::Clear() { static_cast<QComboBox*>(Native())->clear(); }

int ComboBox::Count() const { return static_cast<QComboBox*>(Native())->count(); }

std::string ComboBox::ItemText(int index) const {
  return detail::FromQt(static_cast<QComboBox*>(Native())->itemText(index));
}

// An index without an item, or an item without data, gives 0.
intptr_t ComboBox::ItemData(int index) const {
  return static_cast<intptr_t>(static_cast<QComboBox*>(Native())->itemData(index).toLongLong());
}

void ComboBox::SetItemData(int index, intptr_t data) {
  static_cast<QComboBox*>(Native())->setItemData(index,
                                                 QVariant::fromValue(static_cast<qlonglong>(data)));
}

void ComboBox::SetItemImage(int index, const Image& image) {
  auto* box = static_cast<QComboBox*>(Native());
  box->setItemIcon(index, image.IsNull() ? QIcon() : QIcon(QPixmap::fromImage(image.Native())));
}

int ComboBox::CurrentIndex() const { return static_cast<QComboBox*>(Native())->currentIndex(); }

void ComboBox::SetCurrentIndex(int index) {
  static_cast<QComboBox*>(Native())->setCurrentIndex(index);
}

// MatchFixedString compares whole texts but ignores case, unlike the search in SetText.
int ComboBox::IndexOf(const std::string& text) const {
  return static_cast<QComboBox*>(Native())->findText(detail::ToQt(text), Qt::MatchFixedString);
}

bool ComboBox::Editable() const { return static_cast<QComboBox*>(Native())->isEditable(); }

}  // namespace pelorin::gui
