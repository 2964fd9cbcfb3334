/*
 * Maps whole private pages, asks for dump exclusion and locking, and on destruction wipes before
 * unlocking and unmapping.
 */
#include "platform/memory/key_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include "crypto/secure_wipe.h"

namespace pelorin {

KeyPages::KeyPages(size_t size) {
  const auto page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
  // With 4096-byte pages, 5000 bytes become 8192; mmap rejects length zero, hence one page.
  size_ = size == 0 ? page : (size + page - 1) / page * page;
  void* p = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  data_ = p;
  excluded_ = ::madvise(data_, size_, MADV_DONTDUMP) == 0;
  locked_ = ::mlock(data_, size_) == 0;
}

KeyPages::~KeyPages() {
  SecureZero(data_, size_);
  if (locked_) ::munlock(data_, size_);
  ::munmap(data_, size_);
}

}  // namespace pelorin
