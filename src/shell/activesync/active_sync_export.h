#pragma once

namespace pelorin::shell {

class TMainForm;
struct MainFormHandlers;

// The events the mobile-device host waits on (it makes them; without a host they do not exist).
inline constexpr char kActiveSyncEvent[] = "RJV_ActiveSyncEvent";
inline constexpr char kActiveSyncErrorEvent[] = "RJV_ActiveSyncErrorEvent";
// The registry key of the list for the host: a subkey per database, named by its GUID, with
// "File" and "Name", and "NewDbFileName" in the key itself.
inline constexpr char kActiveSyncKey[] = "Software\\Brevanta\\Pelorin\\ActiveSync";

// Writes the list of the databases and the file-name pattern for a new one for the host, and
// puts the program into ActiveSync mode. With a main window its secondary windows are ended and
// the events are set after every modified database was saved (WM_ACTIVESYNCSAVE); without one
// they are set at once. A failure is shown and sets no event.
void ExportActiveSyncList(TMainForm* main_form);

// Sets the error event (when `failed`), then the completion event; an event that does not exist
// is skipped without a message.
void SignalActiveSyncEvent(bool failed);

// Gives the host's messages, the start for the host, the synchronisation's end and
// WM_ACTIVESYNCSAVE the export and the events.
void InstallActiveSyncHandlers(MainFormHandlers& h);

}  // namespace pelorin::shell
