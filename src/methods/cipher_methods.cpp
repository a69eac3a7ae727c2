// Cipher methods: block ciphers (DES, DESX, triple DES, RC2, RC5 with 32-
// and 64-bit words) for the feedback modes, and the whole-message CBC
// engines and RC4 for the CBC and encryption handlers.
#include "engines/des.h"
#include "engines/des_cbc.h"
#include "engines/rc2.h"
#include "engines/rc4.h"
#include "engines/rc5.h"
#include "engines/status.h"
#include "core/info_type.h"
#include "methods/cipher_methods.h"
#include "veska/catalogue.h"
#include "veska/info.h"

namespace veska {

namespace {

// The largest value RC2BitsCheck accepts: 1024 passes, 1025 is refused.
constexpr unsigned int kMaxRC2EffectiveBits = 1024;
// Besides limiting the cipher, this bound keeps the table-size arithmetic small: 255 rounds give
// 64 * 255 + 48 = 16368 bytes.
constexpr unsigned int kMaxRC5Rounds = 255;
// In bytes. RC4's key setup makes 256 steps and uses one key byte in each, so bytes beyond the
// 256th would have no effect.
constexpr unsigned int kMaxRC4KeyLen = 256;

// For methods registered with KITItem, whose key carries its own length.
const ITEM *KeyItem(const void *keyInfo) { return static_cast<const ITEM *>(keyInfo); }
// For methods registered with a fixed-size key form. No length travels with these bytes; the
// method's key-info type is what fixes it.
const unsigned char *KeyBytes(const void *keyInfo) {
  return static_cast<const unsigned char *>(keyInfo);
}

// RC2 takes its effective key bits, RC5 its round count, from the info.
int RC2BitsCheck(const void *info) {
  const unsigned int *bits = static_cast<const unsigned int *>(info);
  // The null test comes first so that *bits is read only when there is a record. Zero is refused
  // too, leaving 1 to 1024.
  return bits == nullptr || *bits == 0 || *bits > kMaxRC2EffectiveBits ? ALG_ERR_NOT_SUPPORTED : 0;
}
// Only the upper bound is tested, so a round count of 0 is accepted. RC5Query and RC5BlockInit
// rely on the null test here before they read rounds.
int RC5RoundsCheck(const RC5Params *params) {
  return params == nullptr || params->rounds > kMaxRC5Rounds ? ALG_ERR_NOT_SUPPORTED : 0;
}

// ---- Block ciphers ------------------------------------------------------------
// Only the slot of the table's own direction works; the other answers
// ALG_ERR_NOT_SUPPORTED.

using BlockFn = void (*)(void *, unsigned char *, const unsigned char *);

// Fills the slot of the other direction, so a call through it returns an error instead of jumping
// through a null pointer.
int WrongDirection(void *, unsigned char *, const unsigned char *) { return ALG_ERR_NOT_SUPPORTED; }

// Turns a block function that returns nothing into the table's status-returning slot. F is a
// template argument, so each cipher gets its own plain function whose address can sit in a
// constant table.
template <BlockFn F>
int Crypt(void *ctx, unsigned char *out, const unsigned char *in) {
  // The block function has no way to report failure, hence the constant 0 below.
  F(ctx, out, in);
  return 0;
}

// The length depends on the cipher alone, so the context is ignored. The tables use 8, 16 for RC5
// with 64-bit words, and 1 for RC4.
template <unsigned int kLen>
int BlockLen(void *, unsigned int *blockLen) {
  *blockLen = kLen;
  return 0;
}

// For ciphers whose context has the same size whatever the key and info are; neither is looked at.
template <typename Ctx>
int FixedQuery(unsigned int *size, const void *, const void *, const AlgorithmMethod *,
               VK_ExtendedError *) {
  *size = sizeof(Ctx);
  return 0;
}

// Key schedules by direction.
template <void (*Schedule)(DESSchedule *, const unsigned char *)>
int DESInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  // The direction lies in the schedule: DES runs the same rounds both ways and only the order of
  // the subkeys differs. Building a schedule reports no status, so Init returns 0.
  Schedule(static_cast<DESSchedule *>(ctx), KeyBytes(keyInfo));
  return 0;
}
// A DESX key is a DES key plus two 8-byte whitening values, which is why its methods ask for 24
// bytes.
template <void (*Schedule)(DESXRecord *, const unsigned char *)>
int DESXInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
             VK_ExtendedError *, SurrenderContext *) {
  Schedule(static_cast<DESXRecord *>(ctx), KeyBytes(keyInfo));
  return 0;
}
// Triple DES takes three 8-byte DES keys in one run of 24 bytes, with no separate length to check
// here.
template <void (*Schedule)(DESEDERecord *, const unsigned char *)>
int DES_EDEInit(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
                VK_ExtendedError *, SurrenderContext *) {
  Schedule(static_cast<DESEDERecord *>(ctx), KeyBytes(keyInfo));
  return 0;
}

int RC2Query(unsigned int *size, const void *, const void *info, const AlgorithmMethod *,
             VK_ExtendedError *) {
  // Checking the info in Query refuses a bad value before any memory is resized, and lets
  // RC2BlockInit read it without a test. The size itself does not depend on the bits.
  int status = RC2BitsCheck(info);
  if (status != 0) return status;
  *size = sizeof(RC2KeyTable);
  return 0;
}
// Used by both directions, because the RC2 key table is the same for encryption and decryption.
int RC2BlockInit(void *ctx, const void *keyInfo, const void *info, unsigned int,
                 const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  // info is dereferenced without a null test; that is sound only because InitMethod runs RC2Query
  // first and stops if it fails.
  return RC2Init(static_cast<RC2KeyTable *>(ctx), KeyItem(keyInfo),
                 *static_cast<const unsigned int *>(info));
}

// The 64-bit tables are reported at 64r + 48 bytes, which covers the
// 16r + 20 the schedule uses.
unsigned int RC5_64ReportedLen(unsigned int rounds) { return 64 * rounds + 48; }

// Len selects the size formula for the word size. With 12 rounds, RC5_64ReportedLen gives 64 * 12
// + 48 = 816 bytes, of which the schedule uses 16 * 12 + 20 = 212.
template <unsigned int (*Len)(unsigned int)>
int RC5Query(unsigned int *size, const void *, const void *info, const AlgorithmMethod *,
             VK_ExtendedError *) {
  const RC5Params *params = static_cast<const RC5Params *>(info);
  // Must precede the read of params->rounds below, since this is where a null record is caught.
  int status = RC5RoundsCheck(params);
  if (status != 0) return status;
  *size = Len(params->rounds);  // rounds <= 255: no wrap
  return 0;
}
// Gives the engine's length calculation the signature that RC5Query's template parameter requires.
unsigned int RC5Len(unsigned int rounds) { return A_RC5KeyTableLen(rounds); }

// One schedule serves both directions, since RC5 decryption uses the same subkeys in reverse
// order. Init selects the 32-bit or 64-bit word engine and must be paired with the matching Len in
// the table.
template <AlgaeStatus (*Init)(void *, const ITEM *, unsigned int)>
int RC5BlockInit(void *ctx, const void *keyInfo, const void *info, unsigned int,
                 const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
  // Reads rounds unchecked, relying on RC5Query having accepted this same record. The rounds must
  // be the ones Query saw, because the context was sized from them.
  return Init(ctx, KeyItem(keyInfo), static_cast<const RC5Params *>(info)->rounds);
}

// ---- Whole-message CBC engines -------------------------------------------------

// The input rounded up to whole 8-byte blocks; a length that would wrap is
// refused.
int CBCMaxOutputLen(void *, unsigned int *outLen, unsigned int inLen) {
  // Adding 7 to 0xFFFFFFF8 gives 0xFFFFFFFF, which still fits and masks back to 0xFFFFFFF8; one
  // more would wrap to 0. For ordinary lengths, 0 stays 0, 1 becomes 8, 8 stays 8 and 13 becomes
  // 16.
  if (inLen > 0xFFFFFFF8u) return ALG_ERR_LEN;
  *outLen = (inLen + 7u) & ~7u;
  return 0;
}

// One set of slots per CBC engine. Init takes (context, key, info, holdMode);
// the info is the 8-byte IV for the DES family and the parameter record for
// RC2 and RC5.
template <typename Ctx, typename Key, typename Info,
          AlgaeStatus (*EncInit)(Ctx *, Key, Info, unsigned int),
          AlgaeStatus (*DecInit)(Ctx *, Key, Info, unsigned int),
          AlgaeStatus (*EncUpdate)(Ctx *, unsigned char *, unsigned int *, unsigned int,
                                   const unsigned char *, unsigned int),
          AlgaeStatus (*EncFinal)(Ctx *),
          AlgaeStatus (*DecUpdate)(Ctx *, unsigned char *, unsigned int *, unsigned int,
                                   const unsigned char *, unsigned int),
          AlgaeStatus (*DecFinal)(Ctx *, unsigned char *, unsigned int *, unsigned int)>
struct CBC {
  // With Ctx as void, as for RC5, this cast changes nothing. That engine's context has no fixed
  // type here because its size depends on the round count.
  static Ctx *C(void *ctx) { return static_cast<Ctx *>(ctx); }
  // Key is raw bytes for the DES family and an ITEM for RC2 and RC5. It has to agree with the
  // key-info type in the AlgorithmMethod entry, since the cast cannot check it.
  static Key K(const void *keyInfo) { return static_cast<Key>(keyInfo); }
  // Info has to agree with the method's info type in the same way; for RC2 and RC5 the Query slot
  // has already checked the record.
  static Info I(const void *info) { return static_cast<Info>(info); }

  // holdMode is the extra argument given to AlgaChoiceChoose, which arrives here through
  // InitCipherFamily.
  static int EncryptInit(void *ctx, const void *keyInfo, const void *info, unsigned int holdMode,
                         const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
    return EncInit(C(ctx), K(keyInfo), I(info), holdMode);
  }
  static int DecryptInit(void *ctx, const void *keyInfo, const void *info, unsigned int holdMode,
                         const AlgorithmMethod *, VK_ExtendedError *, SurrenderContext *) {
    return DecInit(C(ctx), K(keyInfo), I(info), holdMode);
  }
  // The surrender context is dropped, so the engine handles the whole input of one call without a
  // chance to give way.
  static int EncryptUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                           const unsigned char *in, unsigned int inLen, SurrenderContext *) {
    return EncUpdate(C(ctx), out, outLen, maxOut, in, inLen);
  }
  static int DecryptUpdate(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                           const unsigned char *in, unsigned int inLen, SurrenderContext *) {
    return DecUpdate(C(ctx), out, outLen, maxOut, in, inLen);
  }
  // Encryption writes nothing at Final: a partial block left is 6.
  static int EncryptFinal(void *ctx, unsigned char *, unsigned int *outLen, unsigned int,
                          SurrenderContext *) {
    *outLen = 0;
    // The length was zeroed first, so the caller reads 0 even when the engine reports leftover
    // input.
    return EncFinal(C(ctx));
  }
  // Unlike encryption, decryption can still have output to deliver at the end, so the buffer and
  // its limit go to the engine, which sets outLen.
  static int DecryptFinal(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
                          SurrenderContext *) {
    return DecFinal(C(ctx), out, outLen, maxOut);
  }
};

using DES_CBC = CBC<DES_CBC_CTX, const unsigned char *, const unsigned char *, A_DES_CBCEncryptInit,
                    A_DES_CBCDecryptInit, A_DES_CBCEncryptUpdate, A_DES_CBCEncryptFinal,
                    A_DES_CBCDecryptUpdate, A_DES_CBCDecryptFinal>;
using DES_EDE3_CBC =
    CBC<DES_EDE3_CBC_CTX, const unsigned char *, const unsigned char *, A_DES_EDE3_CBCEncryptInit,
        A_DES_EDE3_CBCDecryptInit, A_DES_EDE3_CBCEncryptUpdate, A_DES_EDE3_CBCEncryptFinal,
        A_DES_EDE3_CBCDecryptUpdate, A_DES_EDE3_CBCDecryptFinal>;
using DESX_CBC = CBC<DESX_CBC_CTX, const unsigned char *, const unsigned char *,
                     A_DESX_CBCEncryptInit, A_DESX_CBCDecryptInit, A_DESX_CBCEncryptUpdate,
                     A_DESX_CBCEncryptFinal, A_DESX_CBCDecryptUpdate, A_DESX_CBCDecryptFinal>;
using RC2_CBC = CBC<RC2_CBC_CTX, const ITEM *, const RC2CBCParams *, A_RC2_CBCEncryptInit,
                    A_RC2_CBCDecryptInit, A_RC2_CBCEncryptUpdate, A_RC2_CBCEncryptFinal,
                    A_RC2_CBCDecryptUpdate, A_RC2_CBCDecryptFinal>;
using RC5_CBC = CBC<void, const ITEM *, const RC5CBCParams *, A_RC5_CBCEncryptInit,
                    A_RC5_CBCDecryptInit, A_RC5_CBCEncryptUpdate, A_RC5_CBCEncryptFinal,
                    A_RC5_CBCDecryptUpdate, A_RC5_CBCDecryptFinal>;

// The CBC info is a whole record, not the bare bit count that RC2Query reads, so it needs its own
// Query.
int RC2_CBCQuery(unsigned int *size, const void *, const void *info, const AlgorithmMethod *,
                 VK_ExtendedError *) {
  const RC2CBCParams *params = static_cast<const RC2CBCParams *>(info);
  // The record is tested before the address of its member is formed. The address of a member
  // inside a null record need not be null, so RC2BitsCheck's own test could miss it.
  int status = params == nullptr ? ALG_ERR_NOT_SUPPORTED : RC2BitsCheck(&params->effectiveBits);
  if (status != 0) return status;
  *size = sizeof(RC2_CBC_CTX);
  return 0;
}

// Repeats the rule of RC5RoundsCheck because that function takes an RC5Params and this record is
// another type.
int RC5_CBCQuery(unsigned int *size, const void *, const void *info, const AlgorithmMethod *,
                 VK_ExtendedError *) {
  const RC5CBCParams *params = static_cast<const RC5CBCParams *>(info);
  // The rounds must be known to be in range before the engine computes a context length from them.
  if (params == nullptr || params->rounds > kMaxRC5Rounds) return ALG_ERR_NOT_SUPPORTED;
  *size = A_RC5_CBCContextLen(params->rounds);
  return 0;
}

// ---- RC4 ------------------------------------------------------------------------

int RC4Query(unsigned int *size, const void *keyInfo, const void *, const AlgorithmMethod *,
             VK_ExtendedError *) {
  const ITEM *key = KeyItem(keyInfo);
  // Accepts keys of 1 to 256 bytes. Refusing here, before the resize, gives a key-length error
  // where the other Query routines in this group answer that the method is not supported.
  if (key == nullptr || key->len == 0 || key->len > kMaxRC4KeyLen) return ALG_ERR_KEY_LEN;
  *size = sizeof(A_RC4_CTX);
  return 0;
}
// Both directions start from the same state, so one Init is enough.
int RC4Init(void *ctx, const void *keyInfo, const void *, unsigned int, const AlgorithmMethod *,
            VK_ExtendedError *, SurrenderContext *) {
  return A_RC4Init(static_cast<A_RC4_CTX *>(ctx), KeyItem(keyInfo));
}
// RC4 runs under the plain forwarding handler, which passes the caller's
// pointers on unchecked.
int RC4Update(void *ctx, unsigned char *out, unsigned int *outLen, unsigned int maxOut,
              const unsigned char *in, unsigned int inLen, SurrenderContext *) {
  // An empty input may come with null buffers, but outLen is required even then because the engine
  // reports through it.
  if (outLen == nullptr || (inLen != 0 && (in == nullptr || out == nullptr))) return ALG_ERR_DATA;
  return A_RC4Update(static_cast<A_RC4_CTX *>(ctx), out, outLen, maxOut, in, inLen);
}
int RC4Final(void *ctx, unsigned char *, unsigned int *outLen, unsigned int, SurrenderContext *) {
  // Here outLen may be null, unlike in Update. A stream cipher holds no partial block, so there is
  // nothing left to write.
  if (outLen != nullptr) *outLen = 0;
  return A_RC4Final(static_cast<A_RC4_CTX *>(ctx));
}
// Output is as long as input, so 5 bytes in need room for 5 out and no rounding can overflow.
int RC4MaxOutputLen(void *, unsigned int *outLen, unsigned int inLen) {
  *outLen = inLen;
  return 0;
}

}  // namespace

// Block ciphers.
const AlgaBlockCipherTable A_DES_ENCRYPT = {
    .Query = FixedQuery<DESSchedule>,
    .Init = DESInit<DESEncryptInit>,
    .Encrypt = Crypt<DES>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DES,
};
// Runs the same DES function as the encrypt table; only the schedule differs. Pairing it with
// DESEncryptInit would encrypt again.
const AlgaBlockCipherTable A_DES_DECRYPT = {
    .Query = FixedQuery<DESSchedule>,
    .Init = DESInit<DESDecryptInit>,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<DES>,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DES,
};
// DESX needs its own block function for each direction as well as its own schedule, because the
// whitening is applied in the opposite order when decrypting.
const AlgaBlockCipherTable A_DESX_ENCRYPT = {
    .Query = FixedQuery<DESXRecord>,
    .Init = DESXInit<DESXEncryptInit>,
    .Encrypt = Crypt<DESXEncrypt>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DESX,
};
const AlgaBlockCipherTable A_DESX_DECRYPT = {
    .Query = FixedQuery<DESXRecord>,
    .Init = DESXInit<DESXDecryptInit>,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<DESXDecrypt>,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DESX,
};
// As with single DES, the direction is carried by the schedule and both tables share the DES_EDE
// block function.
const AlgaBlockCipherTable A_DES_EDE_ENCRYPT = {
    .Query = FixedQuery<DESEDERecord>,
    .Init = DES_EDEInit<DES_EDEEncryptInit>,
    .Encrypt = Crypt<DES_EDE>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DES_EDE,
};
const AlgaBlockCipherTable A_DES_EDE_DECRYPT = {
    .Query = FixedQuery<DESEDERecord>,
    .Init = DES_EDEInit<DES_EDEDecryptInit>,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<DES_EDE>,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_DES_EDE,
};
// The reverse of the DES arrangement: Query and Init are shared by both directions and the block
// function makes the difference.
const AlgaBlockCipherTable A_RC2_ENCRYPT = {
    .Query = RC2Query,
    .Init = RC2BlockInit,
    .Encrypt = Crypt<RC2Encrypt>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC2,
};
const AlgaBlockCipherTable A_RC2_DECRYPT = {
    .Query = RC2Query,
    .Init = RC2BlockInit,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<RC2Decrypt>,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC2,
};
// Query and Init must stay a pair: RC5Len sizes the table that A_RC5Init fills, so a change to one
// needs a matching change to the other.
const AlgaBlockCipherTable A_RC5_ENCRYPT = {
    .Query = RC5Query<RC5Len>,
    .Init = RC5BlockInit<A_RC5Init>,
    .Encrypt = Crypt<A_RC5Encrypt>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC5,
};
const AlgaBlockCipherTable A_RC5_DECRYPT = {
    .Query = RC5Query<RC5Len>,
    .Init = RC5BlockInit<A_RC5Init>,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<A_RC5Decrypt>,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC5,
};
// The 64-bit-word form has two 8-byte words in a block, hence 16, and goes with the larger
// reported table length.
const AlgaBlockCipherTable A_RC5_64ENCRYPT = {
    .Query = RC5Query<RC5_64ReportedLen>,
    .Init = RC5BlockInit<A_RC5Init64>,
    .Encrypt = Crypt<A_RC5Encrypt64>,
    .Decrypt = WrongDirection,
    .GetBlockLen = BlockLen<16>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC5_64,
};
const AlgaBlockCipherTable A_RC5_64DECRYPT = {
    .Query = RC5Query<RC5_64ReportedLen>,
    .Init = RC5BlockInit<A_RC5Init64>,
    .Encrypt = WrongDirection,
    .Decrypt = Crypt<A_RC5Decrypt64>,
    .GetBlockLen = BlockLen<16>,
    .SetContextDestructor = nullptr,
    .cipherId = VK_CIPHER_RC5_64,
};

// Whole-message ciphers.
const AlgaEncryptDecryptTable A_DES_CBC_ENCRYPT = {
    .Query = FixedQuery<DES_CBC_CTX>,
    .Init = DES_CBC::EncryptInit,
    .Update = DES_CBC::EncryptUpdate,
    .Final = DES_CBC::EncryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
// Uses the same context type as the encrypt table, so the two directions differ in Init, Update
// and Final but not in size.
const AlgaEncryptDecryptTable A_DES_CBC_DECRYPT = {
    .Query = FixedQuery<DES_CBC_CTX>,
    .Init = DES_CBC::DecryptInit,
    .Update = DES_CBC::DecryptUpdate,
    .Final = DES_CBC::DecryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_DES_EDE3_CBC_ENCRYPT = {
    .Query = FixedQuery<DES_EDE3_CBC_CTX>,
    .Init = DES_EDE3_CBC::EncryptInit,
    .Update = DES_EDE3_CBC::EncryptUpdate,
    .Final = DES_EDE3_CBC::EncryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_DES_EDE3_CBC_DECRYPT = {
    .Query = FixedQuery<DES_EDE3_CBC_CTX>,
    .Init = DES_EDE3_CBC::DecryptInit,
    .Update = DES_EDE3_CBC::DecryptUpdate,
    .Final = DES_EDE3_CBC::DecryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_DESX_CBC_ENCRYPT = {
    .Query = FixedQuery<DESX_CBC_CTX>,
    .Init = DESX_CBC::EncryptInit,
    .Update = DESX_CBC::EncryptUpdate,
    .Final = DESX_CBC::EncryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_DESX_CBC_DECRYPT = {
    .Query = FixedQuery<DESX_CBC_CTX>,
    .Init = DESX_CBC::DecryptInit,
    .Update = DESX_CBC::DecryptUpdate,
    .Final = DESX_CBC::DecryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
// RC2_CBCQuery is required here in place of FixedQuery although the size is fixed, because Query
// is where the info record is checked.
const AlgaEncryptDecryptTable A_RC2_CBC_ENCRYPT = {
    .Query = RC2_CBCQuery,
    .Init = RC2_CBC::EncryptInit,
    .Update = RC2_CBC::EncryptUpdate,
    .Final = RC2_CBC::EncryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_RC2_CBC_DECRYPT = {
    .Query = RC2_CBCQuery,
    .Init = RC2_CBC::DecryptInit,
    .Update = RC2_CBC::DecryptUpdate,
    .Final = RC2_CBC::DecryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
// Covers RC5 with 32-bit words only, as the 8-byte block shows. The context length varies with the
// rounds, so it comes from RC5_CBCQuery.
const AlgaEncryptDecryptTable A_RC5_CBC_ENCRYPT = {
    .Query = RC5_CBCQuery,
    .Init = RC5_CBC::EncryptInit,
    .Update = RC5_CBC::EncryptUpdate,
    .Final = RC5_CBC::EncryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
const AlgaEncryptDecryptTable A_RC5_CBC_DECRYPT = {
    .Query = RC5_CBCQuery,
    .Init = RC5_CBC::DecryptInit,
    .Update = RC5_CBC::DecryptUpdate,
    .Final = RC5_CBC::DecryptFinal,
    .GetMaxOutputLen = CBCMaxOutputLen,
    .GetBlockLen = BlockLen<8>,
    .SetContextDestructor = nullptr,
};
// One table serves both directions, since RC4 combines the data with a key stream by exclusive or
// and a second pass restores it. A block length of 1 means that any input length is whole.
const AlgaEncryptDecryptTable A_RC4 = {
    .Query = RC4Query,
    .Init = RC4Init,
    .Update = RC4Update,
    .Final = RC4Final,
    .GetMaxOutputLen = RC4MaxOutputLen,
    .GetBlockLen = BlockLen<1>,
    .SetContextDestructor = nullptr,
};

// The fields are info type, direction flag, key-info type and table. MethodServes compares the
// first two, so a flag that disagrees with the table would bind a method whose needed slot is
// WrongDirection. The extern also gives these constants external linkage, which a namespace-scope
// const would otherwise lack.
extern "C" const AlgorithmMethod AM_DES_ENCRYPT = {&AIT_DES, 1, &KIT_8Byte, &A_DES_ENCRYPT};
extern "C" const AlgorithmMethod AM_DES_DECRYPT = {&AIT_DES, 0, &KIT_8Byte, &A_DES_DECRYPT};
extern "C" const AlgorithmMethod AM_DESX_ENCRYPT = {&AIT_DESX, 1, &KIT_24Byte, &A_DESX_ENCRYPT};
extern "C" const AlgorithmMethod AM_DESX_DECRYPT = {&AIT_DESX, 0, &KIT_24Byte, &A_DESX_DECRYPT};
extern "C" const AlgorithmMethod AM_DES_EDE_ENCRYPT = {&AIT_DES_EDE, 1, &KIT_24Byte,
                                                       &A_DES_EDE_ENCRYPT};
extern "C" const AlgorithmMethod AM_DES_EDE_DECRYPT = {&AIT_DES_EDE, 0, &KIT_24Byte,
                                                       &A_DES_EDE_DECRYPT};
// RC2 and RC5 keys vary in length, so these methods ask for the key as an ITEM, the type that
// KeyItem casts to.
extern "C" const AlgorithmMethod AM_RC2_ENCRYPT = {&AIT_RC2, 1, &KITItem, &A_RC2_ENCRYPT};
extern "C" const AlgorithmMethod AM_RC2_DECRYPT = {&AIT_RC2, 0, &KITItem, &A_RC2_DECRYPT};
extern "C" const AlgorithmMethod AM_RC5_ENCRYPT = {&AIT_RC5, 1, &KITItem, &A_RC5_ENCRYPT};
extern "C" const AlgorithmMethod AM_RC5_DECRYPT = {&AIT_RC5, 0, &KITItem, &A_RC5_DECRYPT};
// Has its own info type apart from AIT_RC5, so a handler for one word size cannot bind the engine
// of the other.
extern "C" const AlgorithmMethod AM_RC5_64ENCRYPT = {&AIT_RC5_64, 1, &KITItem, &A_RC5_64ENCRYPT};
extern "C" const AlgorithmMethod AM_RC5_64DECRYPT = {&AIT_RC5_64, 0, &KITItem, &A_RC5_64DECRYPT};

// The CBC methods have info types distinct from the plain block ciphers, so both kinds can stand
// in one chooser and each handler finds its own family.
extern "C" const AlgorithmMethod AM_DES_CBC_ENCRYPT = {&AIT_DES_CBC_IV8, 1, &KIT_8Byte,
                                                       &A_DES_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_DES_CBC_DECRYPT = {&AIT_DES_CBC_IV8, 0, &KIT_8Byte,
                                                       &A_DES_CBC_DECRYPT};
extern "C" const AlgorithmMethod AM_DES_EDE3_CBC_ENCRYPT = {&AIT_DES_EDE3_CBC_IV8, 1, &KIT_24Byte,
                                                            &A_DES_EDE3_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_DES_EDE3_CBC_DECRYPT = {&AIT_DES_EDE3_CBC_IV8, 0, &KIT_24Byte,
                                                            &A_DES_EDE3_CBC_DECRYPT};
extern "C" const AlgorithmMethod AM_DESX_CBC_ENCRYPT = {&AIT_DESX_CBC_IV8, 1, &KIT_24Byte,
                                                        &A_DESX_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_DESX_CBC_DECRYPT = {&AIT_DESX_CBC_IV8, 0, &KIT_24Byte,
                                                        &A_DESX_CBC_DECRYPT};
// The info type must deliver an RC2CBCParams record, because the table's slots cast to that type
// unchecked.
extern "C" const AlgorithmMethod AM_RC2_CBC_ENCRYPT = {&AIT_RC2_CBC, 1, &KITItem,
                                                       &A_RC2_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_RC2_CBC_DECRYPT = {&AIT_RC2_CBC, 0, &KITItem,
                                                       &A_RC2_CBC_DECRYPT};
extern "C" const AlgorithmMethod AM_RC5_CBC_ENCRYPT = {&AIT_RC5_CBC, 1, &KITItem,
                                                       &A_RC5_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_RC5_CBC_DECRYPT = {&AIT_RC5_CBC, 0, &KITItem,
                                                       &A_RC5_CBC_DECRYPT};
// Two entries share A_RC4 because the walk matches on the flag: a chooser that lists only this one
// cannot serve a decrypting handler, even though the table could do the work.
extern "C" const AlgorithmMethod AM_RC4_ENCRYPT = {&AIT_RC4, 1, &KITItem, &A_RC4};
extern "C" const AlgorithmMethod AM_RC4_DECRYPT = {&AIT_RC4, 0, &KITItem, &A_RC4};

// Tells by address whether a table is one of the block-cipher tables above. The pointer is
// compared and not dereferenced, so null or a table of another family simply gives false.
bool VK_IsBlockCipherTable(const void *alga) {
  // The list is kept by hand: a new block-cipher table has to be added here too, or this function
  // will answer false for it.
  static const AlgaBlockCipherTable *const kTables[] = {
      &A_DES_ENCRYPT,     &A_DES_DECRYPT,     &A_DESX_ENCRYPT,  &A_DESX_DECRYPT,
      &A_DES_EDE_ENCRYPT, &A_DES_EDE_DECRYPT, &A_RC2_ENCRYPT,   &A_RC2_DECRYPT,
      &A_RC5_ENCRYPT,     &A_RC5_DECRYPT,     &A_RC5_64ENCRYPT, &A_RC5_64DECRYPT};
  for (const AlgaBlockCipherTable *t : kTables)
    if (t == alga) return true;
  return false;
}

}  // namespace veska
