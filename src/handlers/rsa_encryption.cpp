#include "handlers/rsa_encryption.h"

#include <cstdint>

#include "support/ct.h"
#include "engines/sha1.h"
#include "veska/info.h"

namespace veska {

namespace {

constexpr unsigned int kMinBlockLen = 12;
constexpr unsigned int kPkcsOverhead = 11;  // 0x00, type, at least 8 padding bytes, 0x00
constexpr unsigned int kSeedLen = 16;
constexpr unsigned int kOaepOverhead = 25;  // byte 0, 0x03, seven zeros, the seed
constexpr unsigned int kShaLen = 20;

// ---- PKCS #1 block types 1 and 2 ----------------------------------------------------

// D moves to the end; 0x00, type, padding, 0x00 in front. padding(i) fills byte i.
template <typename Pad>
int EncodePKCS(AH_RSAEncryption *h, unsigned char type, Pad padding) {
  const unsigned int k = h->blockLen(), d = h->dataLen();
  if (k < d + 3) return VK_ERR_INPUT_LEN;
  unsigned char *b = h->block();
  T_memmove(b + k - d, b, d);
  b[0] = 0x00;
  b[1] = type;
  for (unsigned int i = 2; i < k - d - 1; ++i) {
    int status = padding(b + i);
    if (status != 0) return status;
  }
  b[k - d - 1] = 0x00;
  return 0;
}

int EncodeBlock1(AH_RSAEncryption *h, VK_ALGORITHM_OBJ, SurrenderContext *) {
  return EncodePKCS(h, 0x01, [](unsigned char *p) { return *p = 0xFF, 0; });
}

// Each padding byte is drawn on its own, again while it is zero.
int EncodeBlock2(AH_RSAEncryption *h, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return EncodePKCS(h, 0x02, [&](unsigned char *p) {
    constexpr int kMaxDraws = 10000;
    for (int draw = 0; draw < kMaxDraws; ++draw) {
      int status = VK_AlgorithmGenerateRandomBytes(random, p, 1, s);
      if (status != 0) return status;
      if (*p != 0) return 0;
    }
    return static_cast<int>(VK_ERR_DATA);  // a generator that only yields zeros
  });
}

int DecodeBlock1(AH_RSAEncryption *h, ITEM *result, unsigned int n) {
  unsigned char *b = h->block();
  if (n < 2 || b[0] != 0x00 || b[1] != 0x01) return VK_ERR_INPUT_FORMAT;
  unsigned int i = 2;
  while (i < n && b[i] == 0xFF) ++i;
  if (i >= n || b[i] != 0x00) return VK_ERR_INPUT_FORMAT;
  *result = {b + i + 1, n - i - 1};
  return 0;
}

// Every byte is read and every check made whatever the block holds; only
// the final status branches. A separator before byte 10 leaves fewer than
// 8 padding bytes: the result would be longer than k - 11.
int DecodeBlock2(AH_RSAEncryption *h, ITEM *result, unsigned int n) {
  unsigned char *b = h->block();
  const unsigned int k = h->blockLen();
  if (n < 2 || n > k) return VK_ERR_INPUT_FORMAT;  // the method's output length is public
  std::uint32_t good =
      ct::EqualMask<std::uint32_t>(b[0], 0x00) & ct::EqualMask<std::uint32_t>(b[1], 0x02);
  std::uint32_t found = 0, separator = 0;
  for (unsigned int i = 2; i < n; ++i) {
    const std::uint32_t first = ct::EqualMask<std::uint32_t>(b[i], 0x00) & ~found;
    separator |= i & first;
    found |= first;
  }
  good &= found;
  good &= ~ct::LessMask<std::uint32_t>(k - kPkcsOverhead, n - separator - 1);  // separator < n <= k
  separator &= good;  // a refused block points at nothing in particular
  *result = {b + separator + 1, n - separator - 1};
  return good != 0 ? 0 : VK_ERR_INPUT_FORMAT;
}

// ---- SET OAEP -------------------------------------------------------------------------

// L mask bytes of H(seed || 0) || H(seed || 1) ..., then b: the next stream
// byte that is neither 0x00 nor 0x80, with its top bit cleared.
int GenRsaOaepH1(const unsigned char *seed, unsigned int L, unsigned char *mask, unsigned char *b) {
  unsigned char in[kSeedLen + 1], digest[kShaLen];
  T_memcpy(in, seed, kSeedLen);
  A_SHA_CTX sha;
  unsigned int produced = 0;
  bool haveB = false;
  // The counter is one byte: 256 digests are far beyond any block (at most
  // 239 mask bytes for a 2048-bit modulus) plus the search for b.
  for (unsigned int counter = 0; counter < 256 && !haveB; ++counter) {
    in[kSeedLen] = static_cast<unsigned char>(counter);
    A_SHAInit(&sha);
    A_SHAUpdate(&sha, in, kSeedLen + 1);
    A_SHAFinal(&sha, digest);
    for (unsigned int i = 0; i < kShaLen && !haveB; ++i, ++produced) {
      if (produced < L) {
        mask[produced] = digest[i];
      } else if (digest[i] != 0x00 && digest[i] != 0x80) {
        *b = digest[i] & 0x7F;
        haveB = true;
      }
    }
  }
  VK_Wipe(&sha, sizeof sha);
  VK_Wipe(in, sizeof in);
  VK_Wipe(digest, sizeof digest);
  return haveB ? 0 : VK_ERR_DATA;
}

// The last 16 bytes of SHA-1 of the bytes.
void GenRsaOaepH2(const unsigned char *bytes, unsigned int len, unsigned char out[kSeedLen]) {
  unsigned char digest[kShaLen];
  A_SHA_CTX sha;
  A_SHAInit(&sha);
  A_SHAUpdate(&sha, bytes, len);
  A_SHAFinal(&sha, digest);
  T_memcpy(out, digest + kShaLen - kSeedLen, kSeedLen);
  VK_Wipe(&sha, sizeof sha);
  VK_Wipe(digest, sizeof digest);
}

// A work buffer cleared before it is freed.
struct Scratch {
  explicit Scratch(unsigned int n) : data(static_cast<unsigned char *>(T_malloc(n))), size(n) {}
  ~Scratch() { VK_WipeAndFree(data, size); }
  Scratch(const Scratch &) = delete;
  Scratch &operator=(const Scratch &) = delete;
  unsigned char *data;
  unsigned int size;
};

int EncodeBlock3(AH_RSAEncryption *h, VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  const unsigned int k = h->blockLen(), d = h->dataLen();
  if (d + kOaepOverhead != k) return VK_ERR_INPUT_LEN;
  unsigned char *b = h->block();
  unsigned char first = b[0];
  T_memmove(b + 10, b + 1, d - 1);  // D[1 .. d-1] to bytes 10 .. k-17
  b[2] = first;
  b[1] = 0x03;
  T_memset(b + 3, 0, 7);
  int status = VK_AlgorithmGenerateRandomBytes(random, b + k - kSeedLen, kSeedLen, s);
  if (status != 0) return status;
  const unsigned int L = k - 17;
  Scratch mask(L);
  if (mask.data == nullptr) return VK_ERR_MEMORY;
  unsigned char top = 0;
  status = GenRsaOaepH1(b + k - kSeedLen, L, mask.data, &top);
  if (status != 0) return status;
  for (unsigned int i = 0; i < L; ++i) b[1 + i] ^= mask.data[i];
  b[0] = top;
  unsigned char seedMask[kSeedLen];
  GenRsaOaepH2(b + 1, L, seedMask);
  for (unsigned int i = 0; i < kSeedLen; ++i) b[k - kSeedLen + i] ^= seedMask[i];
  VK_Wipe(seedMask, sizeof seedMask);
  return 0;
}

// Byte 0 is checked with the others after the unmasking, and every check is
// made on every block, so a malformed block takes the path of any other.
int DecodeBlock3(AH_RSAEncryption *h, ITEM *result, unsigned int n) {
  const unsigned int k = h->blockLen();
  if (n != k) return VK_ERR_INPUT_LEN;
  unsigned char *b = h->block();
  const unsigned int L = k - 17;
  Scratch mask(L);
  if (mask.data == nullptr) return VK_ERR_MEMORY;
  std::uint32_t good =
      ~ct::LessMask<std::uint32_t>(b[0], 0x01) & ct::LessMask<std::uint32_t>(b[0], 0x80);
  unsigned char seedMask[kSeedLen];
  GenRsaOaepH2(b + 1, L, seedMask);
  for (unsigned int i = 0; i < kSeedLen; ++i) b[k - kSeedLen + i] ^= seedMask[i];
  VK_Wipe(seedMask, sizeof seedMask);
  unsigned char top = 0;
  int status = GenRsaOaepH1(b + k - kSeedLen, L, mask.data, &top);
  if (status != 0) return status;
  for (unsigned int i = 0; i < L; ++i) b[1 + i] ^= mask.data[i];
  good &= ct::EqualMask<std::uint32_t>(b[1], 0x03);
  unsigned int zeros = 0;
  for (unsigned int i = 3; i <= 9; ++i) zeros |= b[i];
  good &= ct::ZeroMask<std::uint32_t>(zeros);
  b[0] = b[2];
  T_memmove(b + 1, b + 10, k - kOaepOverhead - 1);
  *result = {b, k - kOaepOverhead};
  return good != 0 ? 0 : VK_ERR_INPUT_FORMAT;
}

constexpr RSAEncryptionCodec kSetCodec = {EncodeBlock3, DecodeBlock3};

}  // namespace

const RSAEncryptionCodec RSA_PKCS_PRIVATE_CODEC = {EncodeBlock1, DecodeBlock2};
const RSAEncryptionCodec RSA_PKCS_PUBLIC_CODEC = {EncodeBlock2, DecodeBlock1};

AH_RSAEncryption::AH_RSAEncryption(VK_ExtendedError *e, const AlgorithmInfoType *methodType,
                                   const RSAEncryptionCodec *codec)
    : AHChooseEncrypt(e, methodType, nullptr), codec_(codec) {
  ResizeContextConstructor(&block_);
  ResizeContextConstructor(&saved_);
}

AH_RSAEncryption::~AH_RSAEncryption() {
  ResizeContextDestructor(&block_);
  ResizeContextDestructor(&saved_);
}

int AH_RSAEncryption::GetBlockLen(unsigned int *) { return VK_ERR_NOT_SUPPORTED; }

int AH_RSAEncryption::Bind(Direction direction, VK_KEY_OBJ key, AlgorithmChooser chooser,
                           SurrenderContext *s) {
  int status = direction == Direction::kEncrypt ? AHChooseEncrypt::EncryptInit(key, chooser, s)
                                                : AHChooseEncrypt::DecryptInit(key, chooser, s);
  if (status != 0) return status;
  unsigned int k = 0;
  status = AHChooseEncrypt::GetBlockLen(&k);
  if (status == 0 && k < kMinBlockLen) status = VK_ERR_NOT_SUPPORTED;
  if (status == 0) {
    dataLen_ = 0;
    maxData_ = direction == Direction::kEncrypt ? k - kPkcsOverhead : k;
    VK_Wipe(block_.context, block_.size);
    VK_Wipe(saved_.context, saved_.size);
    status = ResizeContextMakeNewContext(&block_, k);
    if (status == 0) status = ResizeContextMakeNewContext(&saved_, k);
    blockLen_ = status == 0 ? k : 0;
  }
  if (status != 0) choice_.Unbind();  // unusable until a new Init
  return status;
}

int AH_RSAEncryption::EncryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kEncrypt, key, chooser, s);
}

int AH_RSAEncryption::DecryptInit(VK_KEY_OBJ key, AlgorithmChooser chooser, SurrenderContext *s) {
  return Bind(Direction::kDecrypt, key, chooser, s);
}

int AH_RSAEncryption::EncryptUpdate(unsigned char *, unsigned int *outLen, unsigned int,
                                    const unsigned char *in, unsigned int inLen, VK_ALGORITHM_OBJ,
                                    SurrenderContext *) {
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (outLen != nullptr) *outLen = 0;
  if (inLen > maxData_ - dataLen_) return VK_ERR_INPUT_LEN;
  if (in == nullptr && inLen != 0) return VK_ERR_NULL_DATA;
  T_memcpy(block() + dataLen_, in, inLen);
  dataLen_ += inLen;
  return 0;
}

int AH_RSAEncryption::DecryptUpdate(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                    const unsigned char *in, unsigned int inLen,
                                    VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  return AH_RSAEncryption::EncryptUpdate(out, outLen, maxOut, in, inLen, random, s);
}

// A failure after the block was touched leaves nothing to retry from: the
// object answers VK_ERR_ALG_NOT_INITIALIZED until the next Init.
void AH_RSAEncryption::Unbind() {
  VK_Wipe(block_.context, block_.size);
  VK_Wipe(saved_.context, saved_.size);
  dataLen_ = 0;
  choice_.Unbind();
}

// The room is checked before the block is formatted, so a VK_ERR_OUTPUT_LEN
// leaves the collected message for the retry.
int AH_RSAEncryption::EncryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   VK_ALGORITHM_OBJ random, SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  if (maxOut < blockLen_) {
    *outLen = blockLen_;
    return VK_ERR_OUTPUT_LEN;
  }
  int status = codec_->encode(this, random, s);
  if (status == 0)
    status = VK_EngineStatus(
        table()->Update(choice_.context.context, out, outLen, maxOut, block(), blockLen_, s));
  unsigned int scratch = 0;
  if (status == 0)
    status = VK_EngineStatus(table()->Final(choice_.context.context, nullptr, &scratch, 0, s));
  if (status != 0) {
    Unbind();
    return status;
  }
  VK_Wipe(block(), blockLen_);
  dataLen_ = 0;
  return 0;
}

// The RSA output overwrites the collected input, so the input is kept aside: a
// result that does not fit (VK_ERR_OUTPUT_LEN) puts it back for the retry.
int AH_RSAEncryption::DecryptFinal(unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                                   VK_ALGORITHM_OBJ, SurrenderContext *s) {
  if (outLen == nullptr || (out == nullptr && maxOut != 0)) return VK_ERR_NULL_DATA;
  if (!choice_.bound()) return VK_ERR_ALG_NOT_INITIALIZED;
  const unsigned int collected = dataLen_;
  auto *saved = static_cast<unsigned char *>(saved_.context);
  T_memcpy(saved, block(), collected);
  unsigned int n = 0;
  int status;
  if (signatureVariant_) {
    // The method writes into the caller's buffer; the result comes back into the block.
    status = VK_EngineStatus(table()->Update(choice_.context.context, out, &n,
                                             maxOut < blockLen_ ? maxOut : blockLen_, block(),
                                             dataLen_, s));
    if (status == 0) T_memcpy(block(), out, n);
  } else {
    status = VK_EngineStatus(
        table()->Update(choice_.context.context, block(), &n, blockLen_, block(), dataLen_, s));
  }
  unsigned int scratch = 0;
  if (status == 0)
    status = VK_EngineStatus(table()->Final(choice_.context.context, nullptr, &scratch, 0, s));
  ITEM result = {nullptr, 0};
  if (status == 0) status = codec_->decode(this, &result, n);
  if (status == 0 && result.len > blockLen_ - kPkcsOverhead) status = VK_ERR_INPUT_FORMAT;
  if (status == 0) {
    *outLen = result.len;
    if (maxOut < result.len)
      status = VK_ERR_OUTPUT_LEN;
    else
      T_memmove(out, result.data, result.len);
  }
  if (status == VK_ERR_OUTPUT_LEN) {
    T_memcpy(block(), saved, collected);
    VK_Wipe(saved, collected);
    return status;
  }
  if (status != 0) {
    Unbind();
    return status;
  }
  VK_Wipe(block(), blockLen_);
  VK_Wipe(saved, collected);
  dataLen_ = 0;
  return 0;
}

AlgorithmHandler *AH_RSAEncrypPrivate(VK_ExtendedError *e) {
  return new AH_RSAEncryption(e, &AIT_RSAPrivate, &RSA_PKCS_PRIVATE_CODEC);
}
AlgorithmHandler *AH_RSAEncrypPublic(VK_ExtendedError *e) {
  return new AH_RSAEncryption(e, &AIT_RSAPublic, &RSA_PKCS_PUBLIC_CODEC);
}
AlgorithmHandler *AH_RSAEncryptPrivateSetConstr(VK_ExtendedError *e) {
  return new AH_RSAEncryption(e, &AIT_RSAPrivate, &kSetCodec);
}
AlgorithmHandler *AH_RSAEncryptPublicSetConstr(VK_ExtendedError *e) {
  return new AH_RSAEncryption(e, &AIT_RSAPublic, &kSetCodec);
}

}  // namespace veska
