// OpenSSL-generated RSA keys as octet strings for the RSA engine tests,
// and the engine key records built from them.
#ifndef VESKA_TESTS_ENGINES_RSA_KEYS_H
#define VESKA_TESTS_ENGINES_RSA_KEYS_H

#include <openssl/bn.h>
#include <openssl/rsa.h>

#include <map>
#include <memory>

#include "kat.h"
#include "veska/info_public_key.h"
#include "veska/types.h"

namespace engtest {

// Bridges OpenSSL's key objects and the engines' ITEM records, which hold only a pointer and a
// length. KeyOf constructs an RsaKey on the first request for a pair; the constructor generates
// the key, and Load exports its numbers and points full and pub at them. No octets are copied into
// a record, so the Bytes behind it must outlive it and keep their buffers.
inline ITEM ItemOf(const Bytes &b) { return ITEM{(unsigned char *)b.data(), (unsigned)b.size()}; }

// The engine's key record over the octet strings, part by part.
inline RSAPrivateKeyInfo PrivateKey(const Bytes &n, const Bytes &e, const Bytes &d, const Bytes &p,
                                    const Bytes &q, const Bytes &dp, const Bytes &dq,
                                    const Bytes &qinv) {
  return RSAPrivateKeyInfo{.modulus = ItemOf(n),
                           .publicExponent = ItemOf(e),
                           .privateExponent = ItemOf(d),
                           .prime1 = ItemOf(p),
                           .prime2 = ItemOf(q),
                           .exponent1 = ItemOf(dp),
                           .exponent2 = ItemOf(dq),
                           .coefficient = ItemOf(qinv)};
}

struct RsaKey {
  RSA *rsa = nullptr;
  Bytes n, e, d, p, q, dp, dq, qinv;
  ITEM pub[2];
  RSAPrivateKeyInfo full;

  // BN_num_bytes gives the minimal length, so leading zeros are dropped: 65537 becomes the three
  // bytes 01 00 01.
  static Bytes Of(const BIGNUM *b) {
    Bytes out(BN_num_bytes(b));
    BN_bn2bin(b, out.data());
    return out;
  }
  void Load() {
    // The get0 calls lend pointers that rsa still owns, so none is freed here.
    const BIGNUM *N, *E, *D, *P, *Q, *DP, *DQ, *QI;
    RSA_get0_key(rsa, &N, &E, &D);
    RSA_get0_factors(rsa, &P, &Q);
    RSA_get0_crt_params(rsa, &DP, &DQ, &QI);
    n = Of(N), e = Of(E), d = Of(D), p = Of(P), q = Of(Q), dp = Of(DP), dq = Of(DQ), qinv = Of(QI);
    // Must follow the assignments above, which may reallocate the buffers these ITEMs point into.
    full = PrivateKey(n, e, d, p, q, dp, dq, qinv);
    pub[0] = full.modulus;
    pub[1] = full.publicExponent;
  }
  RsaKey(int bits, unsigned long exponent) {
    rsa = RSA_new();
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, exponent);
    RSA_generate_key_ex(rsa, bits, f4, nullptr);
    BN_free(f4);
    Load();
  }
  ~RsaKey() { RSA_free(rsa); }
  // A copy would free rsa twice, and its ITEMs would still point into the source's buffers.
  RsaKey(const RsaKey &) = delete;
  RsaKey &operator=(const RsaKey &) = delete;
  std::size_t k() const { return n.size(); }
};

// One key per (size, exponent), made once per test binary.
inline const RsaKey &KeyOf(int bits, unsigned long exponent = 65537) {
  static std::map<std::pair<int, unsigned long>, std::unique_ptr<RsaKey>> keys;
  // A new pair inserts a null pointer, which the next line fills through this reference.
  std::unique_ptr<RsaKey> &key = keys[{bits, exponent}];
  if (!key) key = std::make_unique<RsaKey>(bits, exponent);
  return *key;
}

}  // namespace engtest

#endif
