#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "crypto/dcp_cipher.h"

namespace pelorin {

// One registered cipher: the one-byte id stored in containers and the class it stands for.
struct TCryptAlgorithmRec {
  std::string Name;  // the class's algorithm name, at most 50 characters
  uint8_t Id = 0;
  const TCipherClass* CipherClass = nullptr;
};

// The cipher registry maps the ids stored in containers to cipher classes. It starts empty:
// whoever opens containers registers the ciphers first (the database list registers
// TDCP_rijndael, id 9). Registering a class that is already registered changes nothing.
// Used from the main thread only.
void RegisterCryptAlgorithm(const TCipherClass& cipherClass);
// The first record with the id; raises Exception kCryptAlgorithmNotFound when there is none.
TCryptAlgorithmRec FindCryptAlgorithm(uint8_t id);
// Forgets every record; harmless when called again.
void FreeCryptAlgorithms();
// The records in registration order.
std::vector<TCryptAlgorithmRec> CryptAlgorithmList();

// Registers the ciphers databases use (TDCP_rijndael, id 9).
void RegisterDefaultCryptAlgorithms();

inline constexpr const char* kCryptAlgorithmNotFound = "Crypt algorithm not found.";

}  // namespace pelorin
