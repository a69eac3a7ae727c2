// EC-DSA signing and verification (with and without acceleration tables)
// and EC Diffie-Hellman on P-192, P-256, B-163, K-163 and B-233, veska's
// engines against OpenSSL on the same curves built from explicit parameters,
// and EC-DSA on P-192 and P-256 against Nettle's curve-specific code.
#include <benchmark/benchmark.h>
#include <nettle/dsa.h>
#include <nettle/ecc-curve.h>
#include <nettle/ecdsa.h>
#include <nettle/knuth-lfib.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>

#include <random>
#include <vector>

#include "ec/ec_protocols.h"

namespace {

using Bytes = std::vector<unsigned char>;
using namespace veska;

Bytes BnBytes(const BIGNUM *b, int len = -1) {
  if (len < 0) len = BN_num_bytes(b);
  Bytes o((std::size_t)len);
  BN_bn2binpad(b, o.data(), len);
  return o;
}
ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// The curve in both libraries, a key pair, a digest and random octets.
struct Setup {
  BN_CTX *ctx = BN_CTX_new();
  EC_GROUP *group = nullptr;
  EC_KEY *key = EC_KEY_new();
  Bytes field, a, b, base, order, cofactor, priv, pub, digest, random, baseTable, fullTable;
  ECParamsInfo info{};
  ECKeyRecord privRecord{}, pubRecord{};
  unsigned int L = 0, Ln = 0;

  explicit Setup(int nid) {
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    BIGNUM *p = BN_new(), *ca = BN_new(), *cb = BN_new(), *gx = BN_new(), *gy = BN_new(),
           *d = BN_new();
    bool binary = EC_GROUP_get_field_type(named) == NID_X9_62_characteristic_two_field;
    EC_GROUP_get_curve(named, p, ca, cb, ctx);
    group =
        binary ? EC_GROUP_new_curve_GF2m(p, ca, cb, ctx) : EC_GROUP_new_curve_GFp(p, ca, cb, ctx);
    EC_POINT *G = EC_POINT_new(group);
    EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), gx, gy, ctx);
    EC_POINT_set_affine_coordinates(group, G, gx, gy, ctx);
    EC_GROUP_set_generator(group, G, EC_GROUP_get0_order(named), EC_GROUP_get0_cofactor(named));
    int bits = binary ? BN_num_bits(p) - 1 : BN_num_bits(p);
    L = ((unsigned)bits + 7) / 8;
    Ln = ((unsigned)BN_num_bits(EC_GROUP_get0_order(group)) + 7) / 8;
    field = BnBytes(p);
    a = binary ? BnBytes(ca, (int)L) : BnBytes(ca);
    b = binary ? BnBytes(cb, (int)L) : BnBytes(cb);
    if (a.empty()) a.push_back(0);
    base = Oct(G);
    order = BnBytes(EC_GROUP_get0_order(group));
    cofactor = BnBytes(EC_GROUP_get0_cofactor(group));
    ECParameterRecord &r = info.key.params;
    r.fieldType = binary ? 2 : 0;
    r.fieldInfo = Item(field), r.coeffA = Item(a), r.coeffB = Item(b), r.base = Item(base);
    r.order = Item(order), r.cofactor = Item(cofactor);
    r.fieldElementBits = (unsigned)bits;
    // A fixed key and digest: runs compare like with like.
    std::mt19937 rng(5);
    Bytes dr(Ln + 8);
    for (auto &x : dr) x = (unsigned char)rng();
    BN_bin2bn(dr.data(), (int)dr.size(), d);
    BN_nnmod(d, d, EC_GROUP_get0_order(group), ctx);
    EC_KEY_set_group(key, group);
    EC_KEY_set_private_key(key, d);
    EC_POINT *Q = EC_POINT_new(group);
    EC_POINT_mul(group, Q, d, nullptr, nullptr, ctx);
    EC_KEY_set_public_key(key, Q);
    priv = BnBytes(d);
    pub = Oct(Q);
    privRecord = {r, Item(priv)};
    pubRecord = {r, Item(pub)};
    digest.resize(std::min(20u, (unsigned)BN_num_bits(EC_GROUP_get0_order(group)) / 8));
    for (auto &x : digest) x = (unsigned char)rng();
    random.resize(ECScalarRandomLength(BN_num_bits(EC_GROUP_get0_order(group))));
    for (auto &x : random) x = (unsigned char)rng();
    baseTable = Build(nullptr);
    fullTable = Build(&pubRecord);
    EC_POINT_free(G), EC_POINT_free(Q);
    BN_free(p), BN_free(ca), BN_free(cb), BN_free(gx), BN_free(gy), BN_free(d);
    EC_GROUP_free(named);
  }
  ~Setup() {
    EC_KEY_free(key);
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
  Bytes Oct(const EC_POINT *q) {
    Bytes o(2 * L + 1);
    o.resize(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, o.data(), o.size(), ctx));
    return o;
  }
  Bytes Build(const ECKeyRecord *publicKey) {
    ECTableContext t;
    ECTableConstructor(&t);
    if (publicKey)
      ECTablePublicInit(&t, publicKey);
    else
      ECTableBaseInit(&t, &info.key.params);
    unsigned int len = 0;
    ECTableGetOutputLen(&t, &len);
    Bytes out(len);
    ECTableBuild(&t, out.data(), &len, len);
    ECTableDestroy(&t);
    return out;
  }
};

void SignVeska(benchmark::State &state, int nid, bool table) {
  Setup s(nid);
  ITEM t = Item(s.baseTable);
  ECDSASignContext c;
  ECDSASignConstructor(&c);
  if (ECDSASignInit(&c, &s.privRecord, table ? &t : nullptr) != 0) state.SkipWithError("init");
  Bytes out(2 * s.Ln);
  unsigned int len = 0;
  for (auto _ : state) {
    s.random[0]++;
    if (ECDSAPresign(&c, s.random.data(), nullptr) != 0 ||
        ECDSASign(&c, out.data(), &len, (unsigned)out.size(), s.digest.data(),
                  (unsigned)s.digest.size()) != 0)
      state.SkipWithError("sign");
  }
  ECDSASignDestroy(&c);
}

void SignOpenSSL(benchmark::State &state, int nid) {
  Setup s(nid);
  for (auto _ : state) {
    ECDSA_SIG *sig = ECDSA_do_sign(s.digest.data(), (int)s.digest.size(), s.key);
    if (sig == nullptr) state.SkipWithError("sign");
    ECDSA_SIG_free(sig);
  }
}

void VerifyVeska(benchmark::State &state, int nid, bool table) {
  Setup s(nid);
  ITEM t = Item(s.fullTable);
  ECDSASignContext sc;
  ECDSASignConstructor(&sc);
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
    int valid = 0;
    if (ECDSAVerify(&c, &valid, s.digest.data(), (unsigned)s.digest.size(), sig.data(),
                    (unsigned)sig.size(), nullptr) != 0 ||
        !valid)
      state.SkipWithError("verify");
  }
  ECDSAVerifyDestroy(&c);
}

void VerifyOpenSSL(benchmark::State &state, int nid) {
  Setup s(nid);
  ECDSA_SIG *sig = ECDSA_do_sign(s.digest.data(), (int)s.digest.size(), s.key);
  for (auto _ : state) {
    if (ECDSA_do_verify(s.digest.data(), (int)s.digest.size(), sig, s.key) != 1)
      state.SkipWithError("verify");
  }
  ECDSA_SIG_free(sig);
}

void DHVeska(benchmark::State &state, int nid, bool table) {
  Setup s(nid);
  ITEM t = Item(s.baseTable);
  s.info.accelTable = table ? &t : nullptr;
  ECDHContext c;
  ECDHConstructor(&c);
  if (ECDHInit(&c, &s.info) != 0) state.SkipWithError("init");
  Bytes pub(2 * s.L + 1), secret(s.L);
  unsigned int len = 0;
  for (auto _ : state) {
    s.random[0]++;
    if (ECDHPhase1(&c, pub.data(), &len, (unsigned)pub.size(), s.random.data(), nullptr) != 0 ||
        ECDHPhase2(&c, secret.data(), &len, s.L, s.pub.data(), (unsigned)s.pub.size(), nullptr) !=
            0)
      state.SkipWithError("agree");
  }
  ECDHDestroy(&c);
}

// Both phases: a fresh key pair and the shared point.
void DHOpenSSL(benchmark::State &state, int nid) {
  Setup s(nid);
  Bytes secret(s.L);
  for (auto _ : state) {
    EC_KEY *mine = EC_KEY_new();
    EC_KEY_set_group(mine, s.group);
    EC_KEY_generate_key(mine);
    if (ECDH_compute_key(secret.data(), secret.size(), EC_KEY_get0_public_key(s.key), mine,
                         nullptr) <= 0)
      state.SkipWithError("agree");
    EC_KEY_free(mine);
  }
}

const ecc_curve *NettleCurve(int nid) {
  return nid == NID_X9_62_prime192v1 ? nettle_get_secp_192r1() : nettle_get_secp_256r1();
}

void SignNettle(benchmark::State &state, int nid) {
  Setup s(nid);
  const ecc_curve *curve = NettleCurve(nid);
  knuth_lfib_ctx rnd;
  knuth_lfib_init(&rnd, 17);
  ecc_scalar key;
  ecc_point pub;
  ecc_scalar_init(&key, curve);
  ecc_point_init(&pub, curve);
  ecdsa_generate_keypair(&pub, &key, &rnd, (nettle_random_func *)knuth_lfib_random);
  dsa_signature sig;
  dsa_signature_init(&sig);
  for (auto _ : state)
    ecdsa_sign(&key, &rnd, (nettle_random_func *)knuth_lfib_random, s.digest.size(),
               s.digest.data(), &sig);
  dsa_signature_clear(&sig);
  ecc_point_clear(&pub);
  ecc_scalar_clear(&key);
}

void VerifyNettle(benchmark::State &state, int nid) {
  Setup s(nid);
  const ecc_curve *curve = NettleCurve(nid);
  knuth_lfib_ctx rnd;
  knuth_lfib_init(&rnd, 17);
  ecc_scalar key;
  ecc_point pub;
  ecc_scalar_init(&key, curve);
  ecc_point_init(&pub, curve);
  ecdsa_generate_keypair(&pub, &key, &rnd, (nettle_random_func *)knuth_lfib_random);
  dsa_signature sig;
  dsa_signature_init(&sig);
  ecdsa_sign(&key, &rnd, (nettle_random_func *)knuth_lfib_random, s.digest.size(), s.digest.data(),
             &sig);
  for (auto _ : state)
    if (!ecdsa_verify(&pub, s.digest.size(), s.digest.data(), &sig)) state.SkipWithError("verify");
  dsa_signature_clear(&sig);
  ecc_point_clear(&pub);
  ecc_scalar_clear(&key);
}

struct Curve {
  const char *name;
  int nid;
  bool nettle;
};
const Curve kCurves[] = {{"P-192", NID_X9_62_prime192v1, true},
                         {"P-256", NID_X9_62_prime256v1, true},
                         {"B-163", NID_sect163r2, false},
                         {"K-163", NID_sect163k1, false},
                         {"B-233", NID_sect233r1, false}};

// Rows: ECDSASign, ECDSASignTable, ECDSAVerify, ECDSAVerifyTable, ECDH and
// ECDHTable, each <row>_<curve>/veska beside <row>_<curve>/openssl (and nettle).
int Register() {
  for (const Curve &c : kCurves) {
    std::string n = c.name;
    int nid = c.nid;
    for (bool table : {false, true}) {
      std::string t = table ? "Table" : "";
      benchmark::RegisterBenchmark(("ECDSASign" + t + "_" + n + "/veska").c_str(),
                                   [=](benchmark::State &s) { SignVeska(s, nid, table); });
      benchmark::RegisterBenchmark(("ECDSASign" + t + "_" + n + "/openssl").c_str(),
                                   [=](benchmark::State &s) { SignOpenSSL(s, nid); });
      if (c.nettle)
        benchmark::RegisterBenchmark(("ECDSASign" + t + "_" + n + "/nettle").c_str(),
                                     [=](benchmark::State &s) { SignNettle(s, nid); });
      benchmark::RegisterBenchmark(("ECDSAVerify" + t + "_" + n + "/veska").c_str(),
                                   [=](benchmark::State &s) { VerifyVeska(s, nid, table); });
      benchmark::RegisterBenchmark(("ECDSAVerify" + t + "_" + n + "/openssl").c_str(),
                                   [=](benchmark::State &s) { VerifyOpenSSL(s, nid); });
      if (c.nettle)
        benchmark::RegisterBenchmark(("ECDSAVerify" + t + "_" + n + "/nettle").c_str(),
                                     [=](benchmark::State &s) { VerifyNettle(s, nid); });
      benchmark::RegisterBenchmark(("ECDH" + t + "_" + n + "/veska").c_str(),
                                   [=](benchmark::State &s) { DHVeska(s, nid, table); });
      benchmark::RegisterBenchmark(("ECDH" + t + "_" + n + "/openssl").c_str(),
                                   [=](benchmark::State &s) { DHOpenSSL(s, nid); });
    }
  }
  return 0;
}
const int registered = Register();

}  // namespace
