/*
 * Keeps one process-wide list of cipher records, which registration appends to and lookup scans
 * from the front.
 */
#include "database/streams/crypt_algorithms.h"

#include <algorithm>
#include <vector>

#include "crypto/rijndael.h"

namespace pelorin {

namespace {

// The list is built on first use, so a registration made during static initialisation finds it
// ready.
std::vector<TCryptAlgorithmRec>& CryptAlgorithms() {
  static std::vector<TCryptAlgorithmRec> list;
  return list;
}

}  // namespace

void RegisterCryptAlgorithm(const TCipherClass& cipherClass) {
  auto& list = CryptAlgorithms();
  // Classes are compared by address, not by id: two classes that share an id are both kept, and
  // lookup returns the one registered first.
  const bool known = std::any_of(list.begin(), list.end(), [&](const TCryptAlgorithmRec& r) {
    return r.CipherClass == &cipherClass;
  });
  if (known) {
    return;
  }
  TCryptAlgorithmRec rec;
  rec.Name = cipherClass.GetAlgorithm().substr(0, 50);
  rec.Id = static_cast<uint8_t>(cipherClass.GetId());
  rec.CipherClass = &cipherClass;
  list.push_back(std::move(rec));
}

TCryptAlgorithmRec FindCryptAlgorithm(uint8_t id) {
  for (const TCryptAlgorithmRec& rec : CryptAlgorithms()) {
    if (rec.Id == id) {
      return rec;
    }
  }
  throw Exception(kCryptAlgorithmNotFound);
}

void FreeCryptAlgorithms() {
  auto& list = CryptAlgorithms();
  list.clear();
  // Clearing alone keeps the vector's storage, so this asks for its release as well.
  list.shrink_to_fit();
}

std::vector<TCryptAlgorithmRec> CryptAlgorithmList() { return CryptAlgorithms(); }

void RegisterDefaultCryptAlgorithms() { RegisterCryptAlgorithm(TDCP_rijndael::StaticClass()); }

}  // namespace pelorin
