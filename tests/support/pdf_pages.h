#pragma once

#include <string>

namespace pelorin::testing {

// The number of page objects in a PDF file's bytes ("/Type /Page", not the "/Pages" tree).
inline int PdfPageCount(const std::string& pdf) {
  const std::string key = "/Type /Page";
  int pages = 0;
  for (size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const size_t next = at + key.size();
    if (next >= pdf.size() || pdf[next] != 's') ++pages;
  }
  return pages;
}

}  // namespace pelorin::testing
