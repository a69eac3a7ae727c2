// Random methods: adapters from the random slot order to the digest-counter
// generators (MD2, MD5), the older _2X generators and the SHA-1 generator.
#include "engines/digest_random_2x.h"
#include "engines/md2.h"
#include "engines/md2_random.h"
#include "engines/md5.h"
#include "engines/md5_random.h"
#include "engines/sha_random.h"
#include "core/info_type.h"
#include "methods/random_methods.h"
#include "veska/catalogue.h"

namespace veska {

namespace {

// MD2 and MD5 digest-counter generators: the engines cannot fail.
template <typename Ctx, unsigned int kSize, void (*Init)(Ctx *),
          void (*Update)(Ctx *, const unsigned char *, unsigned int),
          void (*Generate)(Ctx *, unsigned char *, unsigned int)>
struct CounterGenerator {
  // The size comes from a constant, not from sizeof(Ctx), so kSize must be at least the size of
  // Ctx: the other slots cast the allocated memory to that type.
  static int Query(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
    *size = kSize;
    return 0;
  }
  static int InitSlot(void *ctx, const void *, const AlgorithmMethod *, VK_ExtendedError *,
                      SurrenderContext *) {
    // The info argument is ignored, as these generators take no parameters. Seeding is done
    // separately through UpdateSlot.
    Init(static_cast<Ctx *>(ctx));
    return 0;
  }
  static int UpdateSlot(void *ctx, const unsigned char *seed, unsigned int len,
                        SurrenderContext *) {
    Update(static_cast<Ctx *>(ctx), seed, len);
    return 0;
  }
  static int GenerateSlot(void *ctx, unsigned char *out, unsigned int len, SurrenderContext *) {
    Generate(static_cast<Ctx *>(ctx), out, len);
    return 0;
  }
  // A null SetContextDestructor means there is no cleanup to register, so code that walks these
  // tables must test the slot before calling it.
  static constexpr AlgaRandomTable kTable = {
      .Query = Query,
      .Init = InitSlot,
      .Update = UpdateSlot,
      .GenerateBytes = GenerateSlot,
      .SetContextDestructor = nullptr,
  };
};

using MD2Generator = CounterGenerator<MD2RandomContext, A_MD2_RANDOM_CONTEXT_SIZE, A_MD2RandomInit,
                                      A_MD2RandomUpdate, A_MD2RandomGenerateBytes>;
using MD5Generator = CounterGenerator<MD5RandomContext, A_MD5_RANDOM_CONTEXT_SIZE, A_MD5RandomInit,
                                      A_MD5RandomUpdate, A_MD5RandomGenerateBytes>;

// ---- SHA-1 generator ------------------------------------------------------------

void SHARandomDestroy(void *ctx) {
  // Tolerates a null context, which is then not passed to the engine.
  if (ctx != nullptr) A_SHARandomContextDestroy(static_cast<SHARandomContext *>(ctx));
}
int SHASetDestructor(ResizeContext *rc) {
  rc->destructor = SHARandomDestroy;
  return 0;
}
int SHAQuery(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = A_SHA_RANDOM_CONTEXT_SIZE;
  return 0;
}
int SHAInit(void *ctx, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
            SurrenderContext *) {
  // Unlike the digest-counter adapters, this one reads info, as generator parameters, and can
  // fail. The pointer is passed on unchecked by this adapter, and the engine's status is returned.
  return A_SHARandomInit(static_cast<SHARandomContext *>(ctx),
                         static_cast<const SHARandomParams *>(info));
}
int SHAUpdate(void *ctx, const unsigned char *seed, unsigned int len, SurrenderContext *) {
  // The engine's update returns nothing, so seeding reports success whatever the seed.
  A_SHARandomUpdate(static_cast<SHARandomContext *>(ctx), seed, len);
  return 0;
}
int SHAGenerate(void *ctx, unsigned char *out, unsigned int len, SurrenderContext *) {
  // Generation can fail here, so the status must be passed up and the output used only on success.
  return A_SHARandomGenerateBytes(static_cast<SHARandomContext *>(ctx), out, len);
}

// ---- The older generators (_2X): the generator record, its three
// 16-byte buffers (state, output, work), then the digest's context. -------------

template <typename DigestCtx>
struct Context2X {
  // The digest adapters cast the pointer they receive to the whole Context2X. A pointer to the
  // generator meets that cast only while this member stays first, because then both have the same
  // address.
  DigestRandomContext_2X generator;
  // 3 * 16 = 48 bytes. The 16 is the digest length of both MD2 and MD5 and must match the length
  // given to A_DigestRandomInit_2X; a longer digest would need larger buffers.
  unsigned char buffers[3 * 16];
  DigestCtx digest;
};

// Binds one digest's three functions to the shared _2X generator. The generator reaches the digest
// through kOps alone, so it needs no knowledge of the digest's context type.
template <typename DigestCtx, void (*DInit)(DigestCtx *),
          void (*DUpdate)(DigestCtx *, const unsigned char *, unsigned int),
          void (*DFinal)(DigestCtx *, unsigned char *)>
struct Generator2X {
  using Ctx = Context2X<DigestCtx>;
  // ctx must be the full record, not the digest's own context: the digest is found at its offset
  // inside Context2X.
  static void DigestUpdate(void *ctx, const unsigned char *data, unsigned int len) {
    DUpdate(&static_cast<Ctx *>(ctx)->digest, data, len);
  }
  static void DigestFinal(void *ctx, unsigned char *out) {
    DFinal(&static_cast<Ctx *>(ctx)->digest, out);
  }
  // There is one table per digest with static lifetime, so a context can hold its address for as
  // long as it exists.
  static constexpr DigestOps kOps = {DigestUpdate, DigestFinal};

  // Prepares the record in place and returns the same pointer, typed. The generator is given the
  // buffers once, here, and later calls pass it just the generator record, so a context should
  // stay at the address where it was initialised; a byte copy would still refer to the old
  // buffers.
  static Ctx *Init(void *context) {
    Ctx *ctx = static_cast<Ctx *>(context);
    A_DigestRandomInit_2X(&ctx->generator, 16, ctx->buffers);
    DInit(&ctx->digest);
    // Set after A_DigestRandomInit_2X so that nothing the initialisation writes to the generator
    // can overwrite it. Without ops the generator has no way to reach its digest.
    ctx->generator.ops = &kOps;
    return ctx;
  }
  // Init must have run on this context first. The returned pointer is the context itself, which
  // the exported routines hand back and the table slots discard.
  static Ctx *Update(void *context, const unsigned char *seed, unsigned int len) {
    A_DigestRandomUpdate_2X(&static_cast<Ctx *>(context)->generator, seed, len);
    return static_cast<Ctx *>(context);
  }
  static Ctx *Generate(void *context, unsigned char *out, unsigned int len) {
    A_DigestRandomGenerateBytes_2X(&static_cast<Ctx *>(context)->generator, out, len);
    return static_cast<Ctx *>(context);
  }

  // Covers the generator record, the 48 bytes of buffers and the digest context in one allocation,
  // so the caller provides no separate memory for them.
  static int Query(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
    *size = sizeof(Ctx);
    return 0;
  }
  static int InitSlot(void *ctx, const void *, const AlgorithmMethod *, VK_ExtendedError *,
                      SurrenderContext *) {
    // The slot form differs from Init in its signature and in returning a status; the work is the
    // same, so both routes produce equal contexts.
    Init(ctx);
    return 0;
  }
  static int UpdateSlot(void *ctx, const unsigned char *seed, unsigned int len,
                        SurrenderContext *) {
    Update(ctx, seed, len);
    return 0;
  }
  static int GenerateSlot(void *ctx, unsigned char *out, unsigned int len, SurrenderContext *) {
    Generate(ctx, out, len);
    return 0;
  }
  static constexpr AlgaRandomTable kTable = {
      .Query = Query,
      .Init = InitSlot,
      .Update = UpdateSlot,
      .GenerateBytes = GenerateSlot,
      .SetContextDestructor = nullptr,
  };
};

using MD2Generator2X = Generator2X<A_MD2_CTX, A_MD2Init, A_MD2Update, A_MD2Final>;
using MD5Generator2X = Generator2X<A_MD5_CTX, A_MD5Init, A_MD5Update, A_MD5Final>;

}  // namespace

// The digest adapters the _2X generators drive their digests through, and
// the generator routines over a caller-supplied context of the Query size.
void A_MD2RandomDigestUpdate_2X(void *ctx, const unsigned char *data, unsigned int len) {
  // ctx has to be a record set up by A_MD2RandomInit_2X. The MD5 adapters look for their digest in
  // a different record type, so contexts of the two families must not be mixed.
  MD2Generator2X::DigestUpdate(ctx, data, len);
}
void A_MD2RandomDigestFinal_2X(void *ctx, unsigned char *out) {
  MD2Generator2X::DigestFinal(ctx, out);
}
void A_MD5RandomDigestUpdate_2X(void *ctx, const unsigned char *data, unsigned int len) {
  MD5Generator2X::DigestUpdate(ctx, data, len);
}
void A_MD5RandomDigestFinal_2X(void *ctx, unsigned char *out) {
  MD5Generator2X::DigestFinal(ctx, out);
}

// The caller supplies the memory, at least as large as the matching Query reports, and keeps
// ownership of it; the result is that same pointer.
void *A_MD2RandomInit_2X(void *ctx) { return MD2Generator2X::Init(ctx); }
void *A_MD2RandomUpdate_2X(void *ctx, const unsigned char *seed, unsigned int len) {
  return MD2Generator2X::Update(ctx, seed, len);
}
void *A_MD2RandomGenerateBytes_2X(void *ctx, unsigned char *out, unsigned int len) {
  return MD2Generator2X::Generate(ctx, out, len);
}
void *A_MD5RandomInit_2X(void *ctx) { return MD5Generator2X::Init(ctx); }
void *A_MD5RandomUpdate_2X(void *ctx, const unsigned char *seed, unsigned int len) {
  return MD5Generator2X::Update(ctx, seed, len);
}
void *A_MD5RandomGenerateBytes_2X(void *ctx, unsigned char *out, unsigned int len) {
  return MD5Generator2X::Generate(ctx, out, len);
}

const AlgaRandomTable A_MD2_RANDOM = MD2Generator::kTable;
const AlgaRandomTable A_MD5_RANDOM = MD5Generator::kTable;
const AlgaRandomTable A_MD2_RANDOM_2X = MD2Generator2X::kTable;
const AlgaRandomTable A_MD5_RANDOM_2X = MD5Generator2X::kTable;
// The one random table here with a destructor slot filled in, so its contexts need the registered
// cleanup to be run.
const AlgaRandomTable A_SHA_RANDOM = {
    .Query = SHAQuery,
    .Init = SHAInit,
    .Update = SHAUpdate,
    .GenerateBytes = SHAGenerate,
    .SetContextDestructor = SHASetDestructor,
};

extern "C" const AlgorithmMethod AM_MD2_RANDOM = {&AIT_MD2Random, 0, nullptr, &A_MD2_RANDOM};
// Shares its algorithm identifier with AM_MD2_RANDOM and differs in the table. The two use
// different context layouts, so a context initialised through one must not be passed to the other;
// the MD5 pair follows the same rule.
extern "C" const AlgorithmMethod AM_MD2_RANDOM_2X = {&AIT_MD2Random, 0, nullptr, &A_MD2_RANDOM_2X};
extern "C" const AlgorithmMethod AM_MD5_RANDOM = {&AIT_MD5Random, 0, nullptr, &A_MD5_RANDOM};
extern "C" const AlgorithmMethod AM_MD5_RANDOM_2X = {&AIT_MD5Random, 0, nullptr, &A_MD5_RANDOM_2X};
extern "C" const AlgorithmMethod AM_SHA_RANDOM = {&AIT_SHARandom, 0, nullptr, &A_SHA_RANDOM};

}  // namespace veska
