// DER encoder: headers, the encoder's rules, SET ordering, streams, round
// trips of the structure templates, and allocation-failure sweeps.
#include <gtest/gtest.h>

#include <cstring>

#include "asn1_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace asntest;

namespace {

// Encodes through the allocating entry point and gives the result as hex, or "error" when the
// status is not 0. Tests that expect a failure pass status and ignore the string. The block is
// released here, so callers own nothing.
std::string EncodeHex(const ASN_TEMPLATE *t, void **values, int *status = nullptr) {
  ITEM out{};
  int s = ASN_EncodeAlloc(t, nullptr, values, &out);
  // ITEM out starts zeroed, so the release below has a defined pointer whichever way this call
  // ends.
  if (status != nullptr) *status = s;
  std::string h = s == 0 ? ToHex(out) : "error";
  T_free(out.data);
  return h;
}

// Encode-only template: the decode callbacks are null. values[0] is unused and values[1] must
// point to a UINT2, the type OldBERSetUINT2 takes.
const ASN_TEMPLATE SEQ_INT[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                                {INT, nullptr, OldBERSetUINT2, 1, nullptr},
                                {ASN_END, nullptr, nullptr, 0, nullptr}};

}  // namespace

// Header sizes change at 128, 256, 65536 and 0x1000000, so each case sits on one side of such a
// step. Up to 127 the length is a single octet; from 128 on, a first octet of 0x80 plus a count
// comes before it, so 128 gives 81 80 and 256 gives 82 01 00.
TEST(Encode, HeaderLengths) {
  unsigned char buf[8];
  unsigned int len = 0;
  struct {
    unsigned int contentsLen;
    const char *header;
  } cases[] = {{0, "0400"},
               {127, "047F"},
               {128, "048180"},
               {255, "0481FF"},
               {256, "04820100"},
               {65535, "0482FFFF"},
               {65536, "0483010000"},
               {0xFFFFFF, "0483FFFFFF"},
               {0x1000000, "048401000000"},
               {0xFFFFFFFF, "0484FFFFFFFF"}};
  for (auto &c : cases) {
    // Only the contents length is passed, no contents, so 0xFFFFFFFF can be tried without that
    // much data. The longest header here takes 6 of the 8 octets in buf.
    ASSERT_EQ(_A_EncodeType(buf, &len, sizeof buf, 0x04, nullptr, nullptr, c.contentsLen), 0);
    EXPECT_EQ(ToHex(buf, len), c.header);
  }
  // 128 octets of contents need the three-octet header 04 81 80, one more than the limit of 2.
  EXPECT_EQ(_A_EncodeType(buf, &len, 2, 0x04, nullptr, nullptr, 128), ASN_E_OUTPUT_LEN);
  // An identifier whose low five bits are all ones announces further tag octets, and none are
  // given.
  EXPECT_EQ(_A_EncodeType(buf, &len, 8, 0x1F, nullptr, nullptr, 1), ASN_E_BAD_ARG);
  // Tag number 128 in base 128: 0x81 carries a 1 with the continuation bit set, 0x00 ends it. Both
  // octets go between the identifier and the length.
  const unsigned char ext[] = {0x81, 0x00};
  ASSERT_EQ(_A_EncodeType(buf, &len, 8, 0x9F, ext, nullptr, 1), 0);
  EXPECT_EQ(ToHex(buf, len), "9F810001");

  unsigned char *out = nullptr;
  unsigned int outLen = 0;
  Bytes body(300, 0xAB);
  // 300 is 0x012C, so the header is 4 octets and the total 304. out is reused below, so each
  // successful result is freed before the next call overwrites the pointer.
  ASSERT_EQ(ASN_EncodeAnyAlloc(0x04, body.data(), 300, &out, &outLen), 0);
  EXPECT_EQ(outLen, 304u);
  EXPECT_EQ(ToHex(out, 4), "0482012C");
  T_free(out);
  EXPECT_EQ(ASN_EncodeAnyAlloc(0x1F, body.data(), 1, &out, &outLen), ASN_E_BAD_ARG);
  ASSERT_EQ(ASN_EncodeAnyExtendedAlloc(0x9F, ext, body.data(), 1, &out, &outLen), 0);
  EXPECT_EQ(ToHex(out, outLen), "9F810001AB");
  T_free(out);
}

TEST(Encode, Rules) {
  UINT2 five = 5;
  void *v[] = {nullptr, &five};
  EXPECT_EQ(EncodeHex(SEQ_INT, v), "3003020105");
  int s = 0;
  // Both slots are null. That is an error for the required INTEGER here, while the OPTIONAL one in
  // the next template is dropped, leaving an empty SEQUENCE.
  void *none[] = {nullptr, nullptr};
  EncodeHex(SEQ_INT, none, &s);
  EXPECT_EQ(s, ASN_E_NO_VALUE);
  const ASN_TEMPLATE opt[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                              {INT | ASN_OPTIONAL, nullptr, OldBERSetUINT2, 1, nullptr},
                              {ASN_END, nullptr, nullptr, 0, nullptr}};
  EXPECT_EQ(EncodeHex(opt, none), "3000");

  // Fixed buffer: one octet short gives 2050 and an output length of 0.
  unsigned char buf[5];
  // A starting value of 99 makes the later 0 prove that the failing call wrote the length.
  unsigned int len = 99;
  EXPECT_EQ(ASN_Encode(SEQ_INT, nullptr, v, buf, 4, &len), ASN_E_OUTPUT_LEN);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(ASN_Encode(SEQ_INT, nullptr, v, buf, 5, &len), 0);
  EXPECT_EQ(ToHex(buf, len), "3003020105");

  // A whole encoding in a slot is written verbatim.
  ITEM null = ASN_NullEncoding;
  const ASN_TEMPLATE any[] = {{ASN_ANY, nullptr, nullptr, 1, nullptr}};
  void *nv[] = {nullptr, &null};
  EXPECT_EQ(EncodeHex(any, nv), "0500");

  // The [0] tagged-constructed OPTIONAL entry without sub-entries is left out.
  Bytes oid = FromHex("2A864886F70D010101"), key = FromHex("3003020101");
  UINT2 version = 0;
  ITEM oidItem = Item(oid), keyItem = Item(key), params = ASN_NullEncoding;
  // The slots follow the template's indexes: version, OID, parameters, key, then null for [0]. The
  // inner SEQUENCE holds 11 + 2 = 13 octets (0D) and the outer one 3 + 15 + 7 = 25 (19).
  void *pki[] = {nullptr, &version, &oidItem, &params, &keyItem, nullptr};
  EXPECT_EQ(EncodeHex(PRIVATE_KEY_INFO, pki),
            ToHex(FromHex("3019 020100 300D 06092A864886F70D010101 0500 0405 3003020101")));

  // An OF entry without its iterator callback.
  const ASN_TEMPLATE ofNoCb[] = {{SEQ | ASN_OF, nullptr, nullptr, 0, nullptr},
                                 {INT, nullptr, OldBERSetUINT2, 1, nullptr}};
  // v does supply the INTEGER's value, so the refusal comes from the OF entry and not from an
  // empty slot.
  EncodeHex(ofNoCb, v, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);

  // Explicit wrappers: written around their entry; an OPTIONAL one around
  // nothing is left out.
  const ASN_TEMPLATE wrap[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                               {0xA0 | ASN_OPTIONAL, nullptr, nullptr, 0, nullptr},
                               {INT | ASN_OPTIONAL, nullptr, OldBERSetUINT2, 1, nullptr},
                               {ASN_END, nullptr, nullptr, 0, nullptr}};
  // The wrapper's length covers the whole INTEGER: A0 03 around 02 01 05, which makes 5 octets for
  // the SEQUENCE.
  EXPECT_EQ(EncodeHex(wrap, v), "3005A003020105");
  EXPECT_EQ(EncodeHex(wrap, none), "3000");
}

TEST(Encode, SetOfIsSortedAndOfIteratorBounds) {
  const ASN_TEMPLATE setOf[] = {{SET | ASN_OF, nullptr, IterNext, 1, nullptr},
                                {INT, nullptr, OldBERSetNonNegativeInteger, 2, nullptr}};
  Bytes a = FromHex("02"), b = FromHex("01"), c = FromHex("0100"), d = FromHex("80");
  ITEM src[] = {Item(a), Item(b), Item(c), Item(d)};
  ITEM cur{};
  IntIter it{src, 2, 0, &cur};
  // cur appears twice on purpose: IterNext copies the next source ITEM into it through it.cur, and
  // the element entry reads the same ITEM through slot 2. If the two differed, the elements would
  // not follow the iterator.
  void *v[] = {nullptr, &it, &cur};
  EXPECT_EQ(EncodeHex(setOf, v), "3106020101020102");
  // Encoding uses up the iterator, so it is rebuilt with next at 0 before each run. The value 80
  // gains a leading zero to stay non-negative, so the contents are 3 + 3 + 4 + 4 = 14 octets (0E).
  it = {src, 4, 0, &cur};
  // DER order: 02 01 01 < 02 01 02 < 02 02 00 80 < 02 02 01 00.
  EXPECT_EQ(EncodeHex(setOf, v),
            "310E02010102010202020080020201"
            "00");
  // With no sources, IterNext adds the end marker on its first call, and the empty SET is still
  // written.
  it = {src, 0, 0, &cur};
  EXPECT_EQ(EncodeHex(setOf, v), "3100");

  // A SET (not OF) is sorted as well; SEQUENCE OF keeps its order.
  const ASN_TEMPLATE set[] = {{SET, nullptr, nullptr, 0, nullptr},
                              {INT, nullptr, OldBERSetNonNegativeInteger, 1, nullptr},
                              {OCT, nullptr, OldBERSetContents, 2, nullptr},
                              {INT, nullptr, OldBERSetNonNegativeInteger, 3, nullptr},
                              {ASN_END, nullptr, nullptr, 0, nullptr}};
  ITEM i2 = Item(a), i1 = Item(b), o = Item(b);
  // Slot order gives 02 01 02, 04 01 01, 02 01 01; sorting moves the last one to the front.
  void *sv[] = {nullptr, &i2, &o, &i1};
  EXPECT_EQ(EncodeHex(set, sv), "3109020101020102040101");
  const ASN_TEMPLATE seqOf[] = {{SEQ | ASN_OF, nullptr, IterNext, 1, nullptr},
                                {INT, nullptr, OldBERSetNonNegativeInteger, 2, nullptr}};
  it = {src, 2, 0, &cur};
  EXPECT_EQ(EncodeHex(seqOf, v), "3006020102020101");

  // An iterator that never ends and yields nothing is stopped.
  auto stuck = [](ASN_EncodeCtx *, unsigned int, const unsigned char *, void *) { return 0; };
  const ASN_TEMPLATE stuckOf[] = {
      {SEQ | ASN_OF, nullptr, +stuck, 1, nullptr},
      {INT | ASN_OPTIONAL, nullptr, OldBERSetNonNegativeInteger, 2, nullptr}};
  // The element's slot is null and its entry is OPTIONAL, so each round produces nothing, and the
  // callback never adds the end marker. Without a check in the encoder this would loop for ever.
  void *sv2[] = {nullptr, &it, nullptr};
  int s = 0;
  EncodeHex(stuckOf, sv2, &s);
  EXPECT_EQ(s, ASN_E_BAD_ARG);
}

TEST(Encode, NestedSetsAndLongContents) {
  // SET { SET OF { two long octet strings }, INTEGER }: inner sorted first,
  // then the outer by the finished encodings; lengths over 127 and 255.
  const ASN_TEMPLATE t[] = {{SET, nullptr, nullptr, 0, nullptr},
                            {SET | ASN_OF, nullptr, IterNext, 1, nullptr},
                            {OCT, nullptr, OldBERSetContents, 2, nullptr},
                            {INT, nullptr, OldBERSetNonNegativeInteger, 3, nullptr},
                            {ASN_END, nullptr, nullptr, 0, nullptr}};
  Bytes big(300, 0x22), small(130, 0x11);
  // The longer string is given first, yet must come out second: 04 81 82 sorts before 04 82 01.
  ITEM src[] = {Item(big), Item(small)};
  ITEM cur{};
  IntIter it{src, 2, 0, &cur};
  Bytes seven = FromHex("07");
  ITEM i7 = Item(seven);
  void *v[] = {nullptr, &it, &cur, &i7};
  ITEM out{};
  ASSERT_EQ(ASN_EncodeAlloc(t, nullptr, v, &out), 0);
  // Inner contents: 3 + 130 for the short string and 4 + 300 for the long one, 437 octets (01B5).
  // The outer SET adds the inner 4-octet header and the 3-octet INTEGER, 444 (01BC). The INTEGER
  // leads because 02 sorts before 31.
  Bytes expect = FromHex("318201BC 020107 318201B5 048182");
  expect.insert(expect.end(), 130, 0x11);
  Bytes tail = FromHex("0482012C");
  expect.insert(expect.end(), tail.begin(), tail.end());
  expect.insert(expect.end(), 300, 0x22);
  EXPECT_EQ(ToHex(out), ToHex(expect));
  T_free(out.data);
}

namespace {
// Output stream for the encoder. Only the address of this object is handed over, so the callback
// table is reached through it; keep ops as the first member.
struct Collect {
  const ASN_OutputStreamOps *ops;
  Bytes bytes;
  int writes;
};
// Appends a copy of each piece and counts the calls. Returning 0 reports success to the encoder.
int CollectWrite(void *stream, const unsigned char *p, unsigned int n) {
  auto *c = static_cast<Collect *>(stream);
  c->bytes.insert(c->bytes.end(), p, p + n);
  ++c->writes;
  return 0;
}
const ASN_OutputStreamOps kCollectOps = {CollectWrite};
}  // namespace

TEST(Encode, IndefiniteToStream) {
  const ASN_TEMPLATE t[] = {{SEQ | ASN_INDEFINITE, nullptr, nullptr, 0, nullptr},
                            {INT, nullptr, OldBERSetUINT2, 1, nullptr},
                            {OCT, nullptr, OldBERSetContents, 2, nullptr},
                            {ASN_END, nullptr, nullptr, 0, nullptr}};
  UINT2 five = 5;
  Bytes data = FromHex("AABB");
  ITEM d = Item(data);
  void *v[] = {nullptr, &five, &d};
  Collect c{&kCollectOps, {}, 0};
  ASSERT_EQ(ASN_EncodeToStream(t, nullptr, v, &c), 0);
  EXPECT_EQ(ToHex(c.bytes),
            "3080020105"
            "0402AABB"
            "0000");
  // The count matches the opening header, the two elements and the end mark, so splitting or
  // merging writes shows up here even when the octets stay the same.
  EXPECT_EQ(c.writes, 4);
  // Our decoder reads it back.
  ITEM n{}, o{};
  // The decoded ITEMs point into c.bytes, which must not change until they have been compared.
  void *dv[] = {nullptr, &n, &o};
  const ASN_TEMPLATE dt[] = {{SEQ, nullptr, nullptr, 0, nullptr},
                             {INT, OldBERGetCanonicalInteger, nullptr, 1, nullptr},
                             {OCT, OldBERGetContents, nullptr, 2, nullptr},
                             {ASN_END, nullptr, nullptr, 0, nullptr}};
  ASSERT_EQ(ASN_Decode(dt, nullptr, c.bytes.data(), static_cast<unsigned int>(c.bytes.size()),
                       nullptr, dv),
            0);
  EXPECT_EQ(ToHex(n), "05");
  EXPECT_EQ(ToHex(o), "AABB");
  // The allocating stream takes one element only.
  ITEM out{};
  EXPECT_EQ(ASN_EncodeAlloc(t, nullptr, v, &out), ASN_E_BAD_ARG);
  // The failed call leaves no block, so there is nothing to free.
  EXPECT_EQ(out.data, nullptr);
  EXPECT_EQ(out.len, 0u);
}

// The mixed template: explicit, implicit, SET OF, tagged SEQUENCE OF and a
// DEFAULT boolean, encoded and decoded back.
TEST(Encode, MixedRoundTrip) {
  Bytes a = FromHex("0100"), b = FromHex("00FF"), c = FromHex("CAFE"), s1 = FromHex("03"),
        s2 = FromHex("01"), q1 = FromHex("80"), q2 = FromHex("00");
  ITEM ai = Item(a), bi = Item(b), ci = Item(c);
  ITEM setSrc[] = {Item(s1), Item(s2)}, seqSrc[] = {Item(q1), Item(q2)};
  ITEM setCur{}, seqCur{};
  // Each OF entry has its own iterator and current ITEM, so the two repetitions do not disturb
  // each other.
  IntIter setIt{setSrc, 2, 0, &setCur}, seqIt{seqSrc, 2, 0, &seqCur};
  int flag = 1;
  void *ev[] = {nullptr, &ai, &bi, &ci, &setIt, &setCur, &seqIt, &seqCur, &flag};
  ITEM out{};
  ASSERT_EQ(ASN_EncodeAlloc(MIXED, nullptr, ev, &out), 0);
  EXPECT_EQ(
      ToHex(out),
      ToHex(FromHex(
          "3022 A004020201 00 8102 00FF 0402CAFE 3106 020101 020103 A207 02020080 020100 0101FF")));

  ITEM da{}, db{}, dc{};
  IntList setL{}, seqL{};
  int dflag = 0;
  // Decoding uses the slots differently: the iterator slots 4 and 6 stay null, and the collecting
  // lists sit in the element slots 5 and 7.
  void *dv[] = {nullptr, &da, &db, &dc, nullptr, &setL, nullptr, &seqL, &dflag};
  unsigned int used = 0;
  ASSERT_EQ(ASN_Decode(MIXED, nullptr, out.data, out.len, &used, dv), 0);
  EXPECT_EQ(used, out.len);
  EXPECT_EQ(ToHex(da), "0100");
  // The leading zero that kept 00FF non-negative is dropped on decoding. By the same rule the
  // INTEGER 0 comes back with length 0, as checked for seqL.items[1].
  EXPECT_EQ(ToHex(db), "FF");
  EXPECT_EQ(ToHex(dc), "CAFE");
  ASSERT_EQ(setL.n, 2u);
  // The source order was 03, 01; the SET OF comes back sorted, while the SEQUENCE OF below keeps
  // 80 first.
  EXPECT_EQ(ToHex(setL.items[0]), "01");
  ASSERT_EQ(seqL.n, 2u);
  EXPECT_EQ(ToHex(seqL.items[0]), "80");
  EXPECT_EQ(seqL.items[1].len, 0u);
  EXPECT_EQ(dflag, 1);
  // Freed only after the comparisons, because the decoded ITEMs point into this block.
  T_free(out.data);

  // Without the optional parts: no [0], no boolean (DEFAULT FALSE).
  setIt = {setSrc, 0, 0, &setCur};
  seqIt = {seqSrc, 0, 0, &seqCur};
  flag = 0;
  // A null slot 1 removes the [0] wrapper together with its INTEGER. The two OF entries are not
  // OPTIONAL, so they remain as 31 00 and A2 00.
  void *ev2[] = {nullptr, nullptr, &bi, &ci, &setIt, &setCur, &seqIt, &seqCur, &flag};
  ASSERT_EQ(ASN_EncodeAlloc(MIXED, nullptr, ev2, &out), 0);
  EXPECT_EQ(ToHex(out), ToHex(FromHex("300C 8102 00FF 0402CAFE 3100 A200")));
  // da still points into the freed encoding and the lists still hold their counts, so all are
  // reset before the second decode.
  da = {nullptr, 0};
  dflag = 0;
  setL.n = seqL.n = 0;
  ASSERT_EQ(ASN_Decode(MIXED, nullptr, out.data, out.len, &used, dv), 0);
  EXPECT_EQ(da.data, nullptr);
  EXPECT_EQ(dflag, 0);
  EXPECT_EQ(setL.n + seqL.n, 0u);
  T_free(out.data);
}

// Every allocation failure gives the memory code (518 once mapped) and
// leaves nothing behind; contents copies are cleared before release.
TEST(Encode, AllocationFailureSweep) {
  // No other block in this encoding should have 37 octets; the clearing check below finds the copy
  // by that size.
  Bytes secret(37, 0x5A);
  Bytes a = FromHex("0100"), b = FromHex("00FF");
  ITEM ai = Item(a), bi = Item(b), ci = Item(secret);
  Bytes big[14];
  ITEM setSrc[14];
  for (int i = 0; i < 14; ++i) {
    big[i] = Bytes(1, static_cast<unsigned char>(i + 1));
    // The ITEM points into big[i], so the vector is filled first and must not change afterwards.
    setSrc[i] = Item(big[i]);
  }
  ITEM setCur{}, seqCur{};
  IntIter setIt{}, seqIt{};
  int flag = 1;
  void *ev[] = {nullptr, &ai, &bi, &ci, &setIt, &setCur, &seqIt, &seqCur, &flag};
  long base = vktest::LiveBlocks();
  long failures = vktest::ForEachFailingAllocation([&](long) {
    // A failed run can stop with the iterators partly advanced, so every run starts them afresh.
    setIt = {setSrc, 14, 0, &setCur};
    seqIt = {setSrc, 14, 0, &seqCur};
    ITEM out{};
    int s = ASN_EncodeAlloc(MIXED, nullptr, ev, &out);
    // Success leaves one block more than before, the result itself; a failure must leave none.
    EXPECT_EQ(vktest::LiveBlocks() - base, s == 0 ? 1 : 0);
    if (s != 0) {
      EXPECT_EQ(_A_VeskaError(s), VK_ERR_MEMORY) << s;
      EXPECT_EQ(out.data, nullptr);
    }
    T_free(out.data);
    return s == 0;
  });
  // Guards against a sweep that passes because no allocation was ever made to fail.
  EXPECT_GT(failures, 10);
  EXPECT_EQ(vktest::LiveBlocks(), base);

  // Clearing: the 37-octet copy of the secret is zeroed when released.
  vktest::ResetCounts();
  setIt = {setSrc, 14, 0, &setCur};
  seqIt = {setSrc, 14, 0, &seqCur};
  ITEM out{};
  ASSERT_EQ(ASN_EncodeAlloc(MIXED, nullptr, ev, &out), 0);
  int copies = 0;
  for (const auto &f : vktest::Freed()) {
    if (f.size == 37) {
      ++copies;
      EXPECT_TRUE(f.cleared);
    }
  }
  // Exactly one match also proves that the clearing check in the loop ran. The result is freed
  // later, so it is not in the list.
  EXPECT_EQ(copies, 1);
  T_free(out.data);

  // The fixed-buffer entry point too.
  failures = vktest::ForEachFailingAllocation([&](long) {
    setIt = {setSrc, 3, 0, &setCur};
    seqIt = {setSrc, 3, 0, &seqCur};
    // The encoding takes 76 octets with three elements per list, so a lack of room cannot be the
    // cause of a failure.
    unsigned char buf[200];
    unsigned int len = 7;
    int s = ASN_Encode(MIXED, nullptr, ev, buf, sizeof buf, &len);
    // The caller owns the buffer, so even a successful run must leave no block behind.
    EXPECT_EQ(vktest::LiveBlocks(), base);
    if (s != 0) {
      EXPECT_EQ(_A_VeskaError(s), VK_ERR_MEMORY) << s;
      EXPECT_EQ(len, 0u);
    }
    return s == 0;
  });
  EXPECT_GT(failures, 3);
}
