// Recomputation of missing RSA exponents in the full private key: the
// small worked example (p = 11, q = 13, dP = 3, dQ = 7 gives e = 7 and
// d = 103) and OpenSSL keys with e, d or both removed, checked with GMP.
#include <gmp.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <vector>

#include "info/key_info.h"
#include "support/key_fixture.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }
Bytes Of(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
ITEM Item(Bytes &b) { return {b.data(), (unsigned)b.size()}; }

struct Z {
  mpz_t v;
  explicit Z(const Bytes &b) {
    mpz_init(v);
    if (!b.empty()) mpz_import(v, b.size(), 1, 1, 1, 0, b.data());
  }
  ~Z() { mpz_clear(v); }
};

using FullPrivate = vktest::KeyObjectTest;

}  // namespace

TEST_F(FullPrivate, WorkedExample) {
  unsigned char n[] = {143}, p[] = {11}, q[] = {13}, dp[] = {3}, dq[] = {7}, qi[] = {6};
  ITEM modulus = {n, 1}, primes[2] = {{p, 1}, {q, 1}}, exps[2] = {{dp, 1}, {dq, 1}}, coef = {qi, 1};
  ASSERT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef), 0);
  ITEM e, d;
  ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &e, &d, nullptr, nullptr, nullptr, key_), 0);
  EXPECT_EQ(Of(e), Bytes{7});
  EXPECT_EQ(Of(d), Bytes{103});
  // Through the key type: an exponent of zeros is stored empty and recomputed.
  Renew();
  unsigned char zero[] = {0}, seven[] = {7};
  RSAPrivateKeyInfo info = {modulus,   {seven, 1}, {zero, 1}, primes[0],
                            primes[1], exps[0],    exps[1],   coef};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_PKCS_RSAPrivate, &info), 0);
  ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &e, &d, nullptr, nullptr, nullptr, key_), 0);
  EXPECT_EQ(Of(e), Bytes{7});
  EXPECT_EQ(Of(d), Bytes{103});
}

TEST_F(FullPrivate, PowersOfTwoThatDiffer) {
  // p - 1 = 12 and q - 1 = 10: (p - 1) / gcd = 6 shares the factor 2 with
  // q - 1, so the congruences are combined modulo lcm = 60.
  unsigned char n[] = {143}, p[] = {13}, q[] = {11}, dp[] = {7}, dq[] = {3}, qi[] = {6};
  ITEM modulus = {n, 1}, primes[2] = {{p, 1}, {q, 1}}, exps[2] = {{dp, 1}, {dq, 1}}, coef = {qi, 1};
  ASSERT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef), 0);
  ITEM e, d;
  ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &e, &d, nullptr, nullptr, nullptr, key_), 0);
  EXPECT_EQ(Of(e), Bytes{7});
  EXPECT_EQ(Of(d), Bytes{103});
  // p = 13, q = 7: q - 1 divides p - 1, so (q - 1) / gcd = 1 and e is
  // 7^-1 mod 12 = 7 itself, while dQ = 7^-1 mod 6 = 1 differs from it.
  Renew();
  p[0] = 13, q[0] = 7, dp[0] = 7, dq[0] = 1, n[0] = 91, qi[0] = 2;
  ASSERT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef), 0);
  ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &e, &d, nullptr, nullptr, nullptr, key_), 0);
  EXPECT_EQ(Of(e), Bytes{7});
  EXPECT_EQ(Of(d), Bytes{31});  // 7^-1 mod 72
}

TEST_F(FullPrivate, NonInvertibleOrInconsistentComponentsAreRefused) {
  unsigned char n[] = {143}, p[] = {11}, q[] = {13}, dp[] = {2}, dq[] = {7}, qi[] = {6};
  ITEM modulus = {n, 1}, primes[2] = {{p, 1}, {q, 1}}, exps[2] = {{dp, 1}, {dq, 1}}, coef = {qi, 1};
  EXPECT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef),
            VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Pairs(), 0u);
  // p = 7, q = 13: e = 5^-1 = 5 mod 6 and e = 1 mod 12 disagree modulo 6.
  p[0] = 7, dp[0] = 5, dq[0] = 1, n[0] = 91;
  EXPECT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef),
            VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(Pairs(), 0u);
  // Residues that agree: 7^-1 = 3 mod 10 and 1 mod 12 give e = 13.
  p[0] = 11, dp[0] = 7, n[0] = 143;
  ITEM e;
  ASSERT_EQ(CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef), 0);
  ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &e, nullptr, nullptr, nullptr, nullptr, key_), 0);
  EXPECT_EQ(Of(e), Bytes{13});
}

TEST_F(FullPrivate, OpenSSLKeysWithExponentsRemoved) {
#ifdef VESKA_SANITIZE_BUILD
  const int keys = 4;
#else
  const int keys = 12;
#endif
  int unevenTwos = 0;  // keys where p - 1 and q - 1 hold different powers of two
  for (int i = 0; i < keys; ++i) {
    RSA *rsa = RSA_new();
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, i % 3 == 0 ? 3 : 65537);
    ASSERT_EQ(RSA_generate_key_ex(rsa, 512, f4, nullptr), 1);
    BN_free(f4);
    const BIGNUM *N, *E, *D, *P, *Q, *DP, *DQ, *QI;
    RSA_get0_key(rsa, &N, &E, &D);
    RSA_get0_factors(rsa, &P, &Q);
    RSA_get0_crt_params(rsa, &DP, &DQ, &QI);
    Bytes n = Of(N), e = Of(E), d = Of(D), p = Of(P), q = Of(Q), dp = Of(DP), dq = Of(DQ),
          qi = Of(QI);
    RSA_free(rsa);
    {
      Z pz(p), qz(q);
      mpz_sub_ui(pz.v, pz.v, 1);
      mpz_sub_ui(qz.v, qz.v, 1);
      if (mpz_scan1(pz.v, 0) != mpz_scan1(qz.v, 0)) ++unevenTwos;
    }
    ITEM modulus = Item(n), primes[2] = {Item(p), Item(q)}, exps[2] = {Item(dp), Item(dq)},
         coef = Item(qi);
    ITEM eItem = Item(e), dItem = Item(d);
    for (int removed = 1; removed <= 3; ++removed) {
      Renew();
      ASSERT_EQ(CacheFullPrivateKey(key_, &modulus, removed & 1 ? nullptr : &eItem,
                                    removed & 2 ? nullptr : &dItem, primes, exps, &coef),
                0)
          << "key " << i << ", removed " << removed;
      ITEM gotE, gotD;
      ASSERT_EQ(GetFullPrivateKeyInfo(nullptr, &gotE, &gotD, nullptr, nullptr, nullptr, key_), 0);
      EXPECT_EQ(Of(gotE), e);
      if (removed & 2) {
        // d = e^-1 mod (p - 1)(q - 1), at its minimal length.
        Z dz(Of(gotD)), ez(e), pz(p), qz(q), phi(Bytes{}), t(Bytes{});
        mpz_sub_ui(pz.v, pz.v, 1);
        mpz_sub_ui(qz.v, qz.v, 1);
        mpz_mul(phi.v, pz.v, qz.v);
        mpz_mul(t.v, dz.v, ez.v);
        mpz_mod(t.v, t.v, phi.v);
        EXPECT_EQ(mpz_cmp_ui(t.v, 1), 0);
        EXPECT_LT(mpz_cmp(dz.v, phi.v), 0);
        EXPECT_NE(gotD.data[0], 0);
      } else {
        EXPECT_EQ(gotD.data, d.data());
      }
    }
  }
  // OpenSSL's keys vary in this; a third of them on average.
  RecordProperty("uneven_powers_of_two", unevenTwos);
}

TEST_F(FullPrivate, MemoryFailuresLeakNothing) {
  RSA *rsa = RSA_new();
  BIGNUM *f4 = BN_new();
  BN_set_word(f4, 65537);
  ASSERT_EQ(RSA_generate_key_ex(rsa, 512, f4, nullptr), 1);
  BN_free(f4);
  const BIGNUM *N, *E, *D, *P, *Q, *DP, *DQ, *QI;
  RSA_get0_key(rsa, &N, &E, &D);
  RSA_get0_factors(rsa, &P, &Q);
  RSA_get0_crt_params(rsa, &DP, &DQ, &QI);
  Bytes n = Of(N), p = Of(P), q = Of(Q), dp = Of(DP), dq = Of(DQ), qi = Of(QI);
  RSA_free(rsa);
  ITEM modulus = Item(n), primes[2] = {Item(p), Item(q)}, exps[2] = {Item(dp), Item(dq)},
       coef = Item(qi);
  long runs = 0;
  for (; runs < 1000; ++runs) {
    Renew();
    vktest::FailAllocation(runs);
    int status = CacheFullPrivateKey(key_, &modulus, nullptr, nullptr, primes, exps, &coef);
    vktest::FailAllocation(-1);
    if (status == 0) break;
    EXPECT_EQ(status, VK_ERR_MEMORY);
    EXPECT_EQ(Pairs(), 0u);
  }
  EXPECT_GT(runs, 5);  // the fixture checks that destroying the keys left nothing behind
}
