// The EC group view shared by the protocol engines: loading the domain
// parameters, points of either field kind, their octet strings, and the
// choice of scalar multiplication.
#include "ec/ec_group.h"
#include "ec/ec_status.h"

#include "ec/ec_coefficient.h"
#include "support/ct.h"
#include "cmp/cmp_words.h"
#include "support/memory.h"
#include "ec/ec_mult.h"
#include "engines/status.h"

namespace veska {

namespace {

// Turns a parameter record into an ECGroup and runs every later point and scalar operation on it.
// ECGroupConstructor comes first, then ECGroupLoad, which fills the field, the base point and the
// order that the other functions read. Point functions branch on g->binary to the prime or binary
// routines and pass their statuses through Fold. Secret scalars travel from octets to Montgomery
// limbs mod n, then through ECScalarToInt into the CMPInt that ECGroupMultiply takes.
// ECGroupAcceptTable records sub-table pointers, but a multiplication uses them only when its
// caller passes one in.
constexpr int kMinFieldBits = 64, kMaxFieldBits = 384;

int Fold(int status) { return EC_ErrorCode(status); }

// An integer from an octet string; an empty string fails (CMP_EMPTY_OCTETS,
// folded to ALG_ERR_DATA).
int ReadInteger(const ITEM &item, CMPInt *x) {
  if (item.len != 0 && item.data == nullptr) return ALG_ERR_DATA;
  return Fold(CMP_OctetStringToCMPInt(item.data, item.len, x));
}

// The order of steps matters: p gives the range for a and b, and FpCurveInit needs p and a. The
// base point comes last because its reader uses a, b, p and the prepared g->curve.f.
int LoadPrime(ECGroup *g, const ECParameterRecord *params) {
  int status = ReadInteger(params->fieldInfo, &g->p);
  if (status != 0) return status;
  g->fieldBits = CMP_BitLengthOfCMPInt(&g->p);
  // Stack buffers below are sized from kMaxFieldBits, so this bound keeps L at 48 or less for
  // them.
  if (g->fieldBits < kMinFieldBits || g->fieldBits > kMaxFieldBits) return ALG_ERR_MODULUS_LEN;
  // The curve arithmetic needs an odd modulus.
  if (CMP_IsCMPEven(&g->p)) return ALG_ERR_DATA;
  g->L = ((unsigned int)g->fieldBits + 7) / 8;
  if ((status = ReadInteger(params->coeffA, &g->a)) != 0) return status;
  if ((status = ReadInteger(params->coeffB, &g->b)) != 0) return status;
  // Coefficients are field elements.
  if (CMP_Compare(&g->a, &g->p) >= 0 || CMP_Compare(&g->b, &g->p) >= 0) return ALG_ERR_DATA;
  if ((status = Fold(FpCurveInit(&g->a, &g->p, false, &g->curve))) != 0) return status;
  return ECGroupReadPoint(g, params->base.data, params->base.len, &g->G);
}

// The basis is decoded first because it yields m, from which everything else is sized. The context
// needs both coefficients and the basis, so it follows them.
int LoadBinary(ECGroup *g, const ECParameterRecord *params) {
  if (params->fieldInfo.len != 0 && params->fieldInfo.data == nullptr) return ALG_ERR_DATA;
  int m = 0;
  int status = Fold(BI_OSToBI(&g->basis, (int)params->fieldType, params->fieldInfo.data,
                              params->fieldInfo.len, &m));
  if (status != 0) return status;
  if (m < kMinFieldBits || m > kMaxFieldBits) return ALG_ERR_MODULUS_LEN;
  g->fieldBits = m;
  // Rounds up to whole octets: m = 163 gives 170 / 8 = 21, with 3 bits used in the top octet.
  g->L = ((unsigned int)m + 7) / 8;
  // The coefficient reader is not passed m, so both elements must carry their size before it runs.
  status = Fold(F2M_Designate(m, &g->fa));
  if (status == 0) status = Fold(F2M_Designate(m, &g->fb));
  if (status != 0) return status;
  if (params->coeffA.data == nullptr || params->coeffB.data == nullptr) return ALG_ERR_DATA;
  // Like the point reader, the coefficient reader refuses a bit at m or above.
  status = Fold(ECF2mReadCoefficient(params->coeffA.data, params->coeffA.len, &g->fa));
  if (status == 0)
    status = Fold(ECF2mReadCoefficient(params->coeffB.data, params->coeffB.len, &g->fb));
  if (status == 0) status = Fold(ECF2mPrepareContext(&g->fa, &g->fb, &g->basis, &g->cxt));
  if (status != 0) return status;
  g->cxtReady = 1;
  return ECGroupReadPoint(g, params->base.data, params->base.len, &g->G);
}

}  // namespace

void ECGroupConstructor(ECGroup *g) {
  // Must precede the constructors below, or it would erase what they set. It also leaves
  // cofactorOne at 0, so a group whose cofactor is never read gets the full order check.
  T_memset(g, 0, sizeof *g);
  CMP_Constructor(&g->n);
  CMP_Constructor(&g->p);
  CMP_Constructor(&g->a);
  CMP_Constructor(&g->b);
  ECPointConstructor(&g->G);
  BI_Constructor(&g->basis);
  F2M_Constructor(&g->fa);
  F2M_Constructor(&g->fb);
  ECF2mCXTConstructor(&g->cxt);
}

void ECGroupDestructor(ECGroup *g) {
  ECF2mCXTDestructor(&g->cxt);
  ECPointDestructor(&g->G);
  F2M_Destructor(&g->fa);
  F2M_Destructor(&g->fb);
  BI_Destructor(&g->basis);
  CMP_Destructor(&g->n);
  CMP_Destructor(&g->p);
  CMP_Destructor(&g->a);
  CMP_Destructor(&g->b);
  // Only the pointers are dropped: the sub-tables lie in the caller's buffer and are not the
  // group's to free.
  g->baseTable = g->publicTable = nullptr;
  g->comb = nullptr;
  g->cxtReady = 0;
}

// The field is loaded before the order because the limit on bits(n) depends on fieldBits. A
// failure returns at once with the group partly filled, so it may be used only after a 0.
int ECGroupLoad(ECGroup *g, const ECParameterRecord *params) {
  g->binary = params->fieldType != FT_FP;
  g->compressIndicator = (int)params->compressIndicator;
  int status = g->binary ? LoadBinary(g, params) : LoadPrime(g, params);
  if (status != 0) return status;
  if ((status = ReadInteger(params->order, &g->n)) != 0) return status;
  g->orderBits = CMP_BitLengthOfCMPInt(&g->n);
  // By Hasse's bound a curve over F2^m can have slightly more than 2^m points, hence the extra
  // bit: m = 163 admits orders up to 164 bits.
  int maxOrderBits = g->binary ? g->fieldBits + 1 : g->fieldBits;
  if (g->orderBits < 1 || g->orderBits > maxOrderBits) return ALG_ERR_MODULUS_LEN;
  // The order inverts scalars: it must be odd (and greater than one).
  if (CMP_IsCMPEven(&g->n) || g->orderBits < 2) return ALG_ERR_DATA;
  // Prepares the Montgomery arithmetic mod n that all the ECScalar functions run on. It needs an
  // odd n, so it stays after the parity check.
  if ((status = Fold(FpFieldInit(&g->n, false, &g->order))) != 0) return status;
  // The lookup takes the base point and order as well as the curve, since a fixed-base table is
  // valid for one G only.
  if (!g->binary) g->comb = FpCombFind(&g->p, &g->a, &g->b, &g->G.fp.x, &g->G.fp.y, &g->n);
  // Without a cofactor of 1 a peer's point must be checked to have order n.
  CMPInt h;
  CMP_Constructor(&h);
  // A missing or unreadable cofactor is not an error. It leaves cofactorOne unset on a fresh
  // group, and ECGroupHasOrderN then does the multiplication.
  if (params->cofactor.len != 0 && params->cofactor.data != nullptr &&
      CMP_OctetStringToCMPInt(params->cofactor.data, params->cofactor.len, &h) == 0)
    g->cofactorOne = CMP_BitLengthOfCMPInt(&h) == 1;
  CMP_Destructor(&h);
  return 0;
}

void ECPointConstructor(ECPoint *P) {
  ECFpPointConstructor(&P->fp);
  ECF2mConstructor(&P->f2);
}

void ECPointDestructor(ECPoint *P) {
  ECFpPointDestructor(&P->fp);
  ECF2mDestructor(&P->f2);
}

int ECPointDesignate(const ECGroup *g, ECPoint *P) {
  return g->binary ? Fold(ECF2mDesignate(g->fieldBits, &P->f2)) : 0;
}

int ECPointIsInfinity(const ECGroup *g, const ECPoint *P) {
  return g->binary ? P->f2.infinity : P->fp.infinity;
}

int ECGroupReadPoint(ECGroup *g, const unsigned char *octets, unsigned int len, ECPoint *P) {
  if (octets == nullptr || len == 0) return ALG_ERR_DATA;
  if (g->binary) {
    int status = ECPointDesignate(g, P);
    if (status != 0) return status;
    // P may be reused and still carry the flag of an earlier result.
    P->f2.infinity = 0;
    return Fold(
        ECF2mOS2EC(nullptr, octets, len, &g->fa, &g->fb, &g->basis, g->compressIndicator, &P->f2));
  }
  P->fp.infinity = 0;
  // The field is prepared before the base point is read (LoadPrime).
  return Fold(
      ECFpOS2EC(octets, len, &g->a, &g->b, &g->p, g->compressIndicator, &P->fp, &g->curve.f));
}

int ECGroupWritePoint(ECGroup *g, const ECPoint *P, unsigned char *out, unsigned int maxLen,
                      unsigned int *outLen) {
  if (g->binary)
    return Fold(ECF2mEC2OS(&P->f2, &g->basis, maxLen, g->compressIndicator, outLen, out));
  return Fold(ECFpEC2OS(&P->fp, &g->p, maxLen, g->compressIndicator, outLen, out));
}

// The infinity flag is not looked at here, so a caller must rule that point out first, as the
// encryption scheme does before deriving its mask.
int ECGroupWriteX(ECGroup *g, const ECPoint *P, unsigned char *out) {
  unsigned int written = 0;
  if (g->binary) return Fold(F2M_FE2OS(const_cast<F2M *>(&P->f2.x), g->L, &written, out));
  // Passing L twice keeps leading zeros: with L = 32, x = 5 becomes 31 zero octets and then 05.
  // Hashes over x depend on this fixed width.
  return Fold(CMP_CMPIntToFixedLenOctetStr(&P->fp.x, g->L, g->L, &written, out));
}

int ECGroupXInteger(ECGroup *g, const ECPoint *P, CMPInt *x) {
  if (!g->binary) return Fold(CMP_Move(&P->fp.x, x));
  unsigned char octets[(kMaxFieldBits + 7) / 8];
  int status = ECGroupWriteX(g, P, octets);
  if (status == 0) status = Fold(CMP_OctetStringToCMPInt(octets, g->L, x));
  // x may be a shared secret, so the copy is cleared on failure too.
  VK_Wipe(octets, sizeof octets);
  return status;
}

// A table passed in takes precedence over the choice between the regular and plain methods. Over a
// prime field the built-in comb comes before both, but only when P is the address of g->G itself;
// an equal copy of G takes the other paths. A k with more words than n also bypasses the comb.
int ECGroupMultiply(ECGroup *g, const ECPoint *P, const CMPInt *k, ECPoint *R,
                    const unsigned char *table, int secret) {
  int status;
  if (g->binary) {
    if ((status = ECPointDesignate(g, R)) != 0) return status;
    if (table != nullptr)
      status = ECF2mScalarMultWithTable(&g->cxt, k, g->orderBits, &R->f2, table, secret);
    else if (secret)
      status = ECF2mRegularMultiply(&g->cxt, &P->f2, k, &g->n, &R->f2);
    else
      status = ECF2mKTimes(&g->cxt, &P->f2, k, &R->f2, nullptr);
  } else if (P == &g->G && g->comb != nullptr && k->length <= g->n.length) {
    // The built-in table serves k G, an application's table or not: it is
    // the faster of the two.
    FpJacobian J;
    // The false before &J starts a fresh result in J, whereas ECGroupTwinMultiply passes true
    // there to add to a point already held.
    FpCombMultiply(&g->curve, g->comb, k, secret != 0, false, &J);
    status = FpJacobianToAffine(&g->curve, &J, &R->fp.x, &R->fp.y, &R->fp.infinity);
    // Jacobian coordinates can reveal more about k than the affine result does, so they must not
    // stay on the stack.
    VK_Wipe(&J, sizeof J);
  } else if (table != nullptr) {
    // P plays no part here: the result is k times the point the table was built for, so the caller
    // must pair them correctly.
    status = ECFpScalarMultWithTable(k, g->orderBits, &g->a, &g->p, &R->fp, table, secret);
  } else if (secret) {
    // The conversion to Jacobian form takes only x and y and would lose the infinity flag, so this
    // case is answered first.
    if (P->fp.infinity) {
      R->fp.infinity = 1;
      return 0;
    }
    FpJacobian J, S;
    status = FpJacobianFromAffine(&g->curve, &P->fp.x, &P->fp.y, &J);
    if (status == 0) status = FpRegularMultiply(&g->curve, &J, k, &g->n, &S);
    if (status == 0)
      status = FpJacobianToAffine(&g->curve, &S, &R->fp.x, &R->fp.y, &R->fp.infinity);
    // S depends on the secret k; J is merely P in another form.
    VK_Wipe(&S, sizeof S);
  } else {
    status = ECFpKTimes(&P->fp, k, &g->a, &g->b, &g->p, &R->fp, nullptr);
  }
  return Fold(status);
}

void ECPointPublish(const ECGroup *g, ECPoint *P) {
  if (g->binary) {
    // Counts the 32-bit words that hold m bits: m = 163 gives 194 / 32 = 6.
    const unsigned int words = ((unsigned int)g->fieldBits + 31) / 32;
    VESKA_DECLASSIFY(P->f2.x.words, words * sizeof(std::uint32_t));
    VESKA_DECLASSIFY(P->f2.y.words, words * sizeof(std::uint32_t));
  } else {
    VESKA_DECLASSIFY(P->fp.x.value, (unsigned int)P->fp.x.length * sizeof(CMPWord));
    VESKA_DECLASSIFY(P->fp.y.value, (unsigned int)P->fp.y.length * sizeof(CMPWord));
  }
  (void)g, (void)P;
}

int ECGroupTwinMultiply(ECGroup *g, const ECPoint *P1, const CMPInt *k1, const ECPoint *P2,
                        const CMPInt *k2, ECPoint *R) {
  if (g->binary) {
    int status = ECPointDesignate(g, R);
    if (status != 0) return status;
    return Fold(ECF2mTwinMultiply(&g->cxt, &P1->f2, k1, &P2->f2, k2, &R->f2));
  }
  // The comb holds multiples of G only, so P1 must be g->G itself. P2 must be finite because only
  // its x and y are converted; other cases go to the general routine with their flags intact.
  if (P1 == &g->G && g->comb != nullptr && !P2->fp.infinity && k1->length <= g->n.length) {
    // k2 P2 by a signed window, then k1 G's rows added to it.
    FpJacobian Q, S;
    int status = FpJacobianFromAffine(&g->curve, &P2->fp.x, &P2->fp.y, &Q);
    if (status == 0) status = FpJacobianMulPublic(&g->curve, &Q, k2, &S);
    if (status != 0) return Fold(status);
    // Adds k1 G into S, so S must already hold k2 P2. The scalar is marked as not secret, which is
    // why this function is for public scalars only.
    FpCombMultiply(&g->curve, g->comb, k1, false, true, &S);
    return Fold(FpJacobianToAffine(&g->curve, &S, &R->fp.x, &R->fp.y, &R->fp.infinity));
  }
  return Fold(ECFpTwinMultiply(&P1->fp, k1, &P2->fp, k2, &g->a, &g->p, &R->fp));
}

int ECGroupAdd(ECGroup *g, const ECPoint *P, const ECPoint *Q, ECPoint *R) {
  if (g->binary) {
    int status = ECPointDesignate(g, R);
    if (status != 0) return status;
    return Fold(ECF2mAdd(&g->cxt, &P->f2, &Q->f2, &R->f2));
  }
  return Fold(ECFpAdd(&P->fp, &Q->fp, &g->a, &g->b, &g->p, &R->fp));
}

// n Q = infinity proves that the order of Q divides n; for a prime n and a finite Q it is then
// exactly n. The multiplication takes the plain path because n is public. On failure *yes stays 0,
// so the status must be read first.
int ECGroupHasOrderN(ECGroup *g, const ECPoint *Q, int *yes) {
  *yes = 0;
  if (g->cofactorOne) {
    *yes = 1;
    return 0;
  }
  ECPoint T;
  ECPointConstructor(&T);
  int status = ECGroupMultiply(g, Q, &g->n, &T, nullptr, 0);
  if (status == 0) *yes = ECPointIsInfinity(g, &T);
  ECPointDestructor(&T);
  return status;
}

// Writes x then y, L octets each, so out needs 2L octets. Prime-field coordinates go out in
// Montgomery form, as the tables store them, so ordinary coordinates would not match in
// CheckSubTable.
int ECGroupTablePoint(ECGroup *g, const ECPoint *P, unsigned char *out) {
  if (ECPointIsInfinity(g, P)) return ALG_ERR_INFO;
  if (g->binary) {
    unsigned int written = 0;
    int status = Fold(F2M_FE2OS(const_cast<F2M *>(&P->f2.x), g->L, &written, out));
    if (status == 0)
      status = Fold(F2M_FE2OS(const_cast<F2M *>(&P->f2.y), g->L, &written, out + g->L));
    return status;
  }
  CMPInt m;
  CMP_Constructor(&m);
  unsigned int written = 0;
  int status = CMP_ConvertToMont(&P->fp.x, &g->p, &m);
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(&m, g->L, g->L, &written, out);
  if (status == 0) status = CMP_ConvertToMont(&P->fp.y, &g->p, &m);
  if (status == 0) status = CMP_CMPIntToFixedLenOctetStr(&m, g->L, g->L, &written, out + g->L);
  CMP_Destructor(&m);
  return Fold(status);
}

namespace {

// The sub-table at sub must carry radix and start with P.
int CheckSubTable(ECGroup *g, const unsigned char *sub, int radix, const ECPoint *P) {
  // A sub-table begins with one radix octet, followed by its first point. The caller has already
  // checked that the buffer is long enough for both.
  if (sub[0] != radix) return ALG_ERR_INFO;
  unsigned char first[2 * ((kMaxFieldBits + 7) / 8)];
  int status = ECGroupTablePoint(g, P, first);
  if (status != 0) return ALG_ERR_INFO;
  // Comparing the first point catches a table built for another curve or another key.
  bool same = T_memcmp(first, sub + 1, 2 * g->L) == 0;
  return same ? 0 : ALG_ERR_INFO;
}

}  // namespace

// A table is one type octet, the base sub-table at offset 1 and, for type 2, the public sub-table
// at offset need1. Both pointers are cleared first and set only after every check passes, so a
// refused table leaves none behind. Q is read only when the public sub-table is used.
int ECGroupAcceptTable(ECGroup *g, const ITEM *table, int fullType2, int usePublic,
                       const ECPoint *Q) {
  g->baseTable = g->publicTable = nullptr;
  if (table == nullptr) return 0;
  if (table->len == 0 || table->data == nullptr) return ALG_ERR_INFO;
  int type = table->data[0];
  unsigned int need1 = ECTableSize(EC_TABLE_BASE, g->orderBits, g->L);
  unsigned int need2 = ECTableSize(EC_TABLE_PUBLIC, g->orderBits, g->L);
  bool withPublic = type == EC_TABLE_PUBLIC && usePublic;
  if (type == EC_TABLE_BASE) {
    if (table->len < need1) return ALG_ERR_INFO;
  } else if (type == EC_TABLE_PUBLIC) {
    // A type 2 table may stop after its base part when the caller asks for neither the full table
    // nor the public part.
    if (table->len < (fullType2 || usePublic ? need2 : need1)) return ALG_ERR_INFO;
  } else {
    return ALG_ERR_INFO;
  }
  const unsigned char *base = table->data + 1;
  int status = CheckSubTable(g, base, ECBaseRadix(g->L), &g->G);
  if (status == 0 && withPublic) status = CheckSubTable(g, table->data + need1, EC_PUBLIC_RADIX, Q);
  if (status != 0) return status;
  g->baseTable = base;
  g->publicTable = withPublic ? table->data + need1 : nullptr;
  return 0;
}

// For a 256-bit order this is 32 + 8 = 40 octets.
unsigned int ECScalarRandomLength(int orderBits) { return ((unsigned int)orderBits + 7) / 8 + 8; }

// The result can be 0 when the random integer is a multiple of n. Nothing here rejects that;
// ECESPreEncrypt notices it as V at infinity and asks for a retry.
int ECScalarFromRandom(const ECGroup *g, const unsigned char *random, CMPInt *k) {
  ECScalar kM;
  ECScalarFromOctets(g, random, ECScalarRandomLength(g->orderBits), kM);
  int status = ECScalarToInt(g, kM, k);
  VK_Wipe(kM, sizeof kM);
  return status;
}

void ECScalarFromOctets(const ECGroup *g, const unsigned char *octets, unsigned int len,
                        ECScalar kM) {
  // Horner over chunks of n's limbs from the most significant: with B = R,
  // k = k B + c. A product by R^2 takes kM to (k B) R and a chunk c < R to
  // c R, both below n (c R^2 < R n), so every sum stays reduced.
  const FpField *f = &g->order;
  const unsigned int chunk = 8 * (unsigned int)f->n;
  ECScalar c;
  for (int i = 0; i < f->n; ++i) kM[i] = 0;
  // The first chunk takes the odd octets so that all later ones are full. With a 4-limb n and 40
  // octets, chunk is 32, so the passes take 8 and then 32 octets. A length of 0 skips the loop and
  // leaves kM at 0.
  unsigned int top = len % chunk == 0 ? chunk : len % chunk;
  for (unsigned int at = 0; at < len; at += top, top = chunk) {
    for (int i = 0; i < f->n; ++i) c[i] = 0;
    // The last octet of the chunk is the least significant, so it lands in the low bits of c[0].
    for (unsigned int i = 0; i < top; ++i)
      c[i / 8] |= (FpLimb)octets[at + top - 1 - i] << (8 * (i % 8));
    FpMul(f, c, c, f->rr);
    FpMul(f, kM, kM, f->rr);
    FpAdd(f, kM, kM, c);
  }
  VK_Wipe(c, sizeof c);
}

int ECScalarToInt(const ECGroup *g, const ECScalar kM, CMPInt *k) {
  const FpField *f = &g->order;
  const ECScalar one = {1};
  ECScalar v;
  // Montgomery multiplication divides by R, so multiplying k R by a plain 1 leaves k.
  FpMul(f, v, kM, one);
  int status = Fold(CMP_reallocNoCopy(2 * f->n, k));
  if (status == 0) {
    // Splits each 64-bit limb into two 32-bit words. A 224-bit n has 7 words in 4 limbs; the
    // eighth word is not copied and is zero because k is below n.
    for (int i = 0; i < g->n.length; ++i) k->value[i] = (CMPWord)(v[i / 2] >> (32 * (i % 2)));
    k->length = g->n.length;
  }
  VK_Wipe(v, sizeof v);
  return status;
}

// Fills out from its end, lowest octet first, and pads with zeros beyond the limbs. With 4 limbs
// and len = 32, out[31] comes from the bottom of v[0] and out[0] from the top of v[3].
void ECScalarToOctets(const ECGroup *g, const ECScalar kM, unsigned char *out, unsigned int len) {
  const FpField *f = &g->order;
  const ECScalar one = {1};
  ECScalar v;
  FpMul(f, v, kM, one);
  for (unsigned int i = 0; i < len; ++i)
    out[len - 1 - i] = i / 8 < (unsigned int)f->n ? (unsigned char)(v[i / 8] >> (8 * (i % 8))) : 0;
  VK_Wipe(v, sizeof v);
}

bool ECScalarIsZero(const ECGroup *g, const ECScalar kM) {
  FpLimb any = 0;
  for (int i = 0; i < g->order.n; ++i) any |= kM[i];
  // For a nonzero value, it or its negation has bit 63 set: 1 gives all ones, so the shift yields
  // 1 and zero is false. Only 0 leaves that bit clear. kM must be reduced, since n itself would
  // count as nonzero.
  bool zero = ((any | (0 - any)) >> 63) == 0;
  VESKA_DECLASSIFY(&zero, sizeof zero);
  return zero;
}

// The product (a R)(b R) / R = a b R is again in Montgomery form, so results can be chained
// without conversion.
void ECScalarMul(const ECGroup *g, ECScalar r, const ECScalar a, const ECScalar b) {
  FpMul(&g->order, r, a, b);
}

void ECScalarAdd(const ECGroup *g, ECScalar r, const ECScalar a, const ECScalar b) {
  FpAdd(&g->order, r, a, b);
}

int ECScalarInvert(const ECGroup *g, const ECScalar kM, ECScalar kInvM) {
  const FpField *f = &g->order;
  ECScalar check;
  FpInv(f, kInvM, kM);
  FpMul(f, check, kInvM, kM);
  FpLimb diff = 0;
  // Collects the differences without an early exit, so timing does not show where a mismatch lies.
  // f->one is 1 in Montgomery form.
  for (int i = 0; i < f->n; ++i) diff |= check[i] ^ f->one[i];
  bool inverse = diff == 0;  // always, for a prime n and k != 0
  VESKA_DECLASSIFY(&inverse, sizeof inverse);
  if (inverse) return 0;
  // An order that is not prime: the general inverse, on k made public.
  CMPInt k, kInv;
  CMP_Constructor(&k);
  CMP_Constructor(&kInv);
  int status = ECScalarToInt(g, kM, &k);
  if (status == 0) {
    VESKA_DECLASSIFY(k.value, (unsigned int)k.length * sizeof(CMPWord));
    // ECScalarToInt keeps n's word count, so leading zero words are trimmed before the general
    // inverse. Trimming reveals the size of k, which is acceptable only because k has just been
    // made public.
    k.length = cmpw::Normalised(k.value, k.length);
    // Every failure becomes a retry so that the caller can draw another k. With n = 15, k = 6
    // shares the factor 3 and has no inverse, while k = 2 gives 8.
    status = CMP_BinaryInv(&k, &g->n, &kInv) == 0 ? 0 : ALG_ERR_RETRY;
  }
  // The general inverse is a plain integer; converting it gives callers the same form as the FpInv
  // path.
  if (status == 0) status = Fold(FpToMont(f, &kInv, kInvM));
  CMP_Destructor(&k);
  CMP_Destructor(&kInv);
  return status;
}

}  // namespace veska
