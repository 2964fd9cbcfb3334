#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "gui/controls/control.h"

namespace pelorin::gui {

class ImageList;
class TreeView;

// A node of a tree view; it belongs to the tree and is valid until deleted or the tree is.
class TreeNode {
 public:
  std::string Text() const;
  void SetText(const std::string& text);
  int Image() const { return image_; }
  void SetImage(int image);
  int SelectedImage() const { return selected_image_; }
  void SetSelectedImage(int image);
  intptr_t Data() const { return data_; }
  void SetData(intptr_t data) { data_ = data; }
  void SetBold(bool bold);
  // The cut mark: the caption is drawn greyed while the node's item waits to be moved.
  void SetCut(bool cut);
  bool Cut() const { return cut_; }
  TreeNode* Parent() const;
  int ChildCount() const;
  TreeNode* Child(int index) const;
  int Index() const;
  bool Expanded() const;
  void SetExpanded(bool expanded);
  // Shows the expand button even while the node has no children yet (filled on expanding).
  void SetHasChildren(bool has_children);

 private:
  friend class TreeView;
  TreeNode(TreeView* tree, void* item) : tree_(tree), item_(item) {}
  void UpdateIcon();
  TreeView* tree_;
  void* item_;  // QTreeWidgetItem
  int image_ = -1;
  int selected_image_ = -1;
  intptr_t data_ = 0;
  bool cut_ = false;
};

// A tree of nodes with images, in-place label editing and expand notifications.
class TreeView : public Control {
 public:
  static TreeView* Create(Control& parent);
  ~TreeView() override;

  // Adds a node at the end of `parent`'s children (nullptr: a top-level node).
  TreeNode* AddNode(TreeNode* parent, const std::string& text, int image = -1, intptr_t data = 0);
  TreeNode* InsertNode(TreeNode* parent, int index, const std::string& text, int image = -1,
                       intptr_t data = 0);
  // Deletes the node with everything below it.
  void DeleteNode(TreeNode* node);
  void Clear();
  int TopCount() const;
  TreeNode* Top(int index) const;
  TreeNode* Selected() const;
  void Select(TreeNode* node);
  TreeNode* NodeAt(Point point) const;
  void EnsureVisible(TreeNode* node);
  // The node shown as the target of a drag (drawn like a selection; nullptr: none). It is
  // forgotten when the node is deleted.
  void SetDropTarget(TreeNode* node);
  TreeNode* DropTarget() const { return drop_target_; }
  // Scrolls the nodes by one line (up when `up`), as the scroll bar's arrows do.
  void ScrollLine(bool up);

  void SetImages(ImageList* images);
  ImageList* Images() const { return images_; }
  void SetLabelEditing(bool on);
  // A double click opens or closes the node under the mouse unless this is turned off.
  void SetExpandOnDoubleClick(bool on);
  // The indentation of each level (0: the style's smallest).
  void SetIndent(int pixels);
  void StartLabelEdit(TreeNode* node);
  // A node's label is being edited in place.
  bool Editing() const;

  std::function<void(TreeView&)> OnSelectionChange;
  // Before a node opens; allow = false keeps it closed.
  std::function<void(TreeView&, TreeNode&, bool& allow)> OnExpanding;
  std::function<void(TreeView&, TreeNode&, bool& allow)> OnBeginLabelEdit;
  // After an edit, also one that left the text as it was or was cancelled (then with the text
  // unchanged), so that every begun edit ends once; accept = false puts the old text back.
  std::function<void(TreeView&, TreeNode&, std::string& text, bool& accept)> OnEndLabelEdit;

  TreeNode* NodeOf(void* item) const;

 protected:
  bool ColorIsBase() const override { return true; }

 private:
  explicit TreeView(Control& parent);
  void Forget(void* item);
  // Ends the edit of `item` (once): runs OnEndLabelEdit with the node's text.
  void FinishLabelEdit(void* item);
  ImageList* images_ = nullptr;
  std::unordered_map<void*, std::unique_ptr<TreeNode>> nodes_;
  bool label_editing_ = false;
  std::string edit_before_;
  void* edited_item_ = nullptr;
  TreeNode* drop_target_ = nullptr;
};

inline TreeView* NewTreeView(Control& parent) { return TreeView::Create(parent); }

}  // namespace pelorin::gui
