// Runs the secret-exponent and secret-scalar paths with the secret marked
// undefined for valgrind's memcheck (the ctgrind technique): memcheck then
// reports every conditional branch and every memory address computed from
// the secret.
// Run through tests/ctgrind/run, not as a test; it prints nothing itself.
//
//   exp   CMP_ModExpSecret with a secret 1024-bit exponent
//   inverse
//         the division-step inverse of a secret value modulo a 1024-bit
//         and a 512-bit odd modulus
//   inverse-keys
//         the inverses of RSA key generation and of a key rebuilt from its
//         CRT values: d = e^-1 mod phi, q^-1 mod p, dP^-1 mod (p - 1), with
//         p, q, phi and dP secret
//   divide-gcd
//         the gcd and the division of secrets: gcd(p - 1, q - 1), phi by
//         it, d modulo p - 1, every value secret
//   keygen-rsa
//         2048-bit key generation by both engines from secret random
//         octets: the prime searches (plain) or strong primes, the masked
//         ordering of the primes, n, d modulo phi (plain) and modulo
//         lambda = lcm(p - 1, q - 1) (strong: the gcd and the division by
//         it), dP, dQ, qInv and the key's octets
//   crt-rebuild
//         a private key set without e and d: both rebuilt from p, q, dP and
//         dQ, which are secret
//   primes-rsa
//         the primality tests of RSA's prime search on a key's secret
//         primes, and a whole search from secret random octets
//   primes-strong
//         an X9.31 strong prime (odd and even e) from secret random octets
//   rsa, rsa-wide
//         the CRT private operation with dP and dQ secret (a 2048-bit key;
//         a key whose q has more limbs than p)
//   dsa   pre-signing and signing with the 20-byte k seed and x secret
//   sharing
//         a split into five shares and a join of three, the secret and the
//         coefficients secret
//   <protocol>-<curve>[-table][-general], curves p192, p224, p256, p384,
//   b163, k163, c163 (c2pnb163v1, whose pentanomial has no fixed kernel)
//   and onb191 (normal basis); -general sets a standard prime curve's
//   built-in table aside after Init, so k G takes the general paths:
//   ecdsa EC-DSA pre-signing and signing, the private key and the random
//         octets of k secret (with or without the base-point table)
//   keygen
//         key-pair generation, the random octets of d secret (with or
//         without the table)
//   ecdh1, ecdh
//         Diffie-Hellman phase 1 (the random octets secret) and phase 2
//         (the private value secret)
//   eces-enc, eces-dec
//         EC encryption with the ephemeral's random octets secret; EC
//         decryption with the private key secret
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "cmp/cmp.h"
#include "ec/ec_es.h"
#include "ec/ec_protocols.h"
#include "ec/ecf2m.h"
#include "ec/f2m.h"
#include "ecgen/f2m_table.h"
#include "engines/dsa.h"
#include "engines/md5_random.h"
#include "engines/primes.h"
#include "engines/rsa.h"
#include "engines/sharing.h"
#include "info/key_info.h"
#include "support/ec_oracle.h"

namespace {

using namespace veska;

using Bytes = std::vector<unsigned char>;
using ectest::Bn;

Bytes Of(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}

Bytes Filled(std::size_t n, unsigned int mul, unsigned int add) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = (unsigned char)(i * mul + add);
  return out;
}

// Every word but the top one: the bit length is public (the count of
// surrender polls shows it).
void MarkSecret(const CMPInt *x) {
  if (x->length > 1) VALGRIND_MAKE_MEM_UNDEFINED(x->value, (x->length - 1) * sizeof(CMPWord));
}

void Public(const void *p, std::size_t len) { VALGRIND_MAKE_MEM_DEFINED(p, len); }

int Exp() {
  CMPInt n, b, e, r;
  for (CMPInt *x : {&n, &b, &e, &r}) CMP_Constructor(x);
  Bytes bytes(128);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i * 73 + 19);
  bytes[0] |= 0x80;
  bytes[127] |= 1;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &n);
  bytes[0] = 0x55;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &b);
  bytes[0] = 0xc3;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &e);
  MarkSecret(&e);
  int status = CMP_ModExpSecret(&b, &e, &n, &r, nullptr);
  Public(&r.length, sizeof r.length);
  for (CMPInt *x : {&n, &b, &e, &r}) CMP_Destructor(x);
  return status;
}

// x^-1 mod n by division steps with x secret: only whether it has an
// inverse, and the result's length, are public.
int Inverse() {
  int status = 0;
  for (int bytesLen : {128, 64}) {
    CMPInt n, x, r;
    for (CMPInt *v : {&n, &x, &r}) CMP_Constructor(v);
    Bytes bytes(bytesLen);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i * 73 + 19);
    bytes[0] |= 0x80;
    bytes.back() |= 1;
    CMP_OctetStringToCMPInt(bytes.data(), bytesLen, &n);
    bytes[0] = 0x55;
    CMP_OctetStringToCMPInt(bytes.data(), bytesLen, &x);
    MarkSecret(&x);
    if (status == 0) status = InvertOddSecret(&x, &n, &r);
    Public(&r.length, sizeof r.length);
    for (CMPInt *v : {&n, &x, &r}) CMP_Destructor(v);
  }
  return status;
}

// The inverses of a 2048-bit key's secret values (OpenSSL makes the key):
// only whether each exists, and the results' lengths, are public.
int InverseKeys() {
  RSA *rsa = RSA_new();
  BIGNUM *f4 = BN_new(), *p1 = BN_new(), *q1 = BN_new(), *phi = BN_new();
  BN_CTX *bn = BN_CTX_new();
  BN_set_word(f4, 65537);
  RSA_generate_key_ex(rsa, 2048, f4, nullptr);
  const BIGNUM *P, *Q, *dP;
  RSA_get0_factors(rsa, &P, &Q);
  RSA_get0_crt_params(rsa, &dP, nullptr, nullptr);
  BN_sub(p1, P, BN_value_one());
  BN_sub(q1, Q, BN_value_one());
  BN_mul(phi, p1, q1, bn);
  CMPInt v[7];
  for (CMPInt &x : v) CMP_Constructor(&x);
  CMPInt &e = v[0], &p = v[1], &q = v[2], &pm1 = v[3], &ph = v[4], &dp = v[5], &r = v[6];
  const BIGNUM *from[6] = {f4, P, Q, p1, phi, dP};
  for (int i = 0; i < 6; ++i) {
    Bytes b = Of(from[i]);
    CMP_OctetStringToCMPInt(b.data(), (unsigned)b.size(), &v[i]);
  }
  for (CMPInt *x : {&p, &q, &pm1, &ph, &dp}) MarkSecret(x);
  // q < p for the coefficient.
  const bool qBelow = BN_cmp(Q, P) < 0;
  int status = GeneralizedModInvertSecret(&e, &ph, &r);
  Public(&r.length, sizeof r.length);
  if (status == 0) status = ModInvertSecret(qBelow ? &q : &p, qBelow ? &p : &q, &r);
  Public(&r.length, sizeof r.length);
  if (status == 0) status = ModInvertReducedSecret(&dp, &pm1, &r);
  Public(&r.length, sizeof r.length);
  for (CMPInt &x : v) CMP_Destructor(&x);
  for (BIGNUM *x : {f4, p1, q1, phi}) BN_free(x);
  BN_CTX_free(bn);
  RSA_free(rsa);
  return status;
}

// A 2048-bit key from OpenSSL: its values as octets, most significant first.
struct OpenSSLKey {
  Bytes n, e, d, p, q, dp, dq, qinv;
  OpenSSLKey() {
    RSA *rsa = RSA_new();
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, 65537);
    RSA_generate_key_ex(rsa, 2048, f4, nullptr);
    const BIGNUM *k[8];
    RSA_get0_key(rsa, &k[0], &k[1], &k[2]);
    RSA_get0_factors(rsa, &k[3], &k[4]);
    RSA_get0_crt_params(rsa, &k[5], &k[6], &k[7]);
    Bytes *to[8] = {&n, &e, &d, &p, &q, &dp, &dq, &qinv};
    for (int i = 0; i < 8; ++i) *to[i] = Of(k[i]);
    BN_free(f4);
    RSA_free(rsa);
  }
};

// Every octet but the top four: as MarkSecret, the top word is public.
void MarkSecret(Bytes &b) {
  if (b.size() > 4) VALGRIND_MAKE_MEM_UNDEFINED(b.data() + 4, b.size() - 4);
}

int DivideGcd() {
  OpenSSLKey key;
  CMPInt v[8];
  for (CMPInt &x : v) CMP_Constructor(&x);
  CMPInt &p1 = v[0], &q1 = v[1], &d = v[2], &phi = v[3], &g = v[4], &t = v[5], &r = v[6];
  CMP_OctetStringToCMPInt(key.p.data(), (unsigned)key.p.size(), &p1);
  CMP_OctetStringToCMPInt(key.q.data(), (unsigned)key.q.size(), &q1);
  CMP_OctetStringToCMPInt(key.d.data(), (unsigned)key.d.size(), &d);
  p1.value[0] &= ~1u;
  q1.value[0] &= ~1u;
  CMP_Multiply(&p1, &q1, &phi);
  for (CMPInt *x : {&p1, &q1, &d, &phi}) MarkSecret(x);
  int status = GcdSecret(&p1, &q1, &g);
  if (status == 0) status = DivideSecret(&phi, &g, &t, &r);
  if (status == 0) status = DivideSecret(&d, &p1, nullptr, &r);
  for (CMPInt &x : v) CMP_Destructor(&x);
  return status;
}

// Both engines' whole key generation for a 2048-bit modulus from secret
// random octets, each part's top word public as above: the prime searches
// (plain) or the strong primes, the ordering of the two primes, n (public),
// d modulo phi (plain) or lambda (strong), dP, dQ, qInv and the key's
// octets. A draw the engine refuses is public: the octets are then drawn
// again.
int KeygenRsa() {
  constexpr unsigned int bits = 2048, h = bits / 16;
  unsigned char f4[] = {1, 0, 1};
  RSAKeyGenParams params = {bits, {f4, 3}};
  int status = 0;
  for (int strong : {0, 1}) {
    const unsigned int len =
        strong ? ALG_StrongRSAKeyGenRandomLen(bits) : ALG_RSAKeyGenRandomLen(bits);
    // Each part's first octet, and its length: the strong engine's parts
    // are {13, 13, h, 13, 13, h} octets; the plain engine's second start
    // is read in byte-vector form, whose top word is its last four octets.
    std::vector<std::pair<unsigned int, unsigned int>> parts;
    if (strong)
      for (unsigned int at = 0; at < len; at += 26 + h)
        parts.insert(parts.end(), {{at, 13}, {at + 13, 13}, {at + 26, h}});
    else
      parts = {{0, h}, {2 * (bits / 32) + 2, h}};
    A_RSA_KEYGEN_CTX context;
    int retry = ALG_ERR_RETRY;
    status = ALG_RSAKeyGenInit(&context, !strong, &params);
    for (unsigned int draw = 0; status == 0 && retry == ALG_ERR_RETRY && draw < 8; ++draw) {
      Bytes random = Filled(len, 2 * draw + 61, 17);
      for (auto [at, n] : parts) {
        if (strong && n == h) random[at] |= 0xC0;  // the start at least 2^(8h - 1) sqrt(2)
        const bool reversed = !strong && at != 0;
        VALGRIND_MAKE_MEM_UNDEFINED(random.data() + at + (reversed ? 0 : 4), n - 4);
      }
      RSAPrivateKeyInfo *key = nullptr;
      retry = strong ? ALG_StrongRSAKeyGen(&context, &key, random.data(), nullptr)
                     : ALG_RSAKeyGen(&context, &key, random.data(), nullptr);
      Public(&retry, sizeof retry);
    }
    if (status == 0) status = retry;
    ALG_RSAKeyGenContextDestroy(&context);
    if (status != 0) break;
  }
  return status;
}

// The primality tests of RSA's prime search on a 2048-bit key's primes,
// then a whole search for a 512-bit prime from secret random octets: only
// the verdicts on the candidates (and the top word, the bit length) are
// public.
int PrimesRsa() {
  OpenSSLKey key;
  int status = 0;
  for (Bytes *b : {&key.p, &key.q}) {
    CMPInt p;
    CMP_Constructor(&p);
    CMP_OctetStringToCMPInt(b->data(), (unsigned)b->size(), &p);
    MarkSecret(&p);
    int isPrime = 0;
    if (status == 0) status = ALG_PseudoPrime(&p, &isPrime, nullptr, PrimeSecrecy::kSecret);
    Public(&isPrime, sizeof isPrime);
    if (status == 0 && isPrime != 1) status = 1;
    CMP_Destructor(&p);
  }
  Bytes random(64);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = (unsigned char)(i * 151 + 7);
  MarkSecret(random);
  CMPInt e, prime;
  CMP_Constructor(&e);
  CMP_Constructor(&prime);
  CMP_CMPWordToCMPInt(65537, &e);
  if (status == 0)
    status = ALG_PrimeFind(1, 1, 0, random.data(), 512, &e, &prime, nullptr, PrimeSecrecy::kSecret);
  Public(&status, sizeof status);
  CMP_Destructor(&e);
  CMP_Destructor(&prime);
  return status;
}

// An X9.31 strong prime of 512 bits from secret random octets (each part's
// top word public): the auxiliary primes' searches, R, the lattice's start
// and its sieve, the tests.
int PrimesStrong() {
  const unsigned int auxLen = 13, byteLen = 64;
  int status = 0;
  for (unsigned long eValue : {65537ul, 2ul}) {
    Bytes random(2 * auxLen + byteLen);
    for (std::size_t i = 0; i < random.size(); ++i) random[i] = (unsigned char)(i * 89 + 3);
    random[2 * auxLen] |= 0xC0;  // the start at least 2^(8n - 1) sqrt(2)
    for (unsigned int at : {0u, auxLen, 2 * auxLen})
      VALGRIND_MAKE_MEM_UNDEFINED(random.data() + at + 4, (at < 2 * auxLen ? auxLen : byteLen) - 4);
    CMPInt e, prime;
    CMP_Constructor(&e);
    CMP_Constructor(&prime);
    CMP_CMPWordToCMPInt(eValue, &e);
    if (status == 0)
      status = ALG_GenerateStrongPrime(&e, eValue == 2 ? 3 : 0, random.data(), 101, byteLen, &prime,
                                       nullptr);
    Public(&status, sizeof status);
    CMP_Destructor(&e);
    CMP_Destructor(&prime);
  }
  return status;
}

// Both orders of one key's primes, from a key whose p - 1 and q - 1 hold
// different powers of two: (q - 1) / gcd is even in one order and odd in
// the other, and the inverse modulo it takes each of its paths.
int CrtRebuild() {
  std::unique_ptr<OpenSSLKey> key;
  for (int tries = 0; tries < 20; ++tries) {
    key = std::make_unique<OpenSSLKey>();
    auto twos = [](const Bytes &prime) {
      int bit = 1;  // the low bit of an odd prime is the one p - 1 loses
      while (((prime[prime.size() - 1 - bit / 8] >> (bit % 8)) & 1) == 0) ++bit;
      return bit;
    };
    if (twos(key->p) != twos(key->q)) break;
  }
  for (Bytes *b : {&key->p, &key->q, &key->dp, &key->dq, &key->qinv}) MarkSecret(*b);
  auto item = [](Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; };
  int status = 0;
  for (int order = 0; order < 2 && status == 0; ++order) {
    ITEM modulus = item(key->n), primes[2] = {item(key->p), item(key->q)},
         exps[2] = {item(key->dp), item(key->dq)}, coef = item(key->qinv);
    if (order == 1) {
      std::swap(primes[0], primes[1]);
      std::swap(exps[0], exps[1]);
    }
    VK_KEY_OBJ object = nullptr;
    status = VK_CreateKeyObject(&object);
    if (status == 0)
      status = CacheFullPrivateKey(object, &modulus, nullptr, nullptr, primes, exps, &coef);
    VK_DestroyKeyObject(&object);
  }
  return status;
}

// wide: q of 1280 bits and p of 768, so q has more limbs than p.
int Rsa(bool wide) {
  RSA *rsa = RSA_new();
  BIGNUM *f4 = BN_new();
  BN_set_word(f4, 65537);
  const BIGNUM *k[8];
  BIGNUM *own[8] = {};
  if (!wide) {
    RSA_generate_key_ex(rsa, 2048, f4, nullptr);
    RSA_get0_key(rsa, &k[0], &k[1], &k[2]);
    RSA_get0_factors(rsa, &k[3], &k[4]);
    RSA_get0_crt_params(rsa, &k[5], &k[6], &k[7]);
  } else {
    BN_CTX *bn = BN_CTX_new();
    for (BIGNUM *&x : own) x = BN_new();
    BIGNUM *p1 = BN_new(), *q1 = BN_new(), *phi = BN_new();
    do {
      BN_generate_prime_ex(own[3], 768, 0, nullptr, nullptr, nullptr);
      BN_generate_prime_ex(own[4], 1280, 0, nullptr, nullptr, nullptr);
      BN_sub(p1, own[3], BN_value_one());
      BN_sub(q1, own[4], BN_value_one());
      BN_mul(phi, p1, q1, bn);
    } while (BN_mod_inverse(own[2], f4, phi, bn) == nullptr);
    BN_mul(own[0], own[3], own[4], bn);
    BN_copy(own[1], f4);
    BN_mod(own[5], own[2], p1, bn);
    BN_mod(own[6], own[2], q1, bn);
    BN_mod_inverse(own[7], own[4], own[3], bn);
    for (int i = 0; i < 8; ++i) k[i] = own[i];
    BN_free(p1), BN_free(q1), BN_free(phi), BN_CTX_free(bn);
  }
  BN_free(f4);
  Bytes parts[8];
  for (int i = 0; i < 8; ++i) parts[i] = Of(k[i]);
  auto item = [&](int i) { return ITEM{parts[i].data(), (unsigned int)parts[i].size()}; };
  RSAPrivateKeyInfo key = {item(0), item(1), item(2), item(3), item(4), item(5), item(6), item(7)};
  A_RSA_CRT_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // Valgrind runs no AVX-512: the halves take the 64-bit limb kernels here
  // (MULX and the AVX2 gather where the processor has them), never the IFMA
  // kernel, whose constant time its own comments argue.
  CpuFeatures features = CpuFeaturesOfProcessor();
  features.avx512ifma = false;
  int status = ALG_RSA_CRTInitWith(&ctx, &key, 0, features);
  Bytes x(parts[0].size(), 0x42), y(x.size());
  unsigned int len = 0;
  if (status == 0) {
    MarkSecret(&ctx.dP);
    MarkSecret(&ctx.dQ);
    status = ALG_RSA_CRTUpdate(&ctx, y.data(), &len, (unsigned int)y.size(), x.data(),
                               (unsigned int)x.size(), nullptr);
    Public(&status, sizeof status);
  }
  ALG_RSA_CRTContextDestroy(&ctx);
  RSA_free(rsa);
  for (BIGNUM *x : own) BN_free(x);
  return status;
}

int Dsa() {
  DSA *dsa = DSA_new();
  DSA_generate_parameters_ex(dsa, 1024, nullptr, 0, nullptr, nullptr, nullptr);
  const BIGNUM *P, *Q, *G;
  DSA_get0_pqg(dsa, &P, &Q, &G);
  Bytes p = Of(P), q = Of(Q), g = Of(G), x(20, 0x17);
  ALG_DSASignContext ctx;
  A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  DSAKeyInfo key = {{x.data(), 20},
                    {p.data(), (unsigned)p.size()},
                    {q.data(), (unsigned)q.size()},
                    {g.data(), (unsigned)g.size()}};
  int status = ALG_DSASignInit(&ctx, &key);
  unsigned char kkey[20], hash[20], sig[40];
  std::memset(kkey, 0x6b, sizeof kkey);
  std::memset(hash, 0x33, sizeof hash);
  if (status == 0) {
    MarkSecret(&ctx.x);
    VALGRIND_MAKE_MEM_UNDEFINED(kkey, sizeof kkey);
    status = ALG_DSAPresign(&ctx, kkey, nullptr);
    Public(&status, sizeof status);
  }
  if (status == 0) {
    status = ALG_DSASign(&ctx, sig, hash);
    Public(&status, sizeof status);
  }
  ALG_DSASignContextDestroy(&ctx);
  DSA_free(dsa);
  return status;
}

// The parameters of one curve: a named one through OpenSSL, or the
// normal-basis curve of degree 191 that the library's own table path makes
// (OpenSSL has no normal basis).
struct Params {
  std::unique_ptr<ectest::Curve> cv;
  Bytes field, a, b, base, order, cofactor;
  ECParamsInfo info{};
  int orderBits = 0;
  unsigned int L = 0, Ln = 0;
};

std::unique_ptr<Params> NormalBasis191() {
  auto P = std::make_unique<Params>();
  const int m = 191;
  MD5RandomContext random;
  A_MD5RandomInit(&random);
  A_MD5RandomUpdate(&random, (const unsigned char *)"ctgrind", 7);
  BI basis;
  F2M a, b;
  ECF2mPoint G;
  CMPInt cofactor, order;
  BI_Constructor(&basis);
  F2M_Constructor(&a);
  F2M_Constructor(&b);
  ECF2mConstructor(&G);
  CMP_Constructor(&cofactor);
  CMP_Constructor(&order);
  int status = ECS_SetupOverF2mWithTable(&random.generator, m, FT_F2_ONB, &basis, &a, &b, &G,
                                         &cofactor, &order, nullptr);
  P->L = (m + 7) / 8;
  auto element = [&](F2M *e) {
    Bytes out(P->L);
    unsigned int len = 0;
    F2M_FE2OS(e, P->L, &len, out.data());
    return out;
  };
  auto integer = [](const CMPInt *x) {
    Bytes out(64);
    unsigned int len = 0;
    CMP_CMPIntToOctetString(x, (unsigned)out.size(), &len, out.data());
    out.resize(len);
    return out;
  };
  if (status == 0) {
    P->field = {(unsigned char)m};
    P->a = element(&a);
    P->b = element(&b);
    Bytes x = element(&G.x), y = element(&G.y);
    P->base = {0x04};
    P->base.insert(P->base.end(), x.begin(), x.end());
    P->base.insert(P->base.end(), y.begin(), y.end());
    P->order = integer(&order);
    P->cofactor = integer(&cofactor);
    P->orderBits = CMP_BitLengthOfCMPInt(&order);
    P->Ln = ((unsigned)P->orderBits + 7) / 8;
    ECParameterRecord &r = P->info.key.params;
    r.fieldType = FT_F2_ONB;
    r.fieldInfo = ectest::Item(P->field);
    r.coeffA = ectest::Item(P->a);
    r.coeffB = ectest::Item(P->b);
    r.base = ectest::Item(P->base);
    r.order = ectest::Item(P->order);
    r.cofactor = ectest::Item(P->cofactor);
  }
  BI_Destructor(&basis);
  F2M_Destructor(&a);
  F2M_Destructor(&b);
  ECF2mDestructor(&G);
  CMP_Destructor(&cofactor);
  CMP_Destructor(&order);
  return status == 0 ? std::move(P) : nullptr;
}

// p192, p224, p256, p384, b163, k163, c163 (c2pnb163v1), onb191.
std::unique_ptr<Params> CurveOf(const std::string &name) {
  int nid = name == "p192"   ? NID_X9_62_prime192v1
            : name == "p224" ? NID_secp224r1
            : name == "p256" ? NID_X9_62_prime256v1
            : name == "p384" ? NID_secp384r1
            : name == "b163" ? NID_sect163r2
            : name == "k163" ? NID_sect163k1
            : name == "c163" ? NID_X9_62_c2pnb163v1
                             : 0;
  if (name == "onb191") return NormalBasis191();
  if (nid == 0) return nullptr;
  auto P = std::make_unique<Params>();
  P->cv = std::make_unique<ectest::Curve>(nid);
  P->info = P->cv->info;
  P->orderBits = P->cv->orderBits;
  P->L = P->cv->L;
  P->Ln = P->cv->Ln;
  return P;
}

// The private key d (fixed octets), its record and, when asked, the
// base-point table.
struct EcKey {
  const Params &P;
  Bytes d, table;
  ECKeyRecord record{};
  EcKey(const Params &params, bool withTable) : P(params) {
    d = Filled(P.Ln, 29, 7);
    d[0] = 1;
    record.params = P.info.key.params;
    record.component = ectest::Item(d);
    if (!withTable) return;
    ECTableContext t;
    ECTableConstructor(&t);
    unsigned int len = 0, written = 0;
    if (ECTableBaseInit(&t, &record.params) == 0 && ECTableGetOutputLen(&t, &len) == 0) {
      table.resize(len);
      ECTableBuild(&t, table.data(), &written, len);
    }
    ECTableDestroy(&t);
  }
};

// A key pair made by the library from public random octets: its private
// octets and its public point.
struct KeyPair {
  Bytes d, Q;
  ECKeyRecord privateKey{}, publicKey{};
  KeyPair(const Params &P, unsigned int seed) {
    ECKeyGenContext ctx;
    ECKeyGenConstructor(&ctx);
    ECKeyPairRecords *keys = nullptr;
    Bytes random = Filled(ECScalarRandomLength(P.orderBits), seed, 1);
    if (ECKeyGenInit(&ctx, &P.info) == 0 && ECKeyGen(&ctx, &keys, random.data(), nullptr) == 0) {
      d.assign(keys->privateKey.component.data,
               keys->privateKey.component.data + keys->privateKey.component.len);
      Q.assign(keys->publicKey.component.data,
               keys->publicKey.component.data + keys->publicKey.component.len);
    }
    ECKeyGenDestroy(&ctx);
    privateKey = {P.info.key.params, ectest::Item(d)};
    publicKey = {P.info.key.params, ectest::Item(Q)};
  }
};

// general: the built-in table of a standard curve set aside after Init.
int EcdsaSign(const Params &P, bool withTable, bool general) {
  EcKey key(P, withTable);
  ITEM tableItem = ectest::Item(key.table);
  ECDSASignContext ctx;
  ECDSASignConstructor(&ctx);
  int status = ECDSASignInit(&ctx, &key.record, withTable ? &tableItem : nullptr);
  if (general) ctx.group.comb = nullptr;
  Bytes random = Filled(ECScalarRandomLength(P.orderBits), 101, 3), digest(32, 0x5a), sig(2 * P.Ln);
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(ctx.d, sizeof ctx.d);
    VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
    status = ECDSAPresign(&ctx, random.data(), nullptr);
    Public(&status, sizeof status);
  }
  unsigned int len = 0;
  if (status == 0) {
    status = ECDSASign(&ctx, sig.data(), &len, (unsigned int)sig.size(), digest.data(),
                       (unsigned int)digest.size());
    Public(&status, sizeof status);
  }
  ECDSASignDestroy(&ctx);
  return status;
}

// Phase 1 with the random octets of x secret, or phase 2 with x secret.
int Ecdh(const Params &P, int phase, bool general) {
  ECDHContext ctx;
  ECDHConstructor(&ctx);
  int status = ECDHInit(&ctx, &P.info);
  if (general) ctx.group.comb = nullptr;
  Bytes random = Filled(ECScalarRandomLength(P.orderBits), 59, 11), mine(2 * P.L + 1), shared(P.L);
  unsigned int len = 0;
  if (status == 0 && phase == 1) VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
  if (status == 0)
    status = ECDHPhase1(&ctx, mine.data(), &len, (unsigned int)mine.size(), random.data(), nullptr);
  Public(&status, sizeof status);
  if (status == 0 && phase == 2) {
    KeyPair peer(P, 37);
    VALGRIND_MAKE_MEM_UNDEFINED(ctx.x.value, (std::size_t)ctx.x.length * sizeof(CMPWord));
    status = ECDHPhase2(&ctx, shared.data(), &len, (unsigned int)shared.size(), peer.Q.data(),
                        (unsigned int)peer.Q.size(), nullptr);
    Public(&status, sizeof status);
  }
  ECDHDestroy(&ctx);
  return status;
}

int KeyGen(const Params &P, bool withTable, bool general) {
  EcKey key(P, withTable);
  ECParamsInfo info = P.info;
  ITEM tableItem = ectest::Item(key.table);
  if (withTable) info.accelTable = &tableItem;
  ECKeyGenContext ctx;
  ECKeyGenConstructor(&ctx);
  int status = ECKeyGenInit(&ctx, &info);
  if (general) ctx.group.comb = nullptr;
  Bytes random = Filled(ECScalarRandomLength(P.orderBits), 37, 5);
  ECKeyPairRecords *keys = nullptr;
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
    status = ECKeyGen(&ctx, &keys, random.data(), nullptr);
    Public(&status, sizeof status);
  }
  ECKeyGenDestroy(&ctx);
  return status;
}

// EC encryption to a key pair: the ephemeral's random octets secret
// (encrypt), or the recipient's d secret in the decryption of that
// ciphertext (decrypt).
int Eces(const Params &P, bool decrypt) {
  KeyPair recipient(P, 83);
  const Bytes message = Filled(37, 13, 2);
  Bytes random = Filled(ECScalarRandomLength(P.orderBits), 71, 9),
        cipher(message.size() + 2 * P.L + 21), plain(message.size());
  ECESEncryptContext e;
  ECESEncryptConstructor(&e);
  int status = ECESEncryptInit(&e, &recipient.publicKey, nullptr);
  unsigned int len = 0;
  if (status == 0 && !decrypt) VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
  if (status == 0) status = ECESPreEncrypt(&e, random.data(), nullptr);
  Public(&status, sizeof status);
  if (status == 0)
    status = ECESEncrypt(&e, cipher.data(), &len, (unsigned int)cipher.size(), message.data(),
                         (unsigned int)message.size());
  Public(&status, sizeof status);
  ECESEncryptDestroy(&e);
  if (status != 0 || !decrypt) return status;
  Public(cipher.data(), cipher.size());
  ECESDecryptContext d;
  ECESDecryptConstructor(&d);
  status = ECESDecryptInit(&d, &recipient.privateKey);
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(d.d.value, (std::size_t)d.d.length * sizeof(CMPWord));
    status = ECESDecrypt(&d, plain.data(), &len, (unsigned int)plain.size(), cipher.data(),
                         (unsigned int)cipher.size(), nullptr);
    Public(&status, sizeof status);
  }
  ECESDecryptDestroy(&d);
  Public(plain.data(), plain.size());  // the decrypted message is the output
  return status == 0 && plain == message ? 0 : 2;
}

// Three of five shares of a 32-octet secret and joined again, the secret
// and the coefficients secret.
int Sharing() {
  const unsigned int t = 3, n = 5;
  Bytes secret = Filled(32, 41, 3), coefficients = Filled(32 * (t - 1), 97, 5);
  VALGRIND_MAKE_MEM_UNDEFINED(secret.data(), secret.size());
  VALGRIND_MAKE_MEM_UNDEFINED(coefficients.data(), coefficients.size());
  A_VSSHARE_SPLIT_CTX ctx;
  int status = A_VSShareSplitInit(&ctx, t, coefficients.data());
  Bytes shares(n * 33), joined(32);
  for (unsigned int i = 0; i < n && status == 0; ++i)
    status = A_VSShareSplitUpdate(&ctx, shares.data() + 33 * i, secret.data(), 32);
  if (status == 0) status = A_VSShareJoinShares(joined.data(), t, 33, shares.data() + 33);
  Public(&status, sizeof status);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "exp") return Exp() == 0 ? 0 : 2;
  if (what == "inverse") return Inverse() == 0 ? 0 : 2;
  if (what == "inverse-keys") return InverseKeys() == 0 ? 0 : 2;
  if (what == "divide-gcd") return DivideGcd() == 0 ? 0 : 2;
  if (what == "keygen-rsa") return KeygenRsa() == 0 ? 0 : 2;
  if (what == "crt-rebuild") return CrtRebuild() == 0 ? 0 : 2;
  if (what == "primes-rsa") return PrimesRsa() == 0 ? 0 : 2;
  if (what == "primes-strong") return PrimesStrong() == 0 ? 0 : 2;
  if (what == "rsa" || what == "rsa-wide") return Rsa(what == "rsa-wide") == 0 ? 0 : 2;
  if (what == "dsa") return Dsa() == 0 ? 0 : 2;
  if (what == "sharing") return Sharing() == 0 ? 0 : 2;
  // <protocol>-<curve>[-table][-general]
  auto suffix = [](std::string &name, const std::string &end) {
    const bool has =
        name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    if (has) name.resize(name.size() - end.size());
    return has;
  };
  std::string rest = what;
  const bool general = suffix(rest, "-general");
  const bool withTable = suffix(rest, "-table");
  const std::size_t dash = rest.rfind('-');
  if (dash == std::string::npos) return 3;
  const std::string protocol = rest.substr(0, dash);
  std::unique_ptr<Params> P = CurveOf(rest.substr(dash + 1));
  if (P == nullptr) return 3;
  int status = 3;
  if (protocol == "ecdsa") status = EcdsaSign(*P, withTable, general);
  if (protocol == "keygen") status = KeyGen(*P, withTable, general);
  if (withTable) return status == 3 ? 3 : status == 0 ? 0 : 2;
  if (protocol == "ecdh") status = Ecdh(*P, 2, general);
  if (protocol == "ecdh1") status = Ecdh(*P, 1, general);
  if (protocol == "eces-enc") status = Eces(*P, false);
  if (protocol == "eces-dec") status = Eces(*P, true);
  return status == 3 ? 3 : status == 0 ? 0 : 2;
}
