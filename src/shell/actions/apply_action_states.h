#pragma once

#include <string>

#include "shell/actions/action_states.h"

namespace pelorin::shell {

class TMainForm;

// Where the states go: the actions, menu items and the copy button of the main window (or a
// test's stand-in). Each getter reports the state that is shown now.
class ActionStateTarget {
 public:
  virtual ~ActionStateTarget() = default;
  virtual bool ActionEnabled(Command command) const = 0;
  virtual void SetActionEnabled(Command command, bool enabled) = 0;
  virtual bool LocateRecordVisible() const = 0;
  virtual void SetLocateRecordVisible(bool visible) = 0;
  virtual bool ExtractFileEnabled() const = 0;
  virtual void SetExtractFileEnabled(bool enabled) = 0;
  virtual bool TreeMenuItemVisible(int index) const = 0;
  virtual void SetTreeMenuItemVisible(int index, bool visible) = 0;
  virtual bool CopyFieldEnabled(int index) const = 0;
  virtual void SetCopyFieldEnabled(int index, bool enabled) = 0;
  // The field-copy action the toolbar's copy button runs (-1: none) and the caption it shows.
  virtual int CopyButton() const = 0;
  virtual std::string CopyButtonCaption() const = 0;
  virtual std::string CopyFieldCaption(int index) const = 0;
  virtual void SetCopyButton(int index) = 0;
  // Sends the close request to the application window again.
  virtual void PostClose() = 0;
};

// Passes on what differs from what is shown; nothing else is touched. The actions first, the
// tree menu's items after them (an action's change is passed on to its items).
void ApplyActionStates(const ActionStates& states, ActionStateTarget& target);

// The main window as the target.
class MainFormActionTarget : public ActionStateTarget {
 public:
  explicit MainFormActionTarget(TMainForm& main_form);
  bool ActionEnabled(Command command) const override;
  void SetActionEnabled(Command command, bool enabled) override;
  bool LocateRecordVisible() const override;
  void SetLocateRecordVisible(bool visible) override;
  bool ExtractFileEnabled() const override;
  void SetExtractFileEnabled(bool enabled) override;
  bool TreeMenuItemVisible(int index) const override;
  void SetTreeMenuItemVisible(int index, bool visible) override;
  bool CopyFieldEnabled(int index) const override;
  void SetCopyFieldEnabled(int index, bool enabled) override;
  int CopyButton() const override;
  std::string CopyButtonCaption() const override;
  std::string CopyFieldCaption(int index) const override;
  void SetCopyButton(int index) override;
  void PostClose() override;

 private:
  TMainForm& mf_;
};

}  // namespace pelorin::shell
