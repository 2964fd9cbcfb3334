#pragma once

// A test's own world of shared objects: a runtime folder for the named objects (mappings,
// mutexes, events) and the message inboxes, and a namespace for the objects' names, so that tests
// running at the same time, and a program the user runs, never see each other's objects.
// Everything made in it is removed at the end.

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pelorin::testing {

class ScopedSharedObjects {
 public:
  ScopedSharedObjects() {
    static std::atomic<int> counter{0};
    namespace_ = "t" + std::to_string(::getpid()) + "x" + std::to_string(counter++);
    char pattern[] = "/tmp/pelorin-runtime-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) runtime_ = pattern;
    Keep("PELORIN_OBJECT_NAMESPACE", namespace_);
    Keep("XDG_RUNTIME_DIR", runtime_);
  }
  ~ScopedSharedObjects() {
    for (const auto& [name, value] : previous_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
    std::error_code ignored;
    if (!runtime_.empty()) std::filesystem::remove_all(runtime_, ignored);
  }
  ScopedSharedObjects(const ScopedSharedObjects&) = delete;
  ScopedSharedObjects& operator=(const ScopedSharedObjects&) = delete;

  const std::string& Namespace() const { return namespace_; }
  const std::string& RuntimeFolder() const { return runtime_; }

 private:
  // Sets a variable for the object's life, keeping what it was.
  void Keep(const std::string& name, const std::string& value) {
    const char* before = ::getenv(name.c_str());
    previous_.emplace_back(name,
                           before != nullptr ? std::optional<std::string>(before) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> previous_;
  std::string namespace_;
  std::string runtime_;
};

}  // namespace pelorin::testing
