#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "crypto/exception.h"

namespace pelorin {

class EDCP_hash : public Exception {
 public:
  using Exception::Exception;
};

class TDCP_hash;

// A hash class: the identity of one algorithm, usable without an object. The ids are stored in
// database files and never change.
struct THashClass {
  int id;
  std::string_view algorithm;
  int hashSize;  // bits
  std::unique_ptr<TDCP_hash> (*create)();
  bool (*selfTest)();

  int GetId() const { return id; }
  std::string GetAlgorithm() const { return std::string(algorithm); }
  int GetHashSize() const { return hashSize; }
  [[nodiscard]] bool SelfTest() const { return selfTest(); }
  std::unique_ptr<TDCP_hash> Create() const { return create(); }
};

// Base of every hash function. Life cycle: Init, any number of Update calls, Final (which
// writes HashSize/8 bytes and burns the state). Update and Final on an object that is not
// initialised raise "Hash not initialized".
class TDCP_hash {
 public:
  TDCP_hash() = default;
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;
  virtual ~TDCP_hash() = default;

  virtual const THashClass& Class() const = 0;

  int GetId() const { return Class().id; }
  std::string GetAlgorithm() const { return Class().GetAlgorithm(); }
  int GetHashSize() const { return Class().hashSize; }

  // The published properties: reading gives the class constant, assigning changes nothing.
  int Id() const { return GetId(); }
  std::string Algorithm() const { return GetAlgorithm(); }
  int HashSize() const { return GetHashSize(); }
  void SetId(int) {}
  void SetAlgorithm(std::string_view) {}
  void SetHashSize(int) {}

  // Burns any earlier state, loads the initial values and marks the object initialised.
  virtual void Init() = 0;
  // Zeroes counters, buffer and chaining state; clears the initialised flag.
  virtual void Burn() = 0;

  void Update(const void* buffer, size_t size);
  void UpdateString(std::string_view s) { Update(s.data(), s.size()); }
  // Writes GetHashSize()/8 bytes to digest, then burns.
  void Final(void* digest);

  bool Initialized() const { return initialized_; }

 protected:
  virtual void DoUpdate(const uint8_t* data, size_t size) = 0;
  virtual void DoFinal(uint8_t* digest) = 0;

  bool initialized_ = false;
};

}  // namespace pelorin
