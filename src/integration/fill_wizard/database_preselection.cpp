/*
 * Decides which database the wizard starts with and whether it may work without a window. Each
 * database of the shell's list is loaded if need be and searched for records that fit the page;
 * the first match is chosen, and further ones turn the choice over to the user. A weaker find is
 * kept as a fallback for when nothing matches. All results are left in the wizard and its form,
 * whose Quiet flag is both read and changed on the way.
 */
#include "integration/fill_wizard/database_preselection.h"

#include <algorithm>
#include <exception>

#include "database/file/pwd_base.h"
#include "database/items/auto_fill_data.h"
#include "database/items/pwd_items_list.h"
#include "database/items/pwd_password.h"
#include "gui/menus_keys/keyboard_state.h"
#include "gui/services/integration_services.h"
#include "gui/services/service_registry.h"
#include "gui/services/shared_state.h"
#include "gui/services/shell_services.h"
#include "integration/fill_wizard/fill_wizard.h"
#include "integration/fill_wizard/fill_wizard_texts.h"
#include "integration/forms/form_data.h"
#include "platform/settings/settings_store.h"

namespace pelorin {

namespace {

// A database that is neither open nor loaded gets its plain part (tree, fields, stored forms).
bool EnsureLoaded(TPwdBase& database) {
  // Items already present mean an earlier load, so the file is not read again.
  if (database.IsOpen() || database.GetItems()->Count() > 0) return true;
  try {
    database.LoadFromFile();
    return !database.LoadFailed();
  } catch (const std::exception&) {
    return false;  // a file that cannot be read offers nothing to match
  }
}

enum class ValuesCheck { kChanged, kUnchanged, kIncomplete };

// Automatic storing: whether the page still holds every bound value of the stored form and
// whether they differ from what the form's signature was made of.
ValuesCheck CompareStoredValues(const TFormData& form, TAutoFillFieldsList& stored,
                                bool database_open) {
  // The signature follows the record's current values; an open database may have changed them.
  if (database_open) stored.Signature.clear();
  std::string text;
  for (const TAutoFillField& binding : stored.Bindings) {
    const TEditFieldInfo* input = form.FindFieldByName(binding.FormFieldName);
    // One missing or empty field settles it, whatever the others hold.
    if (input == nullptr || input->Value.empty()) return ValuesCheck::kIncomplete;
    // Names and values are joined in the order of the bindings with nothing between the pairs:
    // user "ann" and pin "12" give "user:annpin:12". Another order would give another text.
    text += binding.FormFieldName + ":" + input->Value;
  }
  return stored.MatchesSubmitted(text) ? ValuesCheck::kUnchanged : ValuesCheck::kChanged;
}

}  // namespace

void PreselectDatabase(FillWizard& wizard) {
  gui::ShellServices* shell = gui::Services().shell;
  if (shell == nullptr || wizard.Form == nullptr) return;
  TFormData& form = *wizard.Form;
  std::string last;
  {
    SettingsGroup group(false);
    if (group) last = AppSettings().ReadString("", kLastDatabaseSetting, "");
  }
  gui::IntegrationServices* integration = gui::Services().integration;
  TPwdBase* fallback = nullptr;
  bool matched = false;
  std::vector<WizardCandidate> candidates;
  for (TPwdBase* database : shell->DatabaseList()) {
    if (!EnsureLoaded(*database)) continue;
    const TGuid& preferred_guid = gui::SharedRunState().PreferredItemGuid;
    // Once a certain record is asked for, databases that do not hold it are out, even as a
    // fallback.
    if (!preferred_guid.IsNull() && database->FindByGuid(preferred_guid, true) == nullptr) {
      continue;
    }
    TPwdPassword* best =
        SearchCandidates(form, *database, 80, kSearchRecursive | kSearchAllInputs, candidates);
    if (best == nullptr) {
      if (candidates.empty()) continue;
      // Without an accepted record, a first candidate at 100 still counts as a match. At 99 its
      // database can only be the fallback, and the first such database keeps that place.
      if (candidates.front().cover_pct != 100) {
        if (fallback == nullptr) fallback = database;
        continue;
      }
    }
    // Applies to storing without a window. Unchanged or incomplete values end the whole search
    // here, so later databases are not looked at.
    if (!wizard.FillMode && form.Quiet && candidates.front().stored_form != nullptr) {
      switch (CompareStoredValues(form, *candidates.front().stored_form, database->IsOpen())) {
        case ValuesCheck::kIncomplete:
        case ValuesCheck::kUnchanged:
          wizard.SkipRequest = true;
          return;
        case ValuesCheck::kChanged:
          wizard.ValuesChanged = true;
          break;
      }
    }
    if (!matched) {
      matched = true;
      wizard.Database = database;
      wizard.DatabasePreselected = true;
      // Shift held now is noted first, so the reading below covers it as well as a press noted
      // earlier.
      if (integration != nullptr && gui::ShiftKeyHeld()) {
        integration->SetFormCommandShiftHeld(true);
      }
      const bool shift = integration != nullptr && integration->FormCommandShiftHeld();
      // Nothing is filled or stored without a window unless the record is for this very page.
      const bool sure = IsSurePageMatch(form, best, candidates.front());
      // Shift keeps the window from being skipped, even for a sure match.
      if (sure && !form.Quiet && !shift) {
        wizard.AutoMode = true;
        form.Quiet = true;
      }
      const bool preferred =
          !gui::SharedRunState().PreferredItemGuid.IsNull() &&
          std::any_of(candidates.begin(), candidates.end(), [](const WizardCandidate& c) {
            return c.record->Guid() == gui::SharedRunState().PreferredItemGuid;
          });
      // A sure match that includes the preferred record is automatic even when Shift is held or
      // the request was quiet already.
      if (sure && preferred) wizard.AutoMode = true;
    } else {
      wizard.SeveralDatabases = true;
      wizard.AskAnyway = form.Quiet && !wizard.AutoMode;
      wizard.DatabasePreselected = false;
      form.Quiet = false;
      // The first match stays chosen unless a later one bears the name remembered in the settings.
      if (database->Name() == last || (wizard.Database == nullptr && database->IsOpen())) {
        wizard.Database = database;
      }
    }
  }
  if (!matched) {
    if (fallback != nullptr) {
      wizard.Database = fallback;
      wizard.DatabasePreselected = true;
    } else if (form.Quiet && wizard.FillMode) {
      wizard.SkipRequest = true;
    }
  }
}

}  // namespace pelorin
