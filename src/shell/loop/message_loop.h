#pragma once

#include <memory>

namespace pelorin::shell {

class TApplet;

// The program's message loop, run by the start-up once the main window exists: it makes the
// object the running application (Applet()), handles messages until the loop is ended (WM_QUIT,
// or the main window is destroyed) and brings the main window's action states up to date each
// time the queue has been emptied. An exception that escapes a handler resets the wait cursor,
// is shown in the error box and the loop goes on. Afterwards, when the variable still holds the
// object, EndModalLoop ends it.
void RunModalLoop(std::unique_ptr<TApplet>& applet);

// Ends the application: the loop is marked ended and Applet() cleared; when the loop had not
// ended yet, the waiting messages are handled once more and the application window is sent
// WM_CLOSE. Then the object is freed with its windows (the main window among them) and the
// variable is empty.
void EndModalLoop(std::unique_ptr<TApplet>& applet);

}  // namespace pelorin::shell
