/*
 * Supplies the strings the fill wizard shows and the keys under which it keeps its settings, as
 * inline constants that can be included from several sources without duplicate definitions. Where
 * a caption or prompt differs between filling a form and storing its data, there is one string for
 * each, and the window picks by mode. A text with "%s" is a format: it goes through LoadResString
 * first and FormatText second, so the placeholder must survive any translation.
 */
#pragma once

// The wizard's texts and settings keys.

#include "gui/languages/resource_strings.h"

namespace pelorin {

// Stands in for "%s" in the window caption and the database prompts: kFillingCaption becomes
// "Filling form data using Pelorin".
inline constexpr char kProductName[] = "Pelorin";

inline constexpr char kBackCaption[] = "Back";
inline constexpr char kNextCaption[] = "Next";
inline constexpr char kDoneCaption[] = "Done";
inline constexpr char kCancelCaption[] = "Cancel";

inline constexpr char kFillingCaption[] = "Filling form data using %s";
inline constexpr char kSavingCaption[] = "Saving form data to %s";
inline constexpr char kChooseDatabaseToFill[] = "Please choose %s database to fill current form.";
inline constexpr char kChooseDatabaseToStore[] =
    "Please choose %s database to store current form data.";
inline constexpr char kMatchingRecordsPrompt[] =
    "The following records, which match the current form, are found in database '%s'.\r\n"
    "What action should be performed?";
// Shares one radio button with kFillUsingCaption: this text when storing, the other when filling.
inline constexpr char kUpdateMatchedCaption[] = "Update matched record:";
inline constexpr char kFillUsingCaption[] = "Fill form using the following record:";
inline constexpr char kDescriptionColumn[] = "Description";
inline constexpr char kFolderColumn[] = "Folder";
inline constexpr char kReviewBindingsCaption[] = "Review field bindings";
inline constexpr char kUpdateOtherCaption[] = "Update other existing record";
inline constexpr char kChooseOtherCaption[] = "Choose other record";
inline constexpr char kCreateNewCaption[] = "Create new record";
inline constexpr char kChooseRecordToFill[] = "Please choose a record to fill current form.";
inline constexpr char kChooseFolderToStore[] = "Please choose a folder to store current form data.";
inline constexpr char kUpdateExistingCaption[] = "Update existing record";
inline constexpr char kChooseFieldsToFill[] = "Please choose database fields to fill form.";
// The bindings page takes its height from this prompt as wrapped at the page's width, so a longer
// text makes that page higher.
inline constexpr char kChooseFieldsToStore[] =
    "Current form data will be stored in %s database.\r\n\r\n"
    "Please choose database fields to hold form values.";
inline constexpr char kSaveBindingsCaption[] = "Save field bindings";

inline constexpr char kNoInputFields[] = "Form does not contain input fields.";
inline constexpr char kSelectDatabase[] = "Please select the database.";
inline constexpr char kNoSavePermission[] =
    "You do not have permission to save data into database '%s'.";
inline constexpr char kDatabaseReadOnly[] =
    "Database '%s' is currently used by others. It is marked as 'Read only'.\r"
    "You cannot save data into this database.";
inline constexpr char kSelectRecord[] = "Please select the record.";
inline constexpr char kBindingsMissing[] = "Field bindings are missing for this record.";
inline constexpr char kNoFillPermission[] =
    "You do not have permission to fill forms using selected record.";
inline constexpr char kNoUpdatePermission[] =
    "You do not have permission to update selected record.";
inline constexpr char kNoFolderPermission[] =
    "You do not have permission to save data into folder '%s'.";

inline constexpr char kAskFill[] = "Do you want to fill out form data using %s?";
inline constexpr char kAskUpdate[] = "Do you want to update form data in %s database?";
inline constexpr char kAskSave[] = "Do you want to save form data to %s database?";
inline constexpr char kNeverAskAgain[] = "Never ask me again";

// Settings of the default section.
inline constexpr char kWidthSetting[] = "FillWizardWidth";
// The height kept here leaves out the button row: it is subtracted when the value is written and
// added again when the window is placed.
inline constexpr char kHeightSetting[] = "FillWizardHeight";
// Written only when a choice among several databases ended with OK.
inline constexpr char kLastDatabaseSetting[] = "LastAutoFillDatabase";
inline constexpr char kAskOnceSettingPrefix[] = "AutoForm";

}  // namespace pelorin
