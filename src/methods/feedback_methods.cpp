// The feedback-mode methods: tables whose slots run the modes of
// engines/feedback_modes over the block cipher table the handler passes.
// Block lengths are 8 or 16 (the handler checks them against the cipher's).
#include <cstdint>

#include "engines/feedback_modes.h"
#include "engines/status.h"
#include "core/info_type.h"
#include "veska/catalogue.h"
#include "veska/info.h"

namespace veska {

namespace {

using Block = const AlgaBlockCipherTable;

// Bundles the cipher's two block functions with its context. Both directions go in because the
// mode, not this adapter, decides which one it calls. The bundle is built afresh for an update and
// is gone when that call returns, so a mode must not keep its address.
A_BlockCipher CipherOf(Block *t, void *bc) { return {t->Encrypt, t->Decrypt, bc}; }

// This is a cast without a check: a null info stays null, and the callers test for it before
// reading the item.
const ITEM *IVOf(const void *info) { return static_cast<const ITEM *>(info); }
// The CFB records start with the IV ITEM.
const FeedbackIVParams *CFBOf(const void *info) {
  return static_cast<const FeedbackIVParams *>(info);
}

// The size must be that of the same context type the table's other slots cast to, so a table has
// to name one Ctx throughout. The info argument is not looked at here; an unusable IV can first be
// reported by Init.
template <typename Ctx>
int Query(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
          VK_ExtendedError *) {
  *size = sizeof(Ctx);
  return 0;
}

// Overload resolution on the context type finds the block length, which lets GetBlockLen be a
// single template. A new context type needs its own overload here.
std::uint32_t BlockOf(const A_CBCContext *c) { return c->s.b; }
std::uint32_t BlockOf(const A_CFBContext *c) { return c->s.b; }
std::uint32_t BlockOf(const A_ECBContext *c) { return c->b; }
// With several streams, the length is read from stream 0 and stands for the whole context.
std::uint32_t BlockOf(const A_ThreeStreamContext *c) { return c->s[0].b; }
std::uint32_t BlockOf(const A_PipelinedCFBContext *c) { return c->s[0].b; }

template <typename Ctx>
int GetBlockLen(void *ctx, unsigned int *blockLen) {
  std::uint32_t b = BlockOf(static_cast<const Ctx *>(ctx));
  // A block length of 0 marks a context whose Init has not set it, so the caller gets an error and
  // *blockLen is left alone. A context set up for 16-byte blocks reports 16.
  if (b == 0) return ALG_ERR_NOT_INITIALIZED;
  *blockLen = b;
  return 0;
}

// ---- Init ----------------------------------------------------------------------

int CBCInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  const ITEM *iv = IVOf(info);
  // A missing info becomes a null pointer with length 0 instead of being dereferenced. Judging the
  // IV is left to the engine, whose status is returned unchanged.
  return A_CBCInit(static_cast<A_CBCContext *>(ctx), iv != nullptr ? iv->data : nullptr,
                   iv != nullptr ? iv->len : 0);
}

int CFBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  const FeedbackIVParams *p = CFBOf(info);
  // The IV and the transfer size come from one record, so a null info turns into a null IV, length
  // 0 and transfer size 0 together, and the engine decides the status.
  return A_CFBInit(static_cast<A_CFBContext *>(ctx), p != nullptr ? p->iv.data : nullptr,
                   p != nullptr ? p->iv.len : 0, p != nullptr ? p->transferSize : 0);
}

// The record is the block length in the low 8 bits of an unsigned word.
int ECBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  // The mask drops the upper 24 bits: a word of 0x0108 gives 0x08, a block length of 8. A null
  // info gives 0, which is passed to the engine like another length.
  return A_ECBInit(static_cast<A_ECBContext *>(ctx),
                   info != nullptr ? *static_cast<const unsigned int *>(info) & 0xFFu : 0);
}

int ThreeIVInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  const ITEM *iv = IVOf(info);
  // The IV item is handed over whole, with its full length; this adapter does not divide it among
  // the streams.
  return A_ThreeStreamInit(static_cast<A_ThreeStreamContext *>(ctx),
                           iv != nullptr ? iv->data : nullptr, iv != nullptr ? iv->len : 0);
}

int PipeCFBInit(void *ctx, const void *, const void *info, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  const FeedbackIVParams *p = CFBOf(info);
  // Same unpacking as CFBInit, but for a context that holds several streams, so the two Init
  // functions are not interchangeable.
  return A_PipelinedCFBInit(static_cast<A_PipelinedCFBContext *>(ctx),
                            p != nullptr ? p->iv.data : nullptr, p != nullptr ? p->iv.len : 0,
                            p != nullptr ? p->transferSize : 0);
}

// ---- IV, Final, destructors ------------------------------------------------------

// Only the iv fields change; the chains keep running until Final.
template <typename Ctx>
int OneResetIV(void *ctx, const void *ivInfo) {
  const ITEM *iv = IVOf(ivInfo);
  // Works for the contexts whose s is one stream, namely those of CBC, CFB and OFB. A null info is
  // passed on as an empty IV, and the engine's verdict is returned.
  return A_StreamResetIV(&static_cast<Ctx *>(ctx)->s, iv != nullptr ? iv->data : nullptr,
                         iv != nullptr ? iv->len : 0);
}
template <typename Ctx>
int ThreeResetIV(void *ctx, const void *ivInfo) {
  const ITEM *iv = IVOf(ivInfo);
  // Here s is the set of streams, so it is passed as it stands, without taking the address of a
  // single one. Interleaved CBC, pipelined OFB and pipelined CFB share this slot.
  return A_ThreeStreamResetIV(static_cast<Ctx *>(ctx)->s, iv != nullptr ? iv->data : nullptr,
                              iv != nullptr ? iv->len : 0);
}
// ECB has no IV, so the request is refused with an error and not silently accepted.
int ECBResetIV(void *, const void *) { return ALG_ERR_NOT_SUPPORTED; }

// Final writes no output; it restarts the stream. Since ResetIV leaves the running chain alone, a
// caller that wants the next message to begin from a new IV sets the IV and then runs Final.
template <typename Ctx>
int OneFinal(void *ctx, Block *, void *) {
  A_StreamRestart(&static_cast<Ctx *>(ctx)->s);
  return 0;
}
int ThreeFinal(void *ctx, Block *, void *) {
  A_ThreeStreamRestart(static_cast<A_ThreeStreamContext *>(ctx));
  return 0;
}
// Pipelined CFB has its own context type and therefore its own restart routine; ThreeFinal would
// cast the context to the wrong type.
int PipeCFBFinal(void *ctx, Block *, void *) {
  A_PipelinedCFBRestart(static_cast<A_PipelinedCFBContext *>(ctx));
  return 0;
}
// ECB carries no chain from block to block, so there is nothing to restart and the context is left
// as it is.
int ECBFinal(void *, Block *, void *) { return 0; }

// Gives the single-stream contexts a destroy function of the typed form that DestroySlot expects;
// the other contexts have engine functions of that form already.
template <typename Ctx>
void OneDestroy(Ctx *c) {
  A_StreamDestroy(&c->s);
}
// Bridges the untyped destructor signature to a typed destroy function. As both are template
// arguments, each pairing becomes a separate function and no extra data has to travel with the
// context.
template <typename Ctx, void (*Destroy)(Ctx *)>
void DestroySlot(void *ctx) {
  Destroy(static_cast<Ctx *>(ctx));
}
template <typename Ctx, void (*Destroy)(Ctx *)>
int SetDestructor(ResizeContext *rc) {
  // The destructor is recorded here, not run. Ctx must be the type whose size Query reported, or
  // the destroy function would work on the wrong layout.
  rc->destructor = DestroySlot<Ctx, Destroy>;
  return 0;
}

// ---- Updates ---------------------------------------------------------------------

template <typename Ctx, bool kEncrypt,
          void (*Run)(Ctx *, const A_BlockCipher &, bool, unsigned char *, unsigned int *,
                      const unsigned char *, unsigned int)>
int Update(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen,
           const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  // The direction is fixed when the table is instantiated, so the caller cannot change it per
  // call. The engine returns nothing, which is why the slot reports success unconditionally. The
  // cipher bundle is a temporary that lasts until Run returns.
  Run(static_cast<Ctx *>(ctx), CipherOf(t, bc), kEncrypt, out, outLen, in, inLen);
  return 0;
}
// The output-feedback modes work alike in both directions.
template <typename Ctx, void (*Run)(Ctx *, const A_BlockCipher &, unsigned char *, unsigned int *,
                                    const unsigned char *, unsigned int)>
int KeystreamUpdate(void *ctx, Block *t, void *bc, unsigned char *out, unsigned int *outLen,
                    const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  // No direction is passed because output feedback combines the data with the same keystream
  // either way: applying it again from the same IV restores the input.
  Run(static_cast<Ctx *>(ctx), CipherOf(t, bc), out, outLen, in, inLen);
  return 0;
}

// Only the Update slot depends on kEncrypt; the setup, IV, restart and destructor slots are the
// same functions in both directions.
template <bool kEncrypt>
constexpr AlgaFeedbackTable kCBC = {
    .Query = Query<A_CBCContext>,
    .Init = CBCInit,
    .ResetIV = OneResetIV<A_CBCContext>,
    .Update = Update<A_CBCContext, kEncrypt, A_CBCUpdate>,
    .Final = OneFinal<A_CBCContext>,
    .GetBlockLen = GetBlockLen<A_CBCContext>,
    .SetContextDestructor = SetDestructor<A_CBCContext, OneDestroy<A_CBCContext>>,
};
template <bool kEncrypt>
constexpr AlgaFeedbackTable kCFB = {
    .Query = Query<A_CFBContext>,
    .Init = CFBInit,
    .ResetIV = OneResetIV<A_CFBContext>,
    .Update = Update<A_CFBContext, kEncrypt, A_CFBUpdate>,
    .Final = OneFinal<A_CFBContext>,
    .GetBlockLen = GetBlockLen<A_CFBContext>,
    .SetContextDestructor = SetDestructor<A_CFBContext, OneDestroy<A_CFBContext>>,
};
// ECB stands apart in three slots: Init takes a block length where the others take an IV, ResetIV
// is refused, and Final does nothing.
template <bool kEncrypt>
constexpr AlgaFeedbackTable kECB = {
    .Query = Query<A_ECBContext>,
    .Init = ECBInit,
    .ResetIV = ECBResetIV,
    .Update = Update<A_ECBContext, kEncrypt, A_ECBUpdate>,
    .Final = ECBFinal,
    .GetBlockLen = GetBlockLen<A_ECBContext>,
    .SetContextDestructor = SetDestructor<A_ECBContext, A_ECBDestroy>,
};
template <bool kEncrypt>
constexpr AlgaFeedbackTable kInterleavedCBC = {
    .Query = Query<A_ThreeStreamContext>,
    .Init = ThreeIVInit,
    .ResetIV = ThreeResetIV<A_ThreeStreamContext>,
    .Update = Update<A_ThreeStreamContext, kEncrypt, A_InterleavedCBCUpdate>,
    .Final = ThreeFinal,
    .GetBlockLen = GetBlockLen<A_ThreeStreamContext>,
    .SetContextDestructor = SetDestructor<A_ThreeStreamContext, A_ThreeStreamDestroy>,
};
// The IV reset is shared with the three-stream modes, but Init, Final and the destructor are tied
// to A_PipelinedCFBContext and must change together with it.
template <bool kEncrypt>
constexpr AlgaFeedbackTable kPipelinedCFB = {
    .Query = Query<A_PipelinedCFBContext>,
    .Init = PipeCFBInit,
    .ResetIV = ThreeResetIV<A_PipelinedCFBContext>,
    .Update = Update<A_PipelinedCFBContext, kEncrypt, A_PipelinedCFBUpdate>,
    .Final = PipeCFBFinal,
    .GetBlockLen = GetBlockLen<A_PipelinedCFBContext>,
    .SetContextDestructor = SetDestructor<A_PipelinedCFBContext, A_PipelinedCFBDestroy>,
};

}  // namespace

const AlgaFeedbackTable A_CBC_ENCRYPT = kCBC<true>;
const AlgaFeedbackTable A_CBC_DECRYPT = kCBC<false>;
const AlgaFeedbackTable A_CFB_ENCRYPT = kCFB<true>;
const AlgaFeedbackTable A_CFB_DECRYPT = kCFB<false>;
const AlgaFeedbackTable A_ECB_ENCRYPT = kECB<true>;
const AlgaFeedbackTable A_ECB_DECRYPT = kECB<false>;
// Output feedback borrows CBC's context and Init, as it too needs just an IV and one running
// stream. One table serves both directions. If OFB ever gets its own context, the Query, Init,
// Update, Final and destructor slots must move to it together.
const AlgaFeedbackTable A_OFB = {
    .Query = Query<A_CBCContext>,
    .Init = CBCInit,
    .ResetIV = OneResetIV<A_CBCContext>,
    .Update = KeystreamUpdate<A_CBCContext, A_OFBUpdate>,
    .Final = OneFinal<A_CBCContext>,
    .GetBlockLen = GetBlockLen<A_CBCContext>,
    .SetContextDestructor = SetDestructor<A_CBCContext, OneDestroy<A_CBCContext>>,
};
const AlgaFeedbackTable A_CBC_INTER_LEAVED_ENCRYPT = kInterleavedCBC<true>;
const AlgaFeedbackTable A_CBC_INTER_LEAVED_DECRYPT = kInterleavedCBC<false>;
const AlgaFeedbackTable A_CFB_PIPELINED_ENCRYPT = kPipelinedCFB<true>;
const AlgaFeedbackTable A_CFB_PIPELINED_DECRYPT = kPipelinedCFB<false>;
// Shares its context and Init with interleaved CBC; the Update slot is what makes it output
// feedback.
const AlgaFeedbackTable A_OFB_PIPELINED = {
    .Query = Query<A_ThreeStreamContext>,
    .Init = ThreeIVInit,
    .ResetIV = ThreeResetIV<A_ThreeStreamContext>,
    .Update = KeystreamUpdate<A_ThreeStreamContext, A_PipelinedOFBUpdate>,
    .Final = ThreeFinal,
    .GetBlockLen = GetBlockLen<A_ThreeStreamContext>,
    .SetContextDestructor = SetDestructor<A_ThreeStreamContext, A_ThreeStreamDestroy>,
};

// The second field is 1 for encryption and 0 for decryption. It has to agree with the table beside
// it, because the direction actually run is the one built into that table.
extern "C" const AlgorithmMethod AM_CBC_ENCRYPT = {&AIT_CBC, 1, nullptr, &A_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_CBC_DECRYPT = {&AIT_CBC, 0, nullptr, &A_CBC_DECRYPT};
extern "C" const AlgorithmMethod AM_CFB_ENCRYPT = {&AIT_CFB, 1, nullptr, &A_CFB_ENCRYPT};
extern "C" const AlgorithmMethod AM_CFB_DECRYPT = {&AIT_CFB, 0, nullptr, &A_CFB_DECRYPT};
extern "C" const AlgorithmMethod AM_ECB_ENCRYPT = {&AIT_ECB, 1, nullptr, &A_ECB_ENCRYPT};
extern "C" const AlgorithmMethod AM_ECB_DECRYPT = {&AIT_ECB, 0, nullptr, &A_ECB_DECRYPT};
// Both OFB methods point at the same table, so the direction flag is the sole difference between
// them.
extern "C" const AlgorithmMethod AM_OFB_ENCRYPT = {&AIT_OFB, 1, nullptr, &A_OFB};
extern "C" const AlgorithmMethod AM_OFB_DECRYPT = {&AIT_OFB, 0, nullptr, &A_OFB};
extern "C" const AlgorithmMethod AM_CBC_INTER_LEAVED_ENCRYPT = {&AIT_CBC_INTER_LEAVED, 1, nullptr,
                                                                &A_CBC_INTER_LEAVED_ENCRYPT};
extern "C" const AlgorithmMethod AM_CBC_INTER_LEAVED_DECRYPT = {&AIT_CBC_INTER_LEAVED, 0, nullptr,
                                                                &A_CBC_INTER_LEAVED_DECRYPT};
extern "C" const AlgorithmMethod AM_CFB_PIPELINED_ENCRYPT = {&AIT_CFB_PIPELINED, 1, nullptr,
                                                             &A_CFB_PIPELINED_ENCRYPT};
extern "C" const AlgorithmMethod AM_CFB_PIPELINED_DECRYPT = {&AIT_CFB_PIPELINED, 0, nullptr,
                                                             &A_CFB_PIPELINED_DECRYPT};
extern "C" const AlgorithmMethod AM_OFB_PIPELINED_ENCRYPT = {&AIT_OFB_PIPELINED, 1, nullptr,
                                                             &A_OFB_PIPELINED};
extern "C" const AlgorithmMethod AM_OFB_PIPELINED_DECRYPT = {&AIT_OFB_PIPELINED, 0, nullptr,
                                                             &A_OFB_PIPELINED};

}  // namespace veska
