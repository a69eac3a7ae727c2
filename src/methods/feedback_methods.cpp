// Feedback modes: CBC, CFB (1-bit, 8-bit and whole-block transfer), ECB,
// OFB, interleaved CBC and pipelined CFB and OFB over any block cipher
// table. The handler cuts the input into whole blocks, keeps partial ones
// and checks the output room; the modes process what they are given. Block
// lengths are 8 or 16 (the handler checks them against the cipher's).
#include <cstdint>

#include "support/memory.h"
#include "engines/status.h"
#include "core/info_type.h"
#include "veska/catalogue.h"
#include "veska/info.h"

namespace veska {

namespace {

using Block = const AlgaBlockCipherTable;

// One chain: the IV it restarts from, the running value and a work block,
// each b bytes.
struct Stream {
  unsigned char *iv;
  unsigned char *chain;
  unsigned char *work;
  std::uint32_t b;
};

struct CBCCtx {
  Stream s;
};
struct CFBCtx {
  Stream s;
  std::uint32_t transferSize;
};
struct ECBCtx {
  unsigned char *work;
  std::uint32_t b;
};
struct ThreeCtx {  // interleaved CBC, pipelined OFB
  Stream s[3];
  std::uint32_t next;
};
struct PipeCFBCtx {
  Stream s[3];
  std::uint32_t next;
  unsigned char *reg;
  std::uint32_t primed;
  std::uint32_t transferSize;
};

// ---- Buffers -------------------------------------------------------------------

int Alloc(unsigned char **p, std::uint32_t b) {
  *p = static_cast<unsigned char *>(T_malloc(b));
  return *p == nullptr ? ALG_ERR_MEMORY : 0;
}
void Free(unsigned char **p, std::uint32_t b) {
  VK_WipeAndFree(*p, b);
  *p = nullptr;
}

// Allocates the three buffers; iv and chain take the IV. Buffers allocated
// before a failure stay for the destructor.
int StreamInit(Stream *s, const unsigned char *iv, std::uint32_t b) {
  s->b = b;
  int status = Alloc(&s->iv, b);
  if (status == 0) status = Alloc(&s->chain, b);
  if (status == 0) status = Alloc(&s->work, b);
  if (status != 0) return status;
  T_memcpy(s->iv, iv, b);
  T_memcpy(s->chain, iv, b);
  return 0;
}
void StreamFree(Stream *s) {
  Free(&s->iv, s->b);
  Free(&s->chain, s->b);
  Free(&s->work, s->b);
}

// Stream i's IV: bits numbered from 0 at the least significant bit of the
// last byte; stream 1 inverts bits 0-9, stream 2 bits 10-19. b >= 8 here.
void DeriveIV(unsigned char *out, const unsigned char *iv, std::uint32_t b, int i) {
  T_memcpy(out, iv, b);
  if (b < 3) return;
  if (i == 1) {
    out[b - 1] ^= 0xFF;
    out[b - 2] ^= 0x03;
  } else if (i == 2) {
    out[b - 2] ^= 0xFC;
    out[b - 3] ^= 0x0F;
  }
}

const ITEM *IVOf(const void *info) { return static_cast<const ITEM *>(info); }
// The CFB records start with the IV ITEM.
const FeedbackIVParams *CFBOf(const void *info) { return static_cast<const FeedbackIVParams *>(info); }

bool IVUsable(const ITEM *iv) { return iv != nullptr && iv->data != nullptr && iv->len != 0 && iv->len <= 255; }

template <typename Ctx>
int Query(unsigned int *size, const void *, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = sizeof(Ctx);
  return 0;
}

template <typename Ctx>
int GetBlockLen(void *ctx, unsigned int *blockLen);
template <>
int GetBlockLen<ECBCtx>(void *ctx, unsigned int *blockLen) {
  auto *c = static_cast<ECBCtx *>(ctx);
  if (c->b == 0) return ALG_ERR_NOT_INITIALIZED;
  *blockLen = c->b;
  return 0;
}
template <typename Ctx>
int GetBlockLen(void *ctx, unsigned int *blockLen) {
  const Stream &s = *reinterpret_cast<Stream *>(ctx);  // every stream context starts with one
  if (s.b == 0) return ALG_ERR_NOT_INITIALIZED;
  *blockLen = s.b;
  return 0;
}

void XorInto(unsigned char *dst, const unsigned char *a, const unsigned char *b, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(a[i] ^ b[i]);
}

// ---- One-stream modes --------------------------------------------------------------

void OneDestroy(void *ctx) { StreamFree(static_cast<Stream *>(ctx)); }
int OneSetDestructor(ResizeContext *rc) {
  rc->destructor = OneDestroy;
  return 0;
}

int CBCInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *, VK_ExtendedError *,
            SurrenderContext *) {
  auto *c = static_cast<CBCCtx *>(ctx);
  T_memset(c, 0, sizeof *c);
  const ITEM *iv = IVOf(info);
  if (!IVUsable(iv)) return ALG_ERR_INFO;
  return StreamInit(&c->s, iv->data, iv->len);
}

int CFBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *, VK_ExtendedError *,
            SurrenderContext *) {
  auto *c = static_cast<CFBCtx *>(ctx);
  T_memset(c, 0, sizeof *c);
  const FeedbackIVParams *p = CFBOf(info);
  if (p == nullptr || !IVUsable(&p->iv)) return ALG_ERR_INFO;
  c->transferSize = p->transferSize;
  return StreamInit(&c->s, p->iv.data, p->iv.len);
}

// Only the iv fields change; the chains keep running until Final.
int OneResetIV(void *ctx, const void *ivInfo) {
  Stream *s = static_cast<Stream *>(ctx);
  const ITEM *iv = IVOf(ivInfo);
  if (iv == nullptr || iv->len != s->b || s->iv == nullptr) return ALG_ERR_LEN;
  T_memcpy(s->iv, iv->data, s->b);
  return 0;
}

int OneFinal(void *ctx, Block *, void *) {
  Stream *s = static_cast<Stream *>(ctx);
  T_memcpy(s->chain, s->iv, s->b);
  return 0;
}

// CBC over one stream: whole blocks only; the tail short of a block is left.
// Enciphers straight into out (safe in place: each byte is read before it
// is written).
void CBCEncryptBlock(Stream *s, unsigned char *, Block *t, void *bc, unsigned char *out, const unsigned char *in) {
  XorInto(out, in, s->chain, s->b);
  t->Encrypt(bc, out, out);
  T_memcpy(s->chain, out, s->b);
}
// Safe in place: the input block becomes the chain before out is written.
void CBCDecryptBlock(Stream *s, unsigned char *work, Block *t, void *bc, unsigned char *out,
                     const unsigned char *in) {
  T_memcpy(work, in, s->b);
  t->Decrypt(bc, work, work);
  XorInto(work, work, s->chain, s->b);
  T_memcpy(s->chain, in, s->b);
  T_memcpy(out, work, s->b);
}

template <bool kEncrypt>
int CBCUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
              unsigned int inLen, SurrenderContext *) {
  Stream *s = &static_cast<CBCCtx *>(ctx)->s;
  unsigned int blocks = inLen / s->b;
  for (unsigned int i = 0; i < blocks; ++i, in += s->b, out += s->b)
    (kEncrypt ? CBCEncryptBlock : CBCDecryptBlock)(s, s->work, t, bc, out, in);
  *outLen = blocks * s->b;
  return 0;
}

// Shifts a b-byte register left by one bit, the new bit entering at the
// bottom of the last byte.
void ShiftInBit(unsigned char *reg, std::uint32_t b, unsigned int bit) {
  for (std::uint32_t i = 0; i + 1 < b; ++i) reg[i] = static_cast<unsigned char>((reg[i] << 1) | (reg[i + 1] >> 7));
  reg[b - 1] = static_cast<unsigned char>((reg[b - 1] << 1) | bit);
}
void ShiftInByte(unsigned char *reg, std::uint32_t b, unsigned char byte) {
  T_memmove(reg, reg + 1, b - 1);
  reg[b - 1] = byte;
}

template <bool kEncrypt>
int CFBUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
              unsigned int inLen, SurrenderContext *) {
  auto *c = static_cast<CFBCtx *>(ctx);
  Stream *s = &c->s;
  if (c->transferSize == 1 || c->transferSize == 8) {
    for (unsigned int i = 0; i < inLen; ++i) {
      unsigned char x = in[i], y = 0;
      if (c->transferSize == 8) {
        t->Encrypt(bc, s->work, s->chain);
        y = static_cast<unsigned char>(x ^ s->work[0]);
        ShiftInByte(s->chain, s->b, kEncrypt ? y : x);
      } else {
        for (int bit = 7; bit >= 0; --bit) {
          t->Encrypt(bc, s->work, s->chain);
          unsigned int inBit = (x >> bit) & 1u, outBit = inBit ^ (s->work[0] >> 7);
          y = static_cast<unsigned char>(y | (outBit << bit));
          ShiftInBit(s->chain, s->b, kEncrypt ? outBit : inBit);
        }
      }
      out[i] = y;
    }
    *outLen = inLen;
    return 0;
  }
  unsigned int blocks = inLen / s->b;
  for (unsigned int n = 0; n < blocks; ++n, in += s->b, out += s->b) {
    t->Encrypt(bc, s->work, s->chain);
    for (std::uint32_t j = 0; j < s->b; ++j) {
      unsigned char x = in[j], y = static_cast<unsigned char>(x ^ s->work[j]);
      out[j] = y;
      s->chain[j] = kEncrypt ? y : x;
    }
  }
  *outLen = blocks * s->b;
  return 0;
}

int OFBUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
              unsigned int inLen, SurrenderContext *) {
  Stream *s = &static_cast<CBCCtx *>(ctx)->s;
  unsigned int blocks = inLen / s->b;
  for (unsigned int n = 0; n < blocks; ++n, in += s->b, out += s->b) {
    t->Encrypt(bc, s->chain, s->chain);
    XorInto(out, in, s->chain, s->b);
  }
  *outLen = blocks * s->b;
  return 0;
}

// ---- ECB ---------------------------------------------------------------------------------

void ECBDestroy(void *ctx) {
  auto *c = static_cast<ECBCtx *>(ctx);
  Free(&c->work, c->b);
}
int ECBSetDestructor(ResizeContext *rc) {
  rc->destructor = ECBDestroy;
  return 0;
}
int ECBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *, VK_ExtendedError *,
            SurrenderContext *) {
  auto *c = static_cast<ECBCtx *>(ctx);
  T_memset(c, 0, sizeof *c);
  if (info == nullptr) return ALG_ERR_INFO;
  std::uint32_t b = *static_cast<const unsigned int *>(info) & 0xFFu;
  if (b == 0) return ALG_ERR_INFO;
  c->b = b;
  return Alloc(&c->work, b);
}
int ECBResetIV(void *, const void *) { return ALG_ERR_NOT_SUPPORTED; }
template <bool kEncrypt>
int ECBUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
              unsigned int inLen, SurrenderContext *) {
  auto *c = static_cast<ECBCtx *>(ctx);
  unsigned int blocks = inLen / c->b;
  for (unsigned int n = 0; n < blocks; ++n, in += c->b, out += c->b) {
    T_memcpy(c->work, in, c->b);
    if (kEncrypt)
      t->Encrypt(bc, c->work, c->work);
    else
      t->Decrypt(bc, c->work, c->work);
    T_memcpy(out, c->work, c->b);
  }
  *outLen = blocks * c->b;
  return 0;
}
int ECBFinal(void *, Block *, void *) { return 0; }

// ---- Three-stream modes ------------------------------------------------------------------

template <typename Ctx>
int ThreeInit(Ctx *c, const unsigned char *iv, std::uint32_t b) {
  for (int i = 0; i < 3; ++i) {
    int status = StreamInit(&c->s[i], iv, b);
    if (status != 0) return status;
    DeriveIV(c->s[i].iv, iv, b, i);
    T_memcpy(c->s[i].chain, c->s[i].iv, b);
  }
  return 0;
}
template <typename Ctx>
int ThreeResetIV(void *ctx, const void *ivInfo) {
  auto *c = static_cast<Ctx *>(ctx);
  const ITEM *iv = IVOf(ivInfo);
  std::uint32_t b = c->s[0].b;
  if (iv == nullptr || iv->len != b || c->s[2].iv == nullptr) return ALG_ERR_LEN;
  for (int i = 0; i < 3; ++i) DeriveIV(c->s[i].iv, iv->data, b, i);
  return 0;
}
template <typename Ctx>
void ThreeRestart(Ctx *c) {
  for (int i = 0; i < 3; ++i) T_memcpy(c->s[i].chain, c->s[i].iv, c->s[i].b);
}
void ThreeDestroy(void *ctx) {
  auto *c = static_cast<ThreeCtx *>(ctx);
  for (int i = 0; i < 3; ++i) StreamFree(&c->s[i]);
}
int ThreeSetDestructor(ResizeContext *rc) {
  rc->destructor = ThreeDestroy;
  return 0;
}
std::uint32_t Advance(std::uint32_t *next) {
  std::uint32_t s = *next % 3;
  *next = (s + 1) % 3;
  return s;
}

int ThreeIVInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<ThreeCtx *>(ctx);
  T_memset(c, 0, sizeof *c);
  const ITEM *iv = IVOf(info);
  if (!IVUsable(iv)) return ALG_ERR_INFO;
  return ThreeInit(c, iv->data, iv->len);
}
int ThreeFinal(void *ctx, Block *, void *) {
  ThreeRestart(static_cast<ThreeCtx *>(ctx));
  return 0;
}

// Interleaved CBC: block n goes through stream n mod 3 (counted since
// Init), sharing stream 0's work block.
template <bool kEncrypt>
int InterleavedUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen,
                      const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  auto *c = static_cast<ThreeCtx *>(ctx);
  std::uint32_t b = c->s[0].b;
  unsigned int blocks = inLen / b;
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b)
    (kEncrypt ? CBCEncryptBlock : CBCDecryptBlock)(&c->s[Advance(&c->next)], c->s[0].work, t, bc, out, in);
  *outLen = blocks * b;
  return 0;
}

// Pipelined OFB: three keystreams served in turn.
int PipeOFBUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
                  unsigned int inLen, SurrenderContext *) {
  auto *c = static_cast<ThreeCtx *>(ctx);
  std::uint32_t b = c->s[0].b;
  unsigned int blocks = inLen / b;
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b) {
    Stream *s = &c->s[Advance(&c->next)];
    t->Encrypt(bc, s->chain, s->chain);
    XorInto(out, in, s->chain, b);
  }
  *outLen = blocks * b;
  return 0;
}

// Pipelined CFB: each stream's chain holds the encryption of the register
// as it stood three steps earlier; one shared register takes every
// ciphertext unit.
void PipeCFBDestroy(void *ctx) {
  auto *c = static_cast<PipeCFBCtx *>(ctx);
  for (int i = 0; i < 3; ++i) StreamFree(&c->s[i]);
  Free(&c->reg, c->s[0].b);
}
int PipeCFBSetDestructor(ResizeContext *rc) {
  rc->destructor = PipeCFBDestroy;
  return 0;
}
int PipeCFBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  auto *c = static_cast<PipeCFBCtx *>(ctx);
  T_memset(c, 0, sizeof *c);
  const FeedbackIVParams *p = CFBOf(info);
  if (p == nullptr || !IVUsable(&p->iv)) return ALG_ERR_INFO;
  c->transferSize = p->transferSize;
  std::uint32_t b = p->iv.len;
  int status = ThreeInit(c, p->iv.data, b);
  if (status == 0) status = Alloc(&c->reg, b);
  if (status != 0) return status;
  T_memcpy(c->reg, c->s[2].iv, b);
  return 0;
}
int PipeCFBFinal(void *ctx, Block *, void *) {
  auto *c = static_cast<PipeCFBCtx *>(ctx);
  ThreeRestart(c);
  T_memcpy(c->reg, c->s[2].iv, c->s[0].b);
  c->primed = 0;
  return 0;
}
template <bool kEncrypt>
int PipeCFBUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen, const unsigned char *in,
                  unsigned int inLen, SurrenderContext *) {
  auto *c = static_cast<PipeCFBCtx *>(ctx);
  std::uint32_t b = c->s[0].b;
  if (!c->primed) {
    for (int i = 0; i < 3; ++i) t->Encrypt(bc, c->s[i].chain, c->s[i].iv);
    c->primed = 1;
  }
  if (c->transferSize == 1 || c->transferSize == 8) {
    for (unsigned int i = 0; i < inLen; ++i) {
      unsigned char x = in[i], y = 0;
      if (c->transferSize == 8) {
        Stream *s = &c->s[Advance(&c->next)];
        y = static_cast<unsigned char>(x ^ s->chain[0]);
        ShiftInByte(c->reg, b, kEncrypt ? y : x);
        t->Encrypt(bc, s->chain, c->reg);
      } else {
        for (int bit = 7; bit >= 0; --bit) {
          Stream *s = &c->s[Advance(&c->next)];
          unsigned int inBit = (x >> bit) & 1u, outBit = inBit ^ (s->chain[0] >> 7);
          y = static_cast<unsigned char>(y | (outBit << bit));
          ShiftInBit(c->reg, b, kEncrypt ? outBit : inBit);
          t->Encrypt(bc, s->chain, c->reg);
        }
      }
      out[i] = y;
    }
    *outLen = inLen;
    return 0;
  }
  unsigned int blocks = inLen / b;
  for (unsigned int n = 0; n < blocks; ++n, in += b, out += b) {
    Stream *s = &c->s[Advance(&c->next)];
    for (std::uint32_t j = 0; j < b; ++j) {
      unsigned char x = in[j], y = static_cast<unsigned char>(x ^ s->chain[j]);
      out[j] = y;
      c->reg[j] = kEncrypt ? y : x;
    }
    t->Encrypt(bc, s->chain, c->reg);
  }
  *outLen = blocks * b;
  return 0;
}

}  // namespace

extern "C" {

const AlgaFeedbackTable A_CBC_ENCRYPT = {Query<CBCCtx>, CBCInit, OneResetIV, CBCUpdate<true>, OneFinal,
                                         GetBlockLen<CBCCtx>, OneSetDestructor};
const AlgaFeedbackTable A_CBC_DECRYPT = {Query<CBCCtx>, CBCInit, OneResetIV, CBCUpdate<false>, OneFinal,
                                         GetBlockLen<CBCCtx>, OneSetDestructor};
const AlgaFeedbackTable A_CFB_ENCRYPT = {Query<CFBCtx>, CFBInit, OneResetIV, CFBUpdate<true>, OneFinal,
                                         GetBlockLen<CFBCtx>, OneSetDestructor};
const AlgaFeedbackTable A_CFB_DECRYPT = {Query<CFBCtx>, CFBInit, OneResetIV, CFBUpdate<false>, OneFinal,
                                         GetBlockLen<CFBCtx>, OneSetDestructor};
const AlgaFeedbackTable A_ECB_ENCRYPT = {Query<ECBCtx>, ECBInit, ECBResetIV, ECBUpdate<true>, ECBFinal,
                                         GetBlockLen<ECBCtx>, ECBSetDestructor};
const AlgaFeedbackTable A_ECB_DECRYPT = {Query<ECBCtx>, ECBInit, ECBResetIV, ECBUpdate<false>, ECBFinal,
                                         GetBlockLen<ECBCtx>, ECBSetDestructor};
const AlgaFeedbackTable A_OFB = {Query<CBCCtx>, CBCInit, OneResetIV, OFBUpdate, OneFinal, GetBlockLen<CBCCtx>,
                                 OneSetDestructor};
const AlgaFeedbackTable A_CBC_INTER_LEAVED_ENCRYPT = {Query<ThreeCtx>,          ThreeIVInit,
                                                      ThreeResetIV<ThreeCtx>,   InterleavedUpdate<true>,
                                                      ThreeFinal,               GetBlockLen<ThreeCtx>,
                                                      ThreeSetDestructor};
const AlgaFeedbackTable A_CBC_INTER_LEAVED_DECRYPT = {Query<ThreeCtx>,          ThreeIVInit,
                                                      ThreeResetIV<ThreeCtx>,   InterleavedUpdate<false>,
                                                      ThreeFinal,               GetBlockLen<ThreeCtx>,
                                                      ThreeSetDestructor};
const AlgaFeedbackTable A_CFB_PIPELINED_ENCRYPT = {Query<PipeCFBCtx>,        PipeCFBInit,
                                                   ThreeResetIV<PipeCFBCtx>, PipeCFBUpdate<true>,
                                                   PipeCFBFinal,             GetBlockLen<PipeCFBCtx>,
                                                   PipeCFBSetDestructor};
const AlgaFeedbackTable A_CFB_PIPELINED_DECRYPT = {Query<PipeCFBCtx>,        PipeCFBInit,
                                                   ThreeResetIV<PipeCFBCtx>, PipeCFBUpdate<false>,
                                                   PipeCFBFinal,             GetBlockLen<PipeCFBCtx>,
                                                   PipeCFBSetDestructor};
const AlgaFeedbackTable A_OFB_PIPELINED = {Query<ThreeCtx>, ThreeIVInit, ThreeResetIV<ThreeCtx>, PipeOFBUpdate,
                                           ThreeFinal,      GetBlockLen<ThreeCtx>, ThreeSetDestructor};

extern const AlgorithmMethod AM_CBC_ENCRYPT = {&AIT_CBC, 1, nullptr, &A_CBC_ENCRYPT};
extern const AlgorithmMethod AM_CBC_DECRYPT = {&AIT_CBC, 0, nullptr, &A_CBC_DECRYPT};
extern const AlgorithmMethod AM_CFB_ENCRYPT = {&AIT_CFB, 1, nullptr, &A_CFB_ENCRYPT};
extern const AlgorithmMethod AM_CFB_DECRYPT = {&AIT_CFB, 0, nullptr, &A_CFB_DECRYPT};
extern const AlgorithmMethod AM_ECB_ENCRYPT = {&AIT_ECB, 1, nullptr, &A_ECB_ENCRYPT};
extern const AlgorithmMethod AM_ECB_DECRYPT = {&AIT_ECB, 0, nullptr, &A_ECB_DECRYPT};
extern const AlgorithmMethod AM_OFB_ENCRYPT = {&AIT_OFB, 1, nullptr, &A_OFB};
extern const AlgorithmMethod AM_OFB_DECRYPT = {&AIT_OFB, 0, nullptr, &A_OFB};
extern const AlgorithmMethod AM_CBC_INTER_LEAVED_ENCRYPT = {&AIT_CBC_INTER_LEAVED, 1, nullptr, &A_CBC_INTER_LEAVED_ENCRYPT};
extern const AlgorithmMethod AM_CBC_INTER_LEAVED_DECRYPT = {&AIT_CBC_INTER_LEAVED, 0, nullptr, &A_CBC_INTER_LEAVED_DECRYPT};
extern const AlgorithmMethod AM_CFB_PIPELINED_ENCRYPT = {&AIT_CFB_PIPELINED, 1, nullptr, &A_CFB_PIPELINED_ENCRYPT};
extern const AlgorithmMethod AM_CFB_PIPELINED_DECRYPT = {&AIT_CFB_PIPELINED, 0, nullptr, &A_CFB_PIPELINED_DECRYPT};
extern const AlgorithmMethod AM_OFB_PIPELINED_ENCRYPT = {&AIT_OFB_PIPELINED, 1, nullptr, &A_OFB_PIPELINED};
extern const AlgorithmMethod AM_OFB_PIPELINED_DECRYPT = {&AIT_OFB_PIPELINED, 0, nullptr, &A_OFB_PIPELINED};

}  // extern "C"

}  // namespace veska
