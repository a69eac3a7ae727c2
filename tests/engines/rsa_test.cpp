// RSA engines: raw public and CRT private operations against OpenSSL's
// RSA_public_encrypt / RSA_private_decrypt without padding on OpenSSL
// keys, blinding, block collection across Update calls, the error codes,
// and the X9.31 block format and remaps (OpenSSL's X9.31 padding and
// signing as the oracle).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>

#include "bignum.h"
#include "engines/rsa.h"
#include "engines/status.h"
#include "rsa_keys.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;

namespace {

#ifdef VESKA_SANITIZE_BUILD
constexpr int kBlocks = 3;
#else
constexpr int kBlocks = 8;
#endif

struct Public {
  A_RSA_CTX ctx;
  int init;
  explicit Public(const ITEM *key) {
    A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    init = ALG_RSAInit(&ctx, key);
  }
  ~Public() { ALG_RSAContextDestroy(&ctx); }
};

struct Private {
  A_RSA_CRT_CTX ctx;
  int init;
  Private(const RSAPrivateKeyInfo *key, unsigned blinding,
          const CpuFeatures &features = CpuFeaturesOfProcessor()) {
    A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    init = ALG_RSA_CRTInitWith(&ctx, key, blinding, features);
  }
  ~Private() { ALG_RSA_CRTContextDestroy(&ctx); }
};

// A random block below n.
Bytes BelowN(std::mt19937 &rng, const Bytes &n) {
  Bytes x = RandomBytes(rng, n.size());
  x[0] = (unsigned char)(rng() % n[0]);
  return x;
}

Bytes Concat(const std::vector<Bytes> &blocks) {
  Bytes all;
  for (const Bytes &b : blocks) all.insert(all.end(), b.begin(), b.end());
  return all;
}

// Runs input through Update in random pieces and Final; the output of all
// calls joined.
template <typename Update>
Bytes Feed(Update update, const Bytes &input, std::mt19937 &rng, bool byteByByte,
           int *finalStatus) {
  Bytes out(input.size() + 64);
  unsigned total = 0;
  std::size_t at = 0;
  while (at < input.size()) {
    std::size_t piece = byteByByte ? 1 : 1 + rng() % (input.size() - at);
    unsigned written = 99;
    int status = update(out.data() + total, &written, (unsigned)(out.size() - total),
                        input.data() + at, (unsigned)piece);
    EXPECT_EQ(status, 0);
    if (status != 0) break;
    total += written;
    at += piece;
  }
  (void)finalStatus;
  out.resize(total);
  return out;
}

}  // namespace

// The kernel sets the private engine may be given at Init: everything the
// processor has (the CRT halves together on AVX-512 IFMA where it has it),
// the same without IFMA (the 64-bit limb kernels), and the portable ones.
std::vector<CpuFeatures> KernelSets() {
  CpuFeatures noIfma = CpuFeaturesOfProcessor();
  noIfma.avx512ifma = false;
  return {CpuFeaturesOfProcessor(), noIfma, kPortableOnly};
}

TEST(RSA, PublicAndPrivateMatchOpenSSL) {
  std::mt19937 rng(1);
  for (int bits : {512, 1024, 2048}) {
    const RsaKey &key = KeyOf(bits);
    const std::size_t k = key.k();
    Public pub(key.pub);
    ASSERT_EQ(pub.init, 0);
    std::vector<std::unique_ptr<Private>> privates;
    for (const CpuFeatures &features : KernelSets())
      for (unsigned blinding : {0u, 1u}) {
        privates.push_back(std::make_unique<Private>(&key.full, blinding, features));
        ASSERT_EQ(privates.back()->init, 0);
      }
    EXPECT_EQ(pub.ctx.blockLen, k);
    std::vector<Bytes> inputs, encrypted, decrypted;
    for (int i = 0; i < kBlocks; ++i) {
      Bytes x = BelowN(rng, key.n);
      if (i == 0) x.assign(k, 0), x[k - 1] = 1;  // result 1: leading zeros kept
      if (i == 1) x.assign(k, 0);
      Bytes y(k), z(k);
      ASSERT_EQ(RSA_public_encrypt((int)k, x.data(), y.data(), key.rsa, RSA_NO_PADDING), (int)k);
      ASSERT_EQ(RSA_private_decrypt((int)k, x.data(), z.data(), key.rsa, RSA_NO_PADDING), (int)k);
      inputs.push_back(x);
      encrypted.push_back(y);
      decrypted.push_back(z);
    }
    // One-shot, then random pieces, then one byte at a time.
    for (int mode = 0; mode < 3; ++mode) {
      auto run = [&](auto &engine, auto update, auto final, const std::vector<Bytes> &want) {
        Bytes all = Concat(inputs), got;
        if (mode == 0) {
          got.resize(all.size());
          unsigned written = 0;
          ASSERT_EQ(update(&engine.ctx, got.data(), &written, (unsigned)got.size(), all.data(),
                           (unsigned)all.size(), nullptr),
                    0);
          EXPECT_EQ(written, all.size());
        } else {
          got = Feed([&](unsigned char *o, unsigned *w, unsigned m, const unsigned char *in,
                         unsigned len) { return update(&engine.ctx, o, w, m, in, len, nullptr); },
                     all, rng, mode == 2, nullptr);
        }
        EXPECT_EQ(final(&engine.ctx), 0);
        EXPECT_EQ(ToHex(got), ToHex(Concat(want))) << bits << " bits, mode " << mode;
      };
      run(pub, ALG_RSAUpdate, ALG_RSAFinal, encrypted);
      for (auto &engine : privates) run(*engine, ALG_RSA_CRTUpdate, ALG_RSA_CRTFinal, decrypted);
    }
  }
}

// The engines keep n's, p's and q's Montgomery constants and use them while
// the operations table holds the defaults; a table whose slots are replaced
// is still what runs, with the same results.
namespace counted {
int expCalls, crtCalls, mulCalls;
int ModExp(const CMPInt *b, const CMPInt *e, const CMPInt *n, CMPInt *r, SurrenderContext *s) {
  ++expCalls;
  return CMP_ModExp(b, e, n, r, s);
}
int ModExpCRT(const CMPInt *x, const CMPInt *p, const CMPInt *q, const CMPInt *dp, const CMPInt *dq,
              const CMPInt *qi, CMPInt *r, SurrenderContext *s) {
  ++crtCalls;
  return CMP_ModExpCRT(x, p, q, dp, dq, qi, r, s);
}
int ModMultiply(const CMPInt *a, const CMPInt *b, const CMPInt *n, CMPInt *r) {
  ++mulCalls;
  return CMP_ModMultiply(a, b, n, r);
}
}  // namespace counted

TEST(RSA, ReplacedOperationsStillRun) {
  std::mt19937 rng(9);
  const RsaKey &key = KeyOf(1024);
  const std::size_t k = key.k();
  Bytes x = BelowN(rng, key.n), want(k), got(k);
  unsigned written;
  ASSERT_EQ(RSA_public_encrypt((int)k, x.data(), want.data(), key.rsa, RSA_NO_PADDING), (int)k);
  counted::expCalls = counted::crtCalls = counted::mulCalls = 0;
  {
    A_RSA_CTX ctx;
    A_SetModularOperations(&ctx.operations, counted::ModExp, nullptr, nullptr, nullptr, nullptr,
                           nullptr);
    ASSERT_EQ(ALG_RSAInit(&ctx, key.pub), 0);
    EXPECT_EQ(
        ALG_RSAUpdate(&ctx, got.data(), &written, (unsigned)k, x.data(), (unsigned)k, nullptr), 0);
    ALG_RSAContextDestroy(&ctx);
  }
  EXPECT_EQ(got, want);
  EXPECT_EQ(counted::expCalls, 1);
  ASSERT_EQ(RSA_private_decrypt((int)k, x.data(), want.data(), key.rsa, RSA_NO_PADDING), (int)k);
  for (unsigned blinding : {0u, 1u}) {
    counted::expCalls = counted::crtCalls = counted::mulCalls = 0;
    A_RSA_CRT_CTX ctx;
    A_SetModularOperations(&ctx.operations, counted::ModExp, counted::ModExpCRT, nullptr, nullptr,
                           nullptr, counted::ModMultiply);
    ASSERT_EQ(ALG_RSA_CRTInit(&ctx, &key.full, blinding), 0);
    got.assign(k, 0);
    EXPECT_EQ(
        ALG_RSA_CRTUpdate(&ctx, got.data(), &written, (unsigned)k, x.data(), (unsigned)k, nullptr),
        0);
    ALG_RSA_CRTContextDestroy(&ctx);
    EXPECT_EQ(got, want) << blinding;
    EXPECT_EQ(counted::crtCalls, 1);
    // The check y^e, and r^e when blinding; the blinding product.
    EXPECT_EQ(counted::expCalls, 1 + (int)blinding);
    EXPECT_EQ(counted::mulCalls, (int)blinding);
  }
}

TEST(RSA, BlockCollectionAndCodes) {
  const RsaKey &key = KeyOf(512);
  const unsigned k = (unsigned)key.k();
  Private priv(&key.full, 1);
  ASSERT_EQ(priv.init, 0);
  Bytes out(2 * k);
  unsigned written = 7;
  // One byte at a time: nothing until the k-th byte.
  std::mt19937 rng(3);
  Bytes x = BelowN(rng, key.n);
  for (unsigned i = 0; i + 1 < k; ++i) {
    ASSERT_EQ(
        ALG_RSA_CRTUpdate(&priv.ctx, out.data(), &written, (unsigned)out.size(), &x[i], 1, nullptr),
        0);
    EXPECT_EQ(written, 0u);
  }
  EXPECT_EQ(ALG_RSA_CRTFinal(&priv.ctx), ALG_ERR_LEN);
  ASSERT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, out.data(), &written, (unsigned)out.size(), &x[k - 1], 1,
                              nullptr),
            0);
  EXPECT_EQ(written, k);
  EXPECT_EQ(ALG_RSA_CRTFinal(&priv.ctx), 0);

  // n itself is refused, n - 1 accepted.
  Bytes n = key.n, nMinus1 = key.n;
  for (std::size_t i = k; i-- > 0;)
    if (nMinus1[i]-- != 0) break;
  EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, out.data(), &written, (unsigned)out.size(), n.data(), k,
                              nullptr),
            ALG_ERR_DATA);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, out.data(), &written, (unsigned)out.size(), nMinus1.data(),
                              k, nullptr),
            0);
  Public pub(key.pub);
  EXPECT_EQ(
      ALG_RSAUpdate(&pub.ctx, out.data(), &written, (unsigned)out.size(), n.data(), k, nullptr),
      ALG_ERR_DATA);
  // The second block fails: only the first is counted.
  Bytes two = x;
  two.insert(two.end(), n.begin(), n.end());
  EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, out.data(), &written, (unsigned)out.size(), two.data(),
                              2 * k, nullptr),
            ALG_ERR_DATA);
  EXPECT_EQ(written, k);

  // No room for a block: 10 and nothing written.
  Bytes small(k - 1, 0xEE);
  EXPECT_EQ(ALG_RSAUpdate(&pub.ctx, small.data(), &written, k - 1, x.data(), k, nullptr),
            ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(small, Bytes(k - 1, 0xEE));
  EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, small.data(), &written, k - 1, x.data(), k, nullptr),
            ALG_ERR_OUTPUT_LEN);
  EXPECT_EQ(ALG_RSAFinal(&pub.ctx), 0);
  // A length near 2^32 cannot wrap the buffered count.
  ASSERT_EQ(
      ALG_RSAUpdate(&pub.ctx, out.data(), &written, (unsigned)out.size(), x.data(), 3, nullptr), 0);
  EXPECT_EQ(ALG_RSAUpdate(&pub.ctx, small.data(), &written, k - 1, x.data(), 0xFFFFFFFFu, nullptr),
            ALG_ERR_OUTPUT_LEN);

  // Exponents and key components.
  unsigned char one[1] = {1}, three[1] = {3}, zero[2] = {0, 0};
  ITEM e1[2] = {key.pub[0], {one, 1}}, e3[2] = {key.pub[0], {three, 1}};
  EXPECT_EQ(Public(e1).init, ALG_ERR_EXPONENT_ONE);
  EXPECT_EQ(Public(e3).init, 0);
  ITEM emptyE[2] = {key.pub[0], {three, 0}}, zeroN[2] = {{zero, 2}, {three, 1}};
  EXPECT_EQ(Public(emptyE).init, ALG_ERR_DATA);
  EXPECT_EQ(Public(zeroN).init, ALG_ERR_DATA) << "a zero modulus has no blocks";
  RSAPrivateKeyInfo broken = key.full;
  broken.exponent1.len = 0;
  EXPECT_EQ(Private(&broken, 0).init, ALG_ERR_DATA);
  broken.modulus = {zero, 2};
  EXPECT_EQ(Private(&broken, 0).init, ALG_ERR_DATA);
}

TEST(RSA, BlindingRedrawsAreBounded) {
  // n = 15: a one-byte modulus only ever draws r = 0.
  unsigned char n[] = {15}, e[] = {3}, d[] = {3}, p[] = {5}, q[] = {3}, dp[] = {3}, dq[] = {1},
                qi[] = {2};
  const RSAPrivateKeyInfo key = {.modulus = {n, 1},
                                 .publicExponent = {e, 1},
                                 .privateExponent = {d, 1},
                                 .prime1 = {p, 1},
                                 .prime2 = {q, 1},
                                 .exponent1 = {dp, 1},
                                 .exponent2 = {dq, 1},
                                 .coefficient = {qi, 1}};
  unsigned char x[1] = {2}, y[1];
  unsigned written;
  Private plain(&key, 0), blind(&key, 1);
  ASSERT_EQ(ALG_RSA_CRTUpdate(&plain.ctx, y, &written, 1, x, 1, nullptr), 0);
  EXPECT_EQ(y[0], 8);
  EXPECT_EQ(ALG_RSA_CRTUpdate(&blind.ctx, y, &written, 1, x, 1, nullptr), ALG_ERR_DATA);
}

// One faulty CRT half (a flipped bit of dP or dQ, or a wrong qInv) would
// give a result from which gcd(y^e - x, n) factors n: the engine checks y^e
// = x and fails with 5, writing nothing and leaving only cleared blocks.
// The check runs modulo p and q only where n = p q: a key whose n is not
// (a flipped bit of n) is checked modulo its n and fails too.
TEST(RSA, FaultyCrtHalfIsCaught) {
  const RsaKey &key = KeyOf(1024);
  std::mt19937 rng(5);
  Bytes x = BelowN(rng, key.n);
  const struct {
    const char *name;
    ITEM RSAPrivateKeyInfo::*part;
  } faults[] = {{"n", &RSAPrivateKeyInfo::modulus},
                {"dP", &RSAPrivateKeyInfo::exponent1},
                {"dQ", &RSAPrivateKeyInfo::exponent2},
                {"qInv", &RSAPrivateKeyInfo::coefficient}};
  for (const auto &[name, part] : faults) {
    for (unsigned blinding : {0u, 1u}) {
      const ITEM &good = key.full.*part;
      Bytes faulty(good.data, good.data + good.len);
      faulty[faulty.size() / 2] ^= 0x10;
      RSAPrivateKeyInfo items = key.full;
      items.*part = ItemOf(faulty);
      vktest::ResetCounts();
      long live = vktest::LiveBlocks();
      {
        Private priv(&items, blinding);
        ASSERT_EQ(priv.init, 0);
        Bytes y(key.k(), 0xee);
        unsigned written = 99;
        EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                                    (unsigned)x.size(), nullptr),
                  ALG_ERR_DATA)
            << name;
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(y, Bytes(key.k(), 0xee));
      }
      EXPECT_EQ(vktest::LiveBlocks(), live);
      for (const auto &block : vktest::Freed()) EXPECT_TRUE(block.cleared) << block.size;
    }
  }
}

// A key whose p and q are not coprime (here q = p, n = p^2) passes a test
// modulo p and modulo q that fails modulo n: the check then runs modulo n
// and the block fails with 5, blinded or not.
TEST(RSA, KeyWithEqualPrimesFailsTheCheck) {
  std::mt19937 rng(8);
  Mpz p = MpzFromOctets(RandomBytes(rng, 64)), n, d, pm1, e(65537ul), one(1ul);
  mpz_setbit(p, 511);
  mpz_nextprime(p, p);
  mpz_mul(n, p, p);
  mpz_sub_ui(pm1, p, 1);
  ASSERT_NE(mpz_invert(d, e, pm1), 0);
  const Bytes nBytes = MpzToOctets(n, 1), eBytes = MpzToOctets(e, 1), dBytes = MpzToOctets(d, 1),
              pBytes = MpzToOctets(p, 1), oneBytes = MpzToOctets(one, 1);
  const RSAPrivateKeyInfo key =
      PrivateKey(nBytes, eBytes, dBytes, pBytes, pBytes, dBytes, dBytes, oneBytes);
  Bytes x = BelowN(rng, nBytes), y(nBytes.size(), 0xee);
  for (unsigned blinding : {0u, 1u}) {
    Private priv(&key, blinding);
    ASSERT_EQ(priv.init, 0);
    unsigned written = 99;
    EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                                (unsigned)x.size(), nullptr),
              ALG_ERR_DATA)
        << blinding;
    EXPECT_EQ(written, 0u);
  }
}

TEST(RSA, CancelMemoryAndClearing) {
  const RsaKey &key = KeyOf(1024);
  std::mt19937 rng(4);
  Bytes x = BelowN(rng, key.n), y(key.k());
  unsigned written;
  for (long cancelAt : {1l, 2l, 3l, 6l, 20l}) {
    long live = vktest::LiveBlocks();
    {
      Surrender s;
      s.cancelAt = cancelAt;
      Private priv(&key.full, 1);
      EXPECT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                                  (unsigned)x.size(), &s.context),
                ALG_ERR_CANCEL);
      EXPECT_EQ(written, 0u);
      Public pub(key.pub);
      EXPECT_EQ(ALG_RSAUpdate(&pub.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                              (unsigned)x.size(), &s.context),
                ALG_ERR_CANCEL);
    }
    EXPECT_EQ(vktest::LiveBlocks(), live);
  }
  for (int blinding = 0; blinding < 2; ++blinding) {
    long runs = vktest::ForEachFailingAllocation([&](long) {
      long live = vktest::LiveBlocks();
      int status;
      {
        Private priv(&key.full, (unsigned)blinding);
        status = priv.init;
        if (status == 0)
          status = ALG_RSA_CRTUpdate(&priv.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                                     (unsigned)x.size(), nullptr);
      }
      EXPECT_EQ(vktest::LiveBlocks(), live);
      if (status != 0) {
        EXPECT_EQ(status, ALG_ERR_MEMORY);
      }
      return status == 0;
    });
    EXPECT_GT(runs, 2);
  }
  // Everything the engines free has been cleared.
  vktest::ResetCounts();
  {
    Private priv(&key.full, 1);
    ASSERT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, y.data(), &written, (unsigned)y.size(), x.data(),
                                (unsigned)x.size(), nullptr),
              0);
    Public pub(key.pub);
  }
  ASSERT_FALSE(vktest::Freed().empty());
  for (const auto &block : vktest::Freed()) EXPECT_TRUE(block.cleared) << block.size;
}

TEST(X931, BlockFormat) {
  Bytes hash(20);
  for (int i = 0; i < 20; ++i) hash[i] = (unsigned char)(0xA0 + i);
  Bytes block(128, 0);
  ALG_X931HashEncap(hash.data(), 20, 128, 3, block.data());
  EXPECT_EQ(block[0], 0x6B);
  for (int i = 1; i <= 104; ++i) EXPECT_EQ(block[i], 0xBB) << i;
  EXPECT_EQ(block[105], 0xBA);
  EXPECT_EQ(Bytes(block.begin() + 106, block.begin() + 126), hash);
  EXPECT_EQ(block[126], 0x33);
  EXPECT_EQ(block[127], 0xCC);
  Bytes out(20);
  EXPECT_EQ(ALG_X931HashExtract(block.data(), 20, 128, 3, out.data()), 0);
  EXPECT_EQ(out, hash);
  EXPECT_EQ(ALG_X931HashExtract(block.data(), 20, 128, 4, out.data()), ALG_ERR_DATA);
  for (int i : {0, 1, 104, 105, 127}) {
    Bytes bad = block;
    bad[i] ^= 1;
    EXPECT_EQ(ALG_X931HashExtract(bad.data(), 20, 128, 3, out.data()), ALG_ERR_DATA) << i;
  }
  // The hash may already lie inside the output.
  Bytes inPlace(128, 0);
  std::memcpy(inPlace.data() + 3, hash.data(), 20);
  ALG_X931HashEncap(inPlace.data() + 3, 20, 128, 3, inPlace.data());
  EXPECT_EQ(inPlace, block);
  // H = 0.
  Bytes empty(16, 0);
  ALG_X931HashEncap(nullptr, 0, 16, 5, empty.data());
  Bytes want = {0x4B, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB, 0xBB,
                0xBB, 0xBB, 0xBB, 0xBB, 0xBA, 0x55, 0xCC};
  want.insert(want.begin() + 1, 0xBB);
  EXPECT_EQ(empty, want);
  EXPECT_EQ(ALG_X931HashExtract(empty.data(), 0, 16, 5, nullptr), 0);
  // No room for the fixed bytes: nothing written, nothing read.
  Bytes tiny(23, 0x11);
  ALG_X931HashEncap(hash.data(), 20, 23, 3, tiny.data());
  EXPECT_EQ(tiny, Bytes(23, 0x11));
  EXPECT_EQ(ALG_X931HashExtract(tiny.data(), 20, 23, 3, out.data()), ALG_ERR_DATA);
  EXPECT_EQ(ALG_X931HashExtract(tiny.data(), 20, 3, 3, out.data()), ALG_ERR_DATA);

  // OpenSSL writes the same block for hash || id byte, and checks ours.
  std::mt19937 rng(8);
  for (unsigned L : {64u, 100u, 128u, 256u}) {
    for (unsigned H : {16u, 20u, 32u}) {
      Bytes h = RandomBytes(rng, H), ours(L), theirs(L), from = h;
      from.push_back(0x33);
      ALG_X931HashEncap(h.data(), H, L, 3, ours.data());
      ASSERT_EQ(RSA_padding_add_X931(theirs.data(), (int)L, from.data(), (int)from.size()), 1);
      EXPECT_EQ(ToHex(ours), ToHex(theirs)) << L << " " << H;
      Bytes back(L);
      EXPECT_EQ(RSA_padding_check_X931(back.data(), (int)L, ours.data(), (int)L, (int)L),
                (int)H + 1);
      EXPECT_EQ(Bytes(back.begin(), back.begin() + H + 1), from);
    }
  }
}

namespace {

// Signs block through the CRT remaps and verifies through the public one.
void SignAndVerify(const RSAPrivateKeyInfo *full, const ITEM *pub, Bytes block, Bytes *signature,
                   Bytes *recovered) {
  Private priv(full, 1);
  Public verifier(pub);
  ASSERT_EQ(priv.init, 0);
  ASSERT_EQ(verifier.init, 0);
  const unsigned k = priv.ctx.blockLen;
  ASSERT_EQ(RSA_CRT_X931RemapInput(&priv.ctx, block.data(), k, nullptr), 0);
  Bytes s(k);
  unsigned len = 0;
  ASSERT_EQ(ALG_RSA_CRTUpdate(&priv.ctx, s.data(), &len, k, block.data(), k, nullptr), 0);
  ASSERT_EQ(RSA_CRT_X931RemapOutput(&priv.ctx, s.data(), &len), 0);
  ASSERT_EQ(len, k);
  *signature = s;
  Bytes t(k);
  ASSERT_EQ(ALG_RSAUpdate(&verifier.ctx, t.data(), &len, k, s.data(), k, nullptr), 0);
  ASSERT_EQ(RSA_X931RemapOutput(&verifier.ctx, t.data(), &len), 0);
  t.resize(len);
  *recovered = t;
}

}  // namespace

TEST(X931, OddExponentSignaturesMatchOpenSSL) {
  std::mt19937 rng(12);
  for (unsigned long e : {3ul, 65537ul}) {
    const RsaKey &key = KeyOf(1024, e);
    const unsigned k = (unsigned)key.k();
    for (int i = 0; i < kBlocks; ++i) {
      Bytes h = RandomBytes(rng, 20), block(k), from = h;
      from.push_back(0x33);
      ALG_X931HashEncap(h.data(), 20, k, 3, block.data());
      Bytes signature, recovered, theirs(k);
      SignAndVerify(&key.full, key.pub, block, &signature, &recovered);
      ASSERT_EQ(RSA_private_encrypt((int)from.size(), from.data(), theirs.data(), key.rsa,
                                    RSA_X931_PADDING),
                (int)k);
      EXPECT_EQ(ToHex(signature), ToHex(theirs));
      EXPECT_EQ(ToHex(recovered), ToHex(block));
      Bytes extracted(20);
      EXPECT_EQ(ALG_X931HashExtract(recovered.data(), 20, k, 3, extracted.data()), 0);
      EXPECT_EQ(extracted, h);
    }
  }
}

TEST(X931, UnrecognisedRepresentatives) {
  const RsaKey &key = KeyOf(512, 3);
  Public pub(key.pub);
  const unsigned k = (unsigned)key.k();
  // t = 5: neither t nor n - t is 12 mod 16 for odd e (n odd, n - 5 even, not 12 mod 16 unless n =
  // 1 mod 16).
  Bytes t(k, 0);
  t[k - 1] = 12;
  unsigned len = k;
  ASSERT_EQ(RSA_X931RemapOutput(&pub.ctx, t.data(), &len), 0);
  EXPECT_EQ(len, 1u);
  EXPECT_EQ(t[0], 12);
  t.assign(k, 0);
  t[k - 1] = 3;
  len = k;
  Mpz n = MpzFromOctets(key.n);
  if (mpz_fdiv_ui(n, 16) != 15) {
    EXPECT_EQ(RSA_X931RemapOutput(&pub.ctx, t.data(), &len), ALG_ERR_DATA);
  }
  // Even e: residue 3 is refused; residue 6 with 2t not below n is refused
  // rather than written past the buffer.
  unsigned char two[1] = {2};
  ITEM evenKey[2] = {key.pub[0], {two, 1}};
  Public even(evenKey);
  ASSERT_EQ(even.init, 0);
  t.assign(k, 0);
  t[k - 1] = 3;
  len = k;
  EXPECT_EQ(RSA_X931RemapOutput(&even.ctx, t.data(), &len), ALG_ERR_DATA);
  Mpz big;
  mpz_sub_ui(big, n, 1);
  mpz_sub_ui(big, big, (mpz_fdiv_ui(big, 8) + 2) % 8);  // = 6 mod 8, just below n
  ASSERT_EQ(mpz_fdiv_ui(big, 8), 6u);
  t = MpzToOctets(big, k);
  len = k;
  EXPECT_EQ(RSA_X931RemapOutput(&even.ctx, t.data(), &len), ALG_ERR_DATA);
}
