#include "database/streams/crypt_stream.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <system_error>
#include <thread>

#include "crypto/md5.h"
#include "crypto/secure_wipe.h"
#include "crypto/sha1.h"
#include "crypto/sha256.h"
#include "crypto/sha512.h"
#include "database/streams/cipher_buffer_stream.h"
#include "database/streams/cipher_stream.h"
#include "database/streams/crypt_algorithms.h"
#include "database/streams/parallel_deflate.h"
#include "database/streams/std_memory_stream.h"
#include "database/streams/whole_inflate.h"
#include "database/streams/write_behind_stream.h"
#include "database/streams/zlib_streams.h"
#include "platform/text_time/clock.h"

namespace pelorin {

namespace {

constexpr size_t kPiece = 65536;
constexpr int64_t kMaxCount = std::numeric_limits<int32_t>::max();
// The most buffers a read-ahead worker fills ahead of the reader (4 MiB of 256 KiB buffers).
constexpr size_t kMaxReadAheadBuffers = 16;
// The output room zlib's fast decoding loop needs (its longest match).
constexpr size_t kFastInflateRoom = 258;

// A scratch buffer of up to 65536 bytes for a read of `bytes`, wiped when it goes (a small skip
// neither allocates nor wipes a whole piece).
struct Scratch {
  explicit Scratch(uint64_t bytes)
      : size(static_cast<size_t>(std::min<uint64_t>(bytes, kPiece))), data(new uint8_t[size]) {}
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() { SecureZero(data.get(), size); }
  size_t size;
  std::unique_ptr<uint8_t[]> data;
};

// A decompressor failure that a wrong key causes: zlib rejects the data (including a preset
// dictionary request, which our writers never make, and a bad check value). Running out of
// memory is not one of them. A zlib stream that ends before its stated count, or input that
// runs out before the stream ends, is damage (a file cut short): a wrong key's garbage fails
// zlib's checks within its first bytes.
bool IsDataFault(const EDecompressionError& e) { return e.Code() != Z_MEM_ERROR; }

// The largest plain section a container with `input` bytes from the plain size on can hold.
// A real plain section holds what a listing shows of each item (its type, an expiry date, the
// auto-fill addresses), beside at least a GUID per item in the encrypted part, which does not
// compress: it never exceeds the floor or 16 times the container and what follows it (the
// attachment archive). Deflate itself could expand about 1032 times.
int64_t MaxPlainSection(int64_t input) {
  constexpr int64_t kFloor = int64_t{64} << 20;
  constexpr int64_t kPerInputByte = 16;
  return std::min(kMaxCount, std::max(kFloor, input * kPerInputByte));
}

// A file cut in the middle of a cipher block ends in garbage even under the right key (the
// stage decrypts the partial block by the short-tail rule); zlib may fail on it, within the
// last bytes it was given.
constexpr size_t kCutTail = 16;

// Reads a stored 32-bit count; the format's counts are signed, so a value above 2^31 - 1 can
// only come from damage.
int64_t ReadCount(TStream& stream) {
  const auto value = stream.ReadValue<uint32_t>();
  if (value > static_cast<uint32_t>(kMaxCount)) {
    throw EReadError();
  }
  return value;
}

}  // namespace

TCryptStream::TCryptStream(TStream& stream, std::string_view password, std::string_view algorithms,
                           bool withPlainSection)
    : stream_(stream),
      password_(password),
      algorithms_(algorithms),
      withPlainSection_(withPlainSection) {}

TCryptStream::TCryptStream(std::unique_ptr<TStream> stream, std::string_view password,
                           std::string_view algorithms, bool withPlainSection)
    : ownedStream_(std::move(stream)),
      stream_(*ownedStream_),
      password_(password),
      algorithms_(algorithms),
      withPlainSection_(withPlainSection) {}

TCryptStream::~TCryptStream() {
  // The workers stop first: they use the streams below. Inner streams go next: they may refer
  // to the memory streams and the outer stream.
  writeBehind_.reset();
  parallel_.reset();
  readAhead_.reset();
  compressor_.reset();
  decompressor_.reset();
  blockBuffer_ = nullptr;
  chainOwned_.reset();
}

void TCryptStream::InitCipher(TDCP_cipher& cipher, std::string_view password) {
  const int bits = cipher.GetMaxKeySize();
  const THashClass* hash = &TDCP_md5::StaticClass();
  if (bits >= 512) {
    hash = &TDCP_sha512::StaticClass();
  } else if (bits >= 384) {
    hash = &TDCP_sha384::StaticClass();
  } else if (bits >= 256) {
    hash = &TDCP_sha256::StaticClass();
  } else if (bits >= 160) {
    hash = &TDCP_sha1::StaticClass();
  }
  cipher.InitFromString(password, *hash);
}

void TCryptStream::BuildCascade(TStream& target, TStream& raw, int32_t minFirstBlock) {
  // The stage of the last id lies next to the target; each further stage wraps and owns the
  // one below, so written data pass the stage of the first id first.
  std::unique_ptr<TStream> top;
  for (auto it = algorithms_.rbegin(); it != algorithms_.rend(); ++it) {
    const TCryptAlgorithmRec rec = FindCryptAlgorithm(static_cast<uint8_t>(*it));
    std::unique_ptr<TDCP_cipher> cipher = rec.CipherClass->Create();
    InitCipher(*cipher, password_.view());
    if (top) {
      top = std::make_unique<TCipherStream>(std::move(top), std::move(cipher));
    } else {
      auto stage = std::make_unique<TCipherStream>(target, std::move(cipher));
      targetStage_ = stage.get();
      top = std::move(stage);
    }
  }
  if (level_ >= 2) {
    std::unique_ptr<TCipherBufferStream> buffer =
        top ? std::make_unique<TCipherBufferStream>(std::move(top), raw, minFirstBlock, sizeHint_)
            : std::make_unique<TCipherBufferStream>(target, raw, minFirstBlock, sizeHint_);
    blockBuffer_ = buffer.get();
    top = std::move(buffer);
  }
  chainOwned_ = std::move(top);
  chain_ = chainOwned_ ? chainOwned_.get() : &target;
}

void TCryptStream::ReportZProgress(uint64_t position) {
  if (onProgress_ && position > lastZPosition_) {
    const uint64_t grown = position - lastZPosition_;
    lastZPosition_ = position;
    onProgress_(static_cast<int32_t>(std::min<uint64_t>(grown, kMaxCount)));
  }
}

// ---------------------------------------------------------------------------------------------
// Writing

void TCryptStream::StartWriting() {
  if (reading_) {
    throw EWriteError();
  }
  if (algorithms_.size() > 255) {
    throw Exception("Too many crypt algorithms.");
  }
  writing_ = true;
  broken_ = true;
  const auto n = static_cast<uint8_t>(algorithms_.size());
  stream_.WriteBuffer(&n, 1);
  stream_.WriteBuffer(algorithms_.data(), algorithms_.size());
  if (withPlainSection_) {
    plainData_.emplace();
    encryptedMemory_ = std::make_unique<TStdMemoryStream>();
    encryptedData_ = encryptedMemory_.get();
  } else {
    encryptedData_ = &stream_;
  }
  countPosition_ = encryptedData_->Position();
  encryptedData_->WriteValue<uint32_t>(0);
  BuildCascade(*encryptedData_, *encryptedData_, minFirstBlock_);
  if (!precompressed_) {
    compressor_ = std::make_unique<TZCompressionStream>(*chain_, -1, sizeHint_);
    if (onProgress_ && progressMode_ == 3) {
      compressor_->SetOnProgress([this] { ReportZProgress(compressor_->TotalIn()); });
    } else if (withPlainSection_ && useWorkers_) {
      // The encrypted part goes to memory: its compression and encryption can run on a worker
      // (which starts only once the values outgrow its first buffer), and behind the block
      // buffer (the cascade below then sees the same pieces, whatever sizes the compressor
      // hands on) the compression of its pieces on a few more.
      if (level_ >= 2) {
        try {
          const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
          parallel_ = std::make_unique<TParallelDeflate>(*chain_, -1, threads);
          compressor_.reset();
        } catch (const std::system_error&) {
          // No thread to be had: the compressor deflates on the worker alone.
        }
      }
      writeBehind_ = std::make_unique<TWriteBehindStream>([this](const uint8_t* data, size_t size) {
        if (parallel_ != nullptr) {
          parallel_->Write(data, size);
        } else {
          compressor_->WriteBuffer(data, size);
        }
      });
    }
  }
  broken_ = false;
}

void TCryptStream::WriteCompressed(const void* buffer, size_t count, int64_t plainBytes) {
  if (finished_ || broken_ || plainBytes < 0 || withPlainSection_ ||
      (writing_ && !precompressed_)) {
    throw EWriteError();
  }
  if (!writing_) {
    precompressed_ = true;
    StartWriting();
  }
  if (dataCount_ + plainBytes > kMaxCount) {
    throw EWriteError();
  }
  broken_ = true;  // until the cascade has taken all of it
  chain_->WriteBuffer(buffer, count);
  broken_ = false;
  dataCount_ += plainBytes;
  if (onProgress_ && (progressMode_ == 1 || progressMode_ == 3)) {
    onProgress_(static_cast<int32_t>(plainBytes));
  }
}

void TCryptStream::WriteData(const void* buffer, int32_t count, bool plain) {
  if (finished_ || broken_ || count < 0 || precompressed_) {
    throw EWriteError();
  }
  if (!writing_) {
    StartWriting();
  }
  if (plain && withPlainSection_) {
    plainData_->WriteBuffer(buffer, static_cast<size_t>(count));
    if (plainData_->Size() > kMaxCount) {
      throw EWriteError();
    }
    return;
  }
  // The count field holds a signed 32-bit length.
  if (dataCount_ + count > kMaxCount) {
    throw EWriteError();
  }
  broken_ = true;  // until the compressor has taken the whole value
  if (writeBehind_ == nullptr) {
    compressor_->WriteBuffer(buffer, static_cast<size_t>(count));
  } else if (!writeBehind_->TryWriteFast(buffer, static_cast<size_t>(count))) {
    writeBehind_->WriteBuffer(buffer, static_cast<size_t>(count));
  }
  broken_ = false;
  dataCount_ += count;
  if (onProgress_ && progressMode_ == 1) {
    onProgress_(count);
  }
}

void TCryptStream::WriteString(std::string_view s, bool plain) {
  if (s.size() > static_cast<size_t>(kMaxCount)) {
    throw EWriteError();
  }
  const auto length = static_cast<uint32_t>(s.size());
  WriteData(&length, sizeof(length), plain);
  WriteData(s.data(), static_cast<int32_t>(length), plain);
}

void TCryptStream::Finish() {
  if (!writing_ || finished_) {
    return;
  }
  // A Finish that fails leaves the container unusable; it is not tried again.
  finished_ = true;
  if (broken_) {
    throw EWriteError();
  }
  if (writeBehind_ != nullptr) {
    writeBehind_->Finish();  // waits for the worker and raises its error
    writeBehind_.reset();
  }
  if (parallel_ != nullptr) {
    parallel_->Finish();
    parallel_.reset();
  }
  if (compressor_ != nullptr) {
    compressor_->Finish();
    compressor_.reset();
  }
  if (blockBuffer_ != nullptr) {
    blockBuffer_->Flush();
  }
  blockBuffer_ = nullptr;
  chainOwned_.reset();
  chain_ = nullptr;

  const int64_t end = encryptedData_->Position();
  encryptedData_->SetPosition(countPosition_);
  encryptedData_->WriteValue<uint32_t>(static_cast<uint32_t>(dataCount_));
  encryptedData_->SetPosition(end);

  if (withPlainSection_) {
    stream_.WriteValue<uint32_t>(static_cast<uint32_t>(plainData_->Size()));
    {
      TZCompressionStream plain(stream_);
      plain.WriteBuffer(plainData_->Memory(), static_cast<size_t>(plainData_->Size()));
      plain.Finish();
    }
    const std::span<const uint8_t> encrypted = encryptedMemory_->Bytes();
    for (size_t at = 0; at < encrypted.size(); at += kPiece) {
      stream_.WriteBuffer(encrypted.data() + at, std::min(kPiece, encrypted.size() - at));
    }
    plainData_.reset();
    encryptedMemory_.reset();
    encryptedData_ = nullptr;
  }
}

// ---------------------------------------------------------------------------------------------
// Reading

void TCryptStream::StartReading() {
  if (writing_) {
    throw EReadError();
  }
  reading_ = true;
  broken_ = true;
  uint8_t n = 0;
  stream_.ReadBuffer(&n, 1);
  algorithms_.assign(n, '\0');
  stream_.ReadBuffer(algorithms_.data(), n);
  const bool withPassword = !password_.empty();
  if (withPassword) {
    BuildCascade(stream_, stream_, 0);
  }
  if (withPlainSection_) {
    ReadPlainSection();
  }
  if (withPassword) {
    storedCount_ = ReadCount(stream_);
    const bool whole =
        withPlainSection_ && !(onProgress_ && progressMode_ == 2) && InflateEncryptedPartWhole();
    if (!whole) {
      decompressor_ = std::make_unique<TZDecompressionStream>(*chain_, sizeHint_);
      if (onProgress_ && progressMode_ == 2) {
        decompressor_->SetOnProgress([this] { ReportZProgress(decompressor_->TotalOut()); });
      }
    }
    if (withPlainSection_ && !whole) {
      if (useWorkers_ && storedCount_ >= kReadAheadThreshold &&
          !(onProgress_ && progressMode_ == 2)) {
        StartReadAhead();
      } else {
        ReadEncryptedPart();
      }
    }
  }
  broken_ = false;
  zeroEncrypted_ = !withPassword && !(onProgress_ && progressMode_ == 0);
  // A section inflated as needed is read through ReadValueSlow, which inflates on.
  if (withPlainSection_ && plainInflater_ == nullptr) {
    fastPlain_ = &*plainData_;
    if (withPassword && !(onProgress_ && progressMode_ == 0)) {
      if (readAhead_ != nullptr) {
        fastReadAhead_ = readAhead_.get();
      } else {
        fastEncrypted_ = encryptedMemory_.get();
      }
    }
  }
}

// The worker inflates the stated count, then goes on to the end of the zlib stream to check
// its check value. The same faults count as a wrong password as for a part inflated at once:
// they come to the reader as data errors of the decompressor.
size_t TCryptStream::InflateAhead(uint8_t* buffer, size_t capacity) {
  const int64_t left = storedCount_ - inflated_;
  if (left <= 0) {
    return 0;
  }
  const auto want = static_cast<size_t>(std::min<int64_t>(left, static_cast<int64_t>(capacity)));
  try {
    const size_t got = decompressor_->Read(buffer, want);
    inflated_ += static_cast<int64_t>(got);
    if (got < want) {
      throw EReadError();
    }
    if (inflated_ == storedCount_) {
      decompressor_->SkipToEnd();
      if (!decompressor_->AtEnd()) {
        throw EReadError();
      }
    }
    return got;
  } catch (const EDecompressionError& e) {
    // Decided here, on the worker, which alone touches the decompressor and the cascade.
    if (IsDataFault(e) && InCutTail()) {
      throw EReadError();
    }
    throw;
  }
}

void TCryptStream::StartReadAhead() {
  try {
    // Buffers of a 32nd of the part (64 to 256 KiB), as many as a quarter of the part fills
    // (4 to 16): what is in flight stays small beside it, and a reader that a busy machine
    // holds off for a few milliseconds leaves the worker room to inflate on meanwhile instead
    // of waiting to be woken again.
    const size_t bufferSize = std::clamp<size_t>(static_cast<size_t>(storedCount_ / 32), kPiece,
                                                 TReadAheadStream::kBufferSize);
    const size_t bufferCount =
        std::clamp<size_t>(static_cast<size_t>(storedCount_) / (4 * bufferSize),
                           TReadAheadStream::kBufferCount, kMaxReadAheadBuffers);
    readAhead_ = std::make_unique<TReadAheadStream>(
        [this](uint8_t* buffer, size_t capacity) { return InflateAhead(buffer, capacity); },
        bufferSize, bufferCount);
  } catch (const std::system_error&) {
    ReadEncryptedPart();  // no thread to be had: all at once, as for a small part
    return;
  }
  encryptedData_ = readAhead_.get();
  // A wrong key shows in the first bytes the decompressor makes: they are waited for, so that
  // a wrong password is reported at the first read.
  try {
    readAhead_->WaitForData();
  } catch (const EDecompressionError& e) {
    if (!IsDataFault(e)) {
      throw;
    }
    aheadChecked_ = true;
    FailWrongPassword(true);
  }
}

void TCryptStream::ReadAhead(void* buffer, size_t count) {
  // The fast path comes back only after a read that succeeds, and only if it was on.
  TReadAheadStream* const fast = fastReadAhead_;
  fastReadAhead_ = nullptr;
  size_t got = 0;
  try {
    got = readAhead_->Read(buffer, count);
  } catch (const EDecompressionError& e) {
    aheadChecked_ = true;
    if (!IsDataFault(e)) {
      throw;
    }
    FailWrongPassword(true);
  } catch (...) {
    aheadChecked_ = true;
    throw;
  }
  if (got < count) {
    // Past the stated count: the worker has inflated and checked everything.
    aheadChecked_ = true;
    throw EReadError();
  }
  fastReadAhead_ = fast;
}

void TCryptStream::CheckEncryptedPart() {
  if (readAhead_ == nullptr || aheadChecked_) {
    return;
  }
  aheadChecked_ = true;
  fastReadAhead_ = nullptr;
  broken_ = true;
  try {
    readAhead_->DrainToEnd();
  } catch (const EDecompressionError& e) {
    if (!IsDataFault(e)) {
      throw;
    }
    FailWrongPassword(true);
  }
  broken_ = false;
}

// The plain section carries no length of its own: inflate its stated size, go on to the end of
// its zlib stream (the last block and the check value may still be pending), then give back
// what the decompressor read beyond it.
void TCryptStream::ReadPlainSection() {
  const int64_t size = ReadCount(stream_);
  // The stated size is believed only as far as a real file could hold it: the plain section
  // is read without any password (every file of a folder is listed so), and a small file must
  // not make the reader inflate gigabytes.
  const int64_t input = std::max<int64_t>(stream_.Size() - stream_.Position(), 0);
  if (size > MaxPlainSection(input)) {
    throw EReadError();
  }
  if (plainAsNeeded_ && password_.empty()) {
    // Nothing else of the container is read after the plain section without a password: the
    // inflater may go on taking its input from the stream while the values are read.
    plainData_.emplace();
    plainInflater_ = std::make_unique<TZDecompressionStream>(stream_);
    plainLeft_ = size;
    return;
  }
  // Plain sections are short and readable without a password: the thread's block (wiped like
  // any other) is used again rather than one taken from the heap for every file of a folder.
  plainData_.emplace(TMemoryReuse::kKeepForThread);
  // Its compressed bytes are at most what is left of the file, and about its stated size: a
  // small section gets an input buffer of its size rather than a full one (which would read the
  // rest of a small file for nothing). The plain section is readable without any password, so
  // the thread's inflater is used again rather than set up (and its window wiped) for every
  // file of a folder that is listed.
  const auto compressedBound = static_cast<int64_t>(compressBound(static_cast<uLong>(size)));
  const auto inputBuffer = static_cast<size_t>(std::min(input, compressedBound));
  const int64_t start = stream_.Position();
  if (size <= static_cast<int64_t>(kPiece)) {
    TZDecompressionStream inflater(stream_, inputBuffer, TZStateReuse::kKeepForThread);
    if (InflateShortPlainSection(inflater, static_cast<size_t>(size))) {
      stream_.Seek(-static_cast<int64_t>(inflater.UnusedInput()), TSeekOrigin::soCurrent);
      plainData_->SetPosition(0);
      return;
    }
    // Damaged: read again in the way that tells how.
    plainData_->SetSize(0);
    stream_.SetPosition(start);
  }
  TZDecompressionStream inflater(stream_, inputBuffer, TZStateReuse::kKeepForThread);
  // Inflated in pieces straight into the section, which grows only with data that arrive.
  int64_t left = size;
  while (left > 0) {
    const size_t want = static_cast<size_t>(std::min<int64_t>(left, kPiece));
    uint8_t* into = plainData_->Extend(want);
    const size_t got = inflater.Read(into, want);
    if (got < want) {
      plainData_->SetSize(static_cast<size_t>(plainData_->Size()) - (want - got));
      throw EReadError();
    }
    left -= static_cast<int64_t>(got);
  }
  // Nothing more may come out: a stream that goes on past its stated size is damaged (and is
  // not inflated to its end to find that out).
  uint8_t beyond = 0;
  if (inflater.Read(&beyond, 1) != 0 || !inflater.AtEnd()) {
    throw EReadError();
  }
  stream_.Seek(-static_cast<int64_t>(inflater.UnusedInput()), TSeekOrigin::soCurrent);
  plainData_->SetPosition(0);
}

// A short plain section in one go, with room for zlib beyond it: it decodes in its fast loop
// only while it has kFastInflateRoom bytes of room, and symbol by symbol otherwise (all of a
// short section). True when exactly `size` bytes came and the zlib stream ended behind them; on
// anything else (damage) the section holds undefined bytes. Where the stream goes wrong past the
// stated size, the decoder with room meets other faults than one without; the caller reads
// damage again without room, so that it is reported as it always was.
bool TCryptStream::InflateShortPlainSection(TZDecompressionStream& inflater, size_t size) {
  uint8_t* into = plainData_->Extend(size + kFastInflateRoom);
  size_t got = 0;
  try {
    got = inflater.ReadWithRoom(into, size + 1, size + kFastInflateRoom);
  } catch (const EDecompressionError&) {
    return false;
  }
  plainData_->SetSize(std::min(got, size));
  return got == size && inflater.AtEnd();
}

// With a plain section the whole encrypted part is inflated at once; this is where a wrong
// password shows. Every way the decompressor can fail on data that the wrong key produced
// counts as a wrong password: zlib's data errors, a stream that ends before its stated count,
// and input that runs out before the stream ends. The check value at the end is verified too.
void TCryptStream::ReadEncryptedPart() {
  encryptedMemory_ = std::make_unique<TStdMemoryStream>();
  // Room for the stated count at once, as far as the input left could possibly inflate to
  // (deflate expands at most about 1032 times): damage cannot make this allocation huge.
  constexpr int64_t kMaxInflateRatio = 1032;
  const int64_t input = std::max<int64_t>(stream_.Size() - stream_.Position(), 0);
  const int64_t bound =
      input > (kMaxCount / kMaxInflateRatio) ? kMaxCount : input * kMaxInflateRatio + kPiece;
  encryptedMemory_->SetCapacity(static_cast<size_t>(std::min(storedCount_, bound)));
  bool damaged = false;
  bool wrongKey = false;
  try {
    constexpr int64_t kStep = 16 * kPiece;
    int64_t left = storedCount_;
    while (left > 0 && !damaged) {
      const auto want = static_cast<size_t>(std::min(left, kStep));
      const auto at = static_cast<size_t>(encryptedMemory_->Size());
      const size_t got = decompressor_->Read(encryptedMemory_->Extend(want), want);
      if (got < want) {
        encryptedMemory_->SetSize(at + got);
        damaged = true;
      }
      left -= static_cast<int64_t>(got);
    }
    if (!damaged) {
      decompressor_->SkipToEnd();
      damaged = !decompressor_->AtEnd();
    }
  } catch (const EDecompressionError& e) {
    if (!IsDataFault(e)) {
      throw;
    }
    damaged = InCutTail();
    wrongKey = !damaged;
  }
  decompressor_.reset();
  blockBuffer_ = nullptr;
  chainOwned_.reset();
  chain_ = nullptr;
  targetStage_ = nullptr;
  if (wrongKey || damaged) {
    encryptedMemory_.reset();
    if (damaged) {
      throw EReadError();
    }
    FailWrongPassword(true);
  }
  encryptedMemory_->SetPosition(0);
  encryptedMemory_->SetWipeBehindReads(true);
  encryptedData_ = encryptedMemory_.get();
}

// The encrypted part of a container with a plain section decrypted and inflated whole, on this
// thread: true when it inflated to exactly its stated count with a matching check value.
// Anything else (a wrong key, damage, a count that lies, a part larger than its bound) leaves
// no trace: the cascade and the outer stream are set back to the part's start, for the
// streaming reader to find out and report what is wrong, as it always did.
//
// The ciphertext read is bounded by what a writer of the stated count can produce (zlib's bound
// and a block of padding each for the first and the last block) and by the file; what follows
// the part in the file (the attachment archive) is decrypted too, as far as the bound reaches,
// and dropped. The decrypted bytes are in wiped memory and go once inflated.
bool TCryptStream::InflateEncryptedPartWhole() {
  const int64_t start = stream_.Position();
  const int64_t input = std::max<int64_t>(stream_.Size() - start, 0);
  const int64_t bound = static_cast<int64_t>(compressBound(static_cast<uLong>(storedCount_))) + 4 +
                        2 * static_cast<int64_t>(TCipherBufferStream::kBlockSize);
  // A stated count that no input of this size could inflate to is damage: not allocated for.
  constexpr int64_t kMaxInflateRatio = 1032;
  if (storedCount_ == 0 || storedCount_ > wholeInflateLimit_ ||
      storedCount_ > input * kMaxInflateRatio) {
    return false;
  }
  bool inflated = false;
  try {
    TStdMemoryStream decrypted;
    const auto take = static_cast<size_t>(std::min(input, bound));
    decrypted.SetCapacity(take);
    const size_t got = chain_->Read(decrypted.Extend(take), take);
    encryptedMemory_ = std::make_unique<TStdMemoryStream>();
    encryptedMemory_->SetCapacity(static_cast<size_t>(storedCount_));
    uint8_t* out = encryptedMemory_->Extend(static_cast<size_t>(storedCount_));
    inflated = InflateWhole(decrypted.Bytes().first(got),
                            std::span<uint8_t>(out, static_cast<size_t>(storedCount_)));
  } catch (const EStreamError&) {
    // Damage in the stored bytes: read again by the streaming reader, which raises what is
    // wrong. Anything else (a read stopped by the user through a progress callback, a failing
    // device) ends the read here as it would end the streaming one.
  } catch (const std::bad_alloc&) {
  }
  if (!inflated) {
    encryptedMemory_.reset();
    blockBuffer_ = nullptr;
    targetStage_ = nullptr;
    chainOwned_.reset();
    chain_ = nullptr;
    stream_.SetPosition(start);
    BuildCascade(stream_, stream_, 0);
    return false;
  }
  blockBuffer_ = nullptr;
  targetStage_ = nullptr;
  chainOwned_.reset();
  chain_ = nullptr;
  encryptedMemory_->SetPosition(0);
  encryptedMemory_->SetWipeBehindReads(true);
  encryptedData_ = encryptedMemory_.get();
  return true;
}

bool TCryptStream::InCutTail() const {
  return targetStage_ != nullptr && targetStage_->EndedMidBlock() && decompressor_ != nullptr &&
         decompressor_->UnusedInput() <= kCutTail;
}

void TCryptStream::FailWrongPassword(bool withDelay) {
  if (withDelay && lastFailure_ != nullptr && failureDelay_ != nullptr) {
    const uint32_t now = GetTickCount();
    if (static_cast<uint32_t>(now - *lastFailure_) > kFailureWindow) {
      *failureDelay_ = kFailureStep;
    } else {
      *failureDelay_ += kFailureStep;
    }
    Sleep(*failureDelay_);
    *lastFailure_ = GetTickCount();
  }
  throw EPasswordIncorrect();
}

// A streamed encrypted part (no plain section): values come straight from the decompressor,
// never beyond the stated count.
void TCryptStream::ReadEncrypted(void* buffer, size_t count) {
  if (static_cast<int64_t>(count) > storedCount_ - dataCount_) {
    throw EReadError();
  }
  // A failure leaves the decompressor somewhere in the middle: nothing more is read after it.
  broken_ = true;
  size_t got = 0;
  try {
    got = decompressor_->Read(buffer, count);
  } catch (const EDecompressionError& e) {
    if (!IsDataFault(e)) {
      throw;
    }
    if (InCutTail()) {
      throw EReadError();
    }
    FailWrongPassword(false);
  }
  if (got < count) {
    throw EReadError();
  }
  broken_ = false;
}

void TCryptStream::InflatePlainFor(size_t count) {
  while (plainData_->Remaining() < count && plainLeft_ > 0) {
    // What was read goes first: the section in memory stays the size of a piece or two.
    if (plainData_->Remaining() == 0) plainData_->Clear();
    const auto want = static_cast<size_t>(
        std::min<int64_t>(plainLeft_, std::max(kPiece, count - plainData_->Remaining())));
    uint8_t* into = plainData_->Extend(want);
    broken_ = true;  // a failure leaves the inflater somewhere in the middle
    size_t got = 0;
    try {
      got = plainInflater_->Read(into, want);
    } catch (const EDecompressionError& e) {
      // Damage, as a section inflated at once reports it.
      if (!IsDataFault(e)) throw;
      throw EReadError();
    }
    if (got < want) throw EReadError();
    broken_ = false;
    plainLeft_ -= static_cast<int64_t>(got);
  }
}

size_t TCryptStream::RemainingFor(bool plain) const {
  if (plain && withPlainSection_) {
    return plainData_->Remaining() + static_cast<size_t>(plainLeft_);
  }
  if (password_.empty()) {
    return std::numeric_limits<size_t>::max();  // zero bytes, as many as asked for
  }
  if (withPlainSection_ && readAhead_ == nullptr) {
    return encryptedMemory_->Remaining();
  }
  return static_cast<size_t>(storedCount_ - dataCount_);
}

void TCryptStream::ReadValueSlow(void* buffer, int32_t count, bool plain) {
  if (broken_ || count < 0) {
    throw EReadError();
  }
  if (!reading_) {
    StartReading();
  }
  const auto n = static_cast<size_t>(count);
  if (plain && withPlainSection_) {
    if (plainInflater_ != nullptr) InflatePlainFor(n);
    plainData_->ReadExact(buffer, n);
    return;
  }
  if (password_.empty()) {
    if (n != 0) {
      std::memset(buffer, 0, n);
    }
  } else if (readAhead_ != nullptr) {
    broken_ = true;  // a failure leaves the worker stopped half-way
    ReadAhead(buffer, n);
    broken_ = false;
  } else if (withPlainSection_) {
    encryptedMemory_->ReadExact(buffer, n);
  } else {
    ReadEncrypted(buffer, n);
  }
  dataCount_ += count;
  if (onProgress_ && progressMode_ == 0) {
    onProgress_(count);
  }
}

// A stored length is checked against what the section holds. A streamed part only knows its
// stated count, which damage can make huge, so the bytes are taken in pieces and the buffer
// grows only with data that really arrive.
template <typename Buffer>
void TCryptStream::ReadSized(Buffer& out, bool plain) {
  const auto length = ReadValue<uint32_t>(plain);
  if (length > RemainingFor(plain) || length > static_cast<uint32_t>(kMaxCount)) {
    throw EReadError();
  }
  constexpr size_t kStep = 16 * kPiece;
  size_t have = 0;
  while (have < length) {
    const size_t step = std::min<size_t>(length - have, kStep);
    out.resize(have + step);
    ReadData(out.data() + have, static_cast<int32_t>(step), plain);
    have += step;
  }
}

void TCryptStream::ReadStringSlow(std::string& into, bool plain) { ReadSized(into, plain); }

SecureBuffer TCryptStream::ReadSecret(bool plain) {
  SecureBuffer s;
  ReadSized(s, plain);
  return s;
}

void TCryptStream::ReadString(std::string& into, bool plain) {
  into.clear();
  if (TryReadStringFast(into, plain)) {
    return;
  }
  const auto length = ReadValue<uint32_t>(plain);
  if (length > RemainingFor(plain) || length > static_cast<uint32_t>(kMaxCount)) {
    throw EReadError();
  }
  constexpr size_t kStep = 16 * kPiece;
  if (length <= kStep) {
    into.resize(length);
    ReadData(into.data(), static_cast<int32_t>(length), plain);
    return;
  }
  // A longer value grows in steps (a damaged length allocates nothing huge up front) in wiped
  // memory, so that the growth leaves no copy of it in freed memory: values read this way are
  // secrets.
  SecureBuffer staged;
  size_t have = 0;
  while (have < length) {
    const size_t step = std::min<size_t>(length - have, kStep);
    staged.resize(have + step);
    ReadData(staged.data() + have, static_cast<int32_t>(step), plain);
    have += step;
  }
  into.assign(reinterpret_cast<const char*>(staged.data()), staged.size());
}

void TCryptStream::Skip(int32_t count, bool plain) {
  if (count < 0) {
    throw EReadError();
  }
  Scratch scratch(static_cast<uint64_t>(count));
  int32_t left = count;
  while (left > 0) {
    const int32_t piece = std::min<int32_t>(left, static_cast<int32_t>(kPiece));
    ReadData(scratch.data.get(), piece, plain);
    left -= piece;
  }
}

// ---------------------------------------------------------------------------------------------
// Stream operations

size_t TCryptStream::Read(void* buffer, size_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  size_t done = 0;
  do {
    const auto piece = static_cast<int32_t>(std::min<size_t>(count - done, size_t{1} << 30));
    ReadData(out + done, piece, false);
    done += static_cast<size_t>(piece);
  } while (done < count);
  return count;
}

size_t TCryptStream::Write(const void* buffer, size_t count) {
  const auto* in = static_cast<const uint8_t*>(buffer);
  size_t done = 0;
  do {
    const auto piece = static_cast<int32_t>(std::min<size_t>(count - done, size_t{1} << 30));
    WriteData(in + done, piece, false);
    done += static_cast<size_t>(piece);
  } while (done < count);
  return count;
}

int64_t TCryptStream::Seek(int64_t, TSeekOrigin) { return 0; }

void TCryptStream::FailTakeDirect() { throw EReadError(); }

}  // namespace pelorin
