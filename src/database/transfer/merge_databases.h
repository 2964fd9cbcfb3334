#pragma once

#include <string>

namespace pelorin {

class TPwdBase;

// Brings the changes of another copy of the same database (the source) into the target by
// replaying the source's change log: every change transaction the target's log does not hold
// yet is applied to the target's tree under the target session's rights and copied into the
// target's log at the place its date gives, so that both logs converge. A change the target
// made later to the same value wins over the source's. A delete that the target skips (a later
// change of the item there, a folder that still has items, an item it does not have) is logged
// all the same, so that both logs keep the same transactions and a repeated merge finds
// nothing new. Two fields that both copies added with the same new id keep apart (the one
// merged in takes another id; values follow the field's GUID). Both databases must be open and
// logged on. Returns the report: "Items inserted:\t%d\r\nItems updated:\t%d\r\nItems
// deleted:\t%d\r\nAccess denied:\t%d\r\n". Refused rights are counted, never raised (and
// counted again by the next merge); other errors of the tree operations pass on (changes already
// applied stay applied, the target's log holds what was merged so far, logging is restored).
std::string MergeChanges(TPwdBase& target, TPwdBase& source);

}  // namespace pelorin
