// Feedback modes over a block cipher's one-block routines.
#include "engines/feedback_modes.h"

#include "engines/status.h"
#include "support/memory.h"
#include "veska/t_routines.h"

namespace veska {

namespace {

// On failure *p is null, so the destructor can still run over the context.
int Alloc(unsigned char **p, std::uint32_t b) {
  *p = static_cast<unsigned char *>(T_malloc(b));
  return *p == nullptr ? ALG_ERR_MEMORY : 0;
}
// b must be the allocated length, since that many bytes are wiped. The null left behind is what
// A_StreamResetIV tests to refuse a destroyed stream.
void Free(unsigned char **p, std::uint32_t b) {
  VK_WipeAndFree(*p, b);
  *p = nullptr;
}

// ivLen becomes the block length b of the streams, so it must equal the cipher's block size.
bool IVUsable(const unsigned char *iv, unsigned int ivLen) {
  return iv != nullptr && ivLen != 0 && ivLen <= 255;
}

// Allocates the three buffers; iv and chain take the IV. Buffers allocated
// before a failure stay for the destructor.
int StreamInit(A_FeedbackStream *s, const unsigned char *iv, std::uint32_t b) {
  // Set before the first allocation, because the destructor reads b to know how much to wipe even
  // when a later allocation fails.
  s->b = b;
  int status = Alloc(&s->iv, b);
  if (status == 0) status = Alloc(&s->chain, b);
  if (status == 0) status = Alloc(&s->work, b);
  if (status != 0) return status;
  T_memcpy(s->iv, iv, b);
  T_memcpy(s->chain, iv, b);
  return 0;
}

// Stream i's IV: bits numbered from 0 at the least significant bit of the
// last byte; stream 1 inverts bits 0-9, stream 2 bits 10-19.
void DeriveIV(unsigned char *out, const unsigned char *iv, std::uint32_t b, int i) {
  // An IV ending 12 34 56 ends 12 37 A9 for stream 1 and 1D C8 56 for stream 2; stream 0 takes it
  // unchanged.
  T_memcpy(out, iv, b);
  // The masks reach back to the third byte from the end, so with shorter blocks all three streams
  // share the plain IV.
  if (b < 3) return;
  if (i == 1) {
    out[b - 1] ^= 0xFF;
    out[b - 2] ^= 0x03;
  } else if (i == 2) {
    out[b - 2] ^= 0xFC;
    out[b - 3] ^= 0x0F;
  }
}

// Builds the three streams of a three-stream context (s[3] first in it).
int ThreeInit(A_FeedbackStream s[3], const unsigned char *iv, std::uint32_t b) {
  for (int i = 0; i < 3; ++i) {
    int status = StreamInit(&s[i], iv, b);
    if (status != 0) return status;
    DeriveIV(s[i].iv, iv, b, i);
    // StreamInit left the plain IV in the chain; without this copy the three streams would all
    // start from the same value.
    T_memcpy(s[i].chain, s[i].iv, b);
  }
  return 0;
}

// dst may be a or b: byte i is read before it is written, and no other byte is touched.
void XorInto(unsigned char *dst, const unsigned char *a, const unsigned char *b, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

// Returns the stream for the current unit and moves on, giving 0, 1, 2, 0 and so on. The position
// lives in the context, so splitting the data over several updates keeps the rotation.
std::uint32_t Advance(std::uint32_t *next) {
  std::uint32_t s = *next % 3;
  *next = (s + 1) % 3;
  return s;
}

// Shifts a b-byte register left by one bit, the new bit entering at the
// bottom of the last byte.
void ShiftInBit(unsigned char *reg, std::uint32_t b, unsigned int bit) {
  // Going from the first byte on, each byte takes the top bit of a neighbour that has not been
  // shifted yet. 81 C0 with bit 1 becomes 03 81. The bit must be 0 or 1.
  for (std::uint32_t i = 0; i + 1 < b; ++i)
    reg[i] = static_cast<unsigned char>((reg[i] << 1) | (reg[i + 1] >> 7));
  reg[b - 1] = static_cast<unsigned char>((reg[b - 1] << 1) | bit);
}
void ShiftInByte(unsigned char *reg, std::uint32_t b, unsigned char byte) {
  // Source and destination overlap, hence the move rather than a copy; the oldest byte drops out
  // at the front.
  T_memmove(reg, reg + 1, b - 1);
  reg[b - 1] = byte;
}

// One CBC block. Enciphers straight into out (safe in place: each byte is
// read before it is written).
void CBCEncryptBlock(A_FeedbackStream *s, unsigned char *, const A_BlockCipher &cipher,
                     unsigned char *out, const unsigned char *in) {
  XorInto(out, in, s->chain, s->b);
  // The cipher runs with input and output in the same buffer here, so its routines must allow
  // that.
  cipher.encrypt(cipher.context, out, out);
  T_memcpy(s->chain, out, s->b);
}
// Safe in place: the input block becomes the chain before out is written.
void CBCDecryptBlock(A_FeedbackStream *s, unsigned char *work, const A_BlockCipher &cipher,
                     unsigned char *out, const unsigned char *in) {
  T_memcpy(work, in, s->b);
  cipher.decrypt(cipher.context, work, work);
  // Needs the previous ciphertext block, so it has to come before the chain is replaced on the
  // next line.
  XorInto(work, work, s->chain, s->b);
  T_memcpy(s->chain, in, s->b);
  T_memcpy(out, work, s->b);
}

// Handles whole blocks only. With b = 8 and inLen = 20 it processes 16 bytes, reports 16 in outLen
// and ignores the last 4, which the caller must present again.
template <bool kEncrypt>
void CBCBlocks(A_CBCContext *c, const A_BlockCipher &cipher, unsigned char *out,
               unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  A_FeedbackStream *s = &c->s;
  unsigned int blocks = inLen / s->b;
  for (unsigned int i = 0; i < blocks; ++i, in += s->b, out += s->b)
    (kEncrypt ? CBCEncryptBlock : CBCDecryptBlock)(s, s->work, cipher, out, in);
  *outLen = blocks * s->b;
}

// The cipher always encrypts, in both directions, because it only makes the keystream. The
// register is fed ciphertext either way: the output when encrypting, the input when decrypting.
// That keeps both sides in step.
template <bool kEncrypt>
void CFBUnits(A_CFBContext *c, const A_BlockCipher &cipher, unsigned char *out,
              unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  A_FeedbackStream *s = &c->s;
  if (c->transferSize == 1 || c->transferSize == 8) {
    for (unsigned int i = 0; i < inLen; ++i) {
      // The input byte is saved first because out may be the same buffer as in.
      unsigned char x = in[i], y = 0;
      if (c->transferSize == 8) {
        cipher.encrypt(cipher.context, s->work, s->chain);
        y = static_cast<unsigned char>(x ^ s->work[0]);
        ShiftInByte(s->chain, s->b, kEncrypt ? y : x);
      } else {
        // Bits go from the most significant down, and each costs one cipher call, so a byte takes
        // eight. Only the top bit of each keystream block is used.
        for (int bit = 7; bit >= 0; --bit) {
          cipher.encrypt(cipher.context, s->work, s->chain);
          unsigned int inBit = (x >> bit) & 1u, outBit = inBit ^ (s->work[0] >> 7);
          y = static_cast<unsigned char>(y | (outBit << bit));
          ShiftInBit(s->chain, s->b, kEncrypt ? outBit : inBit);
        }
      }
      out[i] = y;
    }
    *outLen = inLen;
    return;
  }
  // Any transfer size other than 1 and 8 ends up here and works on whole blocks, leaving a partial
  // block at the end unprocessed.
  unsigned int blocks = inLen / s->b;
  for (unsigned int n = 0; n < blocks; ++n, in += s->b, out += s->b) {
    cipher.encrypt(cipher.context, s->work, s->chain);
    for (std::uint32_t j = 0; j < s->b; ++j) {
      unsigned char x = in[j], y = static_cast<unsigned char>(x ^ s->work[j]);
      out[j] = y;
      s->chain[j] = kEncrypt ? y : x;
    }
  }
  *outLen = blocks * s->b;
}

// Each block passes through the work buffer, so the cipher never sees in or out directly and the
// two may be the same.
template <bool kEncrypt>
void ECBBlocks(A_ECBContext *c, const A_BlockCipher &cipher, unsigned char *out,
               unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  unsigned int blocks = inLen / c->b;
  for (unsigned int n = 0; n < blocks; ++n, in += c->b, out += c->b) {
    T_memcpy(c->work, in, c->b);
    if (kEncrypt)
      cipher.encrypt(cipher.context, c->work, c->work);
    else
      cipher.decrypt(cipher.context, c->work, c->work);
    T_memcpy(out, c->work, c->b);
  }
  *outLen = blocks * c->b;
}

// The streams share stream 0's work block.
template <bool kEncrypt>
void InterleavedBlocks(A_ThreeStreamContext *c, const A_BlockCipher &cipher, unsigned char *out,
                       unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  std::uint32_t b = c->s[0].b;
  unsigned int blocks = inLen / b;
  // Block n goes to stream n mod 3, so it chains to ciphertext block n - 3: block 3 depends on
  // block 0, not on block 2. Sharing one work block is possible because nothing in it is needed
  // once a block is done.
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b)
    (kEncrypt ? CBCEncryptBlock : CBCDecryptBlock)(&c->s[Advance(&c->next)], c->s[0].work, cipher,
                                                   out, in);
  *outLen = blocks * b;
}

// Unlike in CFBUnits, a stream's chain holds keystream already computed for its next unit. Unit n
// uses it up, enters its ciphertext into the shared register, and the register is enciphered into
// the same chain for unit n + 3.
template <bool kEncrypt>
void PipelinedCFBUnits(A_PipelinedCFBContext *c, const A_BlockCipher &cipher, unsigned char *out,
                       unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  std::uint32_t b = c->s[0].b;
  // Init has no cipher at hand, so the first update turns the three IVs into the keystream of the
  // first three units.
  if (!c->primed) {
    for (int i = 0; i < 3; ++i) cipher.encrypt(cipher.context, c->s[i].chain, c->s[i].iv);
    c->primed = 1;
  }
  if (c->transferSize == 1 || c->transferSize == 8) {
    for (unsigned int i = 0; i < inLen; ++i) {
      unsigned char x = in[i], y = 0;
      if (c->transferSize == 8) {
        A_FeedbackStream *s = &c->s[Advance(&c->next)];
        y = static_cast<unsigned char>(x ^ s->chain[0]);
        ShiftInByte(c->reg, b, kEncrypt ? y : x);
        // Must follow the use of s->chain[0] above, since it overwrites that keystream with the
        // one for three bytes later.
        cipher.encrypt(cipher.context, s->chain, c->reg);
      } else {
        for (int bit = 7; bit >= 0; --bit) {
          // The stream changes with every bit, not every byte: the first byte uses 0, 1, 2, 0, 1,
          // 2, 0, 1, and the second starts at stream 2.
          A_FeedbackStream *s = &c->s[Advance(&c->next)];
          unsigned int inBit = (x >> bit) & 1u, outBit = inBit ^ (s->chain[0] >> 7);
          y = static_cast<unsigned char>(y | (outBit << bit));
          ShiftInBit(c->reg, b, kEncrypt ? outBit : inBit);
          cipher.encrypt(cipher.context, s->chain, c->reg);
        }
      }
      out[i] = y;
    }
    *outLen = inLen;
    return;
  }
  unsigned int blocks = inLen / b;
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b) {
    A_FeedbackStream *s = &c->s[Advance(&c->next)];
    for (std::uint32_t j = 0; j < b; ++j) {
      unsigned char x = in[j], y = static_cast<unsigned char>(x ^ s->chain[j]);
      out[j] = y;
      // A full block replaces the whole register, so its starting value matters only for transfer
      // sizes 1 and 8.
      c->reg[j] = kEncrypt ? y : x;
    }
    cipher.encrypt(cipher.context, s->chain, c->reg);
  }
  *outLen = blocks * b;
}

}  // namespace

// ---- Init, IV, restart, destroy ---------------------------------------------

int A_CBCInit(A_CBCContext *c, const unsigned char *iv, unsigned int ivLen) {
  // Zeroing comes before the IV check, so even a refused Init leaves null pointers for the
  // destructor. A context that still owns buffers must be destroyed first, or they are lost.
  T_memset(c, 0, sizeof *c);
  if (!IVUsable(iv, ivLen)) return ALG_ERR_INFO;
  return StreamInit(&c->s, iv, ivLen);
}

int A_CFBInit(A_CFBContext *c, const unsigned char *iv, unsigned int ivLen,
              unsigned int transferSize) {
  T_memset(c, 0, sizeof *c);
  if (!IVUsable(iv, ivLen)) return ALG_ERR_INFO;
  // Stored unchecked; the update decides what it means.
  c->transferSize = transferSize;
  return StreamInit(&c->s, iv, ivLen);
}

// ECB has no IV to take the block length from, so the caller gives it.
int A_ECBInit(A_ECBContext *c, unsigned int blockLen) {
  T_memset(c, 0, sizeof *c);
  if (blockLen == 0) return ALG_ERR_INFO;
  c->b = blockLen;
  return Alloc(&c->work, blockLen);
}

int A_ThreeStreamInit(A_ThreeStreamContext *c, const unsigned char *iv, unsigned int ivLen) {
  T_memset(c, 0, sizeof *c);
  if (!IVUsable(iv, ivLen)) return ALG_ERR_INFO;
  return ThreeInit(c->s, iv, ivLen);
}

int A_PipelinedCFBInit(A_PipelinedCFBContext *c, const unsigned char *iv, unsigned int ivLen,
                       unsigned int transferSize) {
  T_memset(c, 0, sizeof *c);
  if (!IVUsable(iv, ivLen)) return ALG_ERR_INFO;
  c->transferSize = transferSize;
  int status = ThreeInit(c->s, iv, ivLen);
  if (status == 0) status = Alloc(&c->reg, ivLen);
  if (status != 0) return status;
  // Relies on ThreeInit having derived stream 2's IV; with 1-bit and 8-bit units the first
  // ciphertext shifts into this value.
  T_memcpy(c->reg, c->s[2].iv, ivLen);
  return 0;
}

// Replaces only the stored IV. The chain runs on from the old data until A_StreamRestart copies
// the new IV into it.
int A_StreamResetIV(A_FeedbackStream *s, const unsigned char *iv, unsigned int ivLen) {
  if (iv == nullptr || ivLen != s->b || s->iv == nullptr) return ALG_ERR_LEN;
  T_memcpy(s->iv, iv, s->b);
  return 0;
}

int A_ThreeStreamResetIV(A_FeedbackStream s[3], const unsigned char *iv, unsigned int ivLen) {
  std::uint32_t b = s[0].b;
  // Testing the last stream is enough: streams are allocated in order, so if s[2] has its IV
  // buffer the earlier ones have theirs.
  if (iv == nullptr || ivLen != b || s[2].iv == nullptr) return ALG_ERR_LEN;
  for (int i = 0; i < 3; ++i) DeriveIV(s[i].iv, iv, b, i);
  return 0;
}

void A_StreamRestart(A_FeedbackStream *s) { T_memcpy(s->chain, s->iv, s->b); }

void A_ThreeStreamRestart(A_ThreeStreamContext *c) {
  for (int i = 0; i < 3; ++i) A_StreamRestart(&c->s[i]);
}

void A_PipelinedCFBRestart(A_PipelinedCFBContext *c) {
  for (int i = 0; i < 3; ++i) A_StreamRestart(&c->s[i]);
  T_memcpy(c->reg, c->s[2].iv, c->s[0].b);
  // The chains now hold bare IVs, not keystream. Clearing the flag makes the next update encipher
  // them before they are combined with data.
  c->primed = 0;
}

void A_StreamDestroy(A_FeedbackStream *s) {
  Free(&s->iv, s->b);
  Free(&s->chain, s->b);
  Free(&s->work, s->b);
}

void A_ECBDestroy(A_ECBContext *c) { Free(&c->work, c->b); }

void A_ThreeStreamDestroy(A_ThreeStreamContext *c) {
  for (int i = 0; i < 3; ++i) A_StreamDestroy(&c->s[i]);
}

void A_PipelinedCFBDestroy(A_PipelinedCFBContext *c) {
  for (int i = 0; i < 3; ++i) A_StreamDestroy(&c->s[i]);
  // Destroying the streams clears their pointers but not b, so the length is still valid here.
  Free(&c->reg, c->s[0].b);
}

// ---- Updates -------------------------------------------------------------------

void A_CBCUpdate(A_CBCContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  (encrypt ? CBCBlocks<true> : CBCBlocks<false>)(c, cipher, out, outLen, in, inLen);
}

void A_CFBUpdate(A_CFBContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  (encrypt ? CFBUnits<true> : CFBUnits<false>)(c, cipher, out, outLen, in, inLen);
}

// Encrypting and decrypting are the same call, since the chain is enciphered over and over and
// never takes in data. The stream's work block is not used.
void A_OFBUpdate(A_CBCContext *c, const A_BlockCipher &cipher, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  A_FeedbackStream *s = &c->s;
  unsigned int blocks = inLen / s->b;
  for (unsigned int n = 0; n < blocks; ++n, in += s->b, out += s->b) {
    cipher.encrypt(cipher.context, s->chain, s->chain);
    XorInto(out, in, s->chain, s->b);
  }
  *outLen = blocks * s->b;
}

void A_ECBUpdate(A_ECBContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  (encrypt ? ECBBlocks<true> : ECBBlocks<false>)(c, cipher, out, outLen, in, inLen);
}

void A_InterleavedCBCUpdate(A_ThreeStreamContext *c, const A_BlockCipher &cipher, bool encrypt,
                            unsigned char *out, unsigned int *outLen, const unsigned char *in,
                            unsigned int inLen) {
  (encrypt ? InterleavedBlocks<true> : InterleavedBlocks<false>)(c, cipher, out, outLen, in, inLen);
}

// Each stream runs its own OFB chain: blocks 0, 3 and 6 use stream 0's IV enciphered once, twice
// and three times. Enciphering comes before the XOR, so no priming step is needed.
void A_PipelinedOFBUpdate(A_ThreeStreamContext *c, const A_BlockCipher &cipher, unsigned char *out,
                          unsigned int *outLen, const unsigned char *in, unsigned int inLen) {
  std::uint32_t b = c->s[0].b;
  unsigned int blocks = inLen / b;
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b) {
    A_FeedbackStream *s = &c->s[Advance(&c->next)];
    cipher.encrypt(cipher.context, s->chain, s->chain);
    XorInto(out, in, s->chain, b);
  }
  *outLen = blocks * b;
}

void A_PipelinedCFBUpdate(A_PipelinedCFBContext *c, const A_BlockCipher &cipher, bool encrypt,
                          unsigned char *out, unsigned int *outLen, const unsigned char *in,
                          unsigned int inLen) {
  (encrypt ? PipelinedCFBUnits<true> : PipelinedCFBUnits<false>)(c, cipher, out, outLen, in, inLen);
}

}  // namespace veska
