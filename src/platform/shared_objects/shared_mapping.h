#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files/checked_io.h"
#include "platform/shared_objects/guarded_mapping.h"

namespace pelorin {

class SharedMappingView;

// Where this user's processes share the named object `name`: the file of that name in the
// user's runtime folder (UserRuntimeFolder: $XDG_RUNTIME_DIR/pelorin, else /tmp/pelorin-<uid>,
// mode 0700), which only the user can make names in; other users' objects of the same name are
// other objects. With PELORIN_OBJECT_NAMESPACE set (by tests) the file is "<namespace>-<name>"
// (NamespacedName).
// Throws pelorin::Exception for an empty name, a name with "/", "." or "..", or one too long for
// the system, and when the runtime folder cannot be had.
std::string UserObjectPath(std::string_view name);

// A block of memory that this user's processes share by name, like a named file mapping backed
// by the paging file. It is the file UserObjectPath(name), mode 0600, zero-filled when made, and
// mapped with mmap. A file that is not a regular file of the user's own, is open to others or is
// smaller than the size asked for is never used, and links are never followed.
class SharedMapping {
 public:
  // Makes the block of `size` bytes, or opens it when it exists already (its content stays; one
  // that another process has just made and not yet sized is sized here). Throws SystemError
  // when it can be neither made nor opened.
  static std::unique_ptr<SharedMapping> Create(std::string_view name, size_t size);
  // The existing block of at least `size` bytes, or nullptr (errno: ENOENT when there is none
  // or it is still being made, EACCES when it is not usable).
  static std::unique_ptr<SharedMapping> Open(std::string_view name, size_t size);
  // Takes the name away; processes that hold the block keep it until they let it go.
  static void Remove(std::string_view name);

  ~SharedMapping() = default;
  SharedMapping(const SharedMapping&) = delete;
  SharedMapping& operator=(const SharedMapping&) = delete;

  // True when Create made the block (it was not there before).
  bool Created() const { return created_; }
  // The size asked for at Create or Open: what views map.
  size_t Size() const { return size_; }
  // A writable view of the first Size() bytes; nullptr (errno set) when it cannot be mapped.
  [[nodiscard]] std::unique_ptr<SharedMappingView> Map() const;

 private:
  SharedMapping(UniqueFd fd, size_t size, bool created)
      : fd_(std::move(fd)), size_(size), created_(created) {}
  UniqueFd fd_;
  size_t size_;
  bool created_;
};

// A mapped view of a SharedMapping; unmapped on destruction. Stays valid after the mapping
// object is gone. Another process that makes the file smaller while it is mapped does not end
// the program (GuardedMapping): the view's bytes become private zeros and Cut() tells.
class SharedMappingView {
 public:
  ~SharedMappingView();
  SharedMappingView(const SharedMappingView&) = delete;
  SharedMappingView& operator=(const SharedMappingView&) = delete;

  std::span<uint8_t> Bytes() const { return {Data(), Size()}; }
  uint8_t* Data() const { return mapping_->Data(); }
  size_t Size() const { return mapping_->Size(); }
  // True once the file was found cut short under the view: what it holds is no longer shared.
  [[nodiscard]] bool Cut() const { return mapping_->Cut(); }

 private:
  friend class SharedMapping;
  explicit SharedMappingView(std::unique_ptr<GuardedMapping> mapping)
      : mapping_(std::move(mapping)) {}
  std::unique_ptr<GuardedMapping> mapping_;
};

}  // namespace pelorin
