#pragma once

#include <string>
#include <vector>

namespace pelorin {

class TPwdFileAttach;

// Asks for a folder ("Select folder to save files:", starting at the setting LastSaveFolder,
// which it updates) and writes every attachment into it under the final plain component of its
// stored name, asking before a file is replaced. The attachments belong to one database.
void ExtractAttachments(const std::vector<TPwdFileAttach*>& attachments);

// The overwrite question "File '%s' already exists.\r\rOverwrite it?": with `several`, the
// buttons "Yes", "Yes to all", "No", "Cancel", else Yes and No. Returns IDYES, IDNO, IDCANCEL
// or kAnswerYesToAll.
inline constexpr int kAnswerYesToAll = 10;
int AskOverwrite(const std::string& name, bool several);

}  // namespace pelorin
