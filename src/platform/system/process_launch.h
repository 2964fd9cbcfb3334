#pragma once

#include <string>
#include <vector>

namespace pelorin {

// Starts a program with an argument vector and does not wait for it: no shell reads the
// arguments, so blanks, quotes, ";" or "$(...)" reach the program as they stand. The program is
// looked up on PATH when its name holds no "/". The child gets its own session and the caller's
// environment; it is reaped when it ends. Returns false with `error` set (the system's text)
// when it could not be started.
[[nodiscard]] bool StartProcess(const std::vector<std::string>& argv, std::string& error);

// The argument vector as one line a person can read and a POSIX shell would split back into the
// same arguments: arguments of plain characters as they are, others in single quotes.
std::string CommandLineText(const std::vector<std::string>& argv);

}  // namespace pelorin
