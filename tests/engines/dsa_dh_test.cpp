// DSA and Diffie-Hellman engines against OpenSSL's DSA, BN and DH.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/sha.h>

#include <map>
#include <random>
#include <vector>

#include "engines/dh.h"
#include "engines/dsa.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// The result has no leading zero octets, and zero gives an empty vector. A number that needs a
// fixed width goes through BN_bn2binpad instead.
Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
// The caller owns the new BIGNUM and must free it or hand it to a set0 function.
BIGNUM *ToBN(const Bytes &b) { return BN_bin2bn(b.data(), static_cast<int>(b.size()), nullptr); }
// The ITEM only points into b, so b must outlive it and must not be resized meanwhile. The
// non-const reference keeps a temporary from being passed.
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }

Bytes Random(std::mt19937 &rng, size_t n) {
  Bytes b(n);
  for (auto &x : b) x = static_cast<unsigned char>(rng());
  return b;
}

struct Params {
  Bytes p, q, g;
};

// FIPS 186 parameters made by OpenSSL (q of 160 bits), once per size.
const Params &DSAParamsOf(int bits) {
  // A std::map does not move its elements when it grows, so a reference returned for one size
  // stays good after another size is added.
  static std::map<int, Params> cache;
  auto it = cache.find(bits);
  if (it != cache.end()) return it->second;
  DSA *dsa = DSA_new();
  EXPECT_EQ(DSA_generate_parameters_ex(dsa, bits, nullptr, 0, nullptr, nullptr, nullptr), 1);
  const BIGNUM *p, *q, *g;
  // The three pointers still belong to dsa, so the numbers are copied into params before DSA_free.
  DSA_get0_pqg(dsa, &p, &q, &g);
  Params params{FromBN(p), FromBN(q), FromBN(g)};
  DSA_free(dsa);
  // The assignment yields the element in the map, so the reference returned is to the cached copy
  // and not to the local.
  return cache[bits] = params;
}

// A null entry selects the library's own operation. The helpers here call this before Init.
template <typename Ctx>
void DefaultOps(Ctx *c) {
  A_SetModularOperations(&c->modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

struct DSAKeys {
  Bytes x, y;
};

// The parameters come by value because Item needs bytes it can point to without const. An equal
// XKEY with equal parameters gives an equal pair, which the tests rely on.
DSAKeys KeyGen(Params params, const Bytes &xkey) {
  ALG_DSAKeyGenContext ctx;
  DefaultOps(&ctx);
  DSAParams p = {Item(params.p), Item(params.q), Item(params.g)};
  EXPECT_EQ(ALG_DSAKeyGenInit(&ctx, &p), ALG_OK);
  DSAKeyInfo *pub = nullptr, *priv = nullptr;
  EXPECT_EQ(ALG_DSAKeyGen(&ctx, &pub, &priv, xkey.data(), nullptr), ALG_OK);
  // The key infos belong to the context and go with its destruction, so the values are copied out
  // first.
  DSAKeys keys{Bytes(priv->value.data, priv->value.data + priv->value.len),
               Bytes(pub->value.data, pub->value.data + pub->value.len)};
  EXPECT_EQ(Bytes(pub->p.data, pub->p.data + pub->p.len), params.p);
  ALG_DSAKeyGenContextDestroy(&ctx);
  return keys;
}

// Runs Init, Presign and Sign in the order the context demands. The 40 octets are r and then s, 20
// each, and kkey fixes the per-signature secret, so the result can be repeated.
Bytes Sign(Params params, Bytes x, const Bytes &kkey, const Bytes &hash) {
  ALG_DSASignContext ctx;
  DefaultOps(&ctx);
  DSAKeyInfo key = {Item(x), Item(params.p), Item(params.q), Item(params.g)};
  EXPECT_EQ(ALG_DSASignInit(&ctx, &key), ALG_OK);
  EXPECT_EQ(ALG_DSAPresign(&ctx, kkey.data(), nullptr), ALG_OK);
  Bytes sig(40);
  EXPECT_EQ(ALG_DSASign(&ctx, sig.data(), hash.data()), ALG_OK);
  // Signing uses up the pre-signed value. A second signature with the same secret number over
  // another hash would give away the private key, so a new Presign must come first.
  EXPECT_EQ(ALG_DSASign(&ctx, sig.data(), hash.data()), ALG_ERR_ORDER)
      << "one pre-sign, one signature";
  ALG_DSASignContextDestroy(&ctx);
  return sig;
}

// The answer has two parts. The status tells whether the check could be carried out, and valid
// tells whether the signature matched, so a well-formed signature over another hash gives ALG_OK
// with valid 0. The status is returned unchecked because some callers expect a refusal.
int Verify(Params params, Bytes y, const Bytes &hash, const Bytes &sig, int *valid) {
  ALG_DSAVerifyContext ctx;
  DefaultOps(&ctx);
  DSAKeyInfo key = {Item(y), Item(params.p), Item(params.q), Item(params.g)};
  EXPECT_EQ(ALG_DSAVerifyInit(&ctx, &key), ALG_OK);
  int status = ALG_DSAVerify(&ctx, valid, hash.data(), sig.data(), nullptr);
  ALG_DSAVerifyContextDestroy(&ctx);
  return status;
}

// The set0 calls take over the BIGNUMs, so nothing is freed here and the caller's DSA_free
// releases them all.
DSA *OpenSSLKey(const Params &params, const DSAKeys &keys) {
  DSA *dsa = DSA_new();
  DSA_set0_pqg(dsa, ToBN(params.p), ToBN(params.q), ToBN(params.g));
  DSA_set0_key(dsa, ToBN(keys.y), ToBN(keys.x));
  return dsa;
}

}  // namespace

TEST(DSA, SignaturesInteroperateWithOpenSSL) {
  long baseline = vktest::LiveBlocks();
  std::mt19937 rng(186);
  for (int bits : {512, 1024}) {
    const Params &params = DSAParamsOf(bits);
    for (int i = 0; i < 4; ++i) {
      Bytes xkey = Random(rng, 20), kkey = Random(rng, 20), hash = Random(rng, 20);
      DSAKeys keys = KeyGen(params, xkey);
      EXPECT_EQ(KeyGen(params, xkey).y, keys.y) << "the same XKEY gives the same pair";
      // y = g^x mod p
      BN_CTX *bn = BN_CTX_new();
      BIGNUM *y = BN_new(), *g = ToBN(params.g), *x = ToBN(keys.x), *p = ToBN(params.p);
      BN_mod_exp(y, g, x, p, bn);
      // FromBN drops leading zeros, so the comparison also requires the engine to give y in its
      // shortest form.
      EXPECT_EQ(FromBN(y), keys.y);
      BN_free(y), BN_free(g), BN_free(x), BN_free(p), BN_CTX_free(bn);

      DSA *dsa = OpenSSLKey(params, keys);
      Bytes sig = Sign(params, keys.x, kkey, hash);
      EXPECT_EQ(Sign(params, keys.x, kkey, hash), sig) << "same KKEY and hash, same signature";
      DSA_SIG *s = DSA_SIG_new();
      // DSA_SIG_set0 takes over both numbers, and DSA_SIG_free below releases them with s.
      DSA_SIG_set0(s, BN_bin2bn(sig.data(), 20, nullptr), BN_bin2bn(sig.data() + 20, 20, nullptr));
      EXPECT_EQ(DSA_do_verify(hash.data(), 20, s, dsa), 1);
      DSA_SIG_free(s);

      DSA_SIG *theirs = DSA_do_sign(hash.data(), 20, dsa);
      const BIGNUM *r, *ss;
      DSA_SIG_get0(theirs, &r, &ss);
      Bytes theirSig(40, 0);
      // Padding on the left keeps r and s in their 20-octet halves. About one value in 256 has a
      // zero top octet and would otherwise be written one place too far left.
      BN_bn2binpad(r, theirSig.data(), 20);
      BN_bn2binpad(ss, theirSig.data() + 20, 20);
      DSA_SIG_free(theirs);
      int valid = -1;
      EXPECT_EQ(Verify(params, keys.y, hash, theirSig, &valid), ALG_OK);
      EXPECT_EQ(valid, 1);
      Bytes flipped = hash;
      // One flipped bit changes the hash value by a power of two of at most 2^159. q has 160 bits
      // and is larger than that, so the two hashes also differ modulo q and the signature must not
      // match.
      flipped[rng() % 20] ^= static_cast<unsigned char>(1u << (rng() % 8));
      EXPECT_EQ(Verify(params, keys.y, flipped, theirSig, &valid), ALG_OK);
      EXPECT_EQ(valid, 0);
      DSA_free(dsa);
    }
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// A method's own ModExp takes the two powers and their product; the
// library's takes one simultaneous power. Both give the same answer and
// poll as often, and a stop at any poll answers 3 on either road.
int OwnModExp(const CMPInt *base, const CMPInt *exponent, const CMPInt *modulus, CMPInt *result,
              SurrenderContext *surrender) {
  // The arithmetic is the library's own. Only the non-null pointer in the method table makes
  // verification take the other road, so a difference in the answer comes from the road and not
  // from the exponentiation.
  return CMP_ModExp(base, exponent, modulus, result, surrender);
}

struct Polls {
  // The count starts at 1 and never equals -1, so the default does not cancel. Testing for
  // equality cancels at one poll only, and an engine that went on after it would show up as a
  // higher count.
  int calls = 0, stopAt = -1;
  // The context holds this object's address, so a Polls must stay where it was made while an
  // engine uses it.
  SurrenderContext context{[](void *h) {
                             auto *self = static_cast<Polls *>(h);
                             return ++self->calls == self->stopAt ? 1 : 0;
                           },
                           this, nullptr};
};

TEST(DSA, VerificationRoadsAgreeInAnswersAndPolls) {
  long baseline = vktest::LiveBlocks();
  std::mt19937 rng(1862);
  for (int bits : {512, 1024}) {
    const Params &params = DSAParamsOf(bits);
    DSAKeys keys = KeyGen(params, Random(rng, 20));
    Bytes hash = Random(rng, 20), sig = Sign(params, keys.x, Random(rng, 20), hash);
    Bytes other = hash;
    other[3] ^= 0x10;
    DSAKeyInfo key = {Item(keys.y), Item(const_cast<Bytes &>(params.p)),
                      Item(const_cast<Bytes &>(params.q)), Item(const_cast<Bytes &>(params.g))};
    // Each call builds and destroys its own context, so a cancelled run leaves no state for the
    // next one.
    auto verify = [&](bool own, const Bytes &h, Polls *polls, int *valid) {
      ALG_DSAVerifyContext ctx;
      A_SetModularOperations(&ctx.modOps, own ? OwnModExp : nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr);
      EXPECT_EQ(ALG_DSAVerifyInit(&ctx, &key), ALG_OK);
      int status = ALG_DSAVerify(&ctx, valid, h.data(), sig.data(), &polls->context);
      ALG_DSAVerifyContextDestroy(&ctx);
      return status;
    };
    // The second hash differs in one bit, so both roads are compared on a signature that matches
    // and on one that does not.
    for (const Bytes *h : {&hash, &other}) {
      Polls mine, own;
      int validMine = -1, validOwn = -1;
      ASSERT_EQ(verify(false, *h, &mine, &validMine), ALG_OK);
      ASSERT_EQ(verify(true, *h, &own, &validOwn), ALG_OK);
      EXPECT_EQ(validMine, h == &hash ? 1 : 0);
      EXPECT_EQ(validMine, validOwn);
      EXPECT_EQ(mine.calls, own.calls) << bits;
      // The counts were just found equal, so one limit covers both roads, and the loop stops at
      // each poll from the first to the last. Since valid starts at -1, finding 0 afterwards shows
      // that a cancelled check wrote a refusal.
      for (int stop = 1; stop <= own.calls; ++stop) {
        for (bool road : {false, true}) {
          Polls p;
          p.stopAt = stop;
          int valid = -1;
          EXPECT_EQ(verify(road, *h, &p, &valid), ALG_ERR_CANCEL) << stop;
          EXPECT_EQ(p.calls, stop);
          EXPECT_EQ(valid, 0);
        }
      }
    }
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

TEST(DSA, RangesStatesAndSizes) {
  std::mt19937 rng(187);
  Params params = DSAParamsOf(512);
  DSAKeys keys = KeyGen(params, Random(rng, 20));
  Bytes hash = Random(rng, 20);
  Bytes sig = Sign(params, keys.x, Random(rng, 20), hash);
  int valid = -1;
  // With q at its full 20 octets it fits directly into either half of a signature as the smallest
  // value that is too large.
  Bytes q20 = params.q;  // exactly 20 bytes: q has 160 bits
  ASSERT_EQ(q20.size(), 20u);
  struct Case {
    const char *name;
    Bytes r, s;
  } bad[] = {
      {"r = 0", Bytes(20, 0), Bytes(sig.begin() + 20, sig.end())},
      {"r = q", q20, Bytes(sig.begin() + 20, sig.end())},
      {"s = q", Bytes(sig.begin(), sig.begin() + 20), q20},
      {"s = 0", Bytes(sig.begin(), sig.begin() + 20), Bytes(20, 0)},
  };
  // Both halves must lie from 1 to q - 1. Each case breaks one limit in one half and keeps the
  // other half from a good signature, so the refusal can only come from the broken one. It is an
  // error status, not merely valid 0.
  for (const Case &c : bad) {
    Bytes s = c.r;
    s.insert(s.end(), c.s.begin(), c.s.end());
    EXPECT_EQ(Verify(params, keys.y, hash, s, &valid), ALG_ERR_DATA) << c.name;
  }

  // Signing states: pre-sign before Init is 11, sign before pre-sign 14.
  ALG_DSASignContext sign;
  DefaultOps(&sign);
  DSAKeyInfo priv = {Item(keys.x), Item(params.p), Item(params.q), Item(params.g)};
  // The state is set by hand so that the refusal does not depend on what the local variable
  // happens to hold.
  sign.state = 0;
  EXPECT_EQ(ALG_DSAPresign(&sign, hash.data(), nullptr), ALG_ERR_NOT_INITIALIZED);
  ASSERT_EQ(ALG_DSASignInit(&sign, &priv), ALG_OK);
  Bytes out(40);
  EXPECT_EQ(ALG_DSASign(&sign, out.data(), hash.data()), ALG_ERR_ORDER);
  int polls = 0;
  // The counter is raised before it is compared, so the very first poll cancels.
  SurrenderContext cancel = {[](void *h) { return ++*static_cast<int *>(h) > 0 ? 1 : 0; }, &polls,
                             nullptr};
  EXPECT_EQ(ALG_DSAPresign(&sign, hash.data(), &cancel), ALG_ERR_CANCEL);
  ALG_DSASignContextDestroy(&sign);

  // q of 159 or 161 bits: every Init answers 7.
  for (int shift : {-1, 1}) {
    BIGNUM *q = ToBN(params.q);
    // Halving q leaves 159 bits, which still fill 20 octets, while doubling gives 161 bits in 21
    // octets. A check of the octet count alone would let the first one through.
    shift < 0 ? BN_rshift1(q, q) : BN_lshift1(q, q);
    Bytes badQ = FromBN(q);
    BN_free(q);
    DSAParams dp = {Item(params.p), Item(badQ), Item(params.g)};
    DSAKeyInfo k = {Item(keys.x), Item(params.p), Item(badQ), Item(params.g)};
    ALG_DSAKeyGenContext kg;
    ALG_DSASignContext sc;
    ALG_DSAVerifyContext vc;
    EXPECT_EQ(ALG_DSAKeyGenInit(&kg, &dp), ALG_ERR_MODULUS_LEN);
    EXPECT_EQ(ALG_DSASignInit(&sc, &k), ALG_ERR_MODULUS_LEN);
    EXPECT_EQ(ALG_DSAVerifyInit(&vc, &k), ALG_ERR_MODULUS_LEN);
    EXPECT_EQ(ALG_DSAVerify(&vc, &valid, hash.data(), sig.data(), nullptr), ALG_ERR_NOT_INITIALIZED)
        << "a failed Init is never used to verify";
    // Destroy is also called for a context whose Init was refused.
    ALG_DSAKeyGenContextDestroy(&kg);
    ALG_DSASignContextDestroy(&sc);
    ALG_DSAVerifyContextDestroy(&vc);
  }
  // g not below p: 15 at key generation, 13 for a key.
  DSAParams pg = {Item(params.p), Item(params.q), Item(params.p)};
  ALG_DSAKeyGenContext kg;
  EXPECT_EQ(ALG_DSAKeyGenInit(&kg, &pg), ALG_ERR_INFO);
  ALG_DSAKeyGenContextDestroy(&kg);
}

// Degenerate groups and keys: the set-time check refuses them once, and
// every Init checks the cheap ranges again (g = 1 with y = 1 would make
// (r, s) = (1, anything) verify for every message).
TEST(DSA, DegenerateGroupsAreRefused) {
  std::mt19937 rng(71);
  Params params = DSAParamsOf(512);
  DSAKeys keys = KeyGen(params, Random(rng, 20));
  Bytes one = {0x01}, zero = {0x00};
  BIGNUM *p = ToBN(params.p);
  BN_sub_word(p, 1);
  Bytes pMinusOne = FromBN(p);
  // p is already one less at this point, so adding 3 gives the old p + 2. Less one, that is (p -
  // 1) + 2, and q divides p - 1, so it would have to divide 2 as well.
  BN_add_word(p, 3);  // p + 2: q does not divide it less one
  Bytes pPlusTwo = FromBN(p);
  BN_free(p);
  struct Case {
    const char *what;
    Bytes p, g, y;
    int status;
  } cases[] = {
      {"the real group", params.p, params.g, keys.y, ALG_OK},
      {"g = 1", params.p, one, keys.y, ALG_ERR_BAD_KEY},
      {"g = 0", params.p, zero, keys.y, ALG_ERR_BAD_KEY},
      {"g of another order", params.p, Bytes{0x02}, keys.y, ALG_ERR_BAD_KEY},
      {"y = 1", params.p, params.g, one, ALG_ERR_BAD_KEY},
      {"y = p - 1", params.p, params.g, pMinusOne, ALG_ERR_BAD_KEY},
      {"q not dividing p - 1", pPlusTwo, params.g, keys.y, ALG_ERR_BAD_KEY},
  };
  for (Case &c : cases) {
    ITEM y = Item(c.y);
    EXPECT_EQ(ALG_DSACheckDomain(Item(c.p), Item(params.q), Item(c.g), &y, nullptr), c.status)
        << c.what;
    // Without a public value only the group is judged. The rows for y = 1 and y = p - 1 have a
    // good group and must now pass, while a row that still carries the real y keeps its status.
    EXPECT_EQ(ALG_DSACheckDomain(Item(c.p), Item(params.q), Item(c.g), nullptr, nullptr),
              c.y == keys.y ? c.status : ALG_OK)
        << c.what << ", no public value";
  }
  // The Inits check the ranges again.
  DSAKeyInfo gOne = {Item(keys.y), Item(params.p), Item(params.q), Item(one)};
  DSAKeyInfo yOne = {Item(one), Item(params.p), Item(params.q), Item(params.g)};
  DSAKeyInfo xgOne = {Item(keys.x), Item(params.p), Item(params.q), Item(one)};
  DSAParams pgOne = {Item(params.p), Item(params.q), Item(one)};
  ALG_DSAVerifyContext vc;
  ALG_DSASignContext sc;
  ALG_DSAKeyGenContext kg;
  EXPECT_EQ(ALG_DSAVerifyInit(&vc, &gOne), ALG_ERR_BAD_KEY);
  // The same context takes another Init next, so what the refused one left is released first.
  ALG_DSAVerifyContextDestroy(&vc);
  EXPECT_EQ(ALG_DSAVerifyInit(&vc, &yOne), ALG_ERR_BAD_KEY);
  ALG_DSAVerifyContextDestroy(&vc);
  EXPECT_EQ(ALG_DSASignInit(&sc, &xgOne), ALG_ERR_BAD_KEY);
  ALG_DSASignContextDestroy(&sc);
  // Key generation reports g = 1 as bad parameters, whereas signing and verifying report a bad
  // key.
  EXPECT_EQ(ALG_DSAKeyGenInit(&kg, &pgOne), ALG_ERR_INFO);
  ALG_DSAKeyGenContextDestroy(&kg);
}

TEST(DSA, KeyGenerationRunsAgainWithoutLeaking) {
  long baseline = vktest::LiveBlocks();
  std::mt19937 rng(188);
  Params params = DSAParamsOf(512);
  ALG_DSAKeyGenContext ctx;
  DefaultOps(&ctx);
  DSAParams p = {Item(params.p), Item(params.q), Item(params.g)};
  ASSERT_EQ(ALG_DSAKeyGenInit(&ctx, &p), ALG_OK);
  DSAKeyInfo *pub, *priv;
  // Each pass overwrites pub and priv without freeing them. The blocks belong to the context, and
  // after its destruction the count must be back at the baseline.
  for (int i = 0; i < 3; ++i) {
    Bytes xkey = Random(rng, 20);
    ASSERT_EQ(ALG_DSAKeyGen(&ctx, &pub, &priv, xkey.data(), nullptr), ALG_OK);
  }
  ALG_DSAKeyGenContextDestroy(&ctx);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

namespace {

struct Party {
  ALG_DHKeyAgreeContext ctx;
  // The context is initialised here and released by the destructor, so a Party that leaves scope
  // early through a failed assertion still gives its blocks back.
  explicit Party(Bytes &prime, Bytes &base, unsigned int exponentBits) {
    DefaultOps(&ctx);
    DHKeyAgreeParams params = {Item(prime), Item(base), exponentBits};
    EXPECT_EQ(ALG_DHKeyAgreeInit(&ctx, &params), ALG_OK);
  }
  ~Party() { ALG_DHKeyAgreeContextDestroy(&ctx); }
  // random must hold enough octets for the exponent bits given to Init: 20 for 160 bits, 8 for 64
  // and 1 for a single bit. A call that is expected to fail passes its code in expect.
  Bytes Phase1(const Bytes &random, int expect = ALG_OK) {
    Bytes out(300);
    unsigned int len = 0;
    EXPECT_EQ(ALG_DHKeyAgreePhase1(&ctx, out.data(), &len, 300, random.data(), nullptr), expect);
    out.resize(len);
    return out;
  }
  // The status is returned for the caller to judge, and z is replaced even when the call fails.
  int Phase2(const Bytes &other, Bytes *z) {
    Bytes out(300);
    unsigned int len = 0;
    int status = ALG_DHKeyAgreePhase2(&ctx, out.data(), &len, 300, other.data(),
                                      static_cast<unsigned int>(other.size()), nullptr);
    out.resize(len);
    *z = out;
    return status;
  }
};

Bytes Prime1024() {
  BIGNUM *p = BN_get_rfc2409_prime_1024(nullptr);
  Bytes out = FromBN(p);
  BN_free(p);
  return out;
}

}  // namespace

TEST(DH, PartiesAgreeAndMatchOpenSSL) {
  long baseline = vktest::LiveBlocks();
  std::mt19937 rng(3);
  Bytes prime = Prime1024(), base = {2};
  for (int i = 0; i < 3; ++i) {
    Party a(prime, base, 160), b(prime, base, 160);
    Bytes ra = Random(rng, 20), rb = Random(rng, 20);
    Bytes ya = a.Phase1(ra), yb = b.Phase1(rb);
    // The public value fills the 128 octets of the prime, leading zeros included, and so does the
    // shared secret, which is why the expected value below is padded.
    ASSERT_EQ(ya.size(), 128u);
    Bytes za, zb;
    ASSERT_EQ(a.Phase2(yb, &za), ALG_OK);
    ASSERT_EQ(b.Phase2(ya, &zb), ALG_OK);
    EXPECT_EQ(za, zb);
    // z = yb^xa mod p with xa the random bytes.
    BN_CTX *bn = BN_CTX_new();
    // The 20 random octets are read as one big-endian number. They hold exactly 160 bits, so no
    // bit is dropped and OpenSSL can use them as the exponent unchanged.
    BIGNUM *z = BN_new(), *y = ToBN(yb), *x = ToBN(ra), *p = ToBN(prime);
    BN_mod_exp(z, y, x, p, bn);
    Bytes expected(128, 0);
    BN_bn2binpad(z, expected.data(), 128);
    EXPECT_EQ(za, expected);
    BN_free(z), BN_free(y), BN_free(x), BN_free(p), BN_CTX_free(bn);
    // Phase 2 again with the same x and another party's value.
    Bytes again;
    EXPECT_EQ(a.Phase2(yb, &again), ALG_OK);
    EXPECT_EQ(again, za);
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

TEST(DH, ValuesStatesAndLengths) {
  Bytes prime = Prime1024(), base = {2};
  BIGNUM *p = ToBN(prime), *v = BN_new();
  auto valueOf = [&](long delta) {  // p + delta as 128 bytes
    BN_copy(v, p);
    delta < 0 ? BN_sub_word(v, static_cast<BN_ULONG>(-delta))
              : BN_add_word(v, static_cast<BN_ULONG>(delta));
    Bytes out(128, 0);
    BN_bn2binpad(v, out.data(), 128);
    return out;
  };
  Bytes one(128, 0), two(128, 0);
  one[127] = 1, two[127] = 2;
  // The other party's value must lie from 2 to p - 2. The rows stand on both sides of each limit:
  // 1 is refused and 2 taken, p - 2 taken and p - 1 refused. p itself and an empty value are
  // refused too.
  struct Case {
    Bytes other;
    int expect;
  } cases[] = {{one, ALG_ERR_DATA}, {valueOf(-1), ALG_ERR_DATA}, {valueOf(0), ALG_ERR_DATA},
               {two, ALG_OK},       {valueOf(-2), ALG_OK},       {Bytes{}, ALG_ERR_DATA}};
  for (const Case &c : cases) {
    // Each case gets a new Party, because a refused value resets the state and would spoil the
    // next row.
    Party d(prime, base, 64);
    d.Phase1(Bytes(8, 0x5A));
    Bytes z;
    EXPECT_EQ(d.Phase2(c.other, &z), c.expect);
    if (c.expect != ALG_OK) {
      // The value 2 is acceptable in itself, so this refusal can only come from the state.
      EXPECT_EQ(d.Phase2(two, &z), ALG_ERR_NOT_INITIALIZED) << "a 5 resets the state";
    }
  }
  BN_free(p), BN_free(v);

  // Order: phase 1 twice is 14 and keeps the state; phase 2 before phase 1 is 14.
  Party d(prime, base, 64);
  Bytes z;
  EXPECT_EQ(d.Phase2(two, &z), ALG_ERR_ORDER);
  // This succeeds although phase 2 was just refused, so an order error does not reset the context
  // as a bad value does.
  d.Phase1(Bytes(8, 1));
  d.Phase1(Bytes(8, 1), ALG_ERR_ORDER);
  EXPECT_EQ(d.Phase2(two, &z), ALG_OK);
  d.Phase1(Bytes(8, 1));  // from state 3: a new x

  // exponentBits = 1: x is 0 or 1, so y is 1 or g.
  Party tiny(prime, base, 1);
  Bytes y = tiny.Phase1(Bytes{0xFF});
  // One bit of 0xFF makes x = 1, so y = 2^1 = 2, written as 127 zero octets and a 2.
  EXPECT_EQ(y.back(), 2);
  EXPECT_EQ(Bytes(y.begin(), y.end() - 1), Bytes(127, 0));

  // A leading zero octet: the room check uses the given length.
  Bytes padded = prime;
  padded.insert(padded.begin(), 0);
  Party lead(padded, base, 64);
  unsigned int max = 0;
  EXPECT_EQ(ALG_DHKeyAgreeGetMaxOutputLen(&lead.ctx, &max), ALG_OK);
  // The extra zero leaves the prime's value as it was but makes it 129 octets long, and the output
  // length follows. Room for 128 is therefore refused below, even though y itself would fit.
  EXPECT_EQ(max, 129u);
  Bytes out(129);
  unsigned int len = 0;
  EXPECT_EQ(ALG_DHKeyAgreePhase1(&lead.ctx, out.data(), &len, 128, Bytes(8, 1).data(), nullptr),
            ALG_ERR_OUTPUT_LEN);
  // There is room enough this time, so the refusal shows the reset and not the length.
  EXPECT_EQ(ALG_DHKeyAgreePhase1(&lead.ctx, out.data(), &len, 129, Bytes(8, 1).data(), nullptr),
            ALG_ERR_NOT_INITIALIZED)
      << "a 10 resets the state";

  // Init refusals: a prime shorter than the exponent, a base not below it.
  ALG_DHKeyAgreeContext c;
  DefaultOps(&c);
  DHKeyAgreeParams shortPrime = {Item(two), Item(base), 8 * 129};
  EXPECT_EQ(ALG_DHKeyAgreeInit(&c, &shortPrime), ALG_ERR_INFO);
  ALG_DHKeyAgreeContextDestroy(&c);
  DHKeyAgreeParams bigBase = {Item(prime), Item(prime), 64};
  EXPECT_EQ(ALG_DHKeyAgreeInit(&c, &bigBase), ALG_ERR_INFO);
  EXPECT_EQ(ALG_DHKeyAgreeGetMaxOutputLen(&c, &max), ALG_ERR_NOT_INITIALIZED);
  ALG_DHKeyAgreeContextDestroy(&c);
}

// Every allocation failure is 16 and leaks nothing.
TEST(DSADHMemory, EveryAllocationFailureIsReportedAndLeaksNothing) {
  long baseline = vktest::LiveBlocks();
  Params params = DSAParamsOf(512);
  Bytes xkey(20, 7), kkey(20, 9), hash(20, 3), prime = Prime1024(), base = {2};
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // Zeroed, so destroying one whose Init was never reached is harmless.
    ALG_DSAKeyGenContext kg{};
    ALG_DSASignContext sc{};
    ALG_DSAVerifyContext vc{};
    ALG_DHKeyAgreeContext dh{};
    for (auto *ops : {&kg.modOps, &sc.modOps, &vc.modOps, &dh.modOps})
      A_SetModularOperations(ops, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    DSAParams dp = {Item(params.p), Item(params.q), Item(params.g)};
    DSAKeyInfo *pub = nullptr, *priv = nullptr;
    Bytes sig(40), out(128);
    unsigned int len;
    int valid = 0;
    DHKeyAgreeParams dhp = {Item(prime), Item(base), 64};
    // Each step runs only if the ones before it succeeded, so status keeps the first failure.
    // Signing and verifying use the key infos inside kg, which is why kg is destroyed only after
    // the whole chain.
    int status = ALG_DSAKeyGenInit(&kg, &dp);
    if (status == 0) status = ALG_DSAKeyGen(&kg, &pub, &priv, xkey.data(), nullptr);
    if (status == 0) status = ALG_DSASignInit(&sc, priv);
    if (status == 0) status = ALG_DSAPresign(&sc, kkey.data(), nullptr);
    if (status == 0) status = ALG_DSASign(&sc, sig.data(), hash.data());
    if (status == 0) status = ALG_DSAVerifyInit(&vc, pub);
    if (status == 0) status = ALG_DSAVerify(&vc, &valid, hash.data(), sig.data(), nullptr);
    if (status == 0) status = ALG_DHKeyAgreeInit(&dh, &dhp);
    if (status == 0)
      status = ALG_DHKeyAgreePhase1(&dh, out.data(), &len, 128, xkey.data(), nullptr);
    // The party's own public value stands in for the other side's, and the secret is written over
    // it, so input and output share one buffer.
    if (status == 0)
      status = ALG_DHKeyAgreePhase2(&dh, out.data(), &len, 128, out.data(), 128, nullptr);
    EXPECT_TRUE(status == 0 || status == ALG_ERR_MEMORY) << status;
    // A run that failed on the way may never have reached the verification, so valid is checked
    // only after a complete one.
    if (status == 0) {
      EXPECT_EQ(valid, 1);
    }
    // All four contexts are destroyed wherever the chain stopped, and the block count is compared
    // after each run, so a leak is tied to the allocation that failed.
    ALG_DSAKeyGenContextDestroy(&kg);
    ALG_DSASignContextDestroy(&sc);
    ALG_DSAVerifyContextDestroy(&vc);
    ALG_DHKeyAgreeContextDestroy(&dh);
    EXPECT_EQ(vktest::LiveBlocks(), baseline);
    return status == 0;
  });
  // Requiring more than ten keeps the test from passing on a loop that ended almost at once.
  EXPECT_GT(runs, 10);
}
