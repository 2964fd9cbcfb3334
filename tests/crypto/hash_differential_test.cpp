// Our hash classes against OpenSSL on random messages, on both code paths.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <random>

#include "hash_test_support.h"

namespace pelorin::hash_test {
namespace {

// Hashes random messages with each of our classes and compares the digests with OpenSSL's, on the
// three code paths of the fixture. The class id selects the OpenSSL algorithm, and each message is
// hashed in one piece and again in random chunks. A class added to AllHashClasses needs a case in
// this switch, or the test stops at its null check.
const EVP_MD* OpenSslDigest(const THashClass& cls) {
  switch (cls.id) {
    case 2:
      return EVP_sha1();
    case 16:
      return EVP_md5();
    case 28:
      return EVP_sha256();
    case 29:
      return EVP_sha384();
    case 30:
      return EVP_sha512();
  }
  return nullptr;
}

Bytes OpenSslDigestOf(const EVP_MD* md, const Bytes& message) {
  Bytes digest(static_cast<size_t>(EVP_MD_get_size(md)));
  unsigned int size = 0;
  EXPECT_EQ(EVP_Digest(message.data(), message.size(), digest.data(), &size, md, nullptr), 1);
  EXPECT_EQ(size, digest.size());
  return digest;
}

using HashDifferentialTest = HashPathTest;

// Random lengths 0..5000 with random content, fed once in one Update and once in random chunks.
TEST_P(HashDifferentialTest, MatchesOpenSsl) {
  for (const THashClass* cls : AllHashClasses()) {
    SCOPED_TRACE(cls->GetAlgorithm());
    const EVP_MD* md = OpenSslDigest(*cls);
    ASSERT_NE(md, nullptr);
    // The fixed seed, shifted by the class id, repeats the same messages on each code path, so a
    // failure can be reproduced.
    std::mt19937 random(20240611u + static_cast<unsigned>(cls->id));
    std::uniform_int_distribution<size_t> length(0, 5000);
    std::uniform_int_distribution<int> byte(0, 255);
    // Chunks may be empty, which also tests zero-length updates, or span several blocks.
    std::uniform_int_distribution<size_t> chunk(0, 300);
    for (int round = 0; round < 200; ++round) {
      Bytes message(length(random));
      for (uint8_t& b : message) b = static_cast<uint8_t>(byte(random));
      const Bytes expected = OpenSslDigestOf(md, message);
      ASSERT_EQ(DigestOf(*cls, message), expected) << "length " << message.size();

      auto hash = cls->Create();
      hash->Init();
      for (size_t offset = 0; offset < message.size();) {
        // The last chunk is cut to what is left; a zero draw leaves the offset alone and the loop
        // draws again.
        const size_t n = std::min(chunk(random), message.size() - offset);
        hash->Update(message.data() + offset, n);
        offset += n;
      }
      ASSERT_EQ(FinalDigest(*hash), expected) << "chunks, length " << message.size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, HashDifferentialTest,
                         ::testing::Values(CodePath::kAccelerated, CodePath::kAvx2Only,
                                           CodePath::kPortable),
                         PathName);

}  // namespace
}  // namespace pelorin::hash_test
