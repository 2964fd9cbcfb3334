#include "gui/desktop/open_document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cerrno>

#include "gui/application/qt_internal.h"
#include "gui/dialogs/message_box.h"
#include "gui/languages/resource_strings.h"
#include "platform/system/process_launch.h"
#include "platform/system/system_error.h"
#include "platform/text_time/text.h"

namespace pelorin {

namespace {

bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// What the desktop runs for a request: a program with its arguments, or the desktop's opener
// with the address or path as its one argument. Never a shell.
std::vector<std::string> RequestArguments(const DocumentRequest& request) {
  if (request.kind == DocumentRequest::Kind::kProgram) {
    std::vector<std::string> argv{request.target};
    argv.insert(argv.end(), request.arguments.begin(), request.arguments.end());
    return argv;
  }
  return {"xdg-open", request.target};
}

bool DesktopOpen(const DocumentRequest& request, std::string& error) {
  std::string reason;
  if (StartProcess(RequestArguments(request), reason)) {
    return true;
  }
  switch (request.kind) {
    case DocumentRequest::Kind::kProgram:
      error = LoadResString("The program could not be started.");
      break;
    case DocumentRequest::Kind::kFile:
      error = LoadResString("No application is set up to open this file.");
      break;
    case DocumentRequest::Kind::kUrl:
      error = LoadResString("No application is set up to open this address.");
      break;
  }
  error += " (" + reason + ")";
  return false;
}

DocumentOpener& Opener() {
  static DocumentOpener opener;
  return opener;
}

bool Perform(const DocumentRequest& request, std::string& error) {
  if (Opener()) {
    return Opener()(request, error);
  }
  return DesktopOpen(request, error);
}

void ShowFailure(const std::string& target, const std::string& reason) {
  MsgBox(FormatText(LoadResString("Cannot open \"%s\"."), {target}) + "\r\n" + reason,
         MB_ICONERROR);
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

// A target that starts a program with the parameters after it: a Windows program by its name,
// or here a path of an executable file.
bool TakesParameters(const std::string& target) {
  return EndsWithText(target, ".exe") ||
         (!target.empty() && target.front() == '/' && IsExecutableFile(target));
}

// Asks before anything that runs a program or opens a local file named by a record (records
// come from shared databases), showing the exact command that would run.
bool ConfirmRequest(const DocumentRequest& request) {
  const std::string question =
      request.kind == DocumentRequest::Kind::kProgram
          ? FormatText(LoadResString("Do you want to start the program \"%s\"?"), {request.target})
          : FormatText(LoadResString("Do you want to open \"%s\"?"), {request.target});
  const std::string text =
      question + "\r\n\r\n" +
      FormatText(LoadResString("Command: %s"), {CommandLineText(RequestArguments(request))});
  return MsgBox(text, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

// Runs the request, after the question when it asks for one; a failure is shown.
bool Carry(const DocumentRequest& request, bool ask) {
  if (ask && !ConfirmRequest(request)) {
    return false;
  }
  std::string error;
  if (!Perform(request, error)) {
    ShowFailure(request.target, error);
    return false;
  }
  return true;
}

bool OpenProgram(const std::string& program, const std::string& parameters) {
  DocumentRequest request;
  request.kind = DocumentRequest::Kind::kProgram;
  request.target = program;
  for (const QString& a : QProcess::splitCommand(gui::detail::ToQt(parameters))) {
    request.arguments.push_back(gui::detail::FromQt(a));
  }
  return Carry(request, true);
}

// Web and mail addresses open without a question; other schemes may start any program that
// claims them, so they are asked about like files.
bool IsWebOrMailScheme(const QString& scheme) {
  const QString s = scheme.toLower();
  return s == "http" || s == "https" || s == "mailto";
}

bool OpenLocalFile(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    ShowFailure(path, SystemErrorText(errno));
    return false;
  }
  if (IsExecutableFile(path) || EndsWithText(path, ".desktop")) {
    return OpenProgram(path, std::string());
  }
  DocumentRequest request;
  request.kind = DocumentRequest::Kind::kFile;
  request.target = path;
  return Carry(request, true);
}

}  // namespace

DocumentCommand SplitDocumentCommand(const std::string& command) {
  const std::string_view text = TrimAscii(command);
  DocumentCommand out;
  if (!text.empty() && text.front() == '"') {
    const size_t close = text.find('"', 1);
    if (close == std::string_view::npos) {
      out.target = std::string(TrimAscii(text.substr(1)));
    } else {
      out.target = std::string(TrimAscii(text.substr(1, close - 1)));
      out.parameters = std::string(text.substr(close + 1));
    }
  } else {
    const size_t blank = text.find(' ');
    if (blank == std::string_view::npos) {
      out.target = std::string(text);
    } else {
      out.target = std::string(TrimAscii(text.substr(0, blank)));
      out.parameters = std::string(text.substr(blank + 1));
    }
  }
  if (!TakesParameters(out.target)) {
    if (!out.parameters.empty()) {
      out.target += " " + out.parameters;
    }
    out.parameters.clear();
    // A target that is neither an address with a scheme nor a path is a web address. (Paths
    // begin with "/" here, or "\\" for a share.)
    if (out.target.find(':') == std::string::npos && out.target.rfind("\\\\", 0) != 0 &&
        out.target.rfind('/', 0) != 0) {
      out.target = "http://" + out.target;
    }
  }
  return out;
}

bool OpenDocument(const std::string& command) {
  const DocumentCommand parts = SplitDocumentCommand(command);
  const std::string& target = parts.target;
  if (target.empty()) {
    return false;
  }
  if (TakesParameters(target)) {
    return OpenProgram(target, parts.parameters);
  }
  if (target.front() == '/') {
    return OpenLocalFile(target);
  }
  std::string url_text = target;
  if (url_text.rfind("\\\\", 0) == 0) {
    // A Windows share: the same share over SMB.
    std::string path = url_text.substr(2);
    std::replace(path.begin(), path.end(), '\\', '/');
    url_text = "smb://" + path;
  }
  const QUrl url(gui::detail::ToQt(url_text), QUrl::TolerantMode);
  // A scheme of one letter is a Windows drive ("C:\..."), which names no file here.
  if (!url.isValid() || url.scheme().size() < 2) {
    ShowFailure(target, LoadResString("This is neither an address nor an existing file."));
    return false;
  }
  if (url.isLocalFile()) {
    return OpenLocalFile(gui::detail::FromQt(url.toLocalFile()));
  }
  DocumentRequest request;
  request.kind = DocumentRequest::Kind::kUrl;
  request.target = gui::detail::FromQt(url.toString(QUrl::FullyEncoded));
  return Carry(request, !IsWebOrMailScheme(url.scheme()));
}

bool OpenOwnPath(const std::string& path) {
  DocumentRequest request;
  request.kind = DocumentRequest::Kind::kFile;
  request.target = path;
  return Carry(request, false);
}

DocumentOpener SetDocumentOpener(DocumentOpener opener) {
  DocumentOpener previous = std::move(Opener());
  Opener() = std::move(opener);
  return previous;
}

}  // namespace pelorin
