// Digest methods: adapters from the digest slot order to the MD2, MD5,
// SHA-1, MD and MAC engines.
#include "engines/mac.h"
#include "engines/md.h"
#include "engines/md2.h"
#include "engines/md5.h"
#include "engines/sha1.h"
#include "engines/status.h"
#include "core/info_type.h"
#include "methods/digest_methods.h"
#include "veska/catalogue.h"

namespace veska {

namespace {

// One adapter set per digest engine. The 16-byte digests report their length
// before checking the room; SHA-1 reports it only when it writes.
template <typename Ctx, void (*Init)(Ctx *),
          void (*Update)(Ctx *, const unsigned char *, unsigned int),
          void (*Final)(Ctx *, unsigned char *), unsigned int kDigestLen>
struct Digest {
  static int Query(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
    *size = sizeof(Ctx);
    return 0;
  }
  static int InitSlot(void *ctx, const void *, const AlgorithmMethod *, VK_ExtendedError *,
                      SurrenderContext *) {
    Init(static_cast<Ctx *>(ctx));
    return 0;
  }
  static int UpdateSlot(void *ctx, const unsigned char *in, unsigned int len, SurrenderContext *) {
    Update(static_cast<Ctx *>(ctx), in, len);
    return 0;
  }
  static int FinalSlot(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                       SurrenderContext *) {
    if (kDigestLen == 16) *outLen = kDigestLen;
    // A short buffer is refused before Final runs, so the context is still unfinished and the
    // caller can come back with more room. With maxOut 16, MD5 goes on to write its digest, while
    // SHA-1 needs 20 and stops here.
    if (maxOut < kDigestLen) return ALG_ERR_OUTPUT_LEN;
    Final(static_cast<Ctx *>(ctx), out);
    *outLen = kDigestLen;
    return 0;
  }
  static int MaxOutputLen(void *, unsigned int *outLen) {
    *outLen = kDigestLen;
    return 0;
  }
  // Init alone, for a context of Query's size.
  static void Start(void *ctx) { Init(static_cast<Ctx *>(ctx)); }
  static constexpr AlgaDigestTable kTable = {
      .Query = Query,
      .Init = InitSlot,
      .Update = UpdateSlot,
      .Final = FinalSlot,
      .GetMaxOutputLen = MaxOutputLen,
  };
};

using MD2 = Digest<A_MD2_CTX, A_MD2Init, A_MD2Update, A_MD2Final, 16>;
using MD5 = Digest<A_MD5_CTX, A_MD5Init, A_MD5Update, A_MD5Final, 16>;
using SHA = Digest<A_SHA_CTX, A_SHAInit, A_SHAUpdate, A_SHAFinal, 20>;
using MD = Digest<A_MD_CTX, A_MDInit, A_MDUpdate, A_MDFinal, 16>;

// The MAC's info is its length; the context holds it.
unsigned int MACLen(const void *info) { return *static_cast<const unsigned int *>(info); }

// The context size depends on the MAC length, so info must point to that length. A zero size from
// the engine means failure and becomes ALG_ERR_MEMORY; *size has been set to zero by then.
int MACQuery(unsigned int *size, const void *info, const AlgorithmMethod *, VK_ExtendedError *) {
  *size = A_MACContextSize(MACLen(info));
  return *size == 0 ? ALG_ERR_MEMORY : 0;
}
int MACInit(void *ctx, const void *info, const AlgorithmMethod *, VK_ExtendedError *,
            SurrenderContext *) {
  // The length is read from info a second time, so it must still be the value MACQuery sized the
  // context for.
  A_MACInit(static_cast<unsigned char *>(ctx), MACLen(info));
  return 0;
}
int MACUpdate(void *ctx, const unsigned char *in, unsigned int len, SurrenderContext *) {
  A_MACUpdate(static_cast<unsigned char *>(ctx), in, len);
  return 0;
}
int MACFinal(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
             SurrenderContext *) {
  // The room check and the output length are left to the engine, which is handed both outLen and
  // maxOut.
  return A_MACFinal(static_cast<unsigned char *>(ctx), out, outLen, maxOut);
}
// Callers get an error here and *outLen stays as it was, so they can't size a MAC buffer through
// this slot.
int MACMaxOutputLen(void *, unsigned int *) { return ALG_ERR_NOT_SUPPORTED; }

}  // namespace

// StartFor recognises the built-in digests by the addresses of these objects. A method record that
// pointed at a kTable member instead would still work, but would lose the shortcut in
// DigestChoose.
const AlgaDigestTable A_MD2_DIGEST = MD2::kTable;
const AlgaDigestTable A_MD5_DIGEST = MD5::kTable;
const AlgaDigestTable A_SHA_DIGEST = SHA::kTable;
const AlgaDigestTable A_MD_DIGEST = MD::kTable;
const AlgaDigestTable A_MAC_DIGEST = {
    .Query = MACQuery,
    .Init = MACInit,
    .Update = MACUpdate,
    .Final = MACFinal,
    .GetMaxOutputLen = MACMaxOutputLen,
};

namespace {

// The engine start of a built-in digest table whose Query answers size, or
// null.
using EngineStart = void (*)(void *ctx);
// The size must match exactly, because the returned start writes a whole engine context into
// memory that is not resized first. The MAC table is left out: its size varies and its start needs
// the length from info, which EngineStart has no argument for.
EngineStart StartFor(const void *t, unsigned int size) {
  if (t == &A_SHA_DIGEST) return size == sizeof(A_SHA_CTX) ? SHA::Start : nullptr;
  if (t == &A_MD5_DIGEST) return size == sizeof(A_MD5_CTX) ? MD5::Start : nullptr;
  if (t == &A_MD2_DIGEST) return size == sizeof(A_MD2_CTX) ? MD2::Start : nullptr;
  if (t == &A_MD_DIGEST) return size == sizeof(A_MD_CTX) ? MD::Start : nullptr;
  return nullptr;
}

}  // namespace

int DigestChoose(AlgorithmHandler *handler, AlgaChoice *choice, VK_KEY_OBJ key,
                 AlgorithmChooser chooser, SurrenderContext *s) {
  const AlgorithmMethod *first = FirstServing(chooser, choice, Direction::kOnly);
  // A method with a key form needs the key handling of the full walk, and a context with a
  // destructor still has something to release. Either case goes to AlgaChoiceChoose, as does a
  // null first candidate.
  if (first != nullptr && first->keyInfoType == nullptr && choice->context.destructor == nullptr) {
    if (const EngineStart start = StartFor(first->alga, choice->context.size)) {
      choice->Bind(first);
      // The old context memory is reused in place, and the engine's start overwrites what the
      // previous message left there.
      start(choice->context.context);
      return 0;
    }
  }
  return AlgaChoiceChoose(handler, choice, Direction::kOnly, key, 0, chooser, s);
}

extern "C" const AlgorithmMethod AM_MD2 = {&AIT_MD2, 0, nullptr, &A_MD2_DIGEST};
extern "C" const AlgorithmMethod AM_MD5 = {&AIT_MD5, 0, nullptr, &A_MD5_DIGEST};
extern "C" const AlgorithmMethod AM_SHA = {&AIT_SHA1, 0, nullptr, &A_SHA_DIGEST};
extern "C" const AlgorithmMethod AM_MD = {&AIT_MD, 0, nullptr, &A_MD_DIGEST};
// This record has the same shape as the four above, but StartFor returns null for its table, so
// choosing it goes through the full walk.
extern "C" const AlgorithmMethod AM_MAC = {&AIT_MAC, 0, nullptr, &A_MAC_DIGEST};

}  // namespace veska
