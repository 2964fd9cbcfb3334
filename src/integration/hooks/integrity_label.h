#pragma once

namespace pelorin::hooks {

// Gives a named object that the program creates for the browser side the Low mandatory label
// ("S:(ML;;NW;;;LW)"), so that browser processes running at low integrity may open it. Linux
// has no integrity levels: the objects are per-user and mode 0600, which every process of the
// user may open, so the label is a no-op kept for the call sites that the contract names.
template <class Object>
void SetKernelObjectLowIntegrity(Object& /*object*/) {}
template <class Object>
void SetLowIntegrityLabel(Object& object) {
  SetKernelObjectLowIntegrity(object);
}

}  // namespace pelorin::hooks
