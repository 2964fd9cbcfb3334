#pragma once

namespace pelorin {

// Makes sure every symbol of the program and of its shared libraries was bound when they were
// loaded. A symbol bound lazily is resolved at its first call by the dynamic linker's
// trampoline, which saves the vector registers on the stack: whatever a secret left in them
// (copied by memcpy, or a round key of the AES instructions) then stays in a dead stack frame.
//
// When LD_BIND_NOW is not set, the routine sets it and executes the program again
// (/proc/self/exe, the same arguments and environment); it returns only when the symbols are
// already bound, or when the new start failed (the program then runs on as it is). Call it
// first thing in main, before any thread or secret exists.
void EnsureSymbolsBoundAtLoad(char** argv);

// The same from the program's pre-initialisation (its .preinit_array entry), before any shared
// library's initialisation has run, so that the first start costs no more than loading the
// libraries: it reads the environment it is given and calls nothing that needs the C library
// initialised (no getenv, setenv or allocation).
void EnsureSymbolsBoundBeforeStart(char** argv, char** envp);

// Executes `program` with `argv` and the environment `envp`, adding LD_BIND_NOW=1 unless it is
// set (an empty one is replaced). Returns only when the execution failed (errno tells why),
// also when the environment has more entries than it can copy (E2BIG). Allocates nothing and calls
// nothing that needs the C library initialised, like EnsureSymbolsBoundBeforeStart.
void ExecWithSymbolsBound(const char* program, char** argv, char** envp);

// Whether the dynamic linker of this process was asked to bind every symbol at load.
bool SymbolsBoundAtLoad();

}  // namespace pelorin
