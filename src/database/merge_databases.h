#pragma once

#include <string>

namespace pelorin {

class TPwdBase;

// Brings the changes of another copy of the same database (the source) into the target by
// replaying the source's change log: every change transaction the target's log does not hold
// yet is applied to the target's tree under the target session's rights and copied into the
// target's log at the place its date gives, so that both logs converge. A change the target
// made later to the same value wins over the source's. Both databases must be open and logged
// on. Returns the report: "Items inserted:\t%d\r\nItems updated:\t%d\r\nItems deleted:\t%d\r\n
// Access denied:\t%d\r\n". Refused rights are counted, never raised; other errors of the tree
// operations pass on (changes already applied stay applied, logging is restored).
std::string MergeChanges(TPwdBase& target, TPwdBase& source);

}  // namespace pelorin
