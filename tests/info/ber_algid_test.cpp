// Encoded algorithm identifiers, their parameters, and DigestInfo.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/dh.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "support/t_counting.h"
#include "veska.h"
#include "support/test_bytes.h"

namespace {

using Bytes = std::vector<unsigned char>;
using vktest::FromHex;

// The ITEM borrows the vector's storage, so the vector must stay alive and must not be resized
// while the ITEM is in use. Taking a non-const reference keeps temporaries out.
ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }
Bytes Of(const ITEM *i) { return Bytes(i->data, i->data + i->len); }

// DER element: tag, definite length, contents.
Bytes Der(unsigned char tag, const Bytes &contents) {
  // Contents under 128 octets get a single length octet. Longer ones get 0x80 plus the number of
  // length octets, then the length itself, so 300 octets are announced as 82 01 2C.
  Bytes out = {tag};
  size_t n = contents.size();
  if (n < 128) {
    out.push_back(static_cast<unsigned char>(n));
  } else {
    Bytes len;
    // The low octet is taken first and each later one goes in front of it, which leaves the length
    // big-endian: 0x12C gives 2C, then 01 2C.
    for (; n > 0; n >>= 8) len.insert(len.begin(), static_cast<unsigned char>(n));
    out.push_back(static_cast<unsigned char>(0x80 | len.size()));
    out.insert(out.end(), len.begin(), len.end());
  }
  out.insert(out.end(), contents.begin(), contents.end());
  return out;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kMD5Oid = FromHex("2A864886F70D0205");

// Each test starts with a fresh algorithm object. The block count is taken before the object is
// created and compared after it is destroyed, so a block still held at the end fails the test.
class BERAlgId : public ::testing::Test {
 protected:
  void SetUp() override {
    baseline_ = vktest::LiveBlocks();
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  void TearDown() override {
    VK_DestroyAlgorithmObject(&alg_);
    EXPECT_EQ(vktest::LiveBlocks(), baseline_);
  }
  // Used between cases in one test, so that each VK_SetAlgorithmInfo call starts from an object
  // that holds nothing from the case before.
  void Renew() {
    VK_DestroyAlgorithmObject(&alg_);
    ASSERT_EQ(VK_CreateAlgorithmObject(&alg_), 0);
  }
  long baseline_ = 0;
  VK_ALGORITHM_OBJ alg_ = nullptr;
};

}  // namespace

TEST_F(BERAlgId, DigestIdentifiers) {
  // SEQUENCE of 12 octets: the OID takes 10 (06 08 and eight contents octets) and the NULL
  // parameters take 2.
  Bytes md5 = FromHex("300C06082A864886F70D02050500");
  ITEM item = Item(md5);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5_BER, &item), 0);
  // The MD5 digest handler was built.
  const AlgorithmMethod *chooser[] = {&AM_MD5, nullptr};
  ASSERT_EQ(VK_DigestInit(alg_, nullptr, chooser, nullptr), 0);
  // The pointer starts non-null, aimed at itself. For AI_MD5 only the return code is checked; the
  // AI_MD5_BER call must then replace it with a pointer to an ITEM.
  void *out = &out;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_MD5), 0);
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_MD5_BER), 0);
  EXPECT_EQ(Of(static_cast<ITEM *>(out)), md5);

  Renew();
  // The NULL carries one contents octet (05 01 00). The outer length is raised to 0D to match, so
  // the parameters are the only thing wrong.
  Bytes badParams = FromHex("300D06082A864886F70D0205050100");
  item = Item(badParams);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5_BER, &item), VK_ERR_INPUT_FORMAT);
  Renew();
  // Well formed, with a 9-octet body, but it names another algorithm. The expected error is
  // therefore about the algorithm and not about the format.
  Bytes sha1 = FromHex("300906052B0E03021A0500");
  item = Item(sha1);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5_BER, &item), VK_ERR_WRONG_ALG_INFO);
  Renew();
  // Eleven of the 14 octets remain. The SEQUENCE still claims 12 contents octets while 9 follow,
  // and the cut falls inside the OID.
  Bytes truncated(md5.begin(), md5.end() - 3);
  item = Item(truncated);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5_BER, &item), VK_ERR_INPUT_LEN);

  // An object set with the plain type gives its identifier.
  Renew();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_RC4, nullptr), 0);
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_RC4_BER), 0);
  EXPECT_EQ(Of(static_cast<ITEM *>(out)), FromHex("300C06082A864886F70D03040500"));
  EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_SHA1_BER), VK_ERR_WRONG_ALG_INFO)
      << "SHA-1 was not set";
}

TEST_F(BERAlgId, DiffieHellmanParameters) {
  BIGNUM *p = BN_get_rfc2409_prime_768(nullptr);
  Bytes prime(BN_num_bytes(p));
  // The prime is copied out big-endian here, while p still belongs to the test; p is released
  // along with dh further down.
  BN_bn2bin(p, prime.data());
  // PKCS #3 DHParameter from OpenSSL, without privateValueLength.
  DH *dh = DH_new();
  BIGNUM *g = BN_new();
  BN_set_word(g, 2);
  // Ownership of p and g passes to dh, so DH_free releases them and they must not be freed
  // separately.
  DH_set0_pqg(dh, p, nullptr, g);
  unsigned char *der = nullptr;
  // With a null der, i2d allocates the buffer itself, hence the OPENSSL_free once the octets are
  // copied.
  int derLen = i2d_DHparams(dh, &der);
  ASSERT_GT(derLen, 0);
  Bytes params(der, der + derLen);
  OPENSSL_free(der);
  DH_free(dh);
  Bytes algId = Der(0x30, Cat({Der(0x06, FromHex("2A864886F70D010301")), params}));
  ITEM item = Item(algId);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_DHKeyAgreeBER, &item), 0);
  void *out = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_DHKeyAgree), 0);
  auto *record = static_cast<DHKeyAgreeParams *>(out);
  // The input gives no privateValueLength, so the expected value is one bit less than the 768-bit
  // prime.
  EXPECT_EQ(record->exponentBits, 767u);
  EXPECT_EQ(Of(&record->prime), prime);
  // Re-encoded, privateValueLength is written.
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_DHKeyAgreeBER), 0);
  // The prime's top bit is set, so its INTEGER needs a leading zero octet to stay positive. 02FF
  // is 767, the exponent length reported above.
  Bytes withLength = Der(0x30, Cat({Der(0x06, FromHex("2A864886F70D010301")),
                                    Der(0x30, Cat({Der(0x02, Cat({Bytes{0}, prime})),
                                                   Der(0x02, {2}), Der(0x02, FromHex("02FF"))}))}));
  EXPECT_EQ(Of(static_cast<ITEM *>(out)), withLength);
}

TEST_F(BERAlgId, PasswordBasedParameters) {
  Bytes salt = FromHex("0102030405060708");
  // 65535 is written 00 FF FF, because FF FF alone would be a negative INTEGER. The round trip
  // below holds only if the encoder puts that zero octet back.
  Bytes params = Der(0x30, Cat({Der(0x04, salt), Der(0x02, FromHex("00FFFF"))}));
  Bytes algId = Der(0x30, Cat({Der(0x06, FromHex("2A864886F70D010503")), params}));
  ITEM item = Item(algId);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5WithDES_CBCPadBER, &item), 0);
  void *out = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_MD5WithDES_CBCPad), 0);
  EXPECT_EQ(static_cast<PBEParams *>(out)->iterationCount, 65535u);
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_MD5WithDES_CBCPadBER), 0);
  EXPECT_EQ(Of(static_cast<ITEM *>(out)), algId) << "the count round-trips";

  Renew();
  // The salt has seven octets, one fewer than in the accepted case; the rest is well formed.
  Bytes shortSalt =
      Der(0x30, Cat({Der(0x06, FromHex("2A864886F70D010503")),
                     Der(0x30, Cat({Der(0x04, FromHex("01020304050607")), Der(0x02, {5})}))}));
  item = Item(shortSalt);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5WithDES_CBCPadBER, &item), VK_ERR_INPUT_FORMAT);
  Renew();
  // A version INTEGER stands where the salt's OCTET STRING is expected, so otherwise valid fields
  // are refused because of their order.
  Bytes withVersion =
      Der(0x30, Cat({Der(0x06, FromHex("2A864886F70D010503")),
                     Der(0x30, Cat({Der(0x02, {0}), Der(0x04, salt), Der(0x02, {5})}))}));
  item = Item(withVersion);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_MD5WithDES_CBCPadBER, &item), VK_ERR_INPUT_FORMAT);
}

TEST(DigestInfo, EncodeAndDecodeAgainstOpenSSL) {
  Bytes algId = FromHex("300C06082A864886F70D02050500"), digest(16, 0xAB);
  ITEM alg = Item(algId);
  unsigned char out[64];
  unsigned int len = 0;
  // The encoding needs 34 octets: 2 for the outer header, 14 for the identifier, 2 for the OCTET
  // STRING header and 16 for the digest. A limit of 33 is one too few.
  EXPECT_EQ(VK_EncodeDigestInfo(out, &len, 33, &alg, digest.data(), 16), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_EncodeDigestInfo(out, &len, 64, &alg, digest.data(), 16), 0);
  ASSERT_EQ(len, 34u);
  // OpenSSL's X509_SIG is DigestInfo.
  const unsigned char *p = out;
  X509_SIG *sig = d2i_X509_SIG(nullptr, &p, len);
  ASSERT_NE(sig, nullptr);
  const X509_ALGOR *salg;
  const ASN1_OCTET_STRING *sdig;
  // salg and sdig point into sig, so they are compared before it is freed.
  X509_SIG_get0(sig, &salg, &sdig);
  EXPECT_EQ(OBJ_obj2nid(salg->algorithm), NID_md5);
  EXPECT_EQ(Bytes(sdig->data, sdig->data + sdig->length), digest);
  X509_SIG_free(sig);

  ITEM algBack, digBack;
  ASSERT_EQ(VK_DecodeDigestInfo(&algBack, &digBack, out, len), 0);
  EXPECT_EQ(Of(&algBack), algId);
  EXPECT_EQ(Of(&digBack), digest);
  // The identifier starts right after the outer tag and its single length octet. Both decoded
  // items are therefore usable only as long as out is.
  EXPECT_EQ(algBack.data, out + 2) << "items point into the input";
  // One octet short, the outer length of 32 runs past the 31 octets that remain.
  EXPECT_NE(VK_DecodeDigestInfo(&algBack, &digBack, out, len - 1), 0);
}
