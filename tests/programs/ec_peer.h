// OpenSSL arithmetic as the peer of the EC convenience layer and demo_ec:
// EC-DSA verification over the whole SHA-1 digest (not cut to the order's
// bit length, as OpenSSL's own ECDSA would), the opening of an EC-encrypted
// envelope key, and password-based decryption from a DER AlgorithmIdentifier.
#ifndef VESKA_TESTS_PROGRAMS_EC_PEER_H
#define VESKA_TESTS_PROGRAMS_EC_PEER_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#include <vector>

#include "support/ec_es_oracle.h"

namespace vktest {

using Bytes = std::vector<unsigned char>;

// r and s of a DER signature; false when it does not decode.
inline bool SplitSignature(const Bytes &der, Bytes *r, Bytes *s) {
  const unsigned char *p = der.data();
  ECDSA_SIG *sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size()));
  if (sig == nullptr) return false;
  const BIGNUM *br, *bs;
  ECDSA_SIG_get0(sig, &br, &bs);
  *r = ectest::BnBytes(br);
  *s = ectest::BnBytes(bs);
  ECDSA_SIG_free(sig);
  return true;
}

// u1 G + u2 Q with u1 = e / s, u2 = r / s (mod n), e the whole SHA-1 digest
// of msg: true when its x mod n is r.
inline bool PeerVerifyECDSA(const EC_GROUP *group, const Bytes &publicPoint, const Bytes &msg,
                            const Bytes &der) {
  Bytes rb, sb;
  if (!SplitSignature(der, &rb, &sb)) return false;
  BN_CTX *ctx = BN_CTX_new();
  BN_CTX_start(ctx);
  BIGNUM *r = BN_CTX_get(ctx), *s = BN_CTX_get(ctx), *e = BN_CTX_get(ctx), *w = BN_CTX_get(ctx);
  BIGNUM *u1 = BN_CTX_get(ctx), *u2 = BN_CTX_get(ctx), *x = BN_CTX_get(ctx);
  const BIGNUM *n = EC_GROUP_get0_order(group);
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(msg.data(), msg.size(), digest);
  BN_bin2bn(rb.data(), static_cast<int>(rb.size()), r);
  BN_bin2bn(sb.data(), static_cast<int>(sb.size()), s);
  BN_bin2bn(digest, sizeof digest, e);
  EC_POINT *q = EC_POINT_new(group), *R = EC_POINT_new(group);
  bool ok = !BN_is_zero(r) && !BN_is_zero(s) && BN_cmp(r, n) < 0 && BN_cmp(s, n) < 0 &&
            EC_POINT_oct2point(group, q, publicPoint.data(), publicPoint.size(), ctx) == 1 &&
            BN_mod_inverse(w, s, n, ctx) != nullptr && BN_mod_mul(u1, e, w, n, ctx) == 1 &&
            BN_mod_mul(u2, r, w, n, ctx) == 1 && EC_POINT_mul(group, R, u1, q, u2, ctx) == 1 &&
            !EC_POINT_is_at_infinity(group, R) &&
            EC_POINT_get_affine_coordinates(group, R, x, nullptr, ctx) == 1 &&
            BN_nnmod(x, x, n, ctx) == 1 && BN_cmp(x, r) == 0;
  EC_POINT_free(q);
  EC_POINT_free(R);
  BN_CTX_end(ctx);
  BN_CTX_free(ctx);
  return ok;
}

// The 8 key bytes of V || C || T for the private scalar d; empty when the
// tag does not match. fieldLen is the length of x(V) in bytes.
inline Bytes PeerOpenECES(const EC_GROUP *group, const Bytes &scalar, const Bytes &encrypted,
                          size_t fieldLen) {
  const size_t vLen = 2 * fieldLen + 1;
  if (encrypted.size() != vLen + 8 + SHA_DIGEST_LENGTH) return {};
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *d = BN_bin2bn(scalar.data(), static_cast<int>(scalar.size()), nullptr), *zx = BN_new();
  EC_POINT *v = EC_POINT_new(group), *z = EC_POINT_new(group);
  Bytes out;
  if (EC_POINT_oct2point(group, v, encrypted.data(), vLen, ctx) == 1 &&
      EC_POINT_mul(group, z, nullptr, v, d, ctx) == 1 &&
      EC_POINT_get_affine_coordinates(group, z, zx, nullptr, ctx) == 1) {
    Bytes zc = ectest::BnBytes(zx, static_cast<int>(fieldLen));
    Bytes c(encrypted.begin() + static_cast<long>(vLen),
            encrypted.begin() + static_cast<long>(vLen) + 8);
    Bytes mask = ectest::X963(zc, 8);
    zc.insert(zc.end(), c.begin(), c.end());
    unsigned char tag[SHA_DIGEST_LENGTH];
    SHA1(zc.data(), zc.size(), tag);
    if (Bytes(tag, tag + sizeof tag) == Bytes(encrypted.end() - SHA_DIGEST_LENGTH, encrypted.end()))
      for (size_t i = 0; i < 8; ++i) out.push_back(c[i] ^ mask[i]);
  }
  EC_POINT_free(v);
  EC_POINT_free(z);
  BN_free(d);
  BN_free(zx);
  BN_CTX_free(ctx);
  return out;
}

// Password-based decryption with the scheme and parameters a DER
// AlgorithmIdentifier names (PKCS #5 v1.5); empty on failure.
inline Bytes PeerPBEDecrypt(const Bytes &algorithmId, const std::string &password,
                            const Bytes &in) {
  const unsigned char *p = algorithmId.data();
  X509_ALGOR *alg = d2i_X509_ALGOR(nullptr, &p, static_cast<long>(algorithmId.size()));
  Bytes out;
  if (alg == nullptr) return out;
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  out.resize(in.size() + 16);
  int len1 = 0, len2 = 0;
  bool ok = EVP_PBE_CipherInit(alg->algorithm, password.data(), static_cast<int>(password.size()),
                               alg->parameter, ctx, 0) == 1 &&
            EVP_CipherUpdate(ctx, out.data(), &len1, in.data(), static_cast<int>(in.size())) == 1 &&
            EVP_CipherFinal_ex(ctx, out.data() + len1, &len2) == 1;
  out.resize(ok ? static_cast<size_t>(len1 + len2) : 0);
  EVP_CIPHER_CTX_free(ctx);
  X509_ALGOR_free(alg);
  return out;
}

}  // namespace vktest

#endif
