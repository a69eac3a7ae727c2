/*
 * Generates primes p and q and a base g, with q dividing p - 1, by two routes that share set-up,
 * output and teardown. The FIPS route hashes a caller's seed into its candidates, so the same seed
 * and sizes lead to the same result; the Diffie-Hellman route cuts its starting values out of a
 * caller's random bytes and steps upward. Init allocates the result buffers and sets state to 1,
 * and generation refuses any other state. A retry status means this input gave no usable
 * parameters, so the caller needs a fresh seed or fresh random bytes.
 */
#include "engines/pqg.h"

#include "support/memory.h"
#include "engines/primes.h"
#include "engines/sha1.h"

namespace veska {

namespace {

constexpr unsigned int kMinL = 256, kMaxL = 2048, kMinN = 128;
constexpr unsigned int kFipsCounters = 4096;
constexpr int kFipsRabinRounds = 40;
constexpr unsigned int kRoster = 500;
constexpr unsigned int kMaxRosters =
    100000;  // the search is bounded even where candidates stay short
constexpr unsigned int kShaLen = 20;

unsigned int Bytes(unsigned int bits) { return (bits + 7) / 8; }

int Alloc(ITEM *item, unsigned int len) {
  item->data = static_cast<unsigned char *>(T_malloc(len));
  item->len = len;
  return item->data == nullptr ? ALG_ERR_MEMORY : ALG_OK;
}

// The capacity is passed in because item->len may be smaller than the allocation: WriteMinimal
// shrinks it to the length of the value last written.
void Free(ITEM *item, unsigned int capacity) {
  VK_WipeAndFree(item->data, capacity);
  item->data = nullptr;
  item->len = 0;
}

int CheckSizes(unsigned int L, unsigned int N) {
  if (L < kMinL || L > kMaxL || N < kMinN || N >= L) return ALG_ERR_MODULUS_LEN;
  return ALG_OK;
}

template <typename Ctx>
int InitCommon(Ctx *context, unsigned int L, unsigned int N) {
  // State stays 0 until the calling Init has finished, so generation on a half-built context is
  // refused.
  context->state = 0;
  context->result = {{nullptr, 0}, {nullptr, 0}, {nullptr, 0}};
  int status = CheckSizes(L, N);
  if (status != ALG_OK) return status;
  // The sizes are stored before the first allocation because DestroyCommon computes the buffer
  // capacities from them. If an allocation fails, the buffers already made stay in result until
  // Destroy.
  context->primeBits = L;
  context->subprimeBits = N;
  status = Alloc(&context->result.p, Bytes(L));
  if (status == ALG_OK) status = Alloc(&context->result.q, Bytes(N));
  if (status == ALG_OK) status = Alloc(&context->result.g, Bytes(L));
  return status;
}

template <typename Ctx>
void DestroyCommon(Ctx *context) {
  Free(&context->result.p, Bytes(context->primeBits));
  Free(&context->result.q, Bytes(context->subprimeBits));
  Free(&context->result.g, Bytes(context->primeBits));
  context->state = 0;
}

// Writes x as minimal big-endian octets into item's buffer of the given room.
int WriteMinimal(const CMPInt *x, ITEM *item, unsigned int room) {
  unsigned int len = 0;
  int status = CMP_CMPIntToOctetString(x, room, &len, item->data);
  if (status == 0) item->len = len;
  return status;
}

template <typename Ctx>
int WriteResult(Ctx *context, const CMPInt *p, const CMPInt *q, const CMPInt *g,
                DSAParams **result) {
  unsigned int Lb = Bytes(context->primeBits);
  int status = WriteMinimal(p, &context->result.p, Lb);
  if (status == 0) status = WriteMinimal(q, &context->result.q, Bytes(context->subprimeBits));
  if (status == 0) status = WriteMinimal(g, &context->result.g, Lb);
  // The caller gets a pointer into the context, not a copy: it is good until Destroy, and another
  // generation on this context overwrites the same buffers. On failure *result is left untouched.
  if (status == 0) *result = &context->result;
  return status;
}

// Fewer than 2 bits: g is 0 or 1.
bool Degenerate(const CMPInt *g) { return g->length <= 0 || (g->length == 1 && g->value[0] <= 1); }

// Integers released (cleared) at scope end.
struct Ints {
  // Eight is the number of integers each generator names by reference. The destructor covers their
  // many early returns.
  static constexpr int kCount = 8;
  CMPInt v[kCount];
  Ints() {
    for (CMPInt &x : v) CMP_Constructor(&x);
  }
  ~Ints() {
    for (CMPInt &x : v) CMP_Destructor(&x);
  }
};

}  // namespace

// ---- FIPS 186 (DSA) --------------------------------------------------------------

AlgaeStatus ALG_ComputeFIPS_Random(unsigned int seedLength, unsigned int gBits,
                                   const unsigned char *seed, unsigned int j, unsigned int offset,
                                   unsigned char *output) {
  auto *work = static_cast<unsigned char *>(T_malloc(seedLength));
  if (work == nullptr) return ALG_ERR_MEMORY;
  // (SEED + j + offset) mod 2^gBits, big-endian over seedLength bytes.
  unsigned long long carry = static_cast<unsigned long long>(j) + offset;
  // Adds from the last byte upward. With a seed ending 01 FF and j + offset = 1, the last byte
  // becomes 00 and carries 1, and the next becomes 02. A carry out of the first byte is dropped,
  // which reduces modulo 2^(8 * seedLength).
  for (unsigned int i = seedLength; i-- > 0;) {
    carry += seed[i];
    work[i] = static_cast<unsigned char>(carry);
    carry >>= 8;
  }
  if (gBits < 8 * seedLength) {
    unsigned int clear = 8 * seedLength - gBits;  // top bits beyond 2^gBits
    for (unsigned int i = 0; i < seedLength && clear > 0; ++i) {
      // For 13 surplus bits the first byte takes n = 8 and becomes 0, and the second takes n = 5
      // and keeps its low 3 bits (mask 0x07).
      unsigned int n = clear < 8 ? clear : 8;
      work[i] &= static_cast<unsigned char>(0xFF >> n);
      clear -= n;
    }
  }
  A_SHA_CTX sha;
  A_SHAInit(&sha);
  A_SHAUpdate(&sha, work, seedLength);
  A_SHAFinal(&sha, output);
  VK_Wipe(&sha, sizeof sha);
  VK_WipeAndFree(work, seedLength);
  return ALG_OK;
}

AlgaeStatus ALG_FIPS_PQGParamGenInit(ALG_FIPS_PQGParamGenCtx *context,
                                     const ALG_FIPS_PQGParamGenParams *params) {
  // Set before anything can fail, so Destroy finds a null seed pointer if InitCommon returns
  // early.
  context->seed = {nullptr, 0};
  context->counter = 0;
  int status = InitCommon(context, params->primeBits, params->subprimeBits);
  // q is one SHA-1 output, so the SEED must be at least as long.
  if (status == ALG_OK && (params->seedLength < kShaLen || context->subprimeBits != 8 * kShaLen))
    status = ALG_ERR_MODULUS_LEN;
  if (status == ALG_OK) status = Alloc(&context->seed, params->seedLength);
  if (status == ALG_OK) context->state = 1;
  return status;
}

AlgaeStatus ALG_FIPS_PQGParamGen(ALG_FIPS_PQGParamGenCtx *context, DSAParams **result,
                                 const unsigned char *seed, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  const unsigned int seedLen = context->seed.len, gBits = 8 * seedLen, L = context->primeBits;
  T_memcpy(context->seed.data, seed, seedLen);

  Ints ints;
  CMPInt &q = ints.v[0], &twoQ = ints.v[1], &X = ints.v[2], &c = ints.v[3], &p = ints.v[4],
         &e = ints.v[5], &g = ints.v[6], &two = ints.v[7];

  // q = SHA-1(SEED) xor SHA-1(SEED + 1), top and bottom bits set.
  unsigned char u[kShaLen], v[kShaLen];
  int status = ALG_ComputeFIPS_Random(seedLen, gBits, seed, 0, 0, u);
  if (status == ALG_OK) status = ALG_ComputeFIPS_Random(seedLen, gBits, seed, 1, 0, v);
  if (status != ALG_OK) return status;
  for (unsigned int i = 0; i < kShaLen; ++i) u[i] ^= v[i];
  // The top bit makes q exactly 160 bits long and the bottom bit makes it odd.
  u[0] |= 0x80;
  u[kShaLen - 1] |= 0x01;
  status = CMP_OctetStringToCMPInt(u, kShaLen, &q);
  int isPrime = 0;
  if (status == 0) status = RabinTest(1, kFipsRabinRounds, &q, &isPrime, surrender);
  if (status != 0) return ALG_ErrorCode(status);
  // Repeating the call with this seed would hash to the same composite q.
  if (!isPrime) return ALG_ERR_RETRY;

  // p search over 4096 counters: W from n + 1 SHA-1 blocks, X = W + 2^(L-1),
  // p = X - (X mod 2q - 1).
  const unsigned int n = (L - 1) / 160, wLen = kShaLen * (n + 1);
  auto *w = static_cast<unsigned char *>(T_malloc(wLen));
  if (w == nullptr) return ALG_ERR_MEMORY;
  status = CMP_Add(&q, &q, &twoQ);
  // Offsets 0 and 1 went into q, so p starts at 2. Each counter uses n + 1 consecutive offsets and
  // the step is the same, so no hash input is repeated between counters: 2, 9, 16 and so on for L
  // = 1024.
  unsigned int offset = 2, counter = 0;
  bool found = false;
  for (; status == 0 && counter < kFipsCounters && !found; ++counter, offset += n + 1) {
    // V_n leads (most significant), V_0 ends the buffer.
    for (unsigned int k = 0; k <= n && status == 0; ++k)
      status = ALG_ComputeFIPS_Random(seedLen, gBits, seed, k, offset, w + kShaLen * (n - k));
    if (status == 0) status = CMP_OctetStringToCMPInt(w, wLen, &X);
    // W keeps the low 160n + b = L - 1 bits (b = (L - 1) mod 160); X sets bit L - 1.
    for (unsigned int bit = L - 1; status == 0 && bit < 8 * wLen; ++bit)
      status = CMP_ClearBit(static_cast<int>(bit), &X);
    if (status == 0) status = CMP_SetBit(static_cast<int>(L - 1), &X);
    // With q = 11 and X = 100, c = 100 mod 22 = 12 and p = 100 - 12 + 1 = 89 = 4 * 22 + 1: odd,
    // and 1 more than a multiple of q.
    if (status == 0) status = CMP_ModularReduce(&X, &twoQ, &c);
    if (status == 0) status = CMP_Subtract(&X, &c, &p);
    if (status == 0) status = CMP_AddCMPWord(1, &p);
    // Taking c away can drop p below 2^(L-1). Such a p is passed over untested but still uses up
    // its counter.
    if (status == 0 && CMP_BitLengthOfCMPInt(&p) >= static_cast<int>(L)) {
      status = RabinTest(1, kFipsRabinRounds, &p, &isPrime, surrender);
      // isPrime still holds q's result until RabinTest runs on p, so found is set only here and
      // not from isPrime after the loop.
      found = status == 0 && isPrime;
    }
  }
  // Freed before status is looked at; the loop has no return of its own, so this one call covers
  // success and failure.
  VK_WipeAndFree(w, wLen);
  if (status != 0) return ALG_ErrorCode(status);
  if (!found) return ALG_ERR_RETRY;
  --counter;  // the loop advanced past the counter that found p

  // g = 2^((p - 1) / q) mod p.
  status = CMP_Move(&p, &X);
  if (status == 0) status = CMP_SubtractCMPWord(1, &X);
  // The division is exact, since p is 1 mod 2q; c only receives the zero remainder. Then g^q =
  // 2^(p-1) = 1 mod p, so a g other than 1 has order q.
  if (status == 0) status = CMP_Divide(&X, &q, &e, &c);
  if (status == 0) status = CMP_CMPWordToCMPInt(2, &two);
  if (status == 0) status = CMP_ModExp(&two, &e, &p, &g, nullptr);
  if (status != 0) return ALG_ErrorCode(status);
  if (Degenerate(&g)) return ALG_ERR_RETRY;
  status = WriteResult(context, &p, &q, &g, result);
  if (status != 0) return ALG_ErrorCode(status);
  context->counter = counter;
  return ALG_OK;
}

void ALG_FIPS_PQGParamGenCtxDestroy(ALG_FIPS_PQGParamGenCtx *context) {
  DestroyCommon(context);
  // The SEED is public: freed without clearing.
  T_free(context->seed.data);
  context->seed = {nullptr, 0};
}

// ---- Diffie-Hellman ------------------------------------------------------------------

AlgaeStatus ALG_PQGParamGenInit(ALG_PQGParamGenCtx *context, const ALG_PQGParamGenParams *params) {
  int status = InitCommon(context, params->primeBits, params->subprimeBits);
  if (status == ALG_OK) context->state = 1;
  return status;
}

AlgaeStatus ALG_PQGParamGen(ALG_PQGParamGenCtx *context, DSAParams **result,
                            const unsigned char *random, SurrenderContext *surrender) {
  if (context->state != 1) return ALG_ERR_NOT_INITIALIZED;
  const unsigned int L = context->primeBits, N = context->subprimeBits, Lb = Bytes(L),
                     Nb = Bytes(N);
  Ints ints;
  CMPInt &q = ints.v[0], &twoQ = ints.v[1], &X = ints.v[2], &r = ints.v[3], &p = ints.v[4],
         &e = ints.v[5], &g = ints.v[6], &one = ints.v[7];

  // q: a prime of N bits from R in its byte-vector form, second bit set.
  int status = CMP_CMPWordToCMPInt(1, &one);
  if (status != 0) return ALG_ErrorCode(status);
  // Every candidate is coprime to 1, so passing one as e turns the coprimality condition off. The
  // status comes back already converted by ALG_ErrorCode.
  status = ALG_PrimeFind(0, 1, 1, random, N, &one, &q, surrender);
  if (status != ALG_OK) return status;

  // X' = (R[Nb .. Lb) * 2^N) mod 2^L with bit L - 1 set.
  status = Lb > Nb ? CMP_OctetStringToCMPInt(random + Nb, Lb - Nb, &X) : CMP_CMPWordToCMPInt(0, &X);
  if (status == 0) status = CMP_ShiftLeftByBits(static_cast<int>(N), &X);
  for (unsigned int bit = L; status == 0 && bit < 8 * (Lb - Nb) + N; ++bit)
    status = CMP_ClearBit(static_cast<int>(bit), &X);
  if (status == 0) status = CMP_SetBit(static_cast<int>(L - 1), &X);
  if (status != 0) return ALG_ErrorCode(status);
  if (CheckSurrender(surrender) != 0) return ALG_ERR_CANCEL;

  // p = X' - (X' mod 2q) + 2q + 1, then p, p + 2q, ... in rosters of 500.
  status = CMP_Add(&q, &q, &twoQ);
  if (status == 0) status = CMP_ModularReduce(&X, &twoQ, &r);
  if (status == 0) status = CMP_Subtract(&X, &r, &p);
  // Adding 2q more than makes up for the remainder taken off, so the first candidate is above X'
  // and has at least L bits; the search needs only an upper check.
  if (status == 0) status = CMP_Add(&p, &twoQ, &X);
  if (status == 0) status = CMP_AddCMPWord(1, &X);
  if (status != 0) return ALG_ErrorCode(status);
  unsigned char flags[kRoster];
  bool found = false;
  for (unsigned int roster = 0; roster < kMaxRosters && !found; ++roster) {
    ALG_GeneratePrimeRoster(&X, &twoQ, kRoster, flags);
    for (unsigned int k = 0; k < kRoster && !found; ++k) {
      // Candidates only grow, so once one is longer than L bits no later one can fit.
      if (CMP_BitLengthOfCMPInt(&X) > static_cast<int>(L)) return ALG_ERR_RETRY;
      if (!flags[k]) {
        int isPrime = 0;
        status = ALG_PseudoPrime(&X, &isPrime, surrender);
        if (status != 0) return ALG_ErrorCode(status);
        found = isPrime != 0;
      }
      if (!found) {
        // The step is taken for flagged candidates too, which keeps X in line with flags[k] and
        // leaves it at the start of the next roster after 500 steps. When a prime is found X stays
        // on it, and p is mere scratch until then.
        status = CMP_Add(&X, &twoQ, &p);
        if (status == 0) status = CMP_Move(&p, &X);
        if (status != 0) return ALG_ErrorCode(status);
      }
    }
  }
  if (!found) return ALG_ERR_RETRY;
  status = CMP_Move(&X, &p);

  // g = h^((p - 1) / q) mod p with h = R[Lb .. 2Lb) mod p.
  if (status == 0) status = CMP_OctetStringToCMPInt(random + Lb, Lb, &X);
  if (status == 0) status = CMP_ModularReduce(&X, &p, &r);
  if (status == 0) status = CMP_Move(&p, &X);
  if (status == 0) status = CMP_SubtractCMPWord(1, &X);
  // twoQ is no longer needed as the step and takes the remainder, which is zero.
  if (status == 0) status = CMP_Divide(&X, &q, &e, &twoQ);
  if (status == 0) status = CMP_ModExp(&r, &e, &p, &g, surrender);
  if (status != 0) return ALG_ErrorCode(status);
  // Catches h = 0 mod p, which gives g = 0, and an h whose power comes out as 1.
  if (Degenerate(&g)) return ALG_ERR_RETRY;
  status = WriteResult(context, &p, &q, &g, result);
  return ALG_ErrorCode(status);
}

void ALG_PQGParamGenCtxDestroy(ALG_PQGParamGenCtx *context) { DestroyCommon(context); }

}  // namespace veska
