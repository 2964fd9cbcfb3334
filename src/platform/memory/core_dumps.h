#pragma once

namespace pelorin {

// Whether the process keeps its memory out of core dumps.
enum class CoreDumps {
  kDisabled,  // no core dump is written and other processes of the user cannot read it
  kAllowed,   // PELORIN_ALLOW_CORE_DUMPS=1 asked to keep them (debugging)
  kFailed,    // the system refused; the process runs on as it was
};

// Turns off core dumps of this process at start-up: keys, protected values and decrypted
// records must not reach a dump file. The process is made non-dumpable (which also stops other
// processes of the same user from attaching to it or reading its memory through /proc) and its
// core size limit set to 0. The environment variable PELORIN_ALLOW_CORE_DUMPS=1 leaves both as
// they are, for debugging.
[[nodiscard]] CoreDumps DisableCoreDumps();

}  // namespace pelorin
