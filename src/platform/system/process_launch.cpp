/*
 * Launches a program from an argument vector and, separately, renders such a vector as text.
 * StartProcess passes the strings straight to posix_spawnp and then leaves the child to a detached
 * thread that waits for it. CommandLineText plays no part in the launch; it quotes whatever
 * IsPlainArgument turns down.
 */
#include "platform/system/process_launch.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "platform/system/system_error.h"

extern char** environ;

namespace pelorin {

namespace {

bool IsPlainArgument(const std::string& argument) {
  // An empty argument has to be quoted as '' or it would vanish from the line.
  if (argument.empty()) {
    return false;
  }
  for (const char c : argument) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.' || c == '/' || c == ':' || c == '=' ||
                       c == '@' || c == '%' || c == '+' || c == ',';
    if (!plain) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool StartProcess(const std::vector<std::string>& argv, std::string& error) {
  if (argv.empty() || argv.front().empty()) {
    error = SystemErrorText(ENOENT);
    return false;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& a : argv) {
    // The pointers borrow from argv, which outlives the spawn call; the cast only fits the C
    // signature.
    args.push_back(const_cast<char*>(a.c_str()));
  }
  // A null pointer marks the end of the vector, hence the extra slot reserved.
  args.push_back(nullptr);

  posix_spawnattr_t attributes;
  if (const int rc = posix_spawnattr_init(&attributes); rc != 0) {
    error = SystemErrorText(rc);
    return false;
  }
  // Its own session: the program outlives us and gets no signals meant for our terminal.
  (void)posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args.front(), nullptr, &attributes, args.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) {
    // The posix_spawn functions return the error number, so errno is not consulted.
    error = SystemErrorText(rc);
    return false;
  }
  // Nobody waits for the program's result; a thread of its own collects it when it ends so that
  // no zombie stays behind.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return true;
}

std::string CommandLineText(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& argument : argv) {
    if (!line.empty()) {
      line += ' ';
    }
    if (IsPlainArgument(argument)) {
      line += argument;
      continue;
    }
    line += '\'';
    for (const char c : argument) {
      if (c == '\'') {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new quote opened: it's becomes 'it'\''s'.
        line += "'\\''";
      } else {
        line += c;
      }
    }
    line += '\'';
  }
  return line;
}

}  // namespace pelorin
