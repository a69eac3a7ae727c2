// BER decoder: the structural rules, and a table of malformed inputs with
// the code each must give.
#include <gtest/gtest.h>

#include <deque>

#include "asn1_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace asntest;

namespace {

const ASN_TEMPLATE SEQ_INT[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                {INT, OldBERGetCanonicalInteger, nullptr, 1, nullptr},
                                {ASN_END, nullptr, nullptr, 0, nullptr}};
const ASN_TEMPLATE SEQ_OPT_INT[] = {
    {SEQ, nullptr, nullptr, 0, nullptr},
    {INT | ASN_OPTIONAL, OldBERGetCanonicalInteger, nullptr, 1, nullptr},
    {ASN_END, nullptr, nullptr, 0, nullptr}};
const ASN_TEMPLATE BARE_INT[] = {{INT, OldBERGetCanonicalInteger, nullptr, 1, nullptr}};
const ASN_TEMPLATE WHOLE_ANY[] = {{ASN_ANY, nullptr, nullptr, 1, nullptr}};
const ASN_TEMPLATE PIECEWISE[] = {{OCT | ASN_PIECES, OldBERGetContents, nullptr, 1, nullptr}};
const ASN_TEMPLATE EXPLICIT_INT[] = {{0xA0, nullptr, nullptr, 0, nullptr},
                                     {INT, OldBERGetCanonicalInteger, nullptr, 1, nullptr}};

// Decoded ITEMs point into the input: keep every input alive.
int Decode(const ASN_TEMPLATE *t, const Bytes &in, void **values, unsigned int *used = nullptr) {
  static std::deque<Bytes> inputs;
  inputs.push_back(in);
  const Bytes &kept = inputs.back();
  return ASN_Decode(t, nullptr, kept.data(), static_cast<unsigned int>(kept.size()), used, values);
}

}  // namespace

TEST(Decode, SequenceRules) {
  ITEM n{};
  void *want[] = {nullptr, &n};
  void *skip[] = {nullptr, nullptr};
  unsigned int used = 0;
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3000"), want), ASN_E_MISSING);
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3000"), skip, &used), 0)
      << "nobody wants the parts: not looked into";
  EXPECT_EQ(used, 2u);
  EXPECT_EQ(Decode(SEQ_OPT_INT, FromHex("3000"), want, &used), 0);
  EXPECT_EQ(used, 2u);

  // Indefinite SEQUENCE decodes like the definite one.
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3080 020105 0000"), want, &used), 0);
  EXPECT_EQ(used, 7u);
  EXPECT_EQ(ToHex(n), "05");
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3003 020107"), want, &used), 0);
  EXPECT_EQ(ToHex(n), "07");

  // Trailing input is not examined.
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3003 020105 FFFFFF"), want, &used), 0);
  EXPECT_EQ(used, 5u);

  // The skip marker makes a required element optional and consumes nothing.
  void *marked[] = {nullptr, ASN_NO_ENCODING_SLOT};
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3000"), marked, &used), 0);
  EXPECT_EQ(Decode(SEQ_INT, FromHex("3003 020105"), marked), ASN_E_LEN_MISMATCH);

  // An unwanted indefinite constructed element is measured and skipped.
  void *whole[] = {nullptr, &n};
  EXPECT_EQ(Decode(WHOLE_ANY, FromHex("3080 3080 0400 0000 020101 0000 AA"), whole, &used), 0);
  EXPECT_EQ(used, 13u);
  EXPECT_EQ(n.len, 13u);
}

TEST(Decode, ExplicitWrapper) {
  ITEM n{};
  void *v[] = {nullptr, &n};
  EXPECT_EQ(Decode(EXPLICIT_INT, FromHex("A003 02012A"), v), 0);
  EXPECT_EQ(ToHex(n), "2A");
  EXPECT_EQ(Decode(EXPLICIT_INT, FromHex("A080 02012A 0000"), v), 0);
  // An empty wrapper does not hold the required entry.
  EXPECT_EQ(Decode(EXPLICIT_INT, FromHex("A000"), v), ASN_E_MISSING);
  EXPECT_EQ(Decode(EXPLICIT_INT, FromHex("A006 02012A 020101"), v), ASN_E_LEN_MISMATCH);
}

TEST(Decode, OfElementsAndIndefiniteOf) {
  IntList list{};
  void *v[] = {nullptr, &list};
  const ASN_TEMPLATE seqOf[] = {{SEQ | ASN_OF, nullptr, nullptr, 0, nullptr},
                                {INT, CollectInt, nullptr, 1, nullptr}};
  EXPECT_EQ(Decode(seqOf, FromHex("3009 020101 020102 020103"), v), 0);
  ASSERT_EQ(list.n, 3u);
  EXPECT_EQ(ToHex(list.items[2]), "03");
  list.n = 0;
  EXPECT_EQ(Decode(seqOf, FromHex("3000"), v), 0);
  EXPECT_EQ(list.n, 0u);
  EXPECT_EQ(Decode(seqOf, FromHex("3080 020101 020102 0000"), v), 0);
  EXPECT_EQ(list.n, 2u);
  EXPECT_EQ(Decode(seqOf, FromHex("3004 020101 04"), v), ASN_E_TRUNCATED)
      << "a partial element inside";
  EXPECT_EQ(Decode(seqOf, FromHex("3005 020101 0400"), v), ASN_E_UNEXPECTED_TAG);

  // An OPTIONAL element entry that stops matching ends the repetition
  // instead of looping for ever.
  const ASN_TEMPLATE optOf[] = {{SEQ | ASN_OF, nullptr, nullptr, 0, nullptr},
                                {INT | ASN_OPTIONAL, CollectInt, nullptr, 1, nullptr}};
  list.n = 0;
  EXPECT_EQ(Decode(optOf, FromHex("3005 020101 0400"), v), ASN_E_LEN_MISMATCH);
  EXPECT_EQ(Decode(optOf, FromHex("3080 020101 0400 0000"), v), ASN_E_LEN_MISMATCH);

  // A constructed OF with INDEFINITE also takes the primitive form.
  ITEM oct{};
  void *ov[] = {nullptr, &oct};
  const ASN_TEMPLATE octs[] = {{0x24 | ASN_OF | ASN_INDEFINITE, nullptr, nullptr, 0, nullptr},
                               {OCT, OldBERGetContents, nullptr, 1, nullptr}};
  EXPECT_EQ(Decode(octs, FromHex("0402ABCD"), ov), 0);
  EXPECT_EQ(ToHex(oct), "ABCD");
  EXPECT_EQ(Decode(octs, FromHex("2480 0401AB 0401CD 0000"), ov), 0);
  EXPECT_EQ(ToHex(oct), "CD");
}

TEST(Decode, DecodeAnyAndHeader) {
  ITEM c{};
  Bytes in = FromHex("0403 010203");
  EXPECT_EQ(ASN_DecodeAny(0x04, in.data(), 5, &c), 0);
  EXPECT_EQ(ToHex(c), "010203");
  EXPECT_EQ(ASN_DecodeAny(0x02, in.data(), 5, &c), ASN_E_MALFORMED);
  Bytes indef = FromHex("3080 0000");
  EXPECT_EQ(ASN_DecodeAny(0x30, indef.data(), 4, &c), ASN_E_MALFORMED);
  EXPECT_EQ(ASN_DecodeAny(0x30, indef.data(), 1, &c), ASN_E_TRUNCATED);

  // High tag numbers: only the count of extended octets is kept.
  Bytes big = FromHex("9F FFFFFFFFFFFFFFFFFF7F 01 AA");
  unsigned int len = 0, id = 0, ext = 0;
  EXPECT_EQ(_A_DecodeType(&len, &id, &ext, &c, big.data(), static_cast<unsigned int>(big.size())),
            0);
  EXPECT_EQ(ext, 10u);
  EXPECT_EQ(len, 13u);
  EXPECT_EQ(_A_DecodeType(&len, &id, &ext, &c, big.data(), 5), ASN_E_TRUNCATED);
  // Lengths in the one- to four-octet forms.
  Bytes l4 = FromHex("0484 00000001 AA");
  EXPECT_EQ(_A_DecodeType(&len, &id, &ext, &c, l4.data(), 7), 0);
  EXPECT_EQ(len, 7u);
}

// Malformed inputs against RSAPublicKey and other templates: the codec code.
TEST(Decode, MalformedTable) {
  struct Case {
    const ASN_TEMPLATE *t;
    const char *hex;
    int code;
  } cases[] = {
      {BARE_INT, "", ASN_E_TRUNCATED},
      {BARE_INT, "02", ASN_E_TRUNCATED},
      {BARE_INT, "0281", ASN_E_TRUNCATED},                // 0x81 without its octet
      {BARE_INT, "028200", ASN_E_TRUNCATED},              // two-octet length cut short
      {BARE_INT, "0284FFFFFFFF 01", ASN_E_TRUNCATED},     // no wrap-around
      {BARE_INT, "0284FFFFFFFA 01", ASN_E_TRUNCATED},     // header + length would wrap 32 bits
      {BARE_INT, "0285 0000000001 01", ASN_E_MALFORMED},  // five length octets
      {BARE_INT, "02FF", ASN_E_MALFORMED},
      {BARE_INT, "0280 0000", ASN_E_MALFORMED},  // indefinite primitive
      {BARE_INT, "020201", ASN_E_TRUNCATED},     // contents beyond the input
      {BARE_INT, "0400", ASN_E_UNEXPECTED_TAG},
      {BARE_INT, "0200", VK_ERR_INPUT_FORMAT},    // empty INTEGER (callback code)
      {BARE_INT, "020180", VK_ERR_INPUT_FORMAT},  // negative
      {BARE_INT, "1F", ASN_E_TRUNCATED},          // high tag, no extended octet
      {BARE_INT, "1F8080", ASN_E_TRUNCATED},
      {SEQ_INT, "3004 020105 00", ASN_E_LEN_MISMATCH},  // one octet left inside
      {RSA_PUB, "3004 020105 00", ASN_E_TRUNCATED},
      {RSA_PUB, "3003 020105", ASN_E_MISSING},
      {RSA_PUB, "3007 020105 020101", ASN_E_TRUNCATED},  // outer length beyond the input
      {RSA_PUB, "3009 020105 020101 020101", ASN_E_LEN_MISMATCH},
      {RSA_PUB, "3080 020105 020101", ASN_E_TRUNCATED},  // no end-of-contents
      {RSA_PUB, "3080 020105 020101 00", ASN_E_TRUNCATED},
      {RSA_PUB, "3080 020105 020101 0101 00", ASN_E_LEN_MISMATCH},
      {RSA_PUB, "3080 020105 0000", ASN_E_MISSING},
      {RSA_PUB, "3106 020105 020101", ASN_E_UNEXPECTED_TAG},
      {RSA_PUB, "3007 020105 02840000", ASN_E_TRUNCATED},  // child length cut by the parent
      {RSA_PUB, "3006 020105 028101", ASN_E_TRUNCATED},
      {RSA_PUB, "3007 020105 0203010203", ASN_E_TRUNCATED},  // child runs past the parent
      {WHOLE_ANY, "3080", ASN_E_TRUNCATED},
      {WHOLE_ANY, "3080 00", ASN_E_TRUNCATED},
      {WHOLE_ANY, "3080 3080 0000", ASN_E_TRUNCATED},
      {WHOLE_ANY, "3080 0285 00", ASN_E_MALFORMED},
      {WHOLE_ANY, "3080 0401", ASN_E_TRUNCATED},
      {WHOLE_ANY, "3080 0280", ASN_E_MALFORMED},
      {PRIVATE_KEY_INFO, "3003 020101", VK_ERR_INPUT_FORMAT},
      {PIECEWISE, "0405 AABB", ASN_E_NO_STREAM},  // parts need a stream
      {PIECEWISE, "0402 AABB", 0},                // version 1 fails its constraint
  };
  for (const Case &c : cases) {
    Bytes in = FromHex(c.hex);
    ITEM slots[10] = {};
    UINT2 version = 0;
    ASN_BIT_STRING bits{};
    void *values[10];
    for (int i = 0; i < 10; ++i) values[i] = &slots[i];
    values[0] = nullptr;
    if (c.t == PRIVATE_KEY_INFO) values[1] = &version;
    if (c.t == PUBLIC_KEY_INFO) values[3] = &bits;
    EXPECT_EQ(Decode(c.t, in, values), c.code) << c.hex;
  }
}

// Deeply nested indefinite encodings: measured without recursion.
TEST(Decode, DeepNesting) {
  Bytes deep;
  const int levels = 200000;
  for (int i = 0; i < levels; ++i) deep.insert(deep.end(), {0x30, 0x80});
  for (int i = 0; i < levels; ++i) deep.insert(deep.end(), {0x00, 0x00});
  ITEM whole{};
  void *v[] = {nullptr, &whole};
  unsigned int used = 0;
  EXPECT_EQ(Decode(WHOLE_ANY, deep, v, &used), 0);
  EXPECT_EQ(used, deep.size());
  deep.pop_back();
  EXPECT_EQ(Decode(WHOLE_ANY, deep, v), ASN_E_TRUNCATED);
  // Definite nesting is skipped by length, whatever its depth.
  Bytes def = FromHex("3000");
  for (int i = 0; i < 100; ++i) {
    Bytes outer = {0x30, 0x82, static_cast<unsigned char>(def.size() >> 8),
                   static_cast<unsigned char>(def.size())};
    outer.insert(outer.end(), def.begin(), def.end());
    def = outer;
  }
  EXPECT_EQ(Decode(WHOLE_ANY, def, v, &used), 0);
  EXPECT_EQ(used, def.size());
}

// Decoding allocates nothing on its own: no template here names fields.
TEST(Decode, NoAllocation) {
  vktest::ResetCounts();
  ITEM n{}, e{};
  void *v[] = {nullptr, &n, &e};
  EXPECT_EQ(Decode(RSA_PUB, FromHex("3080 0203010001 020103 0000"), v), 0);
  EXPECT_EQ(Decode(RSA_PUB, FromHex("3009 020105 020101 020101"), v), ASN_E_LEN_MISMATCH);
  EXPECT_EQ(vktest::Allocations(), 0);
}
