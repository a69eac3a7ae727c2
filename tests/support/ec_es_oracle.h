// EC encryption output composed from outside pieces: V = k G and Z from
// OpenSSL's EC Diffie-Hellman with the ephemeral k, the mask from an X9.63
// key derivation (no shared info) over OpenSSL's SHA-1, the tag T =
// SHA-1(Z || C) from OpenSSL.
#ifndef VESKA_TESTS_SUPPORT_EC_ES_ORACLE_H
#define VESKA_TESTS_SUPPORT_EC_ES_ORACLE_H

#include <gtest/gtest.h>
#include <openssl/ecdh.h>
#include <openssl/sha.h>

#include <cstdint>

#include "support/ec_oracle.h"

namespace ectest {

// SHA-1(Z || counter) from counter 1, truncated to len octets.
inline Bytes X963(const Bytes &z, std::size_t len) {
  Bytes out;
  for (std::uint32_t i = 1; out.size() < len; ++i) {
    Bytes in = z;
    for (int s = 24; s >= 0; s -= 8) in.push_back((unsigned char)(i >> s));
    unsigned char d[SHA_DIGEST_LENGTH];
    SHA1(in.data(), in.size(), d);
    out.insert(out.end(), d, d + sizeof d);
  }
  out.resize(len);
  return out;
}

// C and T after V, for the shared x-coordinate z.
inline void AppendCipherAndTag(const Bytes &z, const Bytes &m, Bytes *out) {
  Bytes mask = X963(z, m.size()), zc = z;
  for (std::size_t i = 0; i < m.size(); ++i) zc.push_back(m[i] ^ mask[i]);
  out->insert(out->end(), zc.begin() + (long)z.size(), zc.end());
  unsigned char t[SHA_DIGEST_LENGTH];
  SHA1(zc.data(), zc.size(), t);
  out->insert(out->end(), t, t + sizeof t);
}

// V || C || T for the recipient's point Q (encoded) and the ephemeral k.
inline Bytes ComposeECES(Curve &cv, const BIGNUM *k, const Bytes &Q, const Bytes &m) {
  EC_KEY *eph = cv.Key(k);
  EC_POINT *q = EC_POINT_new(cv.group);
  EXPECT_EQ(EC_POINT_oct2point(cv.group, q, Q.data(), Q.size(), cv.ctx), 1);
  Bytes z(cv.L);
  EXPECT_EQ(ECDH_compute_key(z.data(), z.size(), q, eph, nullptr), (int)cv.L);
  EC_POINT_free(q);
  EC_KEY_free(eph);
  Bytes out = cv.Multiple(k);
  AppendCipherAndTag(z, m, &out);
  return out;
}

// A ciphertext whose V = k G + T, T = (0, sqrt(b)) of order 2 on a binary
// curve with cofactor 2, and whose tag is right for Z = x(d V).
inline Bytes SmallOrderCiphertext(Curve &cv, const BIGNUM *k, const BIGNUM *d, const Bytes &m) {
  Bn zero, zx;
  BN_zero(zero);
  EC_POINT *T = EC_POINT_new(cv.group), *V = EC_POINT_new(cv.group), *Z = EC_POINT_new(cv.group);
  EXPECT_EQ(EC_POINT_set_compressed_coordinates(cv.group, T, zero, 0, cv.ctx), 1);
  EC_POINT_mul(cv.group, V, k, nullptr, nullptr, cv.ctx);
  EC_POINT_add(cv.group, V, V, T, cv.ctx);
  EC_POINT_mul(cv.group, Z, nullptr, V, d, cv.ctx);
  EC_POINT_get_affine_coordinates(cv.group, Z, zx, nullptr, cv.ctx);
  Bytes out = cv.Oct(V);
  EC_POINT_free(T);
  EC_POINT_free(V);
  EC_POINT_free(Z);
  AppendCipherAndTag(BnBytes(zx, (int)cv.L), m, &out);
  return out;
}

}  // namespace ectest

#endif
