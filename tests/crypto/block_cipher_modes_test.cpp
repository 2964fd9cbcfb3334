// The chaining modes of the block-cipher bases: tails, chaining values, counters, in-place
// operation and the not-initialised checks, on both ciphers and both code paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "block_cipher_test_support.h"

namespace pelorin::cipher_test {
namespace {

using ModeFn = void (TDCP_blockcipher::*)(const void*, void*, size_t);

// Both directions of every mode have the same signature, so one loop can run them all through
// member pointers.
struct Mode {
  const char* name;
  ModeFn encrypt;
  ModeFn decrypt;
  bool blockChained;  // CBC, CFB block, OFB, CTR: calls may be split at block boundaries
};

const Mode kModes[] = {
    {"CBC", &TDCP_blockcipher::EncryptCBC, &TDCP_blockcipher::DecryptCBC, true},
    {"CFB8", &TDCP_blockcipher::EncryptCFB8bit, &TDCP_blockcipher::DecryptCFB8bit, false},
    {"CFBblock", &TDCP_blockcipher::EncryptCFBblock, &TDCP_blockcipher::DecryptCFBblock, true},
    {"OFB", &TDCP_blockcipher::EncryptOFB, &TDCP_blockcipher::DecryptOFB, true},
    {"CTR", &TDCP_blockcipher::EncryptCTR, &TDCP_blockcipher::DecryptCTR, true},
};

// The seed fixes the bytes, so a failure comes back the same on every run. Each byte is the low
// one of a 32-bit draw.
Bytes Pattern(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  Bytes out(size);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

const Bytes kKey = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

// A cipher keyed with the 256-bit test key (Blowfish takes all of it too) and the default IV.
std::unique_ptr<TDCP_blockcipher> Keyed(const TCipherClass& cls) {
  auto cipher = CreateBlockCipher(cls);
  cipher->Init(kKey.data(), 256, nullptr);
  return cipher;
}

// The tests call this on the very cipher they examine, between a mode call and a look at its
// chaining value, so they count on ECB leaving that value alone.
Bytes Ecb(TDCP_blockcipher& cipher, const Bytes& block) {
  Bytes out(block.size());
  cipher.EncryptECB(block.data(), out.data());
  return out;
}

// Takes only the first `size` bytes, and both inputs must have that many: a plain text longer than
// a block can be combined with a one-block IV as it stands.
Bytes Xor(const Bytes& a, const Bytes& b, size_t size) {
  Bytes out(size);
  for (size_t i = 0; i < size; ++i) out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  return out;
}

// GetIV fills a whole block, hence the buffer of the cipher's own block size.
Bytes ChainingValue(TDCP_blockcipher& cipher) {
  Bytes cv(BlockBytes(cipher));
  cipher.GetIV(cv.data());
  return cv;
}

// Moves the cipher's chain on: a second call continues where the first one ended unless Reset or
// SetIV comes between. Some tests drop the result and call it for that effect alone. The output
// never shares the input's buffer; in-place calls are written out where they are tested.
Bytes Apply(TDCP_blockcipher& cipher, ModeFn fn, const Bytes& in) {
  Bytes out(in.size());
  (cipher.*fn)(in.data(), out.data(), out.size());
  return out;
}

class BlockCipherModes : public CipherPathTest {};
PELORIN_INSTANTIATE_CIPHER_PATHS(BlockCipherModes);

// Rebuilds the expected output from ECB alone. The first block is E(plain xor IV); the four bytes
// left over are xored with the first four of E(first cipher block), so b + 4 bytes of plain text
// give b + 4 bytes of output, with no padding.
TEST_P(BlockCipherModes, CbcTailIsKeyStreamOfEncryptedLastCipherBlock) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto cipher = Keyed(*cls);
    const size_t b = BlockBytes(*cipher);
    // Read before encrypting, which replaces the chaining value.
    const Bytes iv = ChainingValue(*cipher);
    const Bytes plain = Pattern(b + 4, 1);
    const Bytes out = Apply(*cipher, &TDCP_blockcipher::EncryptCBC, plain);

    const Bytes first = Ecb(*cipher, Xor(plain, iv, b));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + b), first) << cls->algorithm;
    const Bytes stream = Ecb(*cipher, first);
    const Bytes tail = Xor(Bytes(plain.begin() + b, plain.end()), stream, 4);
    EXPECT_EQ(Bytes(out.begin() + b, out.end()), tail) << cls->algorithm;
    // The chaining value is now E(first cipher block), not a cipher block.
    EXPECT_EQ(ChainingValue(*cipher), stream);

    // Decrypting has to start from the IV, and the first cipher's chain has moved past it.
    auto fresh = Keyed(*cls);
    EXPECT_EQ(Apply(*fresh, &TDCP_blockcipher::DecryptCBC, out), plain) << cls->algorithm;
  }
}

TEST_P(BlockCipherModes, SplittingOnlyAtBlockBoundariesKeepsTheOutput) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    for (const Mode& mode : kModes) {
      // CFB8 chains byte by byte, so a cut anywhere leaves its output as it was, and the
      // inequality at the end of this loop would not hold.
      if (!mode.blockChained) continue;
      auto one = Keyed(*cls);
      const size_t b = BlockBytes(*one);
      const Bytes plain = Pattern(2 * b, 2);
      const Bytes whole = Apply(*one, mode.encrypt, plain);

      auto halves = Keyed(*cls);
      Bytes split(plain.size());
      (halves.get()->*mode.encrypt)(plain.data(), split.data(), b);
      (halves.get()->*mode.encrypt)(plain.data() + b, split.data() + b, b);
      EXPECT_EQ(split, whole) << cls->algorithm << " " << mode.name;

      auto odd = Keyed(*cls);
      // With 16-byte blocks the calls take 20 and 12 of the 32 bytes: a block and a tail of 4,
      // then a tail of 12. With 8-byte blocks they take 12 and 4 of 16.
      const size_t cut = b + 4;
      (odd.get()->*mode.encrypt)(plain.data(), split.data(), cut);
      (odd.get()->*mode.encrypt)(plain.data() + cut, split.data() + cut, plain.size() - cut);
      // The first block is complete before the cut, so it must still be the same.
      EXPECT_EQ(Bytes(split.begin(), split.begin() + b), Bytes(whole.begin(), whole.begin() + b));
      // A tail inside a call takes a key-stream block of its own, so the rest moves.
      EXPECT_NE(split, whole) << cls->algorithm << " " << mode.name;
    }
  }
}

// One call over many blocks runs the multi-block code (eight in flight, chunking); one call
// per block runs the single-block code. Both must agree, also across the chunk boundaries.
TEST_P(BlockCipherModes, BulkCallsEqualBlockByBlockCalls) {
  // Not seeded anew for each case: the chunk lengths differ from one case to the next, yet repeat
  // from run to run.
  std::mt19937 random(3);
  for (const TCipherClass* cls : BlockCipherClasses()) {
    for (const Mode& mode : kModes) {
      if (!mode.blockChained) continue;
      // Counts just below, at and above 8, 32 and 64 blocks, where a bulk loop hands over to the
      // code for the rest, and one long run.
      for (size_t blocks : {1, 7, 8, 9, 31, 32, 33, 64, 65, 200}) {
        auto bulk = Keyed(*cls);
        auto single = Keyed(*cls);
        auto chunked = Keyed(*cls);
        const size_t b = BlockBytes(*bulk);
        const Bytes plain = Pattern(blocks * b, static_cast<uint32_t>(blocks));
        // There is no Reset between the directions. Decryption starts from the chaining value that
        // encryption left and is given the plain text, so its output means nothing by itself; what
        // counts is that all three ciphers agree on it.
        for (ModeFn fn : {mode.encrypt, mode.decrypt}) {
          const Bytes expected = Apply(*bulk, fn, plain);
          Bytes bySingle(plain.size()), byChunks(plain.size());
          for (size_t i = 0; i < blocks; ++i) {
            (single.get()->*fn)(plain.data() + i * b, bySingle.data() + i * b, b);
          }
          for (size_t i = 0; i < blocks;) {
            // One to twelve blocks, or what is left: chunks shorter than eight blocks, exactly
            // eight, and eight with some over.
            const size_t n = std::min<size_t>(blocks - i, 1 + random() % 12);
            (chunked.get()->*fn)(plain.data() + i * b, byChunks.data() + i * b, n * b);
            i += n;
          }
          EXPECT_EQ(bySingle, expected) << cls->algorithm << " " << mode.name << " " << blocks;
          EXPECT_EQ(byChunks, expected) << cls->algorithm << " " << mode.name << " " << blocks;
          // Equal output does not prove equal state, and the next direction starts from this
          // value.
          EXPECT_EQ(ChainingValue(*single), ChainingValue(*bulk));
          EXPECT_EQ(ChainingValue(*chunked), ChainingValue(*bulk));
        }
      }
    }
  }
}

// Big-endian increment of the whole block, wrapping modulo 2^(8B).
void Increment(Bytes& counter) {
  // Goes on to the next higher byte only when this one wrapped to zero: 00 ff becomes 01 00, and
  // ff ff becomes 00 00. The test on `i--` ends the loop after byte 0 without the unsigned index
  // running below it.
  for (size_t i = counter.size(); i-- > 0;) {
    if (++counter[i] != 0) break;
  }
}

// Computes the key stream a second way, as E(IV), E(IV + 1) and so on by ECB with a plain
// byte-wise counter, and compares it with what CTR gives from starting values placed just before a
// carry or a wrap.
TEST_P(BlockCipherModes, CtrCounterIsOneBigEndianNumberThatWraps) {
  const char* starts16[] = {
      "ffffffffffffffffffffffffffffffff",  // wraps to zero
      "00000000000000000000000000000000",
      "000000000000000000000000000000fb",  // carry out of the last byte
      "0000000000000000fffffffffffffffa",  // carry from the low into the high 64 bits
      "0123456789abcdef7ffffffffffffffe", "00000000fffffffffffffffffffffffd",
  };
  const char* starts8[] = {"ffffffffffffffff", "00000000000000fe", "00ffffffffffffff",
                           "fffffffffffffff9"};
  for (const TCipherClass* cls : BlockCipherClasses()) {
    // Serves at first only to tell the block size, which needs no key; it is keyed after the loop
    // for the last check.
    auto probe = CreateBlockCipher(*cls);
    const bool wide = BlockBytes(*probe) == 16;
    std::vector<const char*> starts =
        wide ? std::vector<const char*>(std::begin(starts16), std::end(starts16))
             : std::vector<const char*>(std::begin(starts8), std::end(starts8));
    // The starts were chosen by block size because Init reads a whole block from the IV pointer.
    for (const char* start : starts) {
      const Bytes iv = FromHex(start);
      const size_t b = iv.size();
      auto cipher = CreateBlockCipher(*cls);
      cipher->Init(kKey.data(), 256, iv.data());
      // Zero plain text gives the key stream: 19 full blocks and a tail of 5 bytes.
      const Bytes stream = Apply(*cipher, &TDCP_blockcipher::EncryptCTR, Bytes(19 * b + 5));
      Bytes counter = iv;
      Bytes expected;
      // Nineteen full blocks and one for the tail.
      for (int i = 0; i < 20; ++i) {
        const Bytes k = Ecb(*cipher, counter);
        expected.insert(expected.end(), k.begin(), k.end());
        Increment(counter);
      }
      // The tail uses only 5 bytes of the last block: with 16-byte blocks, 309 of the 320 bytes
      // stay.
      expected.resize(stream.size());
      EXPECT_EQ(ToHex(stream), ToHex(expected)) << cls->algorithm << " from " << start;
      // The tail's block counts: the counter has advanced by 20.
      EXPECT_EQ(ToHex(ChainingValue(*cipher)), ToHex(counter)) << start;
    }
    // From all 0xFF bytes one block leaves the counter at zero.
    const Bytes ones(BlockBytes(*probe), 0xFF);
    probe->Init(kKey.data(), 256, ones.data());
    Apply(*probe, &TDCP_blockcipher::EncryptCTR, Bytes(ones.size()));
    EXPECT_EQ(ChainingValue(*probe), Bytes(ones.size(), 0)) << cls->algorithm;
  }
}

// CFB8 decryption runs the cipher forward over the same chaining values as encryption, so it gives
// the plain text back only when it starts where encryption started.
TEST_P(BlockCipherModes, Cfb8DecryptsOnlyFromTheSameChainingValue) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto cipher = Keyed(*cls);
    const Bytes plain = {0x41, 0x42, 0x43};
    const Bytes sealed = Apply(*cipher, &TDCP_blockcipher::EncryptCFB8bit, plain);
    const Bytes afterEncrypt = ChainingValue(*cipher);
    // Starts from the value encryption ended with, three cipher bytes further on, so the key
    // stream is another one.
    const Bytes withoutReset = Apply(*cipher, &TDCP_blockcipher::DecryptCFB8bit, sealed);
    EXPECT_NE(withoutReset, plain) << cls->algorithm;
    // Both directions shift the cipher byte into the chaining value.
    EXPECT_EQ(Bytes(afterEncrypt.end() - 3, afterEncrypt.end()), sealed);
    cipher->Reset();
    EXPECT_EQ(Apply(*cipher, &TDCP_blockcipher::DecryptCFB8bit, sealed), plain) << cls->algorithm;
    // Both directions shifted in the same three cipher bytes from the same IV, so they end alike.
    EXPECT_EQ(ChainingValue(*cipher), afterEncrypt);
  }
}

TEST_P(BlockCipherModes, GetIVReturnsTheChainingValueAndResetRestoresTheIV) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto cipher = Keyed(*cls);
    const size_t b = BlockBytes(*cipher);
    const Bytes iv = Pattern(b, 4);
    // Replaces the default IV from Init; the Reset below must come back to this one.
    cipher->SetIV(iv.data());
    EXPECT_EQ(ChainingValue(*cipher), iv);
    const Bytes block = Apply(*cipher, &TDCP_blockcipher::EncryptCBC, Pattern(b, 5));
    // After a whole number of blocks the CBC chaining value is the last cipher block itself; only
    // a tail encrypts it once more.
    EXPECT_EQ(ChainingValue(*cipher), block) << cls->algorithm;
    cipher->Reset();
    EXPECT_EQ(ChainingValue(*cipher), iv) << cls->algorithm;
    // SetIV also restarts the chain.
    Apply(*cipher, &TDCP_blockcipher::EncryptCBC, Pattern(b, 5));
    cipher->SetIV(iv.data());
    // The same plain text gives the same block again only if the chain really went back to the IV.
    EXPECT_EQ(Apply(*cipher, &TDCP_blockcipher::EncryptCBC, Pattern(b, 5)), block);
  }
}

TEST_P(BlockCipherModes, ZeroBytesChangeNeitherOutputNorChainingValue) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto cipher = Keyed(*cls);
    // Eleven bytes are a block and a tail of 3 for 8-byte blocks, and nothing but a tail for
    // 16-byte ones.
    Apply(*cipher, &TDCP_blockcipher::EncryptCBC, Pattern(11, 6));  // a non-trivial CV
    const Bytes cv = ChainingValue(*cipher);
    // One cipher serves all modes in turn: as no call may move the chain, each must find the value
    // the first one found.
    for (const Mode& mode : kModes) {
      for (ModeFn fn : {mode.encrypt, mode.decrypt}) {
        // The two values differ, so that even a plain copy of the input byte would show.
        uint8_t in = 0x11, out = 0x22;
        (cipher.get()->*fn)(&in, &out, 0);
        EXPECT_EQ(out, 0x22) << mode.name;
        EXPECT_EQ(ChainingValue(*cipher), cv) << cls->algorithm << " " << mode.name;
      }
    }
  }
}

// In place, each block written destroys input that the chain may still need: CBC decryption xors a
// block with the cipher block before it, which by then has been overwritten by plain text. The
// results of separate buffers are the measure.
TEST_P(BlockCipherModes, InPlaceEqualsOutOfPlaceAndDecryptInverts) {
  for (const TCipherClass* cls : BlockCipherClasses()) {
    for (const Mode& mode : kModes) {
      // Sizes on both sides of 8 and 16 bytes, and longer ones that mix bulk blocks with tails.
      for (size_t size : {1, 3, 7, 8, 9, 15, 16, 17, 31, 100, 129, 255, 1000, 4099}) {
        const Bytes plain = Pattern(size, static_cast<uint32_t>(size));
        auto a = Keyed(*cls);
        auto b = Keyed(*cls);
        const Bytes sealed = Apply(*a, mode.encrypt, plain);
        Bytes inPlace = plain;
        (b.get()->*mode.encrypt)(inPlace.data(), inPlace.data(), inPlace.size());
        // Stops the test here, since decrypting a wrong cipher text would only add failures that
        // tell nothing new.
        ASSERT_EQ(inPlace, sealed) << cls->algorithm << " " << mode.name << " " << size;
        EXPECT_EQ(ChainingValue(*a), ChainingValue(*b));
        // A single byte could by chance encrypt to itself, once in 256; key, IV and pattern are
        // fixed, so the outcome is the same on every run.
        EXPECT_NE(sealed, plain);

        // Without this, decryption would go on from the end of the encryption chain.
        a->Reset();
        b->Reset();
        EXPECT_EQ(Apply(*a, mode.decrypt, sealed), plain)
            << cls->algorithm << " " << mode.name << " " << size;
        (b.get()->*mode.decrypt)(inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, plain) << cls->algorithm << " " << mode.name << " " << size;
        EXPECT_EQ(ChainingValue(*a), ChainingValue(*b));
      }
    }
  }
}

TEST_P(BlockCipherModes, EveryBlockOperationRaisesWhenNotInitialised) {
  using Op = void (*)(TDCP_blockcipher&, uint8_t*);
  // The methods differ in their parameters, so each is wrapped in a function of one common shape
  // that works in a single buffer.
  const std::vector<std::pair<const char*, Op>> operations = {
      {"SetIV", [](TDCP_blockcipher& c, uint8_t* buf) { c.SetIV(buf); }},
      {"GetIV", [](TDCP_blockcipher& c, uint8_t* buf) { c.GetIV(buf); }},
      {"Reset", [](TDCP_blockcipher& c, uint8_t*) { c.Reset(); }},
      {"EncryptECB", [](TDCP_blockcipher& c, uint8_t* buf) { c.EncryptECB(buf, buf); }},
      {"DecryptECB", [](TDCP_blockcipher& c, uint8_t* buf) { c.DecryptECB(buf, buf); }},
      {"Encrypt", [](TDCP_blockcipher& c, uint8_t* buf) { c.Encrypt(buf, buf, 16); }},
      {"Decrypt", [](TDCP_blockcipher& c, uint8_t* buf) { c.Decrypt(buf, buf, 16); }},
  };
  for (const TCipherClass* cls : BlockCipherClasses()) {
    auto fresh = CreateBlockCipher(*cls);
    // A cipher that had a key and lost it through Burn must refuse just as one that never had any.
    auto burnt = Keyed(*cls);
    burnt->Burn();
    for (TDCP_blockcipher* cipher : {fresh.get(), burnt.get()}) {
      EXPECT_FALSE(cipher->Initialized());
      auto expectRaise = [&](const char* name, auto&& call) {
        uint8_t buffer[32];
        // A known filling, so that a call that writes before it raises is found out. The 32 bytes
        // hold the longest call made here, which is 20.
        std::fill(std::begin(buffer), std::end(buffer), 0x5A);
        try {
          call(buffer);
          ADD_FAILURE() << cls->algorithm << " " << name << " did not raise";
        } catch (const EDCP_blockcipher& e) {
          // The exact text is part of what is tested. An exception of another type is not caught
          // here and fails the test as well.
          EXPECT_STREQ(e.what(), "Cipher not initialized") << name;
        }
        EXPECT_TRUE(
            std::all_of(std::begin(buffer), std::end(buffer), [](uint8_t v) { return v == 0x5A; }))
            << cls->algorithm << " " << name << " wrote output";
      };
      for (const auto& operation : operations) {
        const auto& op = operation.second;
        expectRaise(operation.first, [&](uint8_t* buf) { op(*cipher, buf); });
      }
      for (const Mode& mode : kModes) {
        for (ModeFn fn : {mode.encrypt, mode.decrypt}) {
          expectRaise(mode.name, [&](uint8_t* buf) { (cipher->*fn)(buf, buf, 20); });
          // Even a call for no bytes must raise, so the check for a key has to come before any
          // early return for a zero size.
          expectRaise(mode.name, [&](uint8_t* buf) { (cipher->*fn)(buf, buf, 0); });
        }
      }
    }
  }
}

}  // namespace
}  // namespace pelorin::cipher_test
