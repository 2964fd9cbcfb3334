/*
 * Keeps one table of texts for the process behind a mutex. A lookup copies the shared pointer
 * under the lock and searches outside it, so a table being read survives a switch.
 */
#include "gui/languages/resource_strings.h"

#include <atomic>
#include <mutex>

namespace pelorin {

namespace {

std::mutex strings_mutex;
std::shared_ptr<const StringTable> current_strings;
std::atomic<uint64_t> strings_generation{0};

}  // namespace

std::string LoadResString(std::string_view text) {
  std::shared_ptr<const StringTable> table;
  {
    std::lock_guard<std::mutex> lock(strings_mutex);
    table = current_strings;
  }
  if (table != nullptr) {
    if (auto it = table->find(text); it != table->end()) {
      return it->second;
    }
  }
  return std::string(text);
}

void SetResourceStrings(std::shared_ptr<const StringTable> table) {
  {
    std::lock_guard<std::mutex> lock(strings_mutex);
    current_strings = std::move(table);
  }
  // Raised after the new table is in place.
  ++strings_generation;
}

uint64_t ResourceStringsGeneration() { return strings_generation.load(); }

}  // namespace pelorin
