// The DER forms of EC parameters, private keys and public keys: a known
// encoding byte for byte, round trips over prime fields and binary fields
// in both bases, the field-size rules, and refused forms with their codes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "info/ec_ber.h"
#include "info/ec_info.h"
#include "support/key_fixture.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the octets out, because an ITEM returned by a getter points into memory the object owns.
// The copy stays good after the test moves on to a fresh object.
Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }
// Borrows the vector's storage without copying, so the vector must outlive the ITEM and keep its
// size. The const_cast is needed because ITEM holds a non-const pointer even when it describes
// input.
ITEM Item(const Bytes &b) {
  return {const_cast<unsigned char *>(b.data()), static_cast<unsigned int>(b.size())};
}

// Joins the parts in order. An empty part adds nothing, which is how PrivateKeyInfo() leaves the
// parameters out altogether.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes &p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// A DER element (contents below 64K).
Bytes TLV(unsigned char tag, const Bytes &contents) {
  // Picks the shortest length form, as DER demands: 5 octets of contents give 05, 200 give 81 C8,
  // and 300 give 82 01 2C. The boundary is 0x80 because a first length octet with its top bit set
  // announces how many length octets follow.
  const std::size_t n = contents.size();
  Bytes header = {tag};
  if (n < 0x80) {
    header.push_back(static_cast<unsigned char>(n));
  } else if (n < 0x100) {
    header.insert(header.end(), {0x81, static_cast<unsigned char>(n)});
  } else {
    // Two length octets hold at most 0xFFFF. Longer contents would lose their upper bits in these
    // casts: 65536 would be written as 82 00 00.
    header.insert(header.end(),
                  {0x82, static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n)});
  }
  return Cat({header, contents});
}

// Byte strings of one set of parameters.
struct Params {
  // bits stands apart from the other members: it has no place in the encoding, so the decoder
  // works it out from the field info, and the value here is what it must arrive at.
  unsigned int version = 0, fieldType = FT_FP, compress = CI_NO_COMPRESS, bits = 0;
  Bytes fieldInfo, a, b, base, order, cofactor;
  ECParameterRecord record() const {
    // The initializers go by position and must follow the member order of ECParameterRecord; two
    // swapped ITEMs would still compile. The record borrows this object's vectors, so it must not
    // be kept after the Params is gone.
    return {version,    fieldType,   Item(fieldInfo), Item(a),  Item(b),
            Item(base), Item(order), Item(cofactor),  compress, bits};
  }
};

// A prime-field record and its encoding, written out by hand.
Params SmallPrime() {
  Params p;
  p.version = 1;
  p.fieldInfo = {0xE5};  // 229: an INTEGER with a 00 octet in front
  p.a = {0x01};
  p.b = {0x02};
  p.base = {0x04, 0x01, 0x02};
  // The top bit is set here too, so the order is written 02 02 00 80. Without the 00 octet a DER
  // INTEGER of 80 would mean minus 128.
  p.order = {0x80};
  p.cofactor = {0x01};
  p.bits = 8;
  return p;
}
// The outer length 0x25 is 37: 3 octets of version, 11 of fieldID, 8 of curve, 5 of base, 4 of
// order, and 3 each for compressIndicator and cofactor. The fieldID therefore fills octets 5 to
// 15. FieldSizeFromFieldInfo and WithFieldID() cut at these offsets, so a version of another
// length would shift them.
const Bytes kSmallPrimeDER = {0x30, 0x25,        //
                              0x02, 0x01, 0x01,  // version 1
                              0x30, 0x09, 0x06, 0x03, 0x01, 0x01, 0x01, 0x02,
                              0x02, 0x00, 0xE5,                                // fieldID
                              0x30, 0x06, 0x04, 0x01, 0x01, 0x04, 0x01, 0x02,  // curve
                              0x04, 0x03, 0x04, 0x01, 0x02,                    // base
                              0x02, 0x02, 0x00, 0x80,                          // order
                              0x02, 0x01, 0x00,                                // compressIndicator
                              0x02, 0x01, 0x01};                               // cofactor

// c2pnb163v1 in polynomial basis (x^163 + x^8 + x^2 + x + 1).
Params C2pnb163v1() {
  Params p;
  p.fieldType = FT_F2_POLYNOMIAL;
  p.fieldInfo = Bytes(21, 0);
  // The 21 octets hold bits 167 down to 0. Octet 0 covers bits 160 to 167, so 0x08 is x^163; octet
  // 19 covers bits 8 to 15, so 0x01 is x^8; and 0x07 in the last octet is x^2 + x + 1.
  p.fieldInfo[0] = 0x08;
  p.fieldInfo[19] = 0x01;
  p.fieldInfo[20] = 0x07;
  p.a = {0x07, 0x25, 0x46, 0xB5, 0x43, 0x52, 0x34, 0xA4, 0x22, 0xE0, 0x78,
         0x96, 0x75, 0xF4, 0x32, 0xC8, 0x94, 0x35, 0xDE, 0x52, 0x42};
  // The leading 00 keeps b at 21 octets, the width of a field element. Coefficients are encoded as
  // OCTET STRINGs, so this octet has to survive the round trip.
  p.b = {0x00, 0xC9, 0x51, 0x7D, 0x06, 0xD5, 0x24, 0x0D, 0x3C, 0xFF, 0x38,
         0xC7, 0x4B, 0x20, 0xB6, 0xCD, 0x4D, 0x6F, 0x9D, 0xD4, 0xD9};
  // An uncompressed point: the octet 04, then x and y at 21 octets each, 43 in all.
  p.base = Cat({{0x04},
                {0x07, 0xAF, 0x69, 0x98, 0x95, 0x46, 0x10, 0x3D, 0x79, 0x32, 0x9F,
                 0xCC, 0x3D, 0x74, 0x88, 0x0F, 0x33, 0xBB, 0xE8, 0x03, 0xCB},
                {0x01, 0xEC, 0x23, 0x21, 0x1B, 0x59, 0x66, 0xAD, 0xEA, 0x1D, 0x3F,
                 0x87, 0xF7, 0xEA, 0x58, 0x48, 0xAE, 0xF0, 0xB7, 0xCA, 0x9F}});
  p.order = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01,
             0xE6, 0x0F, 0xC8, 0x82, 0x1C, 0xC7, 0x4D, 0xAE, 0xAF, 0xC1};
  p.cofactor = {0x02};
  p.bits = 163;
  return p;
}

// A normal-basis record (m = 163 needs a 00 octet in its INTEGER).
Params Normal163() {
  // For a normal basis the field info is the degree alone, 0xA3 = 163, and not a polynomial. The
  // coefficients stay as they were for the polynomial basis, which does no harm because these
  // tests compare octets.
  Params p = C2pnb163v1();
  p.fieldType = FT_F2_ONB;
  p.fieldInfo = {0xA3};
  // This version takes two octets, 02 02 12 34, where the other records have one that fits in a
  // single octet.
  p.version = 0x1234;
  return p;
}

// P-192 over its prime.
Params P192() {
  Params p;
  p.fieldInfo = Bytes(24, 0xFF);
  // Octet 15 of 24 covers bits 64 to 71. Clearing its lowest bit turns 2^192 - 1 into the prime
  // 2^192 - 2^64 - 1.
  p.fieldInfo[15] = 0xFE;
  p.a = p.fieldInfo;
  // a is the prime minus 3: the last octet goes from FF to FC and nothing is borrowed from the
  // octets before it.
  p.a[23] = 0xFC;
  p.b = {0x64, 0x21, 0x05, 0x19, 0xE5, 0x9C, 0x80, 0xE7, 0x0F, 0xA7, 0xE9, 0xAB,
         0x72, 0x24, 0x30, 0x49, 0xFE, 0xB8, 0xDE, 0xEC, 0xC1, 0x46, 0xB9, 0xB1};
  p.base = Cat({{0x04},
                {0x18, 0x8D, 0xA8, 0x0E, 0xB0, 0x30, 0x90, 0xF6, 0x7C, 0xBF, 0x20, 0xEB,
                 0x43, 0xA1, 0x88, 0x00, 0xF4, 0xFF, 0x0A, 0xFD, 0x82, 0xFF, 0x10, 0x12},
                {0x07, 0x19, 0x2B, 0x95, 0xFF, 0xC8, 0xDA, 0x78, 0x63, 0x10, 0x11, 0xED,
                 0x6B, 0x24, 0xCD, 0xD5, 0x73, 0xF9, 0x77, 0xA1, 0x1E, 0x79, 0x48, 0x11}});
  p.order = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
             0x99, 0xDE, 0xF8, 0x36, 0x14, 0x6B, 0xC9, 0xB1, 0xB4, 0xD2, 0x28, 0x31};
  p.cofactor = {0x01};
  p.bits = 192;
  return p;
}

// Compares octets and not numbers, so a leading zero that the decoder drops or adds shows up as a
// difference.
void ExpectSameParams(const ECParameterRecord &got, const Params &want) {
  EXPECT_EQ(got.version, want.version);
  EXPECT_EQ(got.fieldType, want.fieldType);
  EXPECT_EQ(Of(got.fieldInfo), want.fieldInfo);
  EXPECT_EQ(Of(got.coeffA), want.a);
  EXPECT_EQ(Of(got.coeffB), want.b);
  EXPECT_EQ(Of(got.base), want.base);
  EXPECT_EQ(Of(got.order), want.order);
  EXPECT_EQ(Of(got.cofactor), want.cofactor);
  EXPECT_EQ(got.compressIndicator, want.compress);
  EXPECT_EQ(got.fieldElementBits, want.bits);
}

// Calls the encoder directly, without an algorithm object, so that tests can hold an object's
// output against it. The encoder's buffer is the caller's to release, hence the copy and then
// T_free().
Bytes Encode(const Params &p) {
  ECParameterRecord r = p.record();
  ITEM out;
  EXPECT_EQ(veska::EncodeECParametersBERAlloc(&r, &out), 0);
  Bytes bytes = Of(out);
  T_free(out.data);
  return bytes;
}

using ECBER = vktest::KeyAndAlgorithmTest;

// ---- Parameters ------------------------------------------------------------------------

TEST_F(ECBER, ParametersEncodeAsWrittenOutByHand) {
  EXPECT_EQ(Encode(SmallPrime()), kSmallPrimeDER);
  // Decoding starts from the octets written by hand and not from the result of Encode(), so a
  // mistake shared by encoder and decoder cannot cancel out. The identifier comes back as the
  // contents of the OID, without tag and length.
  ITEM der = Item(kSmallPrimeDER), identifier;
  ECParameterRecord r;
  ASSERT_EQ(veska::DecodeECParametersBER(&der, &identifier, &r), 0);
  EXPECT_EQ(Of(identifier), (Bytes{0x01, 0x01, 0x01}));
  ExpectSameParams(r, SmallPrime());
}

// Sets a record and reads its DER, then gives that DER to a renewed object and reads the record
// back. The second object has seen nothing but the octets, so a matching record must have been
// decoded from them.
TEST_F(ECBER, ParametersRoundTripThroughTheAlgorithmObject) {
  for (const Params &p : {SmallPrime(), P192(), C2pnb163v1(), Normal163()}) {
    RenewAlg();
    ECParameterRecord r = p.record();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r), 0);
    void *out = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParametersBER), 0);
    const Bytes der = Of(*static_cast<ITEM *>(out));
    EXPECT_EQ(der, Encode(p));

    RenewAlg();
    ITEM in = Item(der);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParametersBER, &in), 0);
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParameters), 0);
    ExpectSameParams(static_cast<ECParamsInfo *>(out)->key.params, p);
    // Getting the encoding again gives the same octets; the object runs nothing.
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParametersBER), 0);
    EXPECT_EQ(Of(*static_cast<ITEM *>(out)), der);
    EXPECT_EQ(VK_BuildTableInit(alg_, nullptr, nullptr), VK_ERR_ALG_NO_INFO);
  }
}

// The field size is read from the field info of each kind.
TEST_F(ECBER, FieldSizeFromFieldInfo) {
  Bytes poly163(21, 0);
  poly163[0] = 0x08;
  poly163[20] = 0xC9;  // x^163 + x^7 + x^6 + x^3 + 1
  // The size is found differently for each kind of field. For a prime it is the bit length: 01 00
  // 01 is 65537, which has 17 bits. For a normal basis the info is the size itself: 01 1B is 283.
  // For a polynomial it is the degree, one less than the bit length: 03 is x + 1, of degree 1. A
  // polynomial with a zero octet in front, such as 00 0B, is refused.
  struct Case {
    unsigned int fieldType;
    Bytes fieldInfo;
    int status;
    unsigned int bits;
  } cases[] = {
      {FT_FP, {0x01, 0x00, 0x01}, 0, 17},
      {FT_F2_ONB, {0xA3}, 0, 163},
      {FT_F2_ONB, {0x01, 0x1B}, 0, 283},
      {FT_F2_POLYNOMIAL, poly163, 0, 163},
      {FT_F2_POLYNOMIAL, {0x03}, 0, 1},
      {FT_FP, {}, VK_ERR_INPUT_FORMAT, 0},  // empty: nothing to read
      {FT_F2_ONB, {}, VK_ERR_INPUT_FORMAT, 0},
      {FT_F2_POLYNOMIAL, {}, VK_ERR_INPUT_FORMAT, 0},
      {FT_F2_POLYNOMIAL, {0x00, 0x0B}, VK_ERR_INPUT_FORMAT, 0},
  };
  for (const Case &c : cases) {
    ITEM info = Item(c.fieldInfo);
    unsigned int bits = 0;
    EXPECT_EQ(veska::GetFieldBitsFromFieldInfo(c.fieldType, &info, &bits), c.status) << c.fieldType;
    // The size is compared on success alone; the test promises nothing about its value after a
    // refusal.
    if (c.status == 0) {
      EXPECT_EQ(bits, c.bits);
    }
  }
  // A normal-basis m written with a 00 octet decodes to 163.
  Bytes der = kSmallPrimeDER;
  // The new fieldID is 11 octets long, like the one it replaces: 2 of header, 5 of identifier and
  // 4 for 02 02 00 A3. The outer length 0x25 still holds, so the octets can be exchanged in place.
  const Bytes fieldID = TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x02}), TLV(0x02, {0x00, 0xA3})}));
  der.erase(der.begin() + 5, der.begin() + 16);
  der.insert(der.begin() + 5, fieldID.begin(), fieldID.end());
  ITEM in = Item(der), identifier;
  ECParameterRecord r;
  ASSERT_EQ(veska::DecodeECParametersBER(&in, &identifier, &r), 0);
  EXPECT_EQ(r.fieldType, unsigned(FT_F2_ONB));
  EXPECT_EQ(r.fieldElementBits, 163u);
}

// kSmallPrimeDER with another fieldID in place of its own.
Bytes WithFieldID(const Bytes &fieldID) {
  // Without the two header octets the version sits at 0 to 2 and the fieldID at 3 to 13. TLV()
  // then works out a new outer length, which lets the replacement have another size.
  Bytes body(kSmallPrimeDER.begin() + 2, kSmallPrimeDER.end());
  body.erase(body.begin() + 3, body.begin() + 14);
  body.insert(body.begin() + 3, fieldID.begin(), fieldID.end());
  return TLV(0x30, body);
}

TEST_F(ECBER, MalformedParametersAreRefusedWithTheirCodes) {
  const Bytes p = TLV(0x02, {0x00, 0xE5});
  // A last identifier octet outside 1 to 3, a wrong identifier length or a wrong tag gives
  // VK_ERR_ALG_INFO_FORMAT. A good last octet behind another prefix, as in 01 02 01, gives
  // VK_ERR_WRONG_ALG_INFO. Contents that do not suit the field kind give VK_ERR_INPUT_FORMAT. The
  // outer lengths 0x27 and 0x26 match their longer bodies of 39 and 38 octets, so those two cases
  // fail for the reason they name and not for a bad length.
  struct Case {
    const char *what;
    Bytes der;
    int status;
  } cases[] = {
      {"identifier 01 01 04", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x04}), p}))),
       VK_ERR_ALG_INFO_FORMAT},
      {"identifier ending 0", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x00}), p}))),
       VK_ERR_ALG_INFO_FORMAT},
      {"two-octet identifier", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01}), p}))),
       VK_ERR_ALG_INFO_FORMAT},
      {"fieldID not a SEQUENCE", WithFieldID(TLV(0x31, Cat({TLV(0x06, {0x01, 0x01, 0x01}), p}))),
       VK_ERR_ALG_INFO_FORMAT},
      {"fieldID without identifier", WithFieldID(TLV(0x30, p)), VK_ERR_ALG_INFO_FORMAT},
      {"identifier 01 02 01", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x02, 0x01}), p}))),
       VK_ERR_WRONG_ALG_INFO},
      {"empty prime", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x01}), TLV(0x02, {})}))),
       VK_ERR_INPUT_FORMAT},
      {"empty polynomial",
       WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x03}), TLV(0x04, {})}))),
       VK_ERR_INPUT_FORMAT},
      {"polynomial as INTEGER", WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x01, 0x03}), p}))),
       VK_ERR_INPUT_FORMAT},
      {"version above 16 bits",
       Cat({{0x30, 0x27, 0x02, 0x03, 0x01, 0x00, 0x00},
            Bytes(kSmallPrimeDER.begin() + 5, kSmallPrimeDER.end())}),
       VK_ERR_INPUT_FORMAT},
      {"trailing octet inside",
       Cat({{0x30, 0x26}, Bytes(kSmallPrimeDER.begin() + 2, kSmallPrimeDER.end()), {0x00}}),
       VK_ERR_INPUT_FORMAT},
      {"truncated", Bytes(kSmallPrimeDER.begin(), kSmallPrimeDER.end() - 1), VK_ERR_INPUT_LEN},
  };
  for (const Case &c : cases) {
    RenewAlg();
    ITEM in = Item(c.der);
    EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParametersBER, &in), c.status) << c.what;
    // A refused encoding must leave no entry in the cache, where a later get could find it.
    EXPECT_EQ(alg_->algorithm.infoCache.count, 0u) << c.what;
  }
  // The identifier's prefix is not examined inside a private key.
  Params small = SmallPrime();
  // Called directly, the decoder accepts this prefix and hands the identifier back, which leaves
  // the check to its caller. The algorithm object does check it, so the same octets gave
  // VK_ERR_WRONG_ALG_INFO in the table above.
  Bytes der = WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x02, 0x01}), p})));
  ITEM in = Item(der), identifier;
  ECParameterRecord r;
  ASSERT_EQ(veska::DecodeECParametersBER(&in, &identifier, &r), 0);
  EXPECT_EQ(Of(identifier), (Bytes{0x01, 0x02, 0x01}));
  // Every prefix of an encoding is refused, and nothing is kept.
  for (std::size_t n = 0; n < kSmallPrimeDER.size(); ++n) {
    RenewAlg();
    Bytes cut(kSmallPrimeDER.begin(), kSmallPrimeDER.begin() + n);
    ITEM part = Item(cut);
    // Which of the two codes comes back depends on where the cut falls, so both are accepted. The
    // cuts run from an empty input to 38 of the 39 octets.
    int status = VK_SetAlgorithmInfo(alg_, AI_ECParametersBER, &part);
    EXPECT_TRUE(status == VK_ERR_INPUT_LEN || status == VK_ERR_INPUT_FORMAT) << n << ": " << status;
  }
}

TEST_F(ECBER, UnencodableParametersAreRefused) {
  // The version and compressIndicator must fit in 16 bits to be encoded: 0xFFFF passes and 0x10000
  // does not. Field type 3 has no identifier to write, which is reported with a code of its own.
  struct Case {
    unsigned int version, fieldType, compress;
    int status;
  } cases[] = {{0x10000, FT_FP, 0, VK_ERR_INPUT_FORMAT},
               {0, FT_FP, 0x10000, VK_ERR_INPUT_FORMAT},
               {0, 3, 0, VK_ERR_WRONG_ALG_INFO},
               {0xFFFF, FT_FP, 0xFFFF, 0}};
  for (const Case &c : cases) {
    RenewAlg();
    Params p = SmallPrime();
    p.version = c.version;
    p.fieldType = c.fieldType;
    p.compress = c.compress;
    ECParameterRecord r = p.record();
    // Setting the record succeeds even for values that cannot be encoded, because the limits
    // belong to the encoding. The refusal comes from the getter below.
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r), 0);
    void *out;
    EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParametersBER), c.status);
  }
}

// ---- Private keys -----------------------------------------------------------------------

const Bytes kScalar = {0x00, 0x3A, 0x11, 0xF0};

// PKCS #8 around the scalar with the given identifier and parameters.
Bytes PrivateKeyInfo(const Bytes &oid, const Bytes &params, const Bytes &scalar) {
  // The oid argument holds the contents octets as they stand, not dotted numbers. With empty
  // params the inner SEQUENCE ends right after the identifier; a test that wants a NULL there has
  // to pass TLV(0x05, {}).
  return TLV(0x30,
             Cat({TLV(0x02, {0x00}), TLV(0x30, Cat({TLV(0x06, oid), params})), TLV(0x04, scalar)}));
}

TEST_F(ECBER, PrivateKeysRoundTrip) {
  for (const Params &p : {SmallPrime(), C2pnb163v1(), Normal163()}) {
    Renew();
    // The scalar begins with a 00 octet. It travels in an OCTET STRING and not in an INTEGER, so
    // that octet has to come back as well.
    ECKeyRecord r = {p.record(), Item(kScalar)};
    ASSERT_EQ(VK_SetKeyInfo(key_, KI_ECPrivate, &r), 0);
    void *out = nullptr;
    ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivateBER), 0);
    const Bytes der = Of(*static_cast<ITEM *>(out));
    EXPECT_EQ(der, PrivateKeyInfo({1, 3, 2, 1}, Encode(p), kScalar));
    // One full key yields both envelopes: identifier 1 3 2 1 with the parameters, and 1 3 2 2 with
    // the scalar and no parameters.
    ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivateComponentBER), 0);
    EXPECT_EQ(Of(*static_cast<ITEM *>(out)), PrivateKeyInfo({1, 3, 2, 2}, {}, kScalar));

    Renew();
    ITEM in = Item(der);
    ASSERT_EQ(VK_SetKeyInfo(key_, KI_ECPrivateBER, &in), 0);
    ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivate), 0);
    ExpectSameParams(static_cast<ECKeyRecord *>(out)->params, p);
    EXPECT_EQ(Of(static_cast<ECKeyRecord *>(out)->component), kScalar);
    // A key that came in as DER must also land under the marker of its field kind. Normal163()
    // takes the KIT_ECF2PolyPrivate branch, since both binary bases share that marker.
    void *marked;
    EXPECT_EQ(VK_KeyGetInfo(key_, &marked,
                            p.fieldType == FT_FP ? &KIT_ECFPPrivate : &KIT_ECF2PolyPrivate),
              0);
  }
}

// The component selector passes over parameters if they are present and does not insist on one
// last identifier octet: 1 3 2 1, 1 3 2 2 and 1 3 2 9 all yield the scalar. The result is cached
// as a plain item, which is why it is read back with KI_Item.
TEST_F(ECBER, ScalarAloneTakesEitherEnvelope) {
  const Bytes full = PrivateKeyInfo({1, 3, 2, 1}, Encode(SmallPrime()), kScalar);
  const Bytes alone = PrivateKeyInfo({1, 3, 2, 2}, {}, kScalar);
  for (const Bytes &der : {full, alone, PrivateKeyInfo({1, 3, 2, 9}, {}, kScalar)}) {
    Renew();
    ITEM in = Item(der);
    ASSERT_EQ(VK_SetKeyInfo(key_, KI_ECPrivateComponentBER, &in), 0);
    void *out = nullptr;
    ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Item), 0);
    EXPECT_EQ(Of(*static_cast<ITEM *>(out)), kScalar);
    // The scalar alone makes no full key, so no encoding of either kind.
    EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivateComponentBER), VK_ERR_WRONG_KEY_INFO);
    EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivateBER), VK_ERR_WRONG_KEY_INFO);
  }
}

TEST_F(ECBER, PrivateKeyErrors) {
  const Bytes params = Encode(SmallPrime());
  // Parameters whose identifier begins 01 02 are taken inside a key.
  const Bytes otherPrefix =
      WithFieldID(TLV(0x30, Cat({TLV(0x06, {0x01, 0x02, 0x01}), TLV(0x02, {0x00, 0xE5})})));
  // The full-key selector wants the identifier 1 3 2 1 exactly, so another last octet or a fifth
  // octet is refused. Missing parameters end the input too early and give VK_ERR_INPUT_LEN, while
  // a NULL in their place is an element of the wrong kind and gives VK_ERR_INPUT_FORMAT. The
  // component selector still needs the prefix 1 3 2 with one octet after it, so 1 3 2 alone fails.
  struct Case {
    VK_KEY_INFO_SELECTOR selector;
    Bytes der;
    int status;
  } cases[] = {
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 2, 1}, otherPrefix, kScalar), 0},
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 2, 2}, params, kScalar), VK_ERR_WRONG_KEY_INFO},
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 3, 1}, params, kScalar), VK_ERR_WRONG_KEY_INFO},
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 2, 1, 0}, params, kScalar), VK_ERR_WRONG_KEY_INFO},
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 2, 1}, {}, kScalar), VK_ERR_INPUT_LEN},
      {KI_ECPrivateBER, PrivateKeyInfo({1, 3, 2, 1}, TLV(0x05, {}), kScalar), VK_ERR_INPUT_FORMAT},
      {KI_ECPrivateComponentBER, PrivateKeyInfo({1, 3, 2}, {}, kScalar), VK_ERR_WRONG_KEY_INFO},
      {KI_ECPrivateComponentBER, PrivateKeyInfo({2, 3, 2, 2}, {}, kScalar), VK_ERR_WRONG_KEY_INFO},
      {KI_ECPrivateComponentBER, TLV(0x30, {}), VK_ERR_INPUT_FORMAT},
  };
  for (const Case &c : cases) {
    Renew();
    ITEM in = Item(c.der);
    EXPECT_EQ(VK_SetKeyInfo(key_, c.selector, &in), c.status);
  }
}

// ---- Public keys ------------------------------------------------------------------------

Bytes SubjectPublicKeyInfo(const Bytes &oid, const Bytes &params, const Bytes &point,
                           unsigned char unused = 0) {
  // The first contents octet of a BIT STRING counts the unused bits in its last octet, and is 0
  // for whole octets. A P-192 point of 49 octets therefore starts 03 32 00 04.
  return TLV(0x30,
             Cat({TLV(0x30, Cat({TLV(0x06, oid), params})), TLV(0x03, Cat({{unused}, point}))}));
}

TEST_F(ECBER, PublicKeysRoundTrip) {
  for (const Params &p : {P192(), C2pnb163v1(), Normal163()}) {
    RenewAlg();
    // The curve's base point doubles as the public point, so params.base and component describe
    // the same octets.
    ECKeyRecord r = {p.record(), Item(p.base)};
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECPubKey, &r), 0);
    void *out = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECPubKeyBER), 0);
    const Bytes der = Of(*static_cast<ITEM *>(out));
    EXPECT_EQ(der, SubjectPublicKeyInfo({1, 2, 2, 1}, Encode(p), p.base));

    RenewAlg();
    ITEM in = Item(der);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECPubKeyBER, &in), 0);
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECPubKey), 0);
    ExpectSameParams(static_cast<ECParamsInfo *>(out)->key.params, p);
    EXPECT_EQ(Of(static_cast<ECParamsInfo *>(out)->key.component), p.base);
    // A public key named by its encoding is what a public-key table is built for.
    RenewAlg();
    // The public key is passed as a pair of selector and data, here AI_ECPubKeyBER with its ITEM.
    // That ITEM still borrows der, which lives until the end of this round.
    InfoTypeAndInfo named = {AI_ECPubKeyBER, &in};
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECBuildPubKeyAccelTable, &named), 0);
  }
}

TEST_F(ECBER, PublicKeyErrors) {
  const Bytes params = Encode(P192());
  const Bytes point = P192().base;
  // The identifier must be 1 2 2 1 in full, so the private-key identifier 1 3 2 1 is refused here.
  // A count of 1 unused bit is refused even though the identifier and the parameters are good.
  struct Case {
    Bytes der;
    int status;
  } cases[] = {
      {SubjectPublicKeyInfo({1, 2, 2, 2}, params, point), VK_ERR_WRONG_KEY_INFO},
      {SubjectPublicKeyInfo({1, 3, 2, 1}, params, point), VK_ERR_WRONG_KEY_INFO},
      {SubjectPublicKeyInfo({1, 2, 2}, params, point), VK_ERR_WRONG_KEY_INFO},
      {SubjectPublicKeyInfo({1, 2, 2, 1}, params, point, 1), VK_ERR_INPUT_FORMAT},
      {SubjectPublicKeyInfo({1, 2, 2, 1}, TLV(0x05, {}), point), VK_ERR_INPUT_FORMAT},
      {TLV(0x30, {}), VK_ERR_INPUT_FORMAT},
  };
  for (const Case &c : cases) {
    RenewAlg();
    ITEM in = Item(c.der);
    EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECPubKeyBER, &in), c.status);
  }
  // Getting an encoding the object cannot make.
  RenewAlg();
  // The Params has a name because the record borrows its vectors. With P192().record() they would
  // be freed before the call below reads them.
  const Params p192 = P192();
  ECParameterRecord r = p192.record();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r), 0);
  void *out;
  // Parameters alone hold no point, so there is nothing to put into the BIT STRING.
  EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECPubKeyBER), VK_ERR_WRONG_ALG_INFO);
}

// Out of memory at any point: the code is 518 and nothing leaks.
TEST_F(ECBER, MemoryFailuresLeakNothing) {
  // The input is encoded before the loop starts, so its allocations are not among those made to
  // fail.
  const Bytes der = PrivateKeyInfo({1, 3, 2, 1}, Encode(C2pnb163v1()), kScalar);
  long runs = vktest::ForEachFailingAllocation([&](long) {
    // Dropping the key of the round before lets creation itself meet a failure, and carries
    // nothing half set into the new round.
    VK_DestroyKeyObject(&key_);
    ITEM in = Item(der);
    int status = VK_CreateKeyObject(&key_);
    if (status == 0) status = VK_SetKeyInfo(key_, KI_ECPrivateBER, &in);
    void *out = nullptr;
    if (status == 0) status = VK_GetKeyInfo(&out, key_, KI_ECPrivateBER);
    if (status == 0) status = VK_GetKeyInfo(&out, key_, KI_ECPrivateComponentBER);
    // True says that the whole chain of create, set and both gets went through; false says that
    // this round met its failed allocation.
    if (status == 0) return true;
    EXPECT_EQ(status, VK_ERR_MEMORY);
    return false;
  });
  // Guards against a loop that passes because hardly any allocation was made to fail.
  EXPECT_GT(runs, 5);
}

}  // namespace
