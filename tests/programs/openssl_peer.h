// OpenSSL as the peer of the convenience layer and the demos: RSA keys in
// the DER forms veska reads, MD5-with-RSA verification, PKCS #1 type 2
// decryption, DES-CBC with padding, and DSA keys and signatures.
#ifndef VESKA_TESTS_PROGRAMS_OPENSSL_PEER_H
#define VESKA_TESTS_PROGRAMS_OPENSSL_PEER_H

#include <openssl/asn1.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <vector>

namespace vktest {

using Bytes = std::vector<unsigned char>;

// Loads OpenSSL's legacy provider (DES, RC2) beside the default one, and
// unloads both at exit so the leak check stays quiet.
inline void LoadOpenSSLProviders() {
  struct Providers {
    OSSL_PROVIDER *legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    OSSL_PROVIDER *deflt = OSSL_PROVIDER_load(nullptr, "default");
    ~Providers() {
      if (legacy != nullptr) OSSL_PROVIDER_unload(legacy);
      if (deflt != nullptr) OSSL_PROVIDER_unload(deflt);
    }
  };
  static Providers providers;
  (void)providers;
}

// A fresh RSA key (exponent 65537) as SubjectPublicKeyInfo and PKCS #8 DER.
struct PeerRSAKey {
  explicit PeerRSAKey(int bits) {
    pkey = EVP_RSA_gen(bits);
    unsigned char *out = nullptr;
    int len = i2d_PUBKEY(pkey, &out);
    publicDER.assign(out, out + len);
    OPENSSL_free(out);
    PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(pkey);
    out = nullptr;
    len = i2d_PKCS8_PRIV_KEY_INFO(p8, &out);
    privateDER.assign(out, out + len);
    OPENSSL_free(out);
    PKCS8_PRIV_KEY_INFO_free(p8);
  }
  ~PeerRSAKey() { EVP_PKEY_free(pkey); }
  PeerRSAKey(const PeerRSAKey &) = delete;
  PeerRSAKey &operator=(const PeerRSAKey &) = delete;
  EVP_PKEY *pkey = nullptr;
  Bytes publicDER;
  Bytes privateDER;
};

inline EVP_PKEY *PublicFromDER(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
}

inline EVP_PKEY *PrivateFromDER(const Bytes &der) {
  const unsigned char *p = der.data();
  return d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size()));
}

// True when sig is a valid MD5-with-RSA signature of msg.
inline bool PeerVerifyMD5(const Bytes &publicDER, const Bytes &msg, const Bytes &sig) {
  EVP_PKEY *pkey = PublicFromDER(publicDER);
  if (pkey == nullptr) return false;
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_md5(), nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

inline Bytes PeerSignMD5(EVP_PKEY *pkey, const Bytes &msg) {
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  size_t len = 0;
  EVP_DigestSignInit(ctx, nullptr, EVP_md5(), nullptr, pkey);
  EVP_DigestSign(ctx, nullptr, &len, msg.data(), msg.size());
  Bytes sig(len);
  EVP_DigestSign(ctx, sig.data(), &len, msg.data(), msg.size());
  sig.resize(len);
  EVP_MD_CTX_free(ctx);
  return sig;
}

// Decryption under the padding (RSA_PKCS1_PADDING, RSA_NO_PADDING for the
// raw block); empty on failure.
inline Bytes PeerDecryptRSA(const Bytes &privateDER, const Bytes &ct, int padding) {
  EVP_PKEY *pkey = PrivateFromDER(privateDER);
  Bytes out;
  if (pkey == nullptr) return out;
  EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(pkey, nullptr);
  size_t len = 0;
  if (EVP_PKEY_decrypt_init(ctx) == 1 && EVP_PKEY_CTX_set_rsa_padding(ctx, padding) == 1 &&
      EVP_PKEY_decrypt(ctx, nullptr, &len, ct.data(), ct.size()) == 1) {
    out.resize(len);
    if (EVP_PKEY_decrypt(ctx, out.data(), &len, ct.data(), ct.size()) == 1)
      out.resize(len);
    else
      out.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return out;
}

// PKCS #1 type 2 decryption; empty on failure.
inline Bytes PeerDecryptPKCS1(const Bytes &privateDER, const Bytes &ct) {
  return PeerDecryptRSA(privateDER, ct, RSA_PKCS1_PADDING);
}

// A padded CBC cipher run one-shot; ok is false when OpenSSL refuses.
inline Bytes PeerCBC(const EVP_CIPHER *cipher, bool encrypt, const Bytes &key, const Bytes &iv,
                     const Bytes &in, bool *ok = nullptr) {
  LoadOpenSSLProviders();
  EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
  Bytes out(in.size() + 16);
  int len1 = 0, len2 = 0;
  bool good =
      EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
      EVP_CipherUpdate(ctx, out.data(), &len1, in.data(), static_cast<int>(in.size())) == 1 &&
      EVP_CipherFinal_ex(ctx, out.data() + len1, &len2) == 1;
  EVP_CIPHER_CTX_free(ctx);
  out.resize(good ? len1 + len2 : 0);
  if (ok != nullptr) *ok = good;
  return out;
}

// The elements of a DER SEQUENCE, each as its whole encoding.
inline std::vector<Bytes> DERElements(const unsigned char *der, long len) {
  std::vector<Bytes> out;
  const unsigned char *p = der;
  STACK_OF(ASN1_TYPE) *seq = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, len);
  if (seq == nullptr) return out;
  for (int i = 0; i < sk_ASN1_TYPE_num(seq); ++i) {
    unsigned char *enc = nullptr;
    int n = i2d_ASN1_TYPE(sk_ASN1_TYPE_value(seq, i), &enc);
    out.emplace_back(enc, enc + (n > 0 ? n : 0));
    OPENSSL_free(enc);
  }
  sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
  return out;
}

inline BIGNUM *DERInteger(const unsigned char *der, long len) {
  const unsigned char *p = der;
  ASN1_INTEGER *i = d2i_ASN1_INTEGER(nullptr, &p, len);
  BIGNUM *b = i == nullptr ? nullptr : ASN1_INTEGER_to_BN(i, nullptr);
  ASN1_INTEGER_free(i);
  return b;
}

// A DSA SubjectPublicKeyInfo read apart from veska: identifier 1.3.14.3.2.12
// with the parameters { primeBits, p, q, g }, or the X9.57 one with
// { p, q, g }; the BIT STRING holds the INTEGER y. Null when it does not
// read.
inline EVP_PKEY *PeerDSAPublic(const Bytes &der) {
  std::vector<Bytes> spki = DERElements(der.data(), static_cast<long>(der.size()));
  if (spki.size() != 2) return nullptr;
  std::vector<Bytes> algid = DERElements(spki[0].data(), static_cast<long>(spki[0].size()));
  if (algid.size() != 2) return nullptr;
  std::vector<Bytes> params = DERElements(algid[1].data(), static_cast<long>(algid[1].size()));
  if (params.size() < 3) return nullptr;
  const unsigned char *p = spki[1].data();
  ASN1_BIT_STRING *bits = d2i_ASN1_BIT_STRING(nullptr, &p, static_cast<long>(spki[1].size()));
  if (bits == nullptr) return nullptr;
  BIGNUM *y = DERInteger(bits->data, bits->length);
  ASN1_BIT_STRING_free(bits);
  size_t n = params.size();
  BIGNUM *bp = DERInteger(params[n - 3].data(), static_cast<long>(params[n - 3].size()));
  BIGNUM *bq = DERInteger(params[n - 2].data(), static_cast<long>(params[n - 2].size()));
  BIGNUM *bg = DERInteger(params[n - 1].data(), static_cast<long>(params[n - 1].size()));
  DSA *dsa = DSA_new();
  EVP_PKEY *pkey = EVP_PKEY_new();
  if (y == nullptr || bp == nullptr || bq == nullptr || bg == nullptr ||
      DSA_set0_pqg(dsa, bp, bq, bg) != 1 || DSA_set0_key(dsa, y, nullptr) != 1 ||
      EVP_PKEY_assign_DSA(pkey, dsa) != 1) {
    EVP_PKEY_free(pkey);
    return nullptr;
  }
  return pkey;
}

// True when sig (DER) is a valid DSA-with-SHA-1 signature of msg.
inline bool PeerVerifyDSA(const Bytes &publicDER, const Bytes &msg, const Bytes &sig) {
  EVP_PKEY *pkey = PeerDSAPublic(publicDER);
  if (pkey == nullptr) return false;
  EVP_MD_CTX *ctx = EVP_MD_CTX_new();
  bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha1(), nullptr, pkey) == 1 &&
            EVP_DigestVerify(ctx, sig.data(), sig.size(), msg.data(), msg.size()) == 1;
  EVP_MD_CTX_free(ctx);
  EVP_PKEY_free(pkey);
  return ok;
}

}  // namespace vktest

#endif
