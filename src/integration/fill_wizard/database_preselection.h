#pragma once

namespace pelorin {

class FillWizard;

// Chooses the database before the wizard shows: the first database whose stored forms match
// the page (a record accepted as the same page, or a complete binding), the one named by
// "LastAutoFillDatabase" when several match, else one with candidates as a fallback. Sets the
// automatic mode for a single match of a record stored for this very page (never for a page
// that only nearly matches), and for automatic storing whether the page's values differ from
// the record's (SkipRequest when they do not).
void PreselectDatabase(FillWizard& wizard);

}  // namespace pelorin
