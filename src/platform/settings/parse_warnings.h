#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace pelorin {

// Collects the problems a parser of a settings file meets: the first `limit` damaged lines by
// number, then one summary line for the rest. A null list collects nothing.
class ParseWarnings {
 public:
  ParseWarnings(std::vector<std::string>* out, size_t limit) : out_(out), limit_(limit) {}
  ParseWarnings(const ParseWarnings&) = delete;
  ParseWarnings& operator=(const ParseWarnings&) = delete;
  ~ParseWarnings() {
    if (out_ && dropped_ > 0) {
      out_->push_back("... and " + std::to_string(dropped_) + " more damaged lines");
    }
  }
  void Add(size_t line, const std::string& text) {
    if (!out_) return;
    if (count_++ < limit_) {
      out_->push_back("line " + std::to_string(line) + ": " + text);
    } else {
      ++dropped_;
    }
  }
  void AddGeneral(const std::string& text) {
    if (out_) out_->push_back(text);
  }

 private:
  std::vector<std::string>* out_;
  size_t limit_;
  size_t count_ = 0;
  size_t dropped_ = 0;
};

}  // namespace pelorin
