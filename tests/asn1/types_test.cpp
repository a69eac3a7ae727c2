// Data-type handlers, the OldBER callbacks and the two status mappings.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "asn1_test_util.h"
#include "engines/status.h"
#include "support/t_counting.h"
#include "methods/chooser.h"

using namespace veska;

using namespace asntest;

namespace {

// Builds an element as the decoder would hand it to a callback. It only borrows the octets, so the
// Bytes must outlive it; the const_cast is needed because the field is not const.
ASN_ELEMENT El(const Bytes &contents, unsigned int tag = 0x02) {
  ASN_ELEMENT el{};
  el.tag = tag;
  el.contents = const_cast<unsigned char *>(contents.data());
  el.contentsLen = static_cast<unsigned int>(contents.size());
  return el;
}

// Encodes one primitive entry with the given callback and slot.
std::string EncodeOne(ASN_ENCODE_FN fn, void *slot, unsigned int id = 0x02, int *status = nullptr) {
  // The entry has no decoder and takes its value from slot 1. Its identifier is the tag that
  // appears in the output.
  const ASN_TEMPLATE t[] = {{id, nullptr, fn, 1, nullptr}};
  void *v[] = {nullptr, slot};
  ITEM out{};
  int s = ASN_EncodeAlloc(t, nullptr, v, &out);
  if (status != nullptr) *status = s;
  // "error" contains letters that are not hex digits, so a failure can never match an expected
  // encoding.
  std::string h = s == 0 ? ToHex(out) : "error";
  T_free(out.data);
  return h;
}

}  // namespace

TEST(Types, Integers) {
  // Contents with more leading zeros than DER allows are accepted when decoding and stripped: 00
  // 00 80 is 128.
  Bytes c = FromHex("000080");
  ASN_ELEMENT el = El(c);
  ITEM item{};
  ASSERT_EQ(BERDecodeUnsignedIntPointer(&el, &item), 0);
  EXPECT_EQ(ToHex(item), "80");
  UINT2 u2 = 0;
  ASSERT_EQ(BERDecodeUint2(&el, &u2), 0);
  EXPECT_EQ(u2, 128);
  Bytes neg = FromHex("80"), zero = FromHex("0000"), wide = FromHex("00010000"), empty;
  el = El(neg);
  // Without a leading 00 the top bit makes this -128, which the unsigned handlers refuse.
  EXPECT_EQ(BERDecodeUnsignedIntPointer(&el, &item), ASN_E_MALFORMED);
  EXPECT_EQ(BERDecodeUint2(&el, &u2), ASN_E_MALFORMED);
  el = El(zero);
  ASSERT_EQ(BERDecodeUnsignedIntPointer(&el, &item), 0);
  // Zero is delivered as an item of length 0, not as one zero octet.
  EXPECT_EQ(item.len, 0u);
  el = El(wide);
  // 00 01 00 00 is 65536, one more than 16 bits can hold, yet valid for the 32-bit handler below.
  EXPECT_EQ(BERDecodeUint2(&el, &u2), ASN_E_MALFORMED);
  UINT4 u4 = 0;
  ASSERT_EQ(BERDecodeUint4(&el, &u4), 0);
  EXPECT_EQ(u4, 0x10000u);
  el = El(empty);
  // An INTEGER needs at least one contents octet, so empty contents are not read as zero.
  EXPECT_EQ(BERDecodeUint4(&el, &u4), ASN_E_MALFORMED);

  // Fixed-length output: right-justified, written only on success.
  unsigned char fixed[4] = {9, 9, 9, 9};
  ITEM fx = {fixed, 4};
  Bytes three = FromHex("00ABCDEF");
  el = El(three);
  // The value has three significant octets and the buffer four, so one 00 is put in front.
  ASSERT_EQ(BERDecodeUnsignedInt(&el, &fx), 0);
  EXPECT_EQ(ToHex(fixed, 4), "00ABCDEF");
  Bytes five = FromHex("0102030405");
  el = El(five);
  // Sets the capacity again, since the handler has been given the item once already. Five
  // significant octets cannot fit into four.
  fx.len = 4;
  EXPECT_EQ(BERDecodeUnsignedInt(&el, &fx), ASN_E_MALFORMED);
  EXPECT_EQ(ToHex(fixed, 4), "00ABCDEF");

  // Constraint: value must equal the slot's, which is left alone.
  Bytes one = FromHex("01");
  el = El(one);
  // The slot is an input here: it holds the only value that is accepted.
  UINT2 required = 0;
  EXPECT_EQ(BERConstraintUint2(&el, &required), ASN_E_MALFORMED);
  EXPECT_EQ(OldBERConstrainUINT2(&el, &required), VK_ERR_INPUT_FORMAT);
  required = 1;
  EXPECT_EQ(BERConstraintUint2(&el, &required), 0);

  UINT2 v0 = 0, v128 = 128, vmax = 65535;
  EXPECT_EQ(EncodeOne(DEREncodeUint2, &v0), "020100");
  // 128 is 80, whose top bit would read as a sign, so a 00 precedes it. 127 is the last value that
  // fits one octet.
  EXPECT_EQ(EncodeOne(DEREncodeUint2, &v128), "02020080");
  EXPECT_EQ(EncodeOne(DEREncodeUint2, &vmax), "020300FFFF");
  UINT4 big = 0x80000000u, small = 0x7F;
  EXPECT_EQ(EncodeOne(DEREncodeUint4, &big), "02050080000000");
  EXPECT_EQ(EncodeOne(DEREncodeUint4, &small), "02017F");
  Bytes m1 = FromHex("000001"), m2 = FromHex("FF");
  // Leading zeros of a magnitude are dropped, and a 00 is added only where the top bit is set. An
  // item of length 0 with a valid pointer encodes the value zero.
  ITEM mi1 = Item(m1), mi2 = Item(m2), mempty = {m1.data(), 0};
  EXPECT_EQ(EncodeOne(DEREncodeUnsignedInt, &mi1), "020101");
  EXPECT_EQ(EncodeOne(DEREncodeUnsignedInt, &mi2), "020200FF");
  EXPECT_EQ(EncodeOne(DEREncodeUnsignedInt, &mempty), "020100");

  // Signed forms.
  struct {
    std::int32_t v;
    const char *der;
  } signedCases[] = {{0, "020100"},
                     {127, "02017F"},
                     {128, "02020080"},
                     {-1, "0201FF"},
                     {-128, "020180"},
                     {-129, "0202FF7F"},
                     {256, "02020100"},
                     {INT32_MIN, "020480000000"},
                     {INT32_MAX, "02047FFFFFFF"}};
  // The cases lie on both sides of each length change: 127 takes one contents octet and 128 two,
  // as do -128 and -129.
  for (auto &sc : signedCases) {
    std::int32_t v = sc.v;
    EXPECT_EQ(EncodeOne(DEREncodeInt, &v), sc.der) << sc.v;
    Bytes der = FromHex(sc.der);
    // Skips tag and length, which take one octet each because no case has more than four contents
    // octets.
    Bytes body(der.begin() + 2, der.end());
    el = El(body);
    std::int32_t back = 12345;
    ASSERT_EQ(BERDecodeInt(&el, &back), 0);
    EXPECT_EQ(back, sc.v);
  }
  Bytes redundant = FromHex("FFFF80"), tooLong = FromHex("0100000000");
  el = El(redundant);
  std::int32_t sv = 0;
  // FF FF 80 carries two superfluous sign octets and is still -128. Five octets with a nonzero
  // front cannot fit 32 bits and are refused.
  ASSERT_EQ(BERDecodeInt(&el, &sv), 0);
  EXPECT_EQ(sv, -128);
  el = El(tooLong);
  EXPECT_EQ(BERDecodeInt(&el, &sv), ASN_E_MALFORMED);
  ITEM large{};
  el = El(redundant);
  ASSERT_EQ(BERDecodeLargeInt(&el, &large), 0);
  // The octets are two's complement, so this "80" stands for -128, whereas the unsigned handlers
  // would deliver the same octet for 128.
  EXPECT_EQ(ToHex(large), "80");
  Bytes lg = FromHex("00007F");
  ITEM lgi = Item(lg);
  EXPECT_EQ(EncodeOne(DEREncodeLargeInt, &lgi), "02017F");
  ITEM nul{};
  int s = 0;
  // A null item is an error for this encoder, not the value zero.
  EncodeOne(DEREncodeLargeInt, &nul, 0x02, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);

  ASN_OPTIONAL_UINT2 opt{};
  el = El(one);
  ASSERT_EQ(BERDecodeOptionalUint2(&el, &opt), 0);
  EXPECT_EQ(opt.present, 1);
  EXPECT_EQ(opt.value, 1);
}

// The first contents octet tells how many low bits of the last octet are unused. It must be 0 to
// 7, and 0 if no data follows.
TEST(Types, BitStrings) {
  ASN_BIT_STRING bits{};
  Bytes c00 = FromHex("00"), c08 = FromHex("08FF"), c03 = FromHex("03F8"), c05 = FromHex("05"),
        empty;
  ASN_ELEMENT el = El(c00, 0x03);
  ASSERT_EQ(BERDecodeBitString(&el, &bits), 0);
  // An empty bit string is valid and gives a null pointer, so callers must check the length before
  // reading.
  EXPECT_EQ(bits.data, nullptr);
  EXPECT_EQ(bits.len, 0u);
  el = El(c08, 0x03);
  // 8 unused bits would be a whole octet.
  EXPECT_EQ(BERDecodeBitString(&el, &bits), ASN_E_MALFORMED);
  el = El(c05, 0x03);
  // Five unused bits are claimed without an octet that could hold them.
  EXPECT_EQ(BERDecodeBitString(&el, &bits), ASN_E_MALFORMED);
  el = El(empty, 0x03);
  EXPECT_EQ(BERDecodeBitString(&el, &bits), ASN_E_MALFORMED);
  el = El(c03, 0x03);
  ASSERT_EQ(BERDecodeBitString(&el, &bits), 0);
  EXPECT_EQ(bits.len, 1u);
  EXPECT_EQ(bits.data[0], 0xF8);
  EXPECT_EQ(bits.unusedBits, 3u);

  unsigned char ff = 0xFF;
  ASN_BIT_STRING in = {&ff, 1, 3};
  // The encoder clears the unused bits: FF with the low three cleared is F8.
  EXPECT_EQ(EncodeOne(DEREncodeBitString, &in, 0x03), "030203F8");
  in.unusedBits = 8;
  int s = 0;
  EncodeOne(DEREncodeBitString, &in, 0x03, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);
  ASN_BIT_STRING emptyBits = {nullptr, 0, 1};
  EncodeOne(DEREncodeBitString, &emptyBits, 0x03, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);

  unsigned char named[] = {0x80, 0x00};
  ASN_BIT_STRING nb = {named, 2, 0};
  // In a named bit list trailing zeros carry no meaning. 80 00 shrinks to the single octet 80, of
  // which the lower 7 bits are unused.
  EXPECT_EQ(EncodeOne(DEREncodeNamedBitString, &nb, 0x03), "03020780");
  unsigned char none[] = {0x00, 0x00};
  nb = {none, 2, 0};
  // With no bit set, only the count octet 00 remains.
  EXPECT_EQ(EncodeOne(DEREncodeNamedBitString, &nb, 0x03), "030100");
  unsigned char mid[] = {0x0A, 0x07};
  nb = {mid, 2, 3};  // the low three bits of 07 are unused: last set bit is in 0A
  // The last set bit of 0A is bit 1 from the low end, which leaves one unused bit.
  EXPECT_EQ(EncodeOne(DEREncodeNamedBitString, &nb, 0x03), "0302010A");

  UINT4 w = 0;
  unsigned char k[] = {0xA0};
  ASN_BIT_STRING kb = {k, 1, 5};  // bits 101
  // The second argument is the width in bits. At width 3 the bits 101 give 5; at width 8 they are
  // filled up with zeros on the right and give A0. Width 2 is too narrow for three bits, and 33
  // exceeds the result type.
  ASSERT_EQ(ConvertBitStringToUINT4(&kb, 3, &w), 0);
  EXPECT_EQ(w, 5u);
  ASSERT_EQ(ConvertBitStringToUINT4(&kb, 8, &w), 0);
  EXPECT_EQ(w, 0xA0u);
  EXPECT_EQ(ConvertBitStringToUINT4(&kb, 2, &w), ASN_E_MALFORMED);
  EXPECT_EQ(ConvertBitStringToUINT4(&kb, 33, &w), ASN_E_MALFORMED);
}

TEST(Types, UTCTime) {
  struct {
    // Years 70 to 99 belong to 1900 and 00 to 69 to 2000. The offset is subtracted from the local
    // time, so 23:59:59 at -0001 is 00:00:59 of the next day. The range is checked after that,
    // which is why the last minute of 2069 fails with -0001 and the first of 1970 with +0001.
    const char *text;
    int code;
    UINT4 seconds;
  } cases[] = {
      {"700101000000Z", 0, 0},
      {"7001010000Z", 0, 0},
      {"491231235959Z", 0, 2524607999u},
      {"991231235959-0001", 0, 946684800u + 59},
      {"690101000000+0100", 0, 3124220400u},  // 2068-12-31 23:00:00
      {"700101000000+0001", ASN_E_MALFORMED, 0},
      {"691231235959-0001", ASN_E_MALFORMED, 0},  // 2070 in UTC
      {"000229000000Z", 0, 951782400u},
      {"010229000000Z", ASN_E_MALFORMED, 0},
      {"701301000000Z", ASN_E_MALFORMED, 0},
      {"700100000000Z", ASN_E_MALFORMED, 0},
      {"700101240000Z", ASN_E_MALFORMED, 0},
      {"700101006000Z", ASN_E_MALFORMED, 0},
      {"700101000060Z", ASN_E_MALFORMED, 0},
      {"700101000000+2400", ASN_E_MALFORMED, 0},
      {"700101000000", ASN_E_MALFORMED, 0},
      {"700101000000Z0", ASN_E_MALFORMED, 0},
      {"7001010000", ASN_E_MALFORMED, 0},
      {"70010100000", ASN_E_MALFORMED, 0},
      {"7001010000+01", ASN_E_MALFORMED, 0},
      {"7A0101000000Z", ASN_E_MALFORMED, 0},
      {"", ASN_E_MALFORMED, 0},
  };
  for (auto &c : cases) {
    Bytes b(c.text, c.text + std::strlen(c.text));
    ASN_ELEMENT el = El(b, 0x17);
    UINT4 t = 77;
    EXPECT_EQ(BERDecodeUTCTime(&el, &t), c.code) << c.text;
    if (c.code == 0) {
      EXPECT_EQ(t, c.seconds) << c.text;
    }
  }
  UINT4 zero = 0;
  // Seconds are always written, and 0D is the length of the 13 characters.
  EXPECT_EQ(EncodeOne(DEREncodeUTCTime, &zero, 0x17),
            "170D" + ToHex(Bytes{'7', '0', '0', '1', '0', '1', '0', '0', '0', '0', '0', '0', 'Z'}));
  // Encoding and decoding agree across the range.
  for (UINT4 t : {0u, 59u, 951782400u, 2524607999u, 3155759999u}) {
    const ASN_TEMPLATE tt[] = {{0x17, OldBERGetUTCTime, OldBERSetUTCTime, 1, nullptr}};
    UINT4 in = t, back = 0;
    // Both arrays use slot 1, so the same template serves for encoding and decoding.
    void *ev[] = {nullptr, &in}, *dv[] = {nullptr, &back};
    ITEM out{};
    ASSERT_EQ(ASN_EncodeAlloc(tt, nullptr, ev, &out), 0);
    ASSERT_EQ(ASN_Decode(tt, nullptr, out.data, out.len, nullptr, dv), 0);
    EXPECT_EQ(back, t);
    T_free(out.data);
  }
  // One second after the last value above, which is the end of 2069; 2070 cannot be told from 1970
  // with two digits.
  UINT4 late = 3155760000u;
  int s = 0;
  EncodeOne(DEREncodeUTCTime, &late, 0x17, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);
}

TEST(Types, SmallTypesAndStrings) {
  Bytes one = FromHex("00"), two = FromHex("0102"), ff = FromHex("FF");
  ASN_ELEMENT el = El(ff, 0x01);
  int b = 0;
  ASSERT_EQ(BERDecodeBool(&el, &b), 0);
  EXPECT_EQ(b, 1);
  el = El(two, 0x01);
  // A BOOLEAN has exactly one contents octet.
  EXPECT_EQ(BERDecodeBool(&el, &b), ASN_E_MALFORMED);
  int f = 0, t = 7;
  EXPECT_EQ(EncodeOne(DEREncodeBool, &f, 0x01), "010100");
  // Any nonzero int counts as true, here 7, and is written as FF because DER allows no other octet
  // for TRUE.
  EXPECT_EQ(EncodeOne(DEREncodeBool, &t, 0x01), "0101FF");
  unsigned char ch = 'x', nulch = 0;
  EXPECT_EQ(EncodeOne(DEREncodeChar, &ch, 0x04), "040178");
  int s = 0;
  EncodeOne(DEREncodeChar, &nulch, 0x04, &s);
  // A zero character means that there is no value, so nothing is encoded for it.
  EXPECT_EQ(s, ASN_E_NO_VALUE);

  // A kept SEQUENCE.
  Bytes seq = FromHex("3003020105");
  el = El(Bytes(seq.begin() + 2, seq.end()), 0x30);
  Bytes body(seq.begin() + 2, seq.end());
  el = El(body, 0x30);
  ITEM kept{};
  // The handler sees only the contents and rebuilds the 30 03 header in a new block, which the
  // caller must free.
  ASSERT_EQ(BERDecodeSequence(&el, &kept), 0);
  EXPECT_EQ(ToHex(kept), "3003020105");
  // Encoding replaces the stored tag with the entry's identifier A1 and keeps the contents.
  EXPECT_EQ(EncodeOne(DEREncodeSequence, &kept, 0xA1), "A103020105");
  T_free(kept.data);
  Bytes notSeq = FromHex("0403010203");
  ITEM ns = Item(notSeq);
  EncodeOne(DEREncodeSequence, &ns, 0x30, &s);
  // The item must begin with a SEQUENCE tag, and 04 is an OCTET STRING.
  EXPECT_EQ(s, ASN_E_MALFORMED);

  // Directory strings.
  Bytes bmp = FromHex("00410042"), odd = FromHex("004100");
  ASN_DIRECTORY_STRING ds{};
  el = El(bmp, 30);
  ASSERT_EQ(BERDecodeDirectoryString(&el, &ds), 0);
  // A BMPString has two octets per character, so four octets count as 2 and the three octets below
  // are refused.
  EXPECT_EQ(ds.count, 2u);
  el = El(odd, 30);
  EXPECT_EQ(BERDecodeDirectoryString(&el, &ds), ASN_E_DIRECTORY_STRING);
  // On failure the handler names the type that failed in a block of its own, which the caller has
  // to free.
  ASSERT_NE(el.fieldName, nullptr);
  EXPECT_STREQ(el.fieldName, "bmpString");
  T_free(el.fieldName);
  el = El(bmp, 12);
  EXPECT_EQ(BERDecodeDirectoryString(&el, &ds), ASN_E_DIRECTORY_STRING);
  // The type, the number of characters and the octets. The type must match the entry's identifier
  // for anything to be encoded.
  ds = {30, 2, bmp.data()};
  EXPECT_EQ(EncodeOne(DEREncodeDirectoryString, &ds, 30), "1E0400410042");
  EncodeOne(DEREncodeDirectoryString, &ds, 19, &s);  // another type: nothing written
  EXPECT_EQ(s, ASN_E_NO_VALUE);

  // GeneralizedTime.
  const char *gt = "20240229123456.5+0130";
  Bytes g(gt, gt + std::strlen(gt));
  el = El(g, 0x18);
  ASN_GENERALIZED_TIME tm{};
  ASSERT_EQ(BERDecodeGeneralizedTime(&el, &tm), 0);
  EXPECT_EQ(tm.year, 2024u);
  EXPECT_EQ(tm.day, 29u);
  // The fraction .5 is kept as microseconds and the zone +0130 as 60 + 30 = 90 minutes. The fields
  // hold local time, which lets the encoder below restore the same 21 characters (hex 15).
  EXPECT_EQ(tm.microseconds, 500000u);
  EXPECT_EQ(tm.zoneMinutes, 90);
  EXPECT_EQ(EncodeOne(DEREncodeGeneralizedTime, &tm, 0x18), "1815" + ToHex(g));
  Bytes none;
  el = El(none, 0x18);
  // Empty contents are reported as a bad argument here, unlike in UTCTime, where they are
  // malformed.
  EXPECT_EQ(BERDecodeGeneralizedTime(&el, &tm), ASN_E_BAD_ARG);

  // A whole encoding inserted by callback, the entry's identifier ignored.
  ITEM full = ASN_NullEncoding;
  // The identifier 04 does not show up in the output, since the item already brings its own tag
  // and length.
  EXPECT_EQ(EncodeOne(OldBERSetEncoding, &full, 0x04), "0500");
}

TEST(Types, StatusMappings) {
  struct {
    // Only the codes 2048 to 2057 are translated; 0 and all codes outside the range, such as 2058
    // just behind it, pass through. The first mapping merges several codes into 524, while the
    // second keeps those from 2053 on.
    int in, veska, alga;
  } table[] = {
      {0, 0, 0},         {2048, 525, 6},        {2049, 524, 5},     {2050, 536, 10},
      {2051, 518, 16},   {2052, 520, 2},        {2053, 524, 2053},  {2054, 524, 2054},
      {2055, 524, 2055}, {2056, 524, 2056},     {2057, 520, 2057},  {524, 524, 524},
      {600, 600, 600},   {0x888, 0x888, 0x888}, {2058, 2058, 2058},
  };
  for (auto &r : table) {
    EXPECT_EQ(_A_VeskaError(r.in), r.veska) << r.in;
    EXPECT_EQ(_A_AlgaError(r.in), r.alga) << r.in;
  }
}

// Each OldBER callback is its handler with the public mapping applied.
TEST(Types, OldBERCallbacks) {
  Bytes neg = FromHex("80"), ok = FromHex("05"), bad = FromHex("09"), badBits = FromHex("08"),
        badTime = FromHex("3030");
  ASN_ELEMENT el = El(neg);
  ITEM item{};
  UINT2 u2 = 0;
  UINT4 u4 = 0;
  ASN_BIT_STRING bits{};
  unsigned char fixed[1];
  // One octet of capacity is enough for the value 5 decoded further down.
  ITEM fx = {fixed, 1};
  EXPECT_EQ(OldBERGetCanonicalInteger(&el, &item), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(OldBERGetNonNegativeInteger(&el, &fx), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(OldBERGetUINT2(&el, &u2), VK_ERR_INPUT_FORMAT);
  EXPECT_EQ(OldBERGetUINT4(&el, &u4), VK_ERR_INPUT_FORMAT);
  el = El(badBits, 0x03);
  EXPECT_EQ(OldBERGetBitString(&el, &bits), VK_ERR_INPUT_FORMAT);
  el = El(badTime, 0x17);
  EXPECT_EQ(OldBERGetUTCTime(&el, &u4), VK_ERR_INPUT_FORMAT);
  el = El(ok);
  EXPECT_EQ(OldBERGetContents(&el, &item), 0);
  EXPECT_EQ(OldBERGetNonNegativeInteger(&el, &fx), 0);
  EXPECT_EQ(fixed[0], 5);
  // Nine unused bits are more than an octet has. On the encoding side such a bad argument surfaces
  // as VK_ERR_DATA, not as the input format error of the decoders above.
  ASN_BIT_STRING wrong = {fixed, 1, 9};
  int s = 0;
  EncodeOne(OldBERSetBitString, &wrong, 0x03, &s);
  EXPECT_EQ(s, VK_ERR_DATA);
  EncodeOne(OldBERSetNamedBitString, &wrong, 0x03, &s);
  EXPECT_EQ(s, VK_ERR_DATA);
  // The largest UINT4 lies far beyond the end of 2069, the last year UTCTime can express here.
  UINT4 late = 0xFFFFFFFFu;
  EncodeOne(OldBERSetUTCTime, &late, 0x17, &s);
  EXPECT_EQ(s, VK_ERR_DATA);
  UINT4 w = 1;
  EXPECT_EQ(EncodeOne(OldBERSetUINT4, &w), "020101");
  (void)bad;
}
