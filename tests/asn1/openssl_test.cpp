// Differential tests against OpenSSL's libcrypto: structures built and DER
// encoded by OpenSSL are decoded by the codec, re-encoded, and compared
// byte for byte; the codec's encodings are parsed back by OpenSSL.
#include <gtest/gtest.h>
#include <openssl/asn1t.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <random>

#include "asn1_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace asntest;
using vktest::RandomBytes;

// OpenSSL's own description of the mixed structure of asn1_test_util.h.
extern "C" {
// Encoding order does not come from this struct but from the ASN1_SEQUENCE table below, which
// names the members. f is a plain int and not a pointer, so it is always set; its absence from an
// encoding is expressed by the default FALSE of ASN1_FBOOLEAN.
typedef struct MixedOssl {
  ASN1_INTEGER *a;
  ASN1_INTEGER *b;
  ASN1_OCTET_STRING *c;
  STACK_OF(ASN1_INTEGER) * d;
  STACK_OF(ASN1_INTEGER) * e;
  ASN1_BOOLEAN f;
} MixedOssl;
// Declares MixedOssl_new, MixedOssl_free, d2i_MixedOssl and i2d_MixedOssl, which the macros below
// define. The explicit [0] of a wraps a complete INTEGER, while the implicit [1] and [2] of b and
// e replace the universal tag.
DECLARE_ASN1_FUNCTIONS(MixedOssl)
ASN1_SEQUENCE(MixedOssl) = {
    ASN1_EXP_OPT(MixedOssl, a, ASN1_INTEGER, 0),         ASN1_IMP(MixedOssl, b, ASN1_INTEGER, 1),
    ASN1_SIMPLE(MixedOssl, c, ASN1_OCTET_STRING),        ASN1_SET_OF(MixedOssl, d, ASN1_INTEGER),
    ASN1_IMP_SEQUENCE_OF(MixedOssl, e, ASN1_INTEGER, 2), ASN1_OPT(MixedOssl, f, ASN1_FBOOLEAN),
} ASN1_SEQUENCE_END(MixedOssl) IMPLEMENT_ASN1_FUNCTIONS(MixedOssl)
}

namespace {

// Takes any i2d call as a lambda, so that one helper serves all OpenSSL types here. An empty
// result means that the encoding failed.
template <typename F>
Bytes Der(F i2d) {
  // A null pointer makes the i2d function allocate the buffer itself and leave p at its start.
  // With a caller's buffer p would be advanced past the end instead, and the copy below would read
  // the wrong octets.
  unsigned char *p = nullptr;
  int n = i2d(&p);
  Bytes out;
  if (n > 0) out.assign(p, p + n);
  // The buffer belongs to OpenSSL's allocator and must go back to it. Null is accepted, which
  // covers a failed encoding.
  OPENSSL_free(p);
  return out;
}

// The caller owns the returned integer. The magnitude is stored as drawn, big-endian and possibly
// with leading zero octets, so it has to pass through Canonical before it is compared with decoded
// contents.
ASN1_INTEGER *RandomInteger(std::mt19937 &rng, Bytes *magnitude) {
  // At least one draw in four has length 0, which gives the value zero; the others have 1 to 40
  // octets, well beyond any machine integer.
  unsigned int len = rng() % 4 == 0 ? 0 : 1 + rng() % 40;
  *magnitude = RandomBytes(rng, len);
  if (len > 0 && rng() % 3 == 0) (*magnitude)[0] |= 0x80;  // needs a 00 octet in DER
  BIGNUM *bn = BN_bin2bn(magnitude->data(), static_cast<int>(len), nullptr);
  // The conversion copies the value, so the BIGNUM can be freed right after it.
  ASN1_INTEGER *i = BN_to_ASN1_INTEGER(bn, nullptr);
  BN_free(bn);
  return i;
}

// Gives the minimal magnitude in hex, the form expected of a decoded integer: 00 00 01 02 becomes
// "0102". Zero, whether drawn as no octets or as zero octets, becomes the empty string.
std::string Canonical(const Bytes &b) {
  size_t i = 0;
  while (i < b.size() && b[i] == 0) ++i;
  return ToHex(Bytes(b.begin() + static_cast<long>(i), b.end()));
}

// The key is generated on the first call and kept for the whole process, since RSA generation is
// slow. Callers share it and must not free it; a failed generation gives null, which the test
// asserts against.
EVP_PKEY *TestKey() {
  static EVP_PKEY *key = EVP_RSA_gen(1024);
  return key;
}

// Reads one key number as its minimal big-endian magnitude. The name must exist in the key,
// because the result of the lookup is not checked here.
Bytes Param(EVP_PKEY *key, const char *name) {
  // Null asks OpenSSL to allocate the number, which is why it is freed below.
  BIGNUM *bn = nullptr;
  EVP_PKEY_get_bn_param(key, name, &bn);
  Bytes out(static_cast<size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, out.data());
  BN_free(bn);
  return out;
}

}  // namespace

// Each round fills a structure with random values, lets the codec decode OpenSSL's encoding,
// encodes the decoded values again and hands the result back to OpenSSL. The constant seed makes a
// failing round repeatable.
TEST(OpenSSL, MixedStructureBothWays) {
  std::mt19937 rng(20261217);
#ifdef VESKA_SANITIZE_BUILD
  const int rounds = 60;
#else
  const int rounds = 300;
#endif
  for (int round = 0; round < rounds; ++round) {
    MixedOssl *m = MixedOssl_new();
    // Up to 299 contents octets reach the three length forms: one octet up to 127, 81 xx up to 255
    // and 82 xx xx above. The arrays have 12 places because nd and ne are at most 11.
    Bytes am, bm, cm = RandomBytes(rng, rng() % 300), dm[12], em[12];
    bool hasA = rng() % 2 == 0;
    // Without this a stays null, as MixedOssl_new leaves an optional member, and is left out of
    // the encoding.
    if (hasA) m->a = RandomInteger(rng, &am);
    // b is required, so MixedOssl_new has already allocated one. It has to be freed before the
    // pointer is replaced, or it leaks.
    ASN1_INTEGER_free(m->b);
    m->b = RandomInteger(rng, &bm);
    ASN1_OCTET_STRING_set(m->c, cm.data(), static_cast<int>(cm.size()));
    if (m->d == nullptr) m->d = sk_ASN1_INTEGER_new_null();
    if (m->e == nullptr) m->e = sk_ASN1_INTEGER_new_null();
    // Zero is a possible count, so empty SET OF and SEQUENCE OF values are covered too.
    unsigned int nd = rng() % 12, ne = rng() % 12;
    // The stack takes over each pushed integer; MixedOssl_free releases them with the structure.
    for (unsigned int i = 0; i < nd; ++i) sk_ASN1_INTEGER_push(m->d, RandomInteger(rng, &dm[i]));
    for (unsigned int i = 0; i < ne; ++i) sk_ASN1_INTEGER_push(m->e, RandomInteger(rng, &em[i]));
    // 0 equals the default and is omitted from the encoding, while 0xFF is the DER octet for TRUE.
    m->f = static_cast<ASN1_BOOLEAN>(rng() % 2 ? 0xFF : 0);
    Bytes ossl = Der([&](unsigned char **p) { return i2d_MixedOssl(m, p); });
    if (ossl.empty()) ERR_print_errors_fp(stderr);
    ASSERT_FALSE(ossl.empty());

    // Ours decodes OpenSSL's encoding.
    ITEM a{}, b{}, c{};
    IntList dl{}, el{};
    int f = 0;
    // Each position is the slot number that a template entry refers to. Decoding collects the
    // lists in slots 5 and 7 and is given nothing in 4 and 6, which the encoder below uses for its
    // iterators.
    void *dv[] = {nullptr, &a, &b, &c, nullptr, &dl, nullptr, &el, &f};
    unsigned int used = 0;
    ASSERT_EQ(
        ASN_Decode(MIXED, nullptr, ossl.data(), static_cast<unsigned int>(ossl.size()), &used, dv),
        0)
        << ToHex(ossl);
    EXPECT_EQ(used, ossl.size());
    // Presence is judged by the pointer and not the length: a present zero has length 0 but must
    // still have non-null data.
    EXPECT_EQ(a.data != nullptr, hasA);
    if (hasA) {
      EXPECT_EQ(ToHex(a), Canonical(am));
    }
    EXPECT_EQ(ToHex(b), Canonical(bm));
    EXPECT_EQ(ToHex(c), ToHex(cm));
    ASSERT_EQ(dl.n, nd);
    ASSERT_EQ(el.n, ne);
    // Only e is compared element by element. DER sorts the encodings in a SET OF, so the elements
    // of d need not come back in the order they were pushed.
    for (unsigned int i = 0; i < ne; ++i) EXPECT_EQ(ToHex(el.items[i]), Canonical(em[i]));
    // OpenSSL keeps TRUE as 0xFF and the codec returns 1, so both are reduced to 0 or 1.
    EXPECT_EQ(f, m->f != 0 ? 1 : 0);

    // Ours encodes the same values (the SET OF in the order OpenSSL read
    // them, or reversed: DER sorts either way) to the same octets.
    std::vector<ITEM> dsrc(dl.items, dl.items + dl.n);
    // Only the ITEM records are reordered; their data pointers still refer to the same octets as
    // dl.
    if (round % 2) std::reverse(dsrc.begin(), dsrc.end());
    ITEM dcur{}, ecur{};
    // dit and slot 5 share dcur, and eit and slot 7 share ecur. The pairs must stay wired to the
    // same record, since the iterator supplies the element that the following entry encodes.
    IntIter dit{dsrc.data(), dl.n, 0, &dcur}, eit{el.items, el.n, 0, &ecur};
    // A null slot tells the encoder that the optional a is absent.
    void *ev[] = {nullptr, hasA ? &a : nullptr, &b, &c, &dit, &dcur, &eit, &ecur, &f};
    ITEM ours{};
    ASSERT_EQ(ASN_EncodeAlloc(MIXED, nullptr, ev, &ours), 0);
    EXPECT_EQ(ToHex(ours), ToHex(ossl));

    // And OpenSSL reads ours back.
    const unsigned char *p = ours.data;
    MixedOssl *back = d2i_MixedOssl(nullptr, &p, static_cast<long>(ours.len));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(sk_ASN1_INTEGER_num(back->d), static_cast<int>(nd));
    MixedOssl_free(back);
    // The codec's output goes back to its own allocator, the two structures to OpenSSL's.
    T_free(ours.data);
    MixedOssl_free(m);
  }
}

// Every form follows the same pattern: decode what OpenSSL wrote, compare the parts, then encode
// from the very same slots and expect identical octets.
TEST(OpenSSL, RsaKeysAndEnvelopes) {
  EVP_PKEY *key = TestKey();
  ASSERT_NE(key, nullptr);
  // RSAPublicKey.
  Bytes pub = Der([&](unsigned char **p) { return i2d_PublicKey(key, p); });
  ITEM n{}, e{};
  void *pv[] = {nullptr, &n, &e};
  ASSERT_EQ(
      ASN_Decode(RSA_PUB, nullptr, pub.data(), static_cast<unsigned int>(pub.size()), nullptr, pv),
      0);
  // A 1024-bit modulus has its top bit set, so its DER contents are 129 octets with a leading 00.
  // The decoded item must hold the 128 octets of the magnitude alone.
  EXPECT_EQ(ToHex(n), ToHex(Param(key, OSSL_PKEY_PARAM_RSA_N)));
  EXPECT_EQ(ToHex(e), ToHex(Param(key, OSSL_PKEY_PARAM_RSA_E)));
  ITEM out{};
  ASSERT_EQ(ASN_EncodeAlloc(RSA_PUB, nullptr, pv, &out), 0);
  EXPECT_EQ(ToHex(out), ToHex(pub));
  T_free(out.data);

  // RSAPrivateKey: version 0 and eight integers.
  Bytes priv = Der([&](unsigned char **p) { return i2d_PrivateKey(key, p); });
  // This slot is an input even when decoding: the version read must equal it, so it has to be set
  // beforehand.
  UINT2 version = 0;
  ITEM ints[8] = {};
  void *kv[10] = {nullptr, &version};
  // Slot 0 has no value and slot 1 is the version, hence the integers fill slots 2 to 9.
  for (int i = 0; i < 8; ++i) kv[2 + i] = &ints[i];
  ASSERT_EQ(ASN_Decode(RSA_PRIV, nullptr, priv.data(), static_cast<unsigned int>(priv.size()),
                       nullptr, kv),
            0);
  // The names follow the field order of RSAPrivateKey, because names[i] is matched with the i-th
  // decoded integer.
  const char *names[8] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                          OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                          OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                          OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(ToHex(ints[i]), ToHex(Param(key, names[i]))) << names[i];
  ASSERT_EQ(ASN_EncodeAlloc(RSA_PRIV, nullptr, kv, &out), 0);
  EXPECT_EQ(ToHex(out), ToHex(priv));
  T_free(out.data);
  version = 1;  // the constraint fails for a version-0 key
  EXPECT_EQ(ASN_Decode(RSA_PRIV, nullptr, priv.data(), static_cast<unsigned int>(priv.size()),
                       nullptr, kv),
            VK_ERR_INPUT_FORMAT);

  // SubjectPublicKeyInfo: rsaEncryption, NULL parameters, the key in a
  // BIT STRING with no unused bits.
  Bytes spki = Der([&](unsigned char **p) { return i2d_PUBKEY(key, p); });
  ITEM oid{}, params{};
  ASN_BIT_STRING bits{};
  void *sv[] = {nullptr, &oid, &params, &bits};
  ASSERT_EQ(ASN_Decode(PUBLIC_KEY_INFO, nullptr, spki.data(),
                       static_cast<unsigned int>(spki.size()), nullptr, sv),
            0);
  // The identifier is delivered as contents only, but the parameters as a whole element with tag
  // and length, so 05 00 is visible here.
  EXPECT_EQ(ToHex(oid), "2A864886F70D010101");
  EXPECT_EQ(ToHex(params), "0500");
  EXPECT_EQ(bits.unusedBits, 0u);
  EXPECT_EQ(ToHex(bits.data, bits.len), ToHex(pub));
  ASSERT_EQ(ASN_EncodeAlloc(PUBLIC_KEY_INFO, nullptr, sv, &out), 0);
  EXPECT_EQ(ToHex(out), ToHex(spki));
  T_free(out.data);

  // PrivateKeyInfo.
  PKCS8_PRIV_KEY_INFO *p8 = EVP_PKEY2PKCS8(key);
  Bytes pki = Der([&](unsigned char **p) { return i2d_PKCS8_PRIV_KEY_INFO(p8, p); });
  // The encoding is already copied into pki, so the OpenSSL object is no longer needed.
  PKCS8_PRIV_KEY_INFO_free(p8);
  UINT2 v0 = 0;
  ITEM poid{}, pparams{}, pkey{};
  // The last slot stays null, and the re-encoding must still reproduce the input exactly.
  void *iv[] = {nullptr, &v0, &poid, &pparams, &pkey, nullptr};
  ASSERT_EQ(ASN_Decode(PRIVATE_KEY_INFO, nullptr, pki.data(), static_cast<unsigned int>(pki.size()),
                       nullptr, iv),
            0);
  EXPECT_EQ(ToHex(pkey), ToHex(priv));
  ASSERT_EQ(ASN_EncodeAlloc(PRIVATE_KEY_INFO, nullptr, iv, &out), 0);
  EXPECT_EQ(ToHex(out), ToHex(pki));
  T_free(out.data);
}

TEST(OpenSSL, AlgorithmIdentifierAndDigestInfo) {
  struct {
    int nid;
    const char *oid;
  } algs[] = {
      {NID_md5, "2A864886F70D0205"}, {NID_sha1, "2B0E03021A"}, {NID_rc4, "2A864886F70D0304"}};
  for (auto &alg : algs) {
    X509_ALGOR *x = X509_ALGOR_new();
    // The object comes from OpenSSL's static table and needs no free. V_ASN1_NULL writes explicit
    // NULL parameters (05 00) rather than leaving them out.
    X509_ALGOR_set0(x, OBJ_nid2obj(alg.nid), V_ASN1_NULL, nullptr);
    Bytes ossl = Der([&](unsigned char **p) { return i2d_X509_ALGOR(x, p); });
    X509_ALGOR_free(x);
    Bytes oid = FromHex(alg.oid);
    ITEM oidItem = Item(oid), params = ASN_NullEncoding;
    void *v[] = {nullptr, &oidItem, &params};
    ITEM ours{};
    ASSERT_EQ(ASN_EncodeAlloc(ALG_ID, nullptr, v, &ours), 0);
    EXPECT_EQ(ToHex(ours), ToHex(ossl));

    // DigestInfo around it.
    Bytes digest(alg.nid == NID_sha1 ? 20 : 16, 0xD1);
    X509_SIG *sig = X509_SIG_new();
    X509_ALGOR *salg = nullptr;
    ASN1_OCTET_STRING *sdig = nullptr;
    // Both pointers refer to parts inside sig. They are filled in place and released with it,
    // never on their own.
    X509_SIG_getm(sig, &salg, &sdig);
    X509_ALGOR_set0(salg, OBJ_nid2obj(alg.nid), V_ASN1_NULL, nullptr);
    ASN1_OCTET_STRING_set(sdig, digest.data(), static_cast<int>(digest.size()));
    Bytes di = Der([&](unsigned char **p) { return i2d_X509_SIG(sig, p); });
    X509_SIG_free(sig);
    ITEM dig = Item(digest);
    // Slot 1 takes the complete AlgorithmIdentifier just encoded, so ours must not be freed until
    // the last use of dv.
    void *dv[] = {nullptr, &ours, &dig};
    // The largest case is SHA-1 with 35 octets: a 2-octet header, 11 for the algorithm and 22 for
    // the digest.
    unsigned char buf[64];
    unsigned int len = 0;
    ASSERT_EQ(ASN_Encode(DIGEST_INFO, nullptr, dv, buf, sizeof buf, &len), 0);
    EXPECT_EQ(ToHex(buf, len), ToHex(di));
    // One octet too few must be refused. The limit is computed before the call, so using len for
    // the output as well does no harm.
    EXPECT_EQ(ASN_Encode(DIGEST_INFO, nullptr, dv, buf, len - 1, &len), ASN_E_OUTPUT_LEN);
    ITEM algBack{}, digBack{};
    void *bv[] = {nullptr, &algBack, &digBack};
    ASSERT_EQ(ASN_Decode(DIGEST_INFO, nullptr, di.data(), static_cast<unsigned int>(di.size()),
                         nullptr, bv),
              0);
    EXPECT_EQ(ToHex(algBack), ToHex(ossl));
    EXPECT_EQ(ToHex(digBack), ToHex(digest));
    T_free(ours.data);
  }
}

// OpenSSL's genstr with tags, negative integers and UTCTime.
TEST(OpenSSL, GeneratedElements) {
  // Turns OpenSSL's textual notation into DER.
  auto gen = [](const char *s) {
    ASN1_TYPE *t = ASN1_generate_nconf(s, nullptr);
    Bytes out = Der([&](unsigned char **p) { return i2d_ASN1_TYPE(t, p); });
    ASN1_TYPE_free(t);
    return out;
  };
  Bytes explicitInt = gen("EXPLICIT:0,INTEGER:300");
  // The wrapper has neither callbacks nor a value and encloses the entry after it. 300 is 012C, so
  // the whole encoding is A0 04 02 02 01 2C.
  const ASN_TEMPLATE ex[] = {{0xA0, nullptr, nullptr, 0, nullptr},
                             {INT, OldBERGetUINT2, OldBERSetUINT2, 1, nullptr}};
  UINT2 v = 0;
  void *vv[] = {nullptr, &v};
  ASSERT_EQ(ASN_Decode(ex, nullptr, explicitInt.data(),
                       static_cast<unsigned int>(explicitInt.size()), nullptr, vv),
            0);
  EXPECT_EQ(v, 300);
  ITEM ours{};
  ASSERT_EQ(ASN_EncodeAlloc(ex, nullptr, vv, &ours), 0);
  EXPECT_EQ(ToHex(ours), ToHex(explicitInt));
  T_free(ours.data);

  Bytes implicitInt = gen("IMPLICIT:5,INTEGER:65535");
  // The implicit tag 5 is 80 | 05 and stands in place of the INTEGER tag. 65535 needs a leading 00
  // to stay positive, giving 85 03 00 FF FF.
  const ASN_TEMPLATE im[] = {{0x85, OldBERGetUINT2, OldBERSetUINT2, 1, nullptr}};
  ASSERT_EQ(ASN_Decode(im, nullptr, implicitInt.data(),
                       static_cast<unsigned int>(implicitInt.size()), nullptr, vv),
            0);
  EXPECT_EQ(v, 65535);
  ASSERT_EQ(ASN_EncodeAlloc(im, nullptr, vv, &ours), 0);
  EXPECT_EQ(ToHex(ours), ToHex(implicitInt));
  T_free(ours.data);

  Bytes negative = gen("INTEGER:-5");
  ITEM n{};
  void *nv[] = {nullptr, &n};
  // The contents of -5 are the single octet FB, whose top bit marks it negative, and this callback
  // takes non-negative values only. The encoder is null since nothing is encoded with this entry.
  const ASN_TEMPLATE bare[] = {{INT, OldBERGetCanonicalInteger, nullptr, 1, nullptr}};
  EXPECT_EQ(ASN_Decode(bare, nullptr, negative.data(), static_cast<unsigned int>(negative.size()),
                       nullptr, nv),
            VK_ERR_INPUT_FORMAT);

  Bytes utc = gen("UTCTIME:491231235959Z");
  UINT4 t = 0;
  void *tv[] = {nullptr, &t};
  const ASN_TEMPLATE ut[] = {{0x17, OldBERGetUTCTime, OldBERSetUTCTime, 1, nullptr}};
  ASSERT_EQ(ASN_Decode(ut, nullptr, utc.data(), static_cast<unsigned int>(utc.size()), nullptr, tv),
            0);
  // The year 49 is read as 2049. The result is above 2147483647, so it needs the unsigned type.
  EXPECT_EQ(t, 2524607999u);
  ASSERT_EQ(ASN_EncodeAlloc(ut, nullptr, tv, &ours), 0);
  EXPECT_EQ(ToHex(ours), ToHex(utc));
  T_free(ours.data);

  // Bits 1 and 5 are 40 and 04, counted from the top, so the contents are 02 44 with two unused
  // bits. The named form drops trailing zero bits on encoding, as OpenSSL does.
  Bytes bits = gen("FORMAT:BITLIST,BITSTRING:1,5");
  ASN_BIT_STRING bs{};
  void *bv[] = {nullptr, &bs};
  const ASN_TEMPLATE bt[] = {{BITS, OldBERGetBitString, OldBERSetNamedBitString, 1, nullptr}};
  ASSERT_EQ(
      ASN_Decode(bt, nullptr, bits.data(), static_cast<unsigned int>(bits.size()), nullptr, bv), 0);
  ASSERT_EQ(ASN_EncodeAlloc(bt, nullptr, bv, &ours), 0);
  EXPECT_EQ(ToHex(ours), ToHex(bits));
  T_free(ours.data);
}
