/*
 * Defines construction and destruction where TPwdFilesList is complete, as unique_ptr's deleter
 * requires.
 */
#include "editors/attachments/files_page_host.h"

#include "database/attachments/record_attachments.h"

namespace pelorin {

FilesPageHost::FilesPageHost() = default;

FilesPageHost::~FilesPageHost() = default;

}  // namespace pelorin
