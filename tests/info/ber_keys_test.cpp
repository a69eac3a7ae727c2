// RSA and DSA keys in PKCS #8 and X.509 envelopes, against OpenSSL's DER.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Runs an OpenSSL i2d function with a null pointer so that it allocates the buffer, then copies
// and frees it. A failed encoding gives an empty vector.
Bytes Der(const std::function<int(unsigned char **)> &i2d) {
  unsigned char *p = nullptr;
  int n = i2d(&p);
  Bytes out(p, p + (n > 0 ? n : 0));
  OPENSSL_free(p);
  return out;
}
// Gives the shortest big-endian form, without the leading zero octet that a DER INTEGER may carry.
Bytes FromBN(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }
Bytes Of(const ITEM &i) { return Bytes(i.data, i.data + i.len); }

// Tests make keys through Key or Set and never destroy them. TearDown releases them all and only
// then compares the block count with the one taken in SetUp.
class BERKeys : public ::testing::Test {
 protected:
  void SetUp() override { baseline_ = vktest::LiveBlocks(); }
  void TearDown() override {
    // k is a copy of the stored handle, so the entries in keys_ keep their old values; nothing
    // reads them after this loop.
    for (auto *k : keys_) VK_DestroyKeyObject(&k);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  VK_KEY_OBJ Key() {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    keys_.push_back(k);
    return k;
  }
  // Each call makes a new key, and the one previously held in *key lives on until TearDown. The
  // result code is returned rather than checked, so tests can also expect errors.
  int Set(VK_KEY_INFO_SELECTOR s, Bytes &der, VK_KEY_OBJ *key) {
    *key = Key();
    ITEM item = Item(der);
    return VK_SetKeyInfo(*key, s, &item);
  }
  Bytes Get(VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR s) {
    void *out = nullptr;
    EXPECT_EQ(VK_GetKeyInfo(&out, key, s), 0);
    // The octets are copied out, so the result does not depend on the key object's own storage. A
    // null result gives an empty vector, which then fails the caller's comparison.
    return out ? Of(*static_cast<ITEM *>(out)) : Bytes{};
  }
  long baseline_ = 0;
  std::vector<VK_KEY_OBJ> keys_;
};

EVP_PKEY *RSAKey() {
  // Generated on the first call and shared by the tests after that, so callers must not free or
  // change it.
  static EVP_PKEY *key = [] {
    EVP_PKEY *k = nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_RSA, nullptr);
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_CTX_set_rsa_keygen_bits(ctx, 768);
    EVP_PKEY_keygen(ctx, &k);
    EVP_PKEY_CTX_free(ctx);
    return k;
  }();
  return key;
}

}  // namespace

TEST_F(BERKeys, RSARoundTripsByteForByte) {
  EVP_PKEY *pkey = RSAKey();
  // This is a separate structure owned by the test. It is freed once encoded, while pkey stays
  // with RSAKey.
  PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(pkey);
  Bytes priv = Der([&](unsigned char **p) { return i2d_PKCS8_PRIV_KEY_INFO(p8, p); });
  PKCS8_PRIV_KEY_INFO_free(p8);
  Bytes pub = Der([&](unsigned char **p) { return i2d_PUBKEY(pkey, p); });

  VK_KEY_OBJ k;
  ASSERT_EQ(Set(KI_PKCS_RSAPrivateBER, priv, &k), 0);
  EXPECT_EQ(Get(k, KI_PKCS_RSAPrivateBER), priv);
  EXPECT_EQ(Get(k, KI_RSAPublicBER), pub) << "the public half, made from the private key";
  void *out = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&out, k, KI_PKCS_RSAPrivate), 0);
  const BIGNUM *n, *e, *d;
  // n, e and d are borrowed from pkey and must not be freed.
  RSA_get0_key(EVP_PKEY_get0_RSA(pkey), &n, &e, &d);
  EXPECT_EQ(Of(static_cast<RSAPrivateKeyInfo *>(out)->privateExponent), FromBN(d));

  // k now names a new key that was given only the public half, which is why the private encoding
  // is refused below.
  ASSERT_EQ(Set(KI_RSAPublicBER, pub, &k), 0);
  EXPECT_EQ(Get(k, KI_RSAPublicBER), pub);
  EXPECT_EQ(VK_GetKeyInfo(&out, k, KI_PKCS_RSAPrivateBER), VK_ERR_WRONG_KEY_INFO);
}

TEST_F(BERKeys, RSAEnvelopeChecks) {
  EVP_PKEY *pkey = RSAKey();
  PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(pkey);
  Bytes priv = Der([&](unsigned char **p) { return i2d_PKCS8_PRIV_KEY_INFO(p8, p); });
  PKCS8_PRIV_KEY_INFO_free(p8);
  Bytes pub = Der([&](unsigned char **p) { return i2d_PUBKEY(pkey, p); });
  VK_KEY_OBJ k;
  // PrivateKeyInfo version 1; RSAPrivateKey version 1.
  Bytes v1 = priv;
  ASSERT_EQ(v1[4], 0x02);  // 30 82 xx xx 02 01 00
  // Offset 4 is the INTEGER tag, 5 its length and 6 the version value.
  v1[6] = 1;
  EXPECT_EQ(Set(KI_PKCS_RSAPrivateBER, v1, &k), VK_ERR_INPUT_FORMAT);
  Bytes inner = priv;
  size_t at = 0;
  // The outer version at offset 4 also has 30 four octets before it and would match, so the scan
  // starts beyond it. That start also keeps i - 4 in range. The inner version is found after the
  // algorithm identifier and the OCTET STRING header.
  for (size_t i = 20; i + 2 < inner.size(); ++i)  // the RSAPrivateKey version: 02 01 00 after 30 82
    if (inner[i] == 0x02 && inner[i + 1] == 0x01 && inner[i + 2] == 0x00 && inner[i - 4] == 0x30) {
      at = i + 2;
      break;
    }
  // Zero means the pattern was not found; without this check the next line would overwrite the
  // outer tag instead.
  ASSERT_NE(at, 0u);
  inner[at] = 1;
  EXPECT_EQ(Set(KI_PKCS_RSAPrivateBER, inner, &k), VK_ERR_INPUT_FORMAT);
  // Identifier 2.5.8.1.1 for a public key: accepted, written back as rsaEncryption.
  Bytes other = pub;
  const Bytes rsaEnc = {0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
  auto it = std::search(other.begin(), other.end(), rsaEnc.begin(), rsaEnc.end());
  ASSERT_NE(it, other.end());
  size_t pos = static_cast<size_t>(it - other.begin());
  // Eleven octets of OID, tag and length included, are replaced by six. The enclosing lengths must
  // then drop by five or the envelope would no longer parse.
  other.erase(other.begin() + static_cast<long>(pos), other.begin() + static_cast<long>(pos) + 11);
  const Bytes x500 = {0x06, 0x04, 0x55, 0x08, 0x01, 0x01};
  other.insert(other.begin() + static_cast<long>(pos), x500.begin(), x500.end());
  // The octet just before the OID is the SEQUENCE length: 13 becomes 8, that is 6 for the new OID
  // and 2 for the NULL.
  other[pos - 1] -= 5;     // the algorithm SEQUENCE shrank by five octets
  // After 81 the length is in the third octet; in the short form it is the second octet itself.
  if (other[1] == 0x81) {  // and so did the outer one
    other[2] -= 5;
  } else {
    other[1] -= 5;
  }
  ASSERT_EQ(Set(KI_RSAPublicBER, other, &k), 0);
  EXPECT_EQ(Get(k, KI_RSAPublicBER), pub);
  // A private key envelope is not a public one, and the identifier decides.
  EXPECT_NE(Set(KI_RSAPublicBER, priv, &k), 0);
}

TEST_F(BERKeys, DSABothForms) {
  DSA *dsa = DSA_new();
  ASSERT_EQ(DSA_generate_parameters_ex(dsa, 512, nullptr, 0, nullptr, nullptr, nullptr), 1);
  ASSERT_EQ(DSA_generate_key(dsa), 1);
  EVP_PKEY *pkey = EVP_PKEY_new();
  // pkey takes ownership of dsa, so the EVP_PKEY_free at the end releases both.
  EVP_PKEY_assign_DSA(pkey, dsa);
  PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(pkey);
  Bytes priv =
      Der([&](unsigned char **p) { return i2d_PKCS8_PRIV_KEY_INFO(p8, p); });  // X9.57 form
  PKCS8_PRIV_KEY_INFO_free(p8);
  Bytes pub = Der([&](unsigned char **p) { return i2d_PUBKEY(pkey, p); });

  // x957 keeps its own key object for the comparison further down, while k is reused.
  VK_KEY_OBJ x957, k;
  ASSERT_EQ(Set(KI_DSAPrivateX957BER, priv, &x957), 0);
  EXPECT_EQ(Get(x957, KI_DSAPrivateX957BER), priv);
  ASSERT_EQ(Set(KI_DSAPublicX957BER, pub, &k), 0);
  EXPECT_EQ(Get(k, KI_DSAPublicX957BER), pub);

  // The general type takes the X9.57 form and writes 1.3.14.3.2.12 with primeBits.
  ASSERT_EQ(Set(KI_DSAPrivateBER, priv, &k), 0);
  Bytes oldForm = Get(k, KI_DSAPrivateBER);
  // The OID 1.3.14.3.2.12 followed by a SEQUENCE tag, so the match also shows that structured
  // parameters come right after it.
  const Bytes oid = {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x0C, 0x30};
  EXPECT_NE(std::search(oldForm.begin(), oldForm.end(), oid.begin(), oid.end()), oldForm.end());
  VK_KEY_OBJ again;
  ASSERT_EQ(Set(KI_DSAPrivateBER, oldForm, &again), 0);
  void *a = nullptr, *b = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&a, again, KI_DSAPrivate), 0);
  ASSERT_EQ(VK_GetKeyInfo(&b, x957, KI_DSAPrivate), 0);
  // Both forms must yield the same private value, although one key was read from OpenSSL's DER and
  // the other from the library's own output.
  EXPECT_EQ(Of(static_cast<DSAKeyInfo *>(a)->value), Of(static_cast<DSAKeyInfo *>(b)->value));
  // The X9.57 selector is the strict one: it refuses the older identifier, while the general
  // selector accepts both.
  EXPECT_EQ(Set(KI_DSAPrivateX957BER, oldForm, &again), VK_ERR_WRONG_KEY_INFO);

  // primeBits that disagrees with p.
  Bytes wrong = oldForm;
  // INTEGER 512, the size of the p generated above. The patched value 511 also takes two octets,
  // so no enclosing length changes and only the mismatch with p is left to reject.
  const Bytes bits512 = {0x02, 0x02, 0x02, 0x00};
  auto it = std::search(wrong.begin(), wrong.end(), bits512.begin(), bits512.end());
  ASSERT_NE(it, wrong.end());
  it[2] = 0x01;  // 02 02 01 FF: 511
  it[3] = 0xFF;
  EXPECT_EQ(Set(KI_DSAPrivateBER, wrong, &again), VK_ERR_INPUT_FORMAT);
  EVP_PKEY_free(pkey);
}
