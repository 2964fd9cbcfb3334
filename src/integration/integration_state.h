#pragma once

namespace pelorin {

class FillWizard;

// What the browser-side requests and the form-filling wizard keep between two messages of the
// run. Requests arrive as window messages and the wizard is a window: both run on the GUI
// thread, and no other thread may touch this object.
struct IntegrationState {
  // True while a request is being handled; a request arriving meanwhile (also from a modal loop
  // inside the running one) is dropped.
  bool HookRequestBusy = false;
  // The wizard of the request being served (one exists at a time), nullptr when none is open.
  FillWizard* CurrentFillWizard = nullptr;
};

// The integration's state of the run. The requests and the wizard run in the GUI thread's
// message loop, which alone sets and reads it: no other thread may touch it.
IntegrationState& IntegrationRunState();

}  // namespace pelorin
