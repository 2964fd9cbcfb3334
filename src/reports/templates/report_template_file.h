#pragma once

// The ".rpt" file of a template: an ini file with the section "Parameters" (the template's
// settings; Booleans as 1 and 0, integers in decimal) and the column sets in the collection
// layout under "Folders" ("FolderCount", then "Folders\Folder<j>" from 1).

#include <string>

namespace pelorin {

class TReportTemplate;
class TReportTemplatesList;

inline constexpr const char kTemplateParametersSection[] = "Parameters";
inline constexpr const char kTemplateColumnsSection[] = "Folders";

// Files larger than this are not templates: they are read only this far, and never written
// back (that would lose the rest).
inline constexpr size_t kMaxTemplateFileSize = 1u << 20;

// Reads the template's file under `name` (set first as by SetTemplateName, unless empty): keys
// that are missing keep the template's values, "Title" and "DisplayName" are empty then, and
// "#" titles are resolved. The column sets take the flags of the list prototype's collection.
// Never fails on the content; an unreadable file reads as an empty one. Then LoadedName is the
// name. The template must have an owner.
void LoadReportTemplate(TReportTemplate& item, const std::string& name);
// Writes every setting and the column sets into the file of the template's name (creating the
// folder when missing; other lines of an existing file stay as they were), in one safe save.
// Then, when the template was stored under another name, deletes that file; finally LoadedName
// is the name. Throws pelorin::Exception (SystemError with the system's text) when the file
// cannot be written, when an existing file cannot be read or is too large to be kept whole, or
// when the old file cannot be deleted.
void SaveReportTemplate(TReportTemplate& item);
// Deletes the template's file (one that is already gone counts as deleted) and frees the
// template. Throws SystemError when the file cannot be deleted; the template stays then.
void DeleteReportTemplate(TReportTemplate& item);
// Replaces the list's templates by those of its folder: one per regular file "<name>.rpt", in
// the order the file system lists them. A missing folder gives an empty list. A duplicate name
// ends the load with SetTemplateName's error.
void LoadReportTemplates(TReportTemplatesList& list);

}  // namespace pelorin
