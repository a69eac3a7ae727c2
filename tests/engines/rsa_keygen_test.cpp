// RSA key generation: keys checked by OpenSSL's RSA_check_key and GMP,
// reproducibility from the random block, the documented offsets of the
// random block, X9.31 structure of strong primes, the init codes, and
// X9.31 signing with a strong even-exponent key.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "bignum.h"
#include "engines/primes.h"
#include "engines/rsa.h"
#include "engines/status.h"
#include "rsa_keys.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;

namespace {

#ifdef VESKA_SANITIZE_BUILD
// Number of keys per exponent at 512 and 768 bits in the plain-key test; 1024 bits makes one key
// in either build.
constexpr int kKeys = 1;
#else
constexpr int kKeys = 3;
#endif

// Ties the context's lifetime to a scope. The init code is kept and not asserted, so that
// InitCodes can compare refusals. Destroy runs after a refused init too, so the engine has to
// leave a context that can be destroyed.
struct KeyGen {
  A_RSA_KEYGEN_CTX ctx;
  int init;
  KeyGen(unsigned bits, const Bytes &e, int requireOdd) {
    // The cast is there only because ITEM's pointer is not const.
    RSAKeyGenParams params = {bits, {const_cast<unsigned char *>(e.data()), (unsigned)e.size()}};
    init = ALG_RSAKeyGenInit(&ctx, requireOdd, &params);
  }
  ~KeyGen() { ALG_RSAKeyGenContextDestroy(&ctx); }
};

// Makes an owned copy, so the bytes stay valid after the engine's item is gone.
Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }

struct Generated {
  Bytes n, e, d, p, q, dp, dq, qinv;
  Bytes random;  // the block that made it (after the engine's changes)
  static Mpz Z(const Bytes &part) { return MpzFromOctets(part); }
  RSAPrivateKeyInfo Key() const { return PrivateKey(n, e, d, p, q, dp, dq, qinv); }
};

// Generates with fresh random blocks until the engine stops asking for a retry.
Generated Generate(bool strong, unsigned bits, const Bytes &e, std::mt19937 &rng) {
  Generated g;
  for (int attempt = 0; attempt < 50; ++attempt) {
    // Each attempt gets a new context, and the old one is destroyed at the end of its iteration.
    // Strong keys pass 0 for requireOdd because they may have an even exponent.
    KeyGen gen(bits, e, strong ? 0 : 1);
    EXPECT_EQ(gen.init, 0);
    Bytes random = RandomBytes(
        rng, strong ? ALG_StrongRSAKeyGenRandomLen(bits) : ALG_RSAKeyGenRandomLen(bits));
    RSAPrivateKeyInfo *result = nullptr;
    int status = strong ? ALG_StrongRSAKeyGen(&gen.ctx, &result, random.data(), nullptr)
                        : ALG_RSAKeyGen(&gen.ctx, &result, random.data(), nullptr);
    if (status == ALG_ERR_RETRY) continue;
    EXPECT_EQ(status, 0);
    // Any code other than a retry is final: the loop ends, and the caller gets an empty key along
    // with the recorded failures.
    if (status != 0) break;
    // All parts are copied while gen is still alive, since its destructor tears down the context
    // that produced them.
    g.n = Of(result->modulus), g.e = Of(result->publicExponent);
    g.d = Of(result->privateExponent), g.p = Of(result->prime1), g.q = Of(result->prime2);
    g.dp = Of(result->exponent1), g.dq = Of(result->exponent2), g.qinv = Of(result->coefficient);
    // Taken after the call, so it is the block as the engine left it. Later tests replay the prime
    // search and whole generations from these bytes.
    g.random = random;
    return g;
  }
  ADD_FAILURE() << "no key after 50 random blocks";
  return g;
}

// The structure every key must have; OpenSSL checks odd-exponent keys too.
void CheckKey(const Generated &g, unsigned bits, const Bytes &e) {
  Mpz n = g.Z(g.n), E = g.Z(g.e), d = g.Z(g.d), p = g.Z(g.p), q = g.Z(g.q), dp = g.Z(g.dp),
      dq = g.Z(g.dq), qi = g.Z(g.qinv);
  EXPECT_EQ(mpz_sizeinbase(n, 2), bits);
  EXPECT_EQ(g.e, e);
  // The order matters because qinv is the inverse of q modulo p; with the primes swapped it would
  // not fit.
  EXPECT_GT(mpz_cmp(p, q), 0);
  Mpz t, p1, q1, lcm;
  mpz_mul(t, p, q);
  EXPECT_EQ(mpz_cmp(t, n), 0);
  EXPECT_GT(mpz_probab_prime_p(p, 30), 0);
  EXPECT_GT(mpz_probab_prime_p(q, 30), 0);
  mpz_mul(t, qi, q);
  mpz_mod(t, t, p);
  EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
  mpz_sub_ui(p1, p, 1);
  mpz_sub_ui(q1, q, 1);
  mpz_lcm(lcm, p1, q1);
  // An even e has no inverse modulo the lcm, which is even itself, so d is defined modulo half of
  // it. With p = 11 and q = 7 the lcm of 10 and 6 is 30 and the half is 15; for e = 2, d = 8
  // works, as 16 mod 15 is 1.
  if (mpz_even_p(E)) mpz_fdiv_q_2exp(lcm, lcm, 1);
  mpz_mul(t, E, d);
  mpz_mod(t, t, lcm);
  EXPECT_EQ(mpz_cmp_ui(t, 1), 0);
  // dp and dq must be fully reduced, not merely congruent to d.
  mpz_mod(t, d, p1);
  EXPECT_EQ(mpz_cmp(t, dp), 0);
  mpz_mod(t, d, q1);
  EXPECT_EQ(mpz_cmp(t, dq), 0);
  if (mpz_odd_p(E)) {
    RSA *rsa = RSA_new();
    auto bn = [](const Bytes &b) { return BN_bin2bn(b.data(), (int)b.size(), nullptr); };
    // The set0 calls hand the numbers over to rsa, so RSA_free releases them and they must not be
    // freed separately.
    RSA_set0_key(rsa, bn(g.n), bn(g.e), bn(g.d));
    RSA_set0_factors(rsa, bn(g.p), bn(g.q));
    RSA_set0_crt_params(rsa, bn(g.dp), bn(g.dq), bn(g.qinv));
    EXPECT_EQ(RSA_check_key(rsa), 1);
    RSA_free(rsa);
  }
}

const Bytes kF4 = {0x01, 0x00, 0x01}, kThree = {3}, kTwo = {2};

}  // namespace

TEST(RSAKeyGen, InitCodes) {
  // long600 is 76 bytes of FF, 608 bits in fact. long511 is as long as a 512-bit modulus, but the
  // 7F set below clears its top bit and leaves 511 bits.
  Bytes one = {1}, four = {4}, empty, long600(76, 0xFF), long511(64, 0xFF);
  long511[0] = 0x7F;
  EXPECT_EQ(KeyGen(512, four, 1).init, ALG_ERR_EXPONENT_EVEN);
  EXPECT_EQ(KeyGen(512, four, 0).init, 0);
  EXPECT_EQ(KeyGen(512, one, 1).init, ALG_ERR_EXPONENT_ONE);
  EXPECT_EQ(KeyGen(512, long600, 1).init, ALG_ERR_EXPONENT_LEN);
  // 512 bits are refused for a 512-bit modulus, while the 511-bit value on the next line is
  // accepted.
  EXPECT_EQ(KeyGen(512, Bytes(64, 0xFF), 1).init, ALG_ERR_EXPONENT_LEN);
  EXPECT_EQ(KeyGen(512, long511, 1).init, 0);
  EXPECT_EQ(KeyGen(512, empty, 1).init, ALG_ERR_DATA);
  EXPECT_EQ(KeyGen(512, kF4, 1).init, 0);
  // Plain keys need an odd exponent even when asked for directly.
  KeyGen gen(512, kTwo, 0);
  // Two primes just below 2^32, with the larger first.
  Int p(Mpz(4294967291ul)), q(Mpz(4294967279ul));
  EXPECT_EQ(ALG_RSAParameters(&gen.ctx, &p, &q, 1), ALG_ERR_DATA);
}

TEST(RSAKeyGen, PlainKeysAreValidAndReproducible) {
  std::mt19937 rng(21);
  for (unsigned bits : {512u, 768u, 1024u}) {
    for (const Bytes &e : {kF4, kThree}) {
      for (int i = 0; i < (bits == 1024 ? 1 : kKeys); ++i) {
        Generated g = Generate(false, bits, e, rng);
        CheckKey(g, bits, e);
        // The same block gives the same key.
        KeyGen again(bits, e, 1);
        RSAPrivateKeyInfo *result;
        // Generation may change its block, so it works on a copy. g.random already carries the
        // changes of the first run, so making them again must not alter the key.
        Bytes copy = g.random;
        ASSERT_EQ(ALG_RSAKeyGen(&again.ctx, &result, copy.data(), nullptr), 0);
        EXPECT_EQ(Of(result->modulus), g.n);
        EXPECT_EQ(Of(result->privateExponent), g.d);
      }
    }
  }
}

TEST(RSAKeyGen, PlainPrimesComeFromTheirOffsets) {
  std::mt19937 rng(22);
  Generated g = Generate(false, 1024, kF4, rng);
  // Two areas of 66 bytes, although a 512-bit prime fills only 64.
  ASSERT_EQ(g.random.size(), 132u);
  Int e(MpzFromOctets(kF4)), first, second;
  ASSERT_EQ(ALG_PrimeFind(1, 1, 0, g.random.data(), 512, &e, &first, nullptr), 0);
  ASSERT_EQ(ALG_PrimeFind(1, 1, 1, g.random.data() + 66, 512, &e, &second, nullptr), 0);
  Mpz a = first.Z(), b = second.Z();
  // The engine stores the larger prime as p, so either search may have produced it.
  bool aLarger = mpz_cmp(a, b) > 0;
  EXPECT_EQ(mpz_cmp(g.Z(g.p), aLarger ? a : b), 0);
  EXPECT_EQ(mpz_cmp(g.Z(g.q), aLarger ? b : a), 0);
  // For every size the methods allow, both starts lie inside the block.
  for (unsigned bits = 256; bits <= 2048; ++bits) {
    unsigned len = ALG_RSAKeyGenRandomLen(bits), pBits = (bits + 1) / 2, qBits = bits - pBits;
    // read comes to qBits rounded up to whole bytes: 513 bits give 33 units and 65 bytes, 512 bits
    // give 32 units and 64. For a 1024-bit key the second start is at 2 * 32 + 2 = 66, and 66 + 64
    // = 130 fits into the 132 bytes.
    unsigned units = (qBits + 15) / 16,
             read = 2 * units - (qBits % 16 >= 1 && qBits % 16 <= 8 ? 1 : 0);
    EXPECT_LE((pBits + 7) / 8, len) << bits;
    EXPECT_LE(2 * (pBits / 16) + 2 + read, len) << bits;
  }
}

TEST(RSAKeyGen, StrongKeysHaveX931Primes) {
  std::mt19937 rng(23);
  struct Case {
    unsigned bits;
    Bytes e;
  } cases[] = {{512, kF4}, {512, kThree}, {512, kTwo}, {1024, kF4}, {1024, kTwo}};
  for (const Case &c : cases) {
    Generated g = Generate(true, c.bits, c.e, rng);
    CheckKey(g, c.bits, c.e);
    // Bytes in one prime. Each half of the block has 26 bytes for the auxiliary primes and then h
    // bytes for the starting value, which is 58 bytes per half at 512 bits.
    const unsigned h = (c.bits / 2 + 7) / 8;
    Int e(MpzFromOctets(c.e));
    // The first octet settles the parity only for these exponents: 2 is a single octet, and 3 and
    // 65537 begin with an odd one. A longer even exponent would need its last octet tested.
    const bool even = c.e[0] % 2 == 0;
    Mpz primes[2] = {g.Z(g.p), g.Z(g.q)};
    int matched = 0;
    for (int half = 0; half < 2; ++half) {
      Int p1, p2;
      ASSERT_EQ(
          ALG_ComputeTwoLargeFactors(&e, g.random.data() + half * (h + 26), 101, &p1, &p2, nullptr),
          0);
      // After the ordering by size it is unknown which half gave p, so both primes are tried.
      // Divisibility of the prime minus 1 by p1 picks the match, and p2 must then divide the prime
      // plus 1.
      for (mpz_srcptr p : {(mpz_srcptr)primes[0], (mpz_srcptr)primes[1]}) {
        Mpz t;
        mpz_sub_ui(t, p, 1);
        if (!mpz_divisible_p(t, p1.Z())) continue;
        mpz_add_ui(t, p, 1);
        EXPECT_TRUE(mpz_divisible_p(t, p2.Z()));
        EXPECT_EQ(mpz_sizeinbase(p, 2), 8 * h);
        if (even) {
          // Primes that are 3 and 7 modulo 8 give a modulus that is 5 modulo 8. The Jacobi symbol
          // of 2 is then -1, which the halving in X9.31 signing relies on.
          EXPECT_EQ(mpz_fdiv_ui(p, 8), half == 0 ? 3u : 7u);
        }
        ++matched;
      }
    }
    // Two halves and two primes: each half has to account for one prime.
    EXPECT_EQ(matched, 2) << c.bits;
  }
}

TEST(RSAKeyGen, StrongBlocksTooAlikeOrTooSmallAreRetried) {
  std::mt19937 rng(24);
  const unsigned bits = 512, h = 32;
  Bytes random = RandomBytes(rng, ALG_StrongRSAKeyGenRandomLen(bits));
  ASSERT_EQ(random.size(), 2 * (26 + h));
  // Offsets 26 and h + 52 = 84 are the first bytes of the two starting values. The copy below
  // makes their leading 12 bytes equal, and the engine must ask for another block.
  random[26] = random[h + 52] = 0xC0;
  std::memcpy(&random[h + 52], &random[26], 12);
  KeyGen gen(bits, kF4, 0);
  RSAPrivateKeyInfo *result;
  EXPECT_EQ(ALG_StrongRSAKeyGen(&gen.ctx, &result, random.data(), nullptr), ALG_ERR_RETRY);
  // Changes the last of the 12 copied bytes, so that the next retry is not due to the likeness.
  random[h + 52 + 11] ^= 1;
  // With the top bit set, 35 reads as B5. B504F332 is one below B504F333, the leading 32 bits of
  // the square root of 2, so two primes starting there could have a product short of 512 bits.
  random[26] = 0x35, random[27] = 0x04, random[28] = 0xF3, random[29] = 0x32;  // B5 04 F3 32
  EXPECT_EQ(ALG_StrongRSAKeyGen(&gen.ctx, &result, random.data(), nullptr), ALG_ERR_RETRY);
}

TEST(RSAKeyGen, EvenExponentX931Signatures) {
  std::mt19937 rng(25);
  Generated g = Generate(true, 512, kTwo, rng);
  const RSAPrivateKeyInfo full = g.Key();
  ITEM pub[2] = {full.modulus, full.publicExponent};
  A_RSA_CRT_CTX priv;
  A_RSA_CTX verify;
  A_SetModularOperations(&priv.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  A_SetModularOperations(&verify.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(ALG_RSA_CRTInit(&priv, &full, 1), 0);
  ASSERT_EQ(ALG_RSAInit(&verify, pub), 0);
  const unsigned k = priv.blockLen;
  int halved = 0;
  for (int i = 0; i < 12; ++i) {
    Bytes hash = RandomBytes(rng, 20), block(k), signed_(k), t(k);
    ALG_X931HashEncap(hash.data(), 20, k, 3, block.data());
    // The remap below works in place, so the encapsulated hash is kept for the final comparison.
    Bytes original = block;
    // A block whose Jacobi symbol is -1 is halved, which turns the symbol to 1 because that of 2
    // is -1. Without this step such a block would not be recovered by squaring.
    ASSERT_EQ(RSA_CRT_X931RemapInput(&priv, block.data(), k, nullptr), 0);
    if (block != original) ++halved;
    unsigned len;
    ASSERT_EQ(ALG_RSA_CRTUpdate(&priv, signed_.data(), &len, k, block.data(), k, nullptr), 0);
    ASSERT_EQ(RSA_CRT_X931RemapOutput(&priv, signed_.data(), &len), 0);
    Mpz s = MpzFromOctets(signed_), n = g.Z(g.n), other;
    mpz_sub(other, n, s);
    EXPECT_LE(mpz_cmp(s, other), 0) << "the signature is min(s, n - s)";
    ASSERT_EQ(ALG_RSAUpdate(&verify, t.data(), &len, k, signed_.data(), k, nullptr), 0);
    // Squaring s or n - s gives the same value, which is the remapped block or n minus it. This
    // call has to undo both that and the halving to get back the original.
    ASSERT_EQ(RSA_X931RemapOutput(&verify, t.data(), &len), 0);
    t.resize(len);
    EXPECT_EQ(ToHex(t), ToHex(original));
  }
  // Both outcomes must turn up among the 12 hashes, or one path of the remap would go untested.
  EXPECT_GT(halved, 0);
  EXPECT_LT(halved, 12);
  // The Jacobi symbol polls the surrender context.
  Surrender cancel;
  // Cancels at the first poll, so a non-zero result together with a counted poll shows that the
  // context was consulted.
  cancel.cancelAt = 1;
  Bytes block(k);
  ALG_X931HashEncap(nullptr, 0, k, 1, block.data());
  EXPECT_EQ(RSA_CRT_X931RemapInput(&priv, block.data(), k, &cancel.context), 1);
  EXPECT_GT(cancel.polls, 0);
  ALG_RSA_CRTContextDestroy(&priv);
  ALG_RSAContextDestroy(&verify);
}

TEST(RSAKeyGen, CancelAndMemoryFailuresLeakNothing) {
  std::mt19937 rng(26);
  // Both blocks are known to yield a key without a retry, so any failure below comes from the
  // injected cancel or allocation error.
  Generated g = Generate(false, 512, kF4, rng);
  Generated s = Generate(true, 512, kF4, rng);
  for (bool strong : {false, true}) {
    const Bytes &block = strong ? s.random : g.random;
    for (long cancelAt : {1l, 2l, 10l, 100l}) {
      // Counted before the inner scope and compared after it, when the KeyGen has been destroyed,
      // so whatever the context still held counts as a leak.
      long live = vktest::LiveBlocks();
      {
        Surrender sur;
        // The largest value, 100, needs a generation that polls at least that often; otherwise it
        // would finish with status 0.
        sur.cancelAt = cancelAt;
        KeyGen gen(512, kF4, strong ? 0 : 1);
        RSAPrivateKeyInfo *result;
        Bytes copy = block;
        int status = strong ? ALG_StrongRSAKeyGen(&gen.ctx, &result, copy.data(), &sur.context)
                            : ALG_RSAKeyGen(&gen.ctx, &result, copy.data(), &sur.context);
        EXPECT_EQ(status, ALG_ERR_CANCEL) << cancelAt;
      }
      EXPECT_EQ(vktest::LiveBlocks(), live);
    }
    // The polls a whole generation makes, and failing allocations spread over it.
    long allocations;
    {
      KeyGen gen(512, kF4, strong ? 0 : 1);
      RSAPrivateKeyInfo *result;
      Bytes copy = block;
      // Reset after the init, so the count covers the generation alone. The failure runs arm their
      // fault at the same point, which keeps the indexes comparable.
      vktest::ResetCounts();
      ASSERT_EQ(strong ? ALG_StrongRSAKeyGen(&gen.ctx, &result, copy.data(), nullptr)
                       : ALG_RSAKeyGen(&gen.ctx, &result, copy.data(), nullptr),
                0);
      allocations = vktest::Allocations();
    }
    // Indexes count from zero, so allocations - 1 is the last one that can fail; a larger index
    // would let the generation succeed.
    for (long k :
         {0l, 1l, 2l, 3l, 7l, allocations / 3, allocations / 2, allocations - 2, allocations - 1}) {
      long live = vktest::LiveBlocks();
      int status;
      {
        KeyGen gen(512, kF4, strong ? 0 : 1);
        RSAPrivateKeyInfo *result;
        Bytes copy = block;
        vktest::FailAllocation(k);
        status = strong ? ALG_StrongRSAKeyGen(&gen.ctx, &result, copy.data(), nullptr)
                        : ALG_RSAKeyGen(&gen.ctx, &result, copy.data(), nullptr);
        // Switched off before the context is destroyed and before later code allocates.
        vktest::FailAllocation(-1);
      }
      EXPECT_EQ(status, ALG_ERR_MEMORY) << k << " of " << allocations;
      EXPECT_EQ(vktest::LiveBlocks(), live);
    }
  }
  // Cleared before freed.
  vktest::ResetCounts();
  {
    KeyGen gen(512, kF4, 1);
    RSAPrivateKeyInfo *result;
    Bytes copy = g.random;
    ASSERT_EQ(ALG_RSAKeyGen(&gen.ctx, &result, copy.data(), nullptr), 0);
  }
  // Read after the scope has ended, so the blocks released by the context's destruction are
  // checked along with those freed during the generation.
  for (const auto &block : vktest::Freed()) EXPECT_TRUE(block.cleared) << block.size;
}
