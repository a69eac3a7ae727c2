// EC-DSA signing and verification and the two EC Diffie-Hellman phases
// (phase 1: k*G, a fresh public value; phase 2: k*Q, the shared value) on
// P-192, P-224, P-256 and P-384 and on sect163k1, sect233k1, sect283k1,
// sect233r1 (B-233) and sect283r1 (B-283).
// veska's engines, without and with its acceleration tables (rows marked
// "table"), beside each peer's own path: OpenSSL on its named group (its
// dedicated code and built-in precomputation where it has them), OpenSSL on
// the same curve rebuilt from explicit parameters (generic code:
// openssl-explicit, shown but not a fair peer), and Nettle's ecdsa_sign /
// ecdsa_verify, ecc_point_mul_g and ecc_point_mul on the prime curves.
#include <benchmark/benchmark.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/dsa.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecc.h>
#include <nettle/ecdsa.h>
#include <nettle/knuth-lfib.h>
#endif
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ec/ec_protocols.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace veska;

// With len negative the result is as short as possible, and empty for zero. Otherwise it is padded
// on the left: 5 with len 3 gives 00 00 05.
Bytes BnBytes(const BIGNUM *b, int len = -1) {
  if (len < 0) len = BN_num_bytes(b);
  Bytes o((std::size_t)len);
  BN_bn2binpad(b, o.data(), len);
  return o;
}
// Points into b without copying, so b has to stay alive and keep its size.
ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// The curve in both libraries, a key pair, a digest and random octets.
struct Setup {
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr;   // rebuilt from explicit parameters
  EC_KEY *key = EC_KEY_new();  // on group
  EC_KEY *namedKey = nullptr;  // the same key on the named group
  BIGNUM *k = BN_new();        // a fixed scalar for the peers' phase 1
  EC_POINT *other = nullptr;   // the peer's point of phase 2
  // These vectors own the octets that info and the two key records point to. Resizing one after
  // its Item was taken would leave the records pointing at freed memory.
  Bytes field, a, b, base, order, cofactor, priv, pub, digest, random, baseTable, fullTable;
  ECParamsInfo info{};
  ECKeyRecord privRecord{}, pubRecord{};
  // Bytes of a field element and of the group order. They can differ: sect233k1 has 233-bit
  // elements, so L is 30, but a 232-bit order, so Ln is 29.
  unsigned int L = 0, Ln = 0;

  // Works in dependency order: the curve and its octets, the parameter record, the key pair on
  // both groups, the digest and random octets, and last the tables, which read the finished
  // records.
  explicit Setup(int nid) {
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    BIGNUM *p = BN_new(), *ca = BN_new(), *cb = BN_new(), *gx = BN_new(), *gy = BN_new(),
           *d = BN_new();
    bool binary = EC_GROUP_get_field_type(named) == NID_X9_62_characteristic_two_field;
    EC_GROUP_get_curve(named, p, ca, cb, ctx);
    // Building the group from its numbers hides from OpenSSL which curve it is, so the generic
    // arithmetic gets used.
    group =
        binary ? EC_GROUP_new_curve_GF2m(p, ca, cb, ctx) : EC_GROUP_new_curve_GFp(p, ca, cb, ctx);
    EC_POINT *G = EC_POINT_new(group);
    EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), gx, gy, ctx);
    EC_POINT_set_affine_coordinates(group, G, gx, gy, ctx);
    EC_GROUP_set_generator(group, G, EC_GROUP_get0_order(named), EC_GROUP_get0_cofactor(named));
    // For a binary field p is the reduction polynomial, which has one bit more than the field: 164
    // bits for sect163k1, whose elements have 163. For a prime field the bits of p are the size
    // itself.
    int bits = binary ? BN_num_bits(p) - 1 : BN_num_bits(p);
    L = ((unsigned)bits + 7) / 8;
    Ln = ((unsigned)BN_num_bits(EC_GROUP_get0_order(group)) + 7) / 8;
    field = BnBytes(p);
    // Binary-field coefficients are padded to the full L bytes; prime-field ones keep their
    // shortest form.
    a = binary ? BnBytes(ca, (int)L) : BnBytes(ca);
    b = binary ? BnBytes(cb, (int)L) : BnBytes(cb);
    // A zero coefficient in shortest form has no bytes; one zero byte keeps the ITEM from being
    // empty.
    if (a.empty()) a.push_back(0);
    // Oct sizes its buffer from L, so this can't move above the line that sets L.
    base = Oct(G);
    order = BnBytes(EC_GROUP_get0_order(group));
    cofactor = BnBytes(EC_GROUP_get0_cofactor(group));
    ECParameterRecord &r = info.key.params;
    // 2 marks a binary field and 0 a prime field; Binary() reads the same value back.
    r.fieldType = binary ? 2 : 0;
    r.fieldInfo = Item(field), r.coeffA = Item(a), r.coeffB = Item(b), r.base = Item(base);
    r.order = Item(order), r.cofactor = Item(cofactor);
    r.fieldElementBits = (unsigned)bits;
    // A fixed key and digest: runs compare like with like.
    std::mt19937 rng(5);
    // Eight bytes more than the order, then reduced modulo it. The 64 spare bits make the bias of
    // the reduction negligible, and BN_nnmod keeps d from 0 up to the order minus 1.
    Bytes dr(Ln + 8);
    for (auto &x : dr) x = (unsigned char)rng();
    BN_bin2bn(dr.data(), (int)dr.size(), d);
    BN_nnmod(d, d, EC_GROUP_get0_order(group), ctx);
    EC_KEY_set_group(key, group);
    EC_KEY_set_private_key(key, d);
    EC_POINT *Q = EC_POINT_new(group);
    // Q = d*G. The public point is computed again for the named group below, because an EC_POINT
    // belongs to the group it was made for.
    EC_POINT_mul(group, Q, d, nullptr, nullptr, ctx);
    EC_KEY_set_public_key(key, Q);
    namedKey = EC_KEY_new_by_curve_name(nid);
    EC_KEY_set_private_key(namedKey, d);
    EC_POINT *namedQ = EC_POINT_new(named);
    EC_POINT_mul(named, namedQ, d, nullptr, nullptr, ctx);
    EC_KEY_set_public_key(namedKey, namedQ);
    EC_POINT_free(namedQ);
    // Drawn from OpenSSL's own generator once per set-up, so unlike d and the digest it differs
    // from run to run.
    BN_rand_range(k, EC_GROUP_get0_order(group));
    other = EC_POINT_dup(Q, group);
    priv = BnBytes(d);
    pub = Oct(Q);
    // r is copied into both records, so it has to be complete by now. The copies still point to
    // the same octets.
    privRecord = {r, Item(priv)};
    pubRecord = {r, Item(pub)};
    // The lower of 20 bytes and the whole bytes in the order, so the digest never has more bits
    // than the order. sect163k1 gives 163 / 8 = 20, and the larger curves are held at 20.
    digest.resize(std::min(20u, (unsigned)BN_num_bits(EC_GROUP_get0_order(group)) / 8));
    for (auto &x : digest) x = (unsigned char)rng();
    // The engine says how many random octets it needs to derive a scalar for an order of this many
    // bits.
    random.resize(ECScalarRandomLength(BN_num_bits(EC_GROUP_get0_order(group))));
    for (auto &x : random) x = (unsigned char)rng();
    // The first table is built from the curve parameters alone and serves signing and phase 1; the
    // second is built from the public key and serves verification.
    baseTable = Build(nullptr);
    fullTable = Build(&pubRecord);
    EC_POINT_free(G), EC_POINT_free(Q);
    BN_free(p), BN_free(ca), BN_free(cb), BN_free(gx), BN_free(gy), BN_free(d);
    EC_GROUP_free(named);
  }
  bool Binary() const { return info.key.params.fieldType == 2; }
  // EC_KEY_set_group gave the key its own copy of the group, so group is freed here as well.
  ~Setup() {
    EC_KEY_free(key);
    EC_KEY_free(namedKey);
    EC_POINT_free(other);
    BN_free(k);
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
  // Uncompressed form: a leading 04, then x and y in L bytes each, 65 bytes for P-256. The final
  // resize takes the length actually written, which is 0 on failure.
  Bytes Oct(const EC_POINT *q) {
    Bytes o(2 * L + 1);
    o.resize(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, o.data(), o.size(), ctx));
    return o;
  }
  // Builds the table for publicKey, or for the base point when publicKey is null. The result is a
  // self-contained copy, so the context can go at the end.
  Bytes Build(const ECKeyRecord *publicKey) {
    ECTableContext t;
    ECTableConstructor(&t);
    if (publicKey)
      ECTablePublicInit(&t, publicKey);
    else
      ECTableBaseInit(&t, &info.key.params);
    unsigned int len = 0;
    // The size depends on the curve, so it is asked for first; the same len is then both the room
    // offered and the length written.
    ECTableGetOutputLen(&t, &len);
    Bytes out(len);
    ECTableBuild(&t, out.data(), &len, len);
    ECTableDestroy(&t);
    return out;
  }
};

// One set-up a curve for the whole run: rounds call the benchmarks again.
Setup &TheSetup(int nid) {
  static std::map<int, std::unique_ptr<Setup>> setups;
  // operator[] adds an empty pointer for a new curve, filled just below. Holding the Setup by
  // pointer keeps it at one address, which its internal pointers and the references held by
  // callers rely on.
  auto &s = setups[nid];
  if (!s) s = std::make_unique<Setup>(nid);
  return *s;
}

void SignVeska(benchmark::State &state, int nid, bool table) {
  Setup &s = TheSetup(nid);
  // Declared before the context and alive until its destroy call, since Init receives a pointer to
  // it. Signing multiplies only the base point, so the base table is the one to use.
  ITEM t = Item(s.baseTable);
  ECDSASignContext c;
  ECDSASignConstructor(&c);
  if (ECDSASignInit(&c, &s.privRecord, table ? &t : nullptr) != 0) state.SkipWithError("init");
  // A signature is r and s in Ln bytes each: 64 bytes on P-256.
  Bytes out(2 * s.Ln);
  unsigned int len = 0;
  for (auto _ : state) {
    // Changes the octets the scalar comes from, so successive signatures differ. The byte wraps
    // after 256 iterations, and as the set-up is shared, other benchmarks start from whatever
    // value is left.
    s.random[0]++;
    // Presign computes the part that depends on the random scalar and must come first. Both are
    // timed, matching ECDSA_do_sign, which does the whole job.
    if (ECDSAPresign(&c, s.random.data(), nullptr) != 0 ||
        ECDSASign(&c, out.data(), &len, (unsigned)out.size(), s.digest.data(),
                  (unsigned)s.digest.size()) != 0)
      state.SkipWithError("sign");
  }
  ECDSASignDestroy(&c);
}

void SignOpenSSL(benchmark::State &state, int nid, bool named) {
  Setup &s = TheSetup(nid);
  // Both keys hold the same private value; the choice decides whether OpenSSL uses its code for
  // the named curve or the generic code.
  EC_KEY *key = named ? s.namedKey : s.key;
  for (auto _ : state) {
    ECDSA_SIG *sig = ECDSA_do_sign(s.digest.data(), (int)s.digest.size(), key);
    if (sig == nullptr) state.SkipWithError("sign");
    ECDSA_SIG_free(sig);
  }
}

void VerifyVeska(benchmark::State &state, int nid, bool table) {
  Setup &s = TheSetup(nid);
  // Verification multiplies the base point and the public key, so it takes the table built from
  // the public key record.
  ITEM t = Item(s.fullTable);
  ECDSASignContext sc;
  ECDSASignConstructor(&sc);
  // The signature to verify is made here, outside the timing and without a table, and its context
  // is destroyed before the verify context is set up.
  ECDSASignInit(&sc, &s.privRecord, nullptr);
  Bytes sig(2 * s.Ln);
  unsigned int len = 0;
  ECDSAPresign(&sc, s.random.data(), nullptr);
  ECDSASign(&sc, sig.data(), &len, (unsigned)sig.size(), s.digest.data(),
            (unsigned)s.digest.size());
  ECDSASignDestroy(&sc);
  ECDSAVerifyContext c;
  ECDSAVerifyConstructor(&c);
  if (ECDSAVerifyInit(&c, &s.pubRecord, table ? &t : nullptr) != 0) state.SkipWithError("init");
  for (auto _ : state) {
    // Reset for each iteration, so a result left from the previous one can't pass for a success.
    int valid = 0;
    if (ECDSAVerify(&c, &valid, s.digest.data(), (unsigned)s.digest.size(), sig.data(),
                    (unsigned)sig.size(), nullptr) != 0 ||
        !valid)
      state.SkipWithError("verify");
  }
  ECDSAVerifyDestroy(&c);
}

void VerifyOpenSSL(benchmark::State &state, int nid, bool named) {
  Setup &s = TheSetup(nid);
  EC_KEY *key = named ? s.namedKey : s.key;
  // Signed once on the same key, before the loop, so only verification is timed.
  ECDSA_SIG *sig = ECDSA_do_sign(s.digest.data(), (int)s.digest.size(), key);
  for (auto _ : state) {
    // Returns 1 for valid, 0 for invalid and -1 for an error, so anything but 1 counts as a
    // failure.
    if (ECDSA_do_verify(s.digest.data(), (int)s.digest.size(), sig, key) != 1)
      state.SkipWithError("verify");
  }
  ECDSA_SIG_free(sig);
}

// Phase 1 from fresh random octets each time, with or without the base table.
void Phase1Veska(benchmark::State &state, int nid, bool table) {
  Setup &s = TheSetup(nid);
  ITEM t = Item(s.baseTable);
  // A copy, because the next line changes it. Setting the table in the shared set-up would carry
  // over into Phase2Veska, which passes s.info and expects no table.
  ECParamsInfo info = s.info;
  info.accelTable = table ? &t : nullptr;
  ECDHContext c;
  ECDHConstructor(&c);
  if (ECDHInit(&c, &info) != 0) state.SkipWithError("init");
  // Room for an uncompressed point: 04, x and y.
  Bytes pub(2 * s.L + 1);
  unsigned int len = 0;
  for (auto _ : state) {
    s.random[0]++;
    if (ECDHPhase1(&c, pub.data(), &len, (unsigned)pub.size(), s.random.data(), nullptr) != 0)
      state.SkipWithError("phase 1");
    benchmark::DoNotOptimize(pub.data());
    c.state = 1;  // the context wants phase 2 before the next phase 1: skip it
  }
  ECDHDestroy(&c);
}

// Phase 2 against the other side's public value, as a caller receives it.
void Phase2Veska(benchmark::State &state, int nid) {
  Setup &s = TheSetup(nid);
  ECDHContext c;
  ECDHConstructor(&c);
  Bytes pub(2 * s.L + 1), secret(s.L);
  unsigned int len = 0;
  // Phase 1 puts the private scalar into the context and is needed once; the loop then repeats
  // phase 2 on that context.
  if (ECDHInit(&c, &s.info) != 0 ||
      ECDHPhase1(&c, pub.data(), &len, (unsigned)pub.size(), s.random.data(), nullptr) != 0)
    state.SkipWithError("phase 1");
  for (auto _ : state) {
    // s.pub is the set-up's own public key in the role of the other side. Decoding its octets is
    // part of the timed call, and the secret takes L bytes.
    if (ECDHPhase2(&c, secret.data(), &len, s.L, s.pub.data(), (unsigned)s.pub.size(), nullptr) !=
        0)
      state.SkipWithError("phase 2");
    benchmark::DoNotOptimize(secret.data());
  }
  ECDHDestroy(&c);
}

// k*G written out as an octet string, the public value phase 1 sends.
void Phase1OpenSSL(benchmark::State &state, int nid, bool named) {
  Setup &s = TheSetup(nid);
  const EC_GROUP *group = named ? EC_KEY_get0_group(s.namedKey) : s.group;
  EC_POINT *R = EC_POINT_new(group);
  Bytes out(2 * s.L + 1);
  for (auto _ : state) {
    // Passing k in the generator's position, with no second point, lets OpenSSL use its fixed-base
    // method and any precomputation it has. Writing the octets is timed too, as it includes the
    // conversion to affine coordinates.
    if (EC_POINT_mul(group, R, s.k, nullptr, nullptr, s.ctx) != 1 ||
        EC_POINT_point2oct(group, R, POINT_CONVERSION_UNCOMPRESSED, out.data(), out.size(),
                           s.ctx) == 0)
      state.SkipWithError("phase 1");
    benchmark::DoNotOptimize(out.data());
  }
  EC_POINT_free(R);
}

void Phase2OpenSSL(benchmark::State &state, int nid, bool named) {
  Setup &s = TheSetup(nid);
  EC_KEY *key = named ? s.namedKey : s.key;
  const EC_GROUP *group = EC_KEY_get0_group(key);
  EC_POINT *other = EC_POINT_new(group);
  // Decoded once before the loop: ECDH_compute_key takes a point, whereas ECDHPhase2 takes octets.
  EC_POINT_oct2point(group, other, s.pub.data(), s.pub.size(), s.ctx);
  Bytes secret(s.L);
  for (auto _ : state) {
    // With no key derivation function the call returns the plain x coordinate and its length,
    // hence the test for a result above 0.
    if (ECDH_compute_key(secret.data(), secret.size(), other, key, nullptr) <= 0)
      state.SkipWithError("phase 2");
    benchmark::DoNotOptimize(secret.data());
  }
  EC_POINT_free(other);
}

#ifdef VESKA_BENCH_NETTLE
// Any identifier not listed falls through to P-384, so this may be called only for curves marked
// nettle in kCurves.
const ecc_curve *NettleCurve(int nid) {
  switch (nid) {
    case NID_X9_62_prime192v1:
      return nettle_get_secp_192r1();
    case NID_secp224r1:
      return nettle_get_secp_224r1();
    case NID_X9_62_prime256v1:
      return nettle_get_secp_256r1();
    default:
      return nettle_get_secp_384r1();
  }
}

// The set-up's key pair and scalar in Nettle's types.
struct NettleKey {
  // Bound to one curve at initialisation; values can be set only after that.
  ecc_scalar key, k;
  ecc_point pub;
  explicit NettleKey(int nid) {
    Setup &s = TheSetup(nid);
    const ecc_curve *curve = NettleCurve(nid);
    ecc_scalar_init(&key, curve), ecc_scalar_init(&k, curve), ecc_point_init(&pub, curve);
    mpz_t d, x, y;
    mpz_inits(d, x, y, nullptr);
    mpz_import(d, s.priv.size(), 1, 1, 1, 0, s.priv.data());
    // The public value is 04, x, y, so x starts at offset 1 and y at 1 + L.
    mpz_import(x, s.L, 1, 1, 1, 0, s.pub.data() + 1);
    mpz_import(y, s.L, 1, 1, 1, 0, s.pub.data() + 1 + s.L);
    // The setters refuse a scalar out of range or a point off the curve. ok records that, and the
    // benchmarks test it before using the key.
    ok = ecc_scalar_set(&key, d) && ecc_point_set(&pub, x, y);
    Bytes kb = BnBytes(s.k);
    mpz_import(d, kb.size(), 1, 1, 1, 0, kb.data());
    ok = ok && ecc_scalar_set(&k, d);
    mpz_clears(d, x, y, nullptr);
  }
  ~NettleKey() { ecc_scalar_clear(&key), ecc_scalar_clear(&k), ecc_point_clear(&pub); }
  // Starts as false and becomes true only if all three values were accepted.
  bool ok = false;
};

void SignNettle(benchmark::State &state, int nid) {
  Setup &s = TheSetup(nid);
  NettleKey n(nid);
  if (!n.ok) state.SkipWithError("nettle key");
  knuth_lfib_ctx rnd;
  // A fixed start makes the random numbers the same in each run, and the generator is cheap beside
  // the curve arithmetic.
  knuth_lfib_init(&rnd, 17);
  dsa_signature sig;
  dsa_signature_init(&sig);
  for (auto _ : state)
    ecdsa_sign(&n.key, &rnd, (nettle_random_func *)knuth_lfib_random, s.digest.size(),
               s.digest.data(), &sig);
  dsa_signature_clear(&sig);
}

void VerifyNettle(benchmark::State &state, int nid) {
  Setup &s = TheSetup(nid);
  NettleKey n(nid);
  if (!n.ok) state.SkipWithError("nettle key");
  knuth_lfib_ctx rnd;
  knuth_lfib_init(&rnd, 17);
  dsa_signature sig;
  dsa_signature_init(&sig);
  // Nettle verifies a signature it made itself, once, ahead of the loop.
  ecdsa_sign(&n.key, &rnd, (nettle_random_func *)knuth_lfib_random, s.digest.size(),
             s.digest.data(), &sig);
  for (auto _ : state)
    if (!ecdsa_verify(&n.pub, s.digest.size(), s.digest.data(), &sig))
      state.SkipWithError("verify");
  dsa_signature_clear(&sig);
}

// Nettle's fixed-base multiplication with its built-in tables.
void Phase1Nettle(benchmark::State &state, int nid) {
  NettleKey n(nid);
  if (!n.ok) state.SkipWithError("nettle key");
  ecc_point R;
  ecc_point_init(&R, NettleCurve(nid));
  for (auto _ : state) {
    // The result stays in Nettle's point type; no octet string is written.
    ecc_point_mul_g(&R, &n.k);
    benchmark::DoNotOptimize(&R);
  }
  ecc_point_clear(&R);
}

void Phase2Nettle(benchmark::State &state, int nid) {
  NettleKey n(nid);
  if (!n.ok) state.SkipWithError("nettle key");
  ecc_point R;
  ecc_point_init(&R, NettleCurve(nid));
  for (auto _ : state) {
    // Multiplies the public point by the private scalar, the same d and Q that Phase2OpenSSL uses.
    ecc_point_mul(&R, &n.key, &n.pub);
    benchmark::DoNotOptimize(&R);
  }
  ecc_point_clear(&R);
}
#endif

// One line of the curve table: the label in row names, OpenSSL's identifier, and whether the
// Nettle rows apply.
struct Curve {
  const char *name;
  int nid;
  bool nettle;
};
// nettle is true for the four prime curves, which are the ones NettleCurve can return. A new
// binary curve needs false here.
const Curve kCurves[] = {{"P-192", NID_X9_62_prime192v1, true}, {"P-224", NID_secp224r1, true},
                         {"P-256", NID_X9_62_prime256v1, true}, {"P-384", NID_secp384r1, true},
                         {"sect163k1", NID_sect163k1, false},   {"sect233k1", NID_sect233k1, false},
                         {"sect283k1", NID_sect283k1, false},   {"sect233r1", NID_sect233r1, false},
                         {"sect283r1", NID_sect283r1, false}};

// Takes a std::function since the lambdas passed in capture the curve and their flags. A name
// reads "EC protocol/P-256 EC-DSA sign, table/veska".
void Add(const std::string &row, const char *impl, std::function<void(benchmark::State &)> f) {
  benchmark::RegisterBenchmark(("EC protocol/" + row + "/" + impl).c_str(), f);
}

// Rows EC protocol/<curve> <operation>[, table]/<implementation>: veska
// without and with its table, each beside every peer.
int Register() {
  for (const Curve &c : kCurves) {
    std::string n = c.name;
    // Plain copies for the lambdas to capture by value, as they run after this function has
    // returned.
    int nid = c.nid;
    bool nettle = c.nettle;
    // table changes only what veska does. The peers are registered again under the ", table" rows
    // with the same functions, so each row has something to compare with.
    for (bool table : {false, true}) {
      std::string t = table ? ", table" : "";
      Add(n + " EC-DSA sign" + t, "veska", [=](benchmark::State &s) { SignVeska(s, nid, table); });
      Add(n + " EC-DSA verify" + t, "veska",
          [=](benchmark::State &s) { VerifyVeska(s, nid, table); });
      Add(n + " ECDH phase 1" + t, "veska",
          [=](benchmark::State &s) { Phase1Veska(s, nid, table); });
      // true gives "openssl" on the named group, false "openssl-explicit" on the rebuilt one.
      for (bool named : {true, false}) {
        const char *impl = named ? "openssl" : "openssl-explicit";
        Add(n + " EC-DSA sign" + t, impl, [=](benchmark::State &s) { SignOpenSSL(s, nid, named); });
        Add(n + " EC-DSA verify" + t, impl,
            [=](benchmark::State &s) { VerifyOpenSSL(s, nid, named); });
        Add(n + " ECDH phase 1" + t, impl,
            [=](benchmark::State &s) { Phase1OpenSSL(s, nid, named); });
      }
#ifdef VESKA_BENCH_NETTLE
      if (nettle) {
        Add(n + " EC-DSA sign" + t, "nettle", [=](benchmark::State &s) { SignNettle(s, nid); });
        Add(n + " EC-DSA verify" + t, "nettle", [=](benchmark::State &s) { VerifyNettle(s, nid); });
        Add(n + " ECDH phase 1" + t, "nettle", [=](benchmark::State &s) { Phase1Nettle(s, nid); });
      }
#endif
    }
    // Phase 2 multiplies a point nobody saw before: no table applies.
    Add(n + " ECDH phase 2", "veska", [=](benchmark::State &s) { Phase2Veska(s, nid); });
    // Registered once per curve, outside the table loop.
    Add(n + " ECDH phase 2", "openssl", [=](benchmark::State &s) { Phase2OpenSSL(s, nid, true); });
    Add(n + " ECDH phase 2", "openssl-explicit",
        [=](benchmark::State &s) { Phase2OpenSSL(s, nid, false); });
#ifdef VESKA_BENCH_NETTLE
    if (nettle)
      Add(n + " ECDH phase 2", "nettle", [=](benchmark::State &s) { Phase2Nettle(s, nid); });
#endif
    (void)nettle;
  }
  return 0;
}
// Initialising this constant runs Register before main. Only names and lambdas are made then; a
// curve's Setup is built when one of its benchmarks first runs.
const int registered = Register();

}  // namespace
