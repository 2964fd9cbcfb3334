#include "platform/text_time/public_suffix.h"

#include <libpsl.h>

#include <string>

namespace pelorin {

namespace {

// The newest list the system has (the data file of the publicsuffix package, else the one
// libpsl was built with), loaded once and never changed afterwards.
const psl_ctx_t* SuffixList() {
  static const psl_ctx_t* const list = [] {
    const psl_ctx_t* latest = psl_latest(nullptr);
    return latest != nullptr ? latest : psl_builtin();
  }();
  return list;
}

}  // namespace

bool IsRegistrableHost(std::string_view host) {
  const psl_ctx_t* list = SuffixList();
  if (list == nullptr || host.empty() || host.find('\0') != std::string_view::npos) return false;
  const std::string text(host);
  return psl_registrable_domain(list, text.c_str()) != nullptr;
}

}  // namespace pelorin
