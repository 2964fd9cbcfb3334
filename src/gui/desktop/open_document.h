#pragma once

#include <functional>
#include <string>
#include <vector>

namespace pelorin {

// Opens what a command names: a web or mail address at once with the desktop's opener
// ("xdg-open"); after the user said yes to the exact command shown, an address of another
// scheme or an existing file with the desktop's opener, or a program with its parameters.
// Everything runs as an argument vector: no shell reads any of it. A target without a scheme
// that is not a path is taken as a web address ("http://" before it). Failures are shown to
// the user and give false; so does a command the user chose not to run.
bool OpenDocument(const std::string& command);

// Opens a folder or file that the program itself chose (not a record's text) with the desktop's
// opener, without a question; a failure is shown and gives false.
bool OpenOwnPath(const std::string& path);

// The two parts of a command: a target in double quotes or up to the first blank, and the rest.
// Only a program keeps its parameters apart: a target ending in ".exe", or an absolute path of
// an executable file. Any other target is joined with them again, and without a scheme or path
// it becomes a web address.
struct DocumentCommand {
  std::string target;
  std::string parameters;
};
DocumentCommand SplitDocumentCommand(const std::string& command);

// What OpenDocument asks the desktop to do (the test seam replaces the doer).
struct DocumentRequest {
  enum class Kind { kUrl, kFile, kProgram };
  Kind kind = Kind::kUrl;
  std::string target;                  // URL, file path or program
  std::vector<std::string> arguments;  // a program's parameters, split like a command line
};
// Returns false with `error` set when the desktop could not do it.
using DocumentOpener = std::function<bool(const DocumentRequest&, std::string& error)>;
// Replaces the doer (nullptr: the desktop's); returns the previous one.
DocumentOpener SetDocumentOpener(DocumentOpener opener);

}  // namespace pelorin
