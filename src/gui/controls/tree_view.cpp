#include "gui/controls/tree_view.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QPalette>
#include <QScrollBar>
#include <QTreeWidget>

#include "gui/application/qt_internal.h"
#include "gui/drawing/image_list.h"

namespace pelorin::gui {

namespace {
QTreeWidget* W(const Control* c) { return static_cast<QTreeWidget*>(c->Native()); }
QTreeWidgetItem* I(void* item) { return static_cast<QTreeWidgetItem*>(item); }

// Keeps the in-place editor open when a menu that is already gone takes the activation. Qt's
// item views end an edit at any loss of the focus; on X a menu that has just closed (the one
// whose "New Folder" started the edit) may still be made the active window by a focus event of
// the X server that comes after it was hidden, before the window gets the keyboard back. The
// editor keeps its text then and has the focus again when its window is active again; the edit
// still ends on Enter, Escape, a menu that opens, and the focus given to another control, window
// or program.
class EditorFocusKeeper final : public QObject {
 public:
  explicit EditorFocusKeeper(QWidget* editor) : QObject(editor) {
    editor->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::FocusOut ||
        static_cast<QFocusEvent*>(event)->reason() != Qt::ActiveWindowFocusReason) {
      return false;
    }
    const QWidget* active = QApplication::activeWindow();
    return active != nullptr && active->windowType() == Qt::Popup && !active->isVisible();
  }
};
}  // namespace

std::string TreeNode::Text() const { return detail::FromQt(I(item_)->text(0)); }

void TreeNode::SetText(const std::string& text) { I(item_)->setText(0, detail::ToQt(text)); }

void TreeNode::SetImage(int image) {
  image_ = image;
  UpdateIcon();
}

void TreeNode::SetSelectedImage(int image) {
  selected_image_ = image;
  UpdateIcon();
}

void TreeNode::UpdateIcon() {
  ImageList* images = tree_->Images();
  if (images == nullptr) {
    return;
  }
  QIcon icon;
  const gui::Image normal = images->Get(image_);
  if (!normal.IsNull()) {
    icon.addPixmap(QPixmap::fromImage(normal.Native()), QIcon::Normal);
  }
  const gui::Image selected = images->Get(selected_image_ >= 0 ? selected_image_ : image_);
  if (!selected.IsNull()) {
    icon.addPixmap(QPixmap::fromImage(selected.Native()), QIcon::Selected);
  }
  I(item_)->setIcon(0, icon);
}

void TreeNode::SetBold(bool bold) {
  QFont font = I(item_)->font(0);
  font.setBold(bold);
  I(item_)->setFont(0, font);
}

void TreeNode::SetCut(bool cut) {
  cut_ = cut;
  if (cut) {
    I(item_)->setForeground(0,
                            tree_->Native()->palette().brush(QPalette::Disabled, QPalette::Text));
  } else {
    I(item_)->setData(0, Qt::ForegroundRole, QVariant());
  }
}

TreeNode* TreeNode::Parent() const {
  QTreeWidgetItem* parent = I(item_)->parent();
  return parent != nullptr ? tree_->NodeOf(parent) : nullptr;
}

int TreeNode::ChildCount() const { return I(item_)->childCount(); }

TreeNode* TreeNode::Child(int index) const { return tree_->NodeOf(I(item_)->child(index)); }

int TreeNode::Index() const {
  QTreeWidgetItem* item = I(item_);
  if (item->parent() != nullptr) {
    return item->parent()->indexOfChild(item);
  }
  return item->treeWidget()->indexOfTopLevelItem(item);
}

bool TreeNode::Expanded() const { return I(item_)->isExpanded(); }

void TreeNode::SetExpanded(bool expanded) { I(item_)->setExpanded(expanded); }

void TreeNode::SetHasChildren(bool has_children) {
  I(item_)->setChildIndicatorPolicy(has_children ? QTreeWidgetItem::ShowIndicator
                                                 : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

TreeView* TreeView::Create(Control& parent) {
  return Adopt(parent, std::unique_ptr<TreeView>(new TreeView(parent)));
}

void TreeView::SetExpandOnDoubleClick(bool on) { W(this)->setExpandsOnDoubleClick(on); }

void TreeView::SetIndent(int pixels) { W(this)->setIndentation(pixels); }

TreeView::TreeView(Control& parent)
    : Control(ControlKind::kTreeView, &parent, new QTreeWidget(parent.Native())) {
  QTreeWidget* tree = W(this);
  tree->setHeaderHidden(true);
  tree->setColumnCount(1);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->resize(121, 97);
  QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, [this] {
    detail::Guarded([&] {
      if (OnSelectionChange) {
        OnSelectionChange(*this);
      }
    });
  });
  QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [this](QTreeWidgetItem* item) {
    detail::Guarded([&] {
      TreeNode* node = NodeOf(item);
      if (node == nullptr || !OnExpanding) {
        return;
      }
      bool allow = true;
      OnExpanding(*this, *node, allow);
      if (!allow) {
        item->setExpanded(false);
      }
    });
  });
  QObject::connect(tree, &QTreeWidget::itemChanged, tree, [this](QTreeWidgetItem* item, int) {
    detail::Guarded([&] { FinishLabelEdit(item); });
  });
  // An edit closed without a change of text (Enter on the same text, Escape) ends too.
  QObject::connect(tree->itemDelegate(), &QAbstractItemDelegate::closeEditor, tree,
                   [this](QWidget*, QAbstractItemDelegate::EndEditHint) {
                     detail::Guarded([&] {
                       if (!edit_before_.empty() && edited_item_ != nullptr) {
                         FinishLabelEdit(edited_item_);
                       }
                     });
                   });
}

void TreeView::FinishLabelEdit(void* item) {
  TreeNode* node = NodeOf(item);
  if (node == nullptr || edit_before_.empty() || !OnEndLabelEdit) {
    edit_before_.clear();
    edited_item_ = nullptr;
    return;
  }
  std::string text = node->Text();
  const std::string before = edit_before_;
  edit_before_.clear();
  edited_item_ = nullptr;
  bool accept = true;
  OnEndLabelEdit(*this, *node, text, accept);
  // The handler may have deleted the node (a new folder that could not be stored).
  if (TreeNode* still = NodeOf(item)) {
    const QSignalBlocker blocker(W(this));
    still->SetText(accept ? text : before);
  }
}

TreeView::~TreeView() {
  detail::BlockHandlers block;
  W(this)->clear();
  nodes_.clear();
}

TreeNode* TreeView::NodeOf(void* item) const {
  auto it = nodes_.find(item);
  return it != nodes_.end() ? it->second.get() : nullptr;
}

TreeNode* TreeView::AddNode(TreeNode* parent, const std::string& text, int image, intptr_t data) {
  const int index = parent != nullptr ? parent->ChildCount() : TopCount();
  return InsertNode(parent, index, text, image, data);
}

TreeNode* TreeView::InsertNode(TreeNode* parent, int index, const std::string& text, int image,
                               intptr_t data) {
  auto* item = new QTreeWidgetItem(QStringList(detail::ToQt(text)));
  if (label_editing_) {
    item->setFlags(item->flags() | Qt::ItemIsEditable);
  }
  if (parent != nullptr) {
    I(parent->item_)->insertChild(index, item);
  } else {
    W(this)->insertTopLevelItem(index, item);
  }
  auto node = std::unique_ptr<TreeNode>(new TreeNode(this, item));
  TreeNode* raw = node.get();
  nodes_[item] = std::move(node);
  raw->data_ = data;
  raw->SetImage(image);
  return raw;
}

void TreeView::Forget(void* item) {
  QTreeWidgetItem* it = I(item);
  if (drop_target_ != nullptr && drop_target_->item_ == item) {
    drop_target_ = nullptr;
  }
  for (int i = 0; i < it->childCount(); ++i) {
    Forget(it->child(i));
  }
  if (item == edited_item_) {
    edited_item_ = nullptr;
    edit_before_.clear();
  }
  nodes_.erase(item);
}

void TreeView::DeleteNode(TreeNode* node) {
  if (node == nullptr) {
    return;
  }
  QTreeWidgetItem* item = I(node->item_);
  // Taken out of the tree first: the selection moves on (and its handler runs) while the tree
  // and its nodes still agree; only then are the nodes forgotten and the item freed.
  if (QTreeWidgetItem* parent = item->parent()) {
    parent->removeChild(item);
  } else if (QTreeWidget* widget = item->treeWidget()) {
    widget->takeTopLevelItem(widget->indexOfTopLevelItem(item));
  }
  Forget(item);
  delete item;
}

void TreeView::Clear() {
  drop_target_ = nullptr;
  W(this)->clear();
  nodes_.clear();
  edited_item_ = nullptr;
  edit_before_.clear();
}

int TreeView::TopCount() const { return W(this)->topLevelItemCount(); }

TreeNode* TreeView::Top(int index) const { return NodeOf(W(this)->topLevelItem(index)); }

TreeNode* TreeView::Selected() const { return NodeOf(W(this)->currentItem()); }

void TreeView::Select(TreeNode* node) {
  W(this)->setCurrentItem(node != nullptr ? I(node->item_) : nullptr);
  if (node == nullptr) {
    // No current node first, so that the selection handler does not see the old one.
    W(this)->clearSelection();
  }
}

TreeNode* TreeView::NodeAt(Point point) const {
  QTreeWidget* tree = W(this);
  return NodeOf(tree->itemAt(tree->viewport()->mapFrom(tree, QPoint(point.x, point.y))));
}

void TreeView::EnsureVisible(TreeNode* node) {
  if (node != nullptr) {
    W(this)->scrollToItem(I(node->item_));
  }
}

void TreeView::SetDropTarget(TreeNode* node) {
  if (node == drop_target_) {
    return;
  }
  if (drop_target_ != nullptr) {
    QTreeWidgetItem* old = I(drop_target_->item_);
    old->setData(0, Qt::BackgroundRole, QVariant());
    old->setData(0, Qt::ForegroundRole, QVariant());
  }
  drop_target_ = node;
  if (node != nullptr) {
    const QPalette& palette = W(this)->palette();
    QTreeWidgetItem* item = I(node->item_);
    item->setData(0, Qt::BackgroundRole, palette.brush(QPalette::Highlight));
    item->setData(0, Qt::ForegroundRole, palette.brush(QPalette::HighlightedText));
  }
}

void TreeView::ScrollLine(bool up) {
  W(this)->verticalScrollBar()->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                                                 : QAbstractSlider::SliderSingleStepAdd);
}

void TreeView::SetImages(ImageList* images) {
  images_ = images;
  if (images != nullptr) {
    W(this)->setIconSize(QSize(images->ImageSize().width, images->ImageSize().height));
  }
  for (auto& [item, node] : nodes_) {
    node->UpdateIcon();
  }
}

void TreeView::SetLabelEditing(bool on) {
  label_editing_ = on;
  for (auto& [item, node] : nodes_) {
    Qt::ItemFlags flags = I(item)->flags();
    I(item)->setFlags(on ? flags | Qt::ItemIsEditable : flags & ~Qt::ItemIsEditable);
  }
  // Edits start only through StartLabelEdit (the owner's "Rename" and its key), so that each
  // one passes OnBeginLabelEdit and ends with OnEndLabelEdit.
  W(this)->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void TreeView::StartLabelEdit(TreeNode* node) {
  if (node == nullptr || !label_editing_) {
    return;
  }
  bool allow = true;
  if (OnBeginLabelEdit) {
    OnBeginLabelEdit(*this, *node, allow);
  }
  if (!allow) {
    return;
  }
  edit_before_ = node->Text().empty() ? std::string(1, '\0') : node->Text();
  edited_item_ = node->item_;
  W(this)->editItem(I(node->item_), 0);
  // Installed after the view's own filter on the editor, so that it sees the focus loss first.
  if (QWidget* editor = W(this)->indexWidget(W(this)->indexFromItem(I(node->item_)))) {
    new EditorFocusKeeper(editor);
  }
}

bool TreeView::Editing() const {
  // The in-place editor is a child of the tree's viewport and holds the focus while it is open.
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && W(this)->viewport()->isAncestorOf(focus);
}

}  // namespace pelorin::gui
