#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "crypto/dcp_cipher.h"
#include "crypto/exception.h"
#include "database/streams/read_ahead_stream.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/stream.h"
#include "platform/memory/secure_buffer.h"

namespace pelorin {

class TZCompressionStream;
class TZDecompressionStream;
class TCipherBufferStream;
class TCipherStream;
class TParallelDeflate;
class TWriteBehindStream;

inline constexpr const char* kPasswordIncorrect = "The password is incorrect.";

// The encrypted part could not be decompressed: the key is not the one it was written with.
class EPasswordIncorrect : public Exception {
 public:
  EPasswordIncorrect() : Exception(kPasswordIncorrect) {}
};

// The container every stored thing is written through (database bodies, attachment contents,
// archive units). Layout, integers little-endian:
//
//   N (1 byte), N cipher ids (1 byte each; the first id is applied first when writing)
//   [plain size (4), zlib stream of the plain values]          with a plain section
//   count (4): uncompressed length of the encrypted part        read only with a password
//   [first-block length xor mask (4)]                           level 2
//   encrypted part: zlib stream, padded in blocks, through the cascade of ciphers
//
// Values are read and written one at a time, each flagged plain or not; the two sequences are
// kept apart and come back in their own order. Plain values go to the plain section (not
// encrypted, readable without a password); everything else, and plain values of a container
// without a plain section, goes to the encrypted part. Read without a password, a container
// gives its plain values and zero bytes for every encrypted value, and reads nothing of the
// encrypted part.
//
// Limits of the format, kept for compatibility: each stage's key is one unsalted hash of the
// password and every stage starts from the cipher's default IV (so equal passwords give equal
// keys and IVs), and nothing authenticates the ciphertext; a wrong key or tampering shows only
// as a failure of the decompressor. What can be improved without changing the format is: the
// padding comes from the kernel's generator and every scratch buffer is wiped.
//
// A wrong password raises EPasswordIncorrect, for whatever zlib rejects in the garbage:
// with a plain section at the first read (a small encrypted part, check value included, is
// inflated then and held in wiped memory; a large one, see below), without one at the read that
// meets the failure.
// Damage that needs no key to see (a cut header, an absurd length) is EReadError, and so is an
// encrypted part that ends before its stated count or is cut short (zlib runs out of input, or
// fails only in the garbage of a partial last cipher block); after any failure half-way the
// container refuses further values.
//
// The encrypted part of a container with a plain section is read at once: decrypted and
// inflated whole on the caller's thread (see kMaxWholeInflate), or where that fails or the part
// is too large, streamed through zlib; a large streamed part is inflated on a worker thread
// while its values are read (a few wiped buffers ahead, never held whole). A container with a
// plain section is deflated on a worker thread while its values are written (the compressed part
// goes to memory until Finish, as before); either worker's errors are raised on the caller's
// thread, by the read that reaches them or by Finish. A wrong password then shows at the first read
// all the same (the first buffer is waited for), or at the latest in CheckEncryptedPart, which a
// reader calls after its last value and when its values fail to make sense (garbage from a wrong
// key).
//
// Writing: the first WriteData starts the container; Finish completes it (the count is patched
// in place, so without a plain section the outer stream must be seekable). A written container
// that is destroyed without Finish is abandoned: nothing more is written. Reading a container
// with a plain section needs a seekable outer stream (the reader steps back over the bytes its
// decompressor read past the plain section).
class TCryptStream : public TStream {
 public:
  using TCountEvent = std::function<void(int32_t count)>;

  static constexpr uint8_t kDefaultLevel = 2;
  static constexpr int32_t kDefaultMinFirstBlock = 8192;
  // Delay rule after a wrong password (milliseconds).
  static constexpr uint32_t kFailureWindow = 3000;
  static constexpr uint32_t kFailureStep = 1000;

  // Over an outer stream that the caller keeps. `algorithms` (cipher ids) is used for writing;
  // reading takes the ids stored in the container. An empty password reads no encrypted part.
  TCryptStream(TStream& stream, std::string_view password, std::string_view algorithms,
               bool withPlainSection);
  // Over an outer stream that the container owns.
  TCryptStream(std::unique_ptr<TStream> stream, std::string_view password,
               std::string_view algorithms, bool withPlainSection);
  ~TCryptStream() override;

  // Settings; set them before the first value moves.
  // 2 (default) uses the block buffer; 1 is the older layout without it (files of major version
  // 210 and below; this program only reads it).
  void SetLevel(uint8_t level) { level_ = level; }
  // Minimum padded size of the first block (default 8192; 0..65536).
  void SetMinFirstBlock(int32_t bytes) { minFirstBlock_ = bytes; }
  // The bytes expected in the encrypted part (0 = unknown): writing, the uncompressed values;
  // reading, the stored bytes. A short container sizes its buffers and its compression window
  // to it instead of 64 KiB pieces; more data still pass.
  void SetSizeHint(size_t bytes) { sizeHint_ = bytes; }
  // The database's wrong-password state: the tick of the last failure and the current delay.
  // With both set, a wrong password found while the encrypted part of a container with a plain
  // section is decompressed waits before it is reported: 1 s, and 1 s more for every further
  // failure within 3 s of the previous one.
  void SetFailureState(uint32_t* lastFailure, uint32_t* failureDelay) {
    lastFailure_ = lastFailure;
    failureDelay_ = failureDelay;
  }
  // Progress of encrypted values: mode 0 reports the count of every encrypted ReadData, 1 of
  // every encrypted WriteData; 2 (reading) and 3 (writing) report the growth of the
  // uncompressed position each time the zlib layer moves a 65536-byte buffer.
  void SetOnProgress(TCountEvent event, int32_t mode) {
    onProgress_ = std::move(event);
    progressMode_ = mode;
  }

  // Whether a large container with a plain section may use a worker thread (default on); off,
  // all of its work is done on the caller's thread.
  void SetUseWorkers(bool on) { useWorkers_ = on; }
  // Reading: the largest stated count inflated whole (default kMaxWholeInflate; 0, never).
  void SetWholeInflateLimit(int64_t bytes) { wholeInflateLimit_ = bytes; }
  // Reading without a password: the plain section is inflated only as far as its values are
  // read (in pieces, as they are asked for), not at once and checked to its end, for a reader
  // that takes only the first values of a large section. Set before the first read.
  void SetPlainAsNeeded(bool on) { plainAsNeeded_ = on; }

  uint8_t Level() const { return level_; }
  bool WithPlainSection() const { return withPlainSection_; }
  bool Writing() const { return writing_; }
  // The cipher ids: as given for writing, as stored after the first read.
  const std::string& Algorithms() const { return algorithms_; }
  // Uncompressed bytes of the encrypted part written or read so far.
  int64_t DataCount() const { return dataCount_; }

  // One value each. Plain values go to the plain section when the container has one.
  void ReadData(void* buffer, int32_t count, bool plain) {
    // Most values of a database body are small and come from memory: served here directly.
    TStdMemoryStream* section = plain ? fastPlain_ : fastEncrypted_;
    if (section != nullptr && count >= 0 && static_cast<size_t>(count) <= section->Remaining()) {
      section->ReadExact(buffer, static_cast<size_t>(count));
      if (!plain) {
        dataCount_ += count;
      }
      return;
    }
    if (!plain && zeroEncrypted_ && count >= 0) {
      // Read without a password: every encrypted value is zero bytes.
      std::memset(buffer, 0, static_cast<size_t>(count));
      dataCount_ += count;
      return;
    }
    if (!plain && fastReadAhead_ != nullptr && count >= 0 &&
        fastReadAhead_->TryReadFast(buffer, static_cast<size_t>(count))) {
      dataCount_ += count;
      return;
    }
    ReadValueSlow(buffer, count, plain);
  }
  void WriteData(const void* buffer, int32_t count, bool plain);
  // Writes bytes that already are (a piece of) the zlib stream of the encrypted part, standing
  // for plainBytes uncompressed bytes, in place of values: such a container (without plain
  // section) is written only so, the caller supplying the whole zlib stream before Finish.
  void WriteCompressed(const void* buffer, size_t count, int64_t plainBytes);
  // A u32 length, then the bytes, with the same plain flag.
  std::string ReadString(bool plain) {
    std::string s;
    if (!TryReadStringFast(s, plain)) {
      ReadStringSlow(s, plain);
    }
    return s;
  }
  SecureBuffer ReadSecret(bool plain);
  // ReadString straight into the string that keeps the value (its old content is replaced);
  // a long value leaves no copy behind while it grows.
  void ReadString(std::string& into, bool plain);
  void WriteString(std::string_view s, bool plain);
  // Reads and drops count bytes.
  void Skip(int32_t count, bool plain);
  // Reading: the bytes a run of values with this flag would come from, when ReadData would
  // serve them from memory: the rest of the plain section, the rest of an encrypted part
  // inflated at once, or, read without a password, zero bytes (up to kDirectZeroBytes). Empty
  // while values must go through ReadData (reading not started, no plain section, read ahead,
  // counted by a progress receiver). A reader that finds a whole run of values here parses it
  // in place and takes it with TakeDirect; one that does not reads the values one by one
  // (which then fails where it always did).
  std::span<const uint8_t> DirectBytes(bool plain) {
    if (TStdMemoryStream* section = plain ? fastPlain_ : fastEncrypted_) {
      return section->Unread();
    }
    if (!plain && zeroEncrypted_) {
      return kDirectZeros;
    }
    return {};
  }
  // Move on over `count` bytes of DirectBytes(true) / DirectBytes(false), as reading them as
  // values would.
  void TakePlainDirect(size_t count) {
    if (fastPlain_ == nullptr) {
      FailTakeDirect();
    }
    fastPlain_->Consume(count);
  }
  void TakeEncryptedDirect(size_t count) {
    if (fastEncrypted_ != nullptr) {
      fastEncrypted_->Consume(count);
    } else if (!zeroEncrypted_ || count > kDirectZeros.size()) {
      FailTakeDirect();
    }
    dataCount_ += static_cast<int64_t>(count);
  }
  static constexpr size_t kDirectZeroBytes = 256;

  // Fixed-size values in memory order.
  template <typename T>
  T ReadValue(bool plain) {
    T value{};
    ReadData(&value, static_cast<int32_t>(sizeof(T)), plain);
    return value;
  }
  template <typename T>
  void WriteValue(const T& value, bool plain) {
    WriteData(&value, static_cast<int32_t>(sizeof(T)), plain);
  }

  // Reading: checks the rest of the encrypted part that no value was read from, its check value
  // included, and raises what a read there would raise (EPasswordIncorrect with the delay for
  // the decompressor's failures). Only a container inflated on a worker has anything left to
  // check; the first call does the work, later ones and those for other containers do nothing.
  void CheckEncryptedPart();

  // Reading: containers with a plain section whose encrypted part holds at least this many
  // uncompressed bytes are inflated on a worker thread.
  static constexpr int64_t kReadAheadThreshold = 1024 * 1024;
  // Reading: the encrypted part of a container with a plain section is decrypted and inflated
  // whole on the caller's thread (libdeflate, two to three times faster than zlib's streaming
  // inflate, and needing no second core) when its stated count is at most this (and no
  // progress receiver follows the zlib layer); a larger one, or one that does not inflate whole
  // (a wrong key, damage), goes the streaming way (at once, or read ahead on a worker from
  // kReadAheadThreshold on), which also tells what is wrong. Beyond the limit the fresh memory
  // of a part held whole costs more than the faster inflate saves, while the worker inflates
  // through a few buffers used again and again beside the reader.
  static constexpr int64_t kMaxWholeInflate = int64_t{64} << 20;

  // Completes a written container; nothing happens for one that was never written or is
  // already finished. Write errors raise here.
  void Finish();

  // Keys one cascade stage with the password: the hash is chosen by the cipher's largest key
  // (512 bits and more SHA-512, 384 SHA-384, 256 SHA-256, 160 SHA-1, else MD5); the stage
  // starts from the cipher's default IV.
  static void InitCipher(TDCP_cipher& cipher, std::string_view password);

  // The stream operations: encrypted values. Seek moves nothing and answers 0.
  size_t Read(void* buffer, size_t count) override;
  size_t Write(const void* buffer, size_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;

 private:
  // A string whose bytes the fast paths of ReadData would serve, read into `into` (which
  // holds nothing yet) at once; false, having read nothing, for any other.
  bool TryReadStringFast(std::string& into, bool plain) {
    TStdMemoryStream* section = plain ? fastPlain_ : fastEncrypted_;
    if (section != nullptr) {
      uint32_t length = 0;
      if (section->Remaining() < sizeof(length)) {
        return false;
      }
      section->ReadExact(&length, sizeof(length));
      if (!plain) {
        dataCount_ += static_cast<int64_t>(sizeof(length));
      }
      // Longer than the section: damage, raised as the general path raises it.
      section->ReadExact(into, length);
      if (!plain) {
        dataCount_ += length;
      }
      return true;
    }
    if (!plain && zeroEncrypted_) {
      // Read without a password: the length is zero bytes.
      dataCount_ += static_cast<int64_t>(sizeof(uint32_t));
      return true;
    }
    return false;
  }
  static constexpr std::array<uint8_t, kDirectZeroBytes> kDirectZeros{};

  [[noreturn]] static void FailTakeDirect();
  void ReadStringSlow(std::string& into, bool plain);
  void ReadValueSlow(void* buffer, int32_t count, bool plain);
  void StartWriting();
  void StartReading();
  void ReadPlainSection();
  bool InflateShortPlainSection(TZDecompressionStream& inflater, size_t size);
  void ReadEncryptedPart();
  [[nodiscard]] bool InflateEncryptedPartWhole();
  void StartReadAhead();
  size_t InflateAhead(uint8_t* buffer, size_t capacity);
  void ReadAhead(void* buffer, size_t count);
  void BuildCascade(TStream& target, TStream& raw, int32_t minFirstBlock);
  void ReadEncrypted(void* buffer, size_t count);
  size_t RemainingFor(bool plain) const;
  template <typename Buffer>
  void ReadSized(Buffer& out, bool plain);
  // Whether the decompressor's failure lies in the garbage a file cut short ends in.
  bool InCutTail() const;
  [[noreturn]] void FailWrongPassword(bool withDelay);
  void ReportZProgress(uint64_t position);
  // Inflates the plain section on until `count` bytes are unread in it or it is all there.
  void InflatePlainFor(size_t count);

  std::unique_ptr<TStream> ownedStream_;
  TStream& stream_;
  SecureBuffer password_;
  std::string algorithms_;
  bool withPlainSection_;
  uint8_t level_ = kDefaultLevel;
  int32_t minFirstBlock_ = kDefaultMinFirstBlock;
  size_t sizeHint_ = 0;
  uint32_t* lastFailure_ = nullptr;
  uint32_t* failureDelay_ = nullptr;
  TCountEvent onProgress_;
  int32_t progressMode_ = 0;
  bool useWorkers_ = true;
  int64_t wholeInflateLimit_ = kMaxWholeInflate;
  bool plainAsNeeded_ = false;
  uint64_t lastZPosition_ = 0;

  bool writing_ = false;
  bool precompressed_ = false;  // written through WriteCompressed
  bool reading_ = false;
  bool finished_ = false;
  bool broken_ = false;  // an operation failed half-way; nothing more moves
  std::optional<TStdMemoryStream> plainData_;
  // A plain section inflated as needed: its inflater and the bytes not inflated yet.
  std::unique_ptr<TZDecompressionStream> plainInflater_;
  int64_t plainLeft_ = 0;
  std::unique_ptr<TStdMemoryStream> encryptedMemory_;
  // Set once reading has started: the in-memory sections that ReadData may serve directly
  // (plain values of a container with a plain section; encrypted values inflated at once and
  // not reported to a progress receiver).
  TStdMemoryStream* fastPlain_ = nullptr;
  TStdMemoryStream* fastEncrypted_ = nullptr;
  // Set once reading without a password has started (and no progress receiver counts the
  // encrypted values): ReadData answers those values with zeros itself.
  bool zeroEncrypted_ = false;
  TStream* encryptedData_ = nullptr;
  // The cascade: chain_ is its top; chainOwned_ holds it unless there is no wrapper at all.
  std::unique_ptr<TStream> chainOwned_;
  TStream* chain_ = nullptr;
  TCipherBufferStream* blockBuffer_ = nullptr;
  TCipherStream* targetStage_ = nullptr;  // the stage next to the target (reads the file)
  std::unique_ptr<TZCompressionStream> compressor_;
  std::unique_ptr<TZDecompressionStream> decompressor_;
  // The workers; while one runs, only it touches the compressor or the decompressor and the
  // cascade below them.
  std::unique_ptr<TWriteBehindStream> writeBehind_;
  std::unique_ptr<TParallelDeflate> parallel_;
  std::unique_ptr<TReadAheadStream> readAhead_;
  TReadAheadStream* fastReadAhead_ = nullptr;
  int64_t inflated_ = 0;  // the read-ahead worker's count of inflated bytes
  bool aheadChecked_ = false;
  int64_t countPosition_ = 0;
  int64_t dataCount_ = 0;
  int64_t storedCount_ = 0;  // reading: the count field
};

}  // namespace pelorin
