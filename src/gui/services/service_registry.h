#pragma once

// The folders above the GUI layer (shell, editors, integration, reports, logclient) never call
// each other directly: each offers its operations to the others through one of the abstract
// service classes of this folder, and the program's start wires the implementations in here.
// A slot left empty means the service is not there; callers check before they call.
//
//   EditorServices       editors/      the record window, editing dialogs, columns, generator
//   IntegrationServices  integration/  the hook glue, browser requests, installers, sync
//   ReportServices       reports/      printing, export and import
//   ShellServices        shell/        the workspace of open databases and the main window
//
// Tests put fakes in the slots and take them out again with ServiceSlot's scope.
//
// The state of the run that the folders keep between two messages is held by one object per
// folder, each saying which thread may touch it: the shared part (the record opened last, the
// interface language) in SharedState (shared_state.h), reached through SharedRunState() below;
// the shell's in ShellState (shell/program/shell_state.h), the integration's in IntegrationState
// (integration/integration_state.h). Tests that change one keep it with StateScope.

namespace pelorin::gui {

class EditorServices;
class IntegrationServices;
class ReportServices;
class ShellServices;

struct ServiceRegistry {
  EditorServices* editors = nullptr;
  IntegrationServices* integration = nullptr;
  ReportServices* reports = nullptr;
  ShellServices* shell = nullptr;
};

// The one registry of the process; set while the program starts and read after, on the GUI
// thread: no other thread may touch it.
ServiceRegistry& Services();

struct SharedState;
// The state of the run that the folders share (shared_state.h).
SharedState& SharedRunState();

// Puts an implementation into one slot for the life of the scope and restores what was there.
template <class T>
class ServiceSlot {
 public:
  ServiceSlot(T*& slot, T* value) : slot_(slot), previous_(slot) { slot_ = value; }
  ~ServiceSlot() { slot_ = previous_; }
  ServiceSlot(const ServiceSlot&) = delete;
  ServiceSlot& operator=(const ServiceSlot&) = delete;

 private:
  T*& slot_;
  T* previous_;
};

// Keeps a copy of a state object of the run (or of one of its members) and puts it back at the
// end of the scope.
template <class T>
class StateScope {
 public:
  explicit StateScope(T& state) : state_(state), saved_(state) {}
  ~StateScope() { state_ = saved_; }
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;

 private:
  T& state_;
  T saved_;
};

}  // namespace pelorin::gui

namespace pelorin::gui {

// What the default body of a service operation does when no folder implements it: raises
// pelorin::Exception "The service '<name>' is not available.".
[[noreturn]] void RaiseServiceMissing(const char* name);

}  // namespace pelorin::gui
