// The synchronisation's operations of the integration services.
#include "database/file/pwd_base.h"
#include "gui/forms/form.h"
#include "integration/integration_services_impl.h"
#include "integration/sync/sync_dialog.h"
#include "integration/sync/synchronize_databases.h"

namespace pelorin {

bool IntegrationServicesImpl::SynchronizeDatabases(TPwdBase& local, TPwdBase& remote,
                                                   SyncDirection direction, SyncReport report) {
  // The qualified name picks the free function; unqualified, the call would find this member again
  // and recurse without end.
  return pelorin::SynchronizeDatabases(local, remote, direction, report);
}

// The dialog stores just the address of `local`, so that object must outlive the modal run.
void IntegrationServicesImpl::RunSyncDialog(gui::Form* parent, TPwdBase& local) {
  std::unique_ptr<TSyncDialog> dialog = SyncDialog(parent);
  dialog->Local = &local;
  dialog->Form->ShowModal();
}

}  // namespace pelorin
