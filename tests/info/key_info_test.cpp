// Key-info types: raw and DES keys with parity and weak-key checks, RSA and
// DSA keys, the full RSA private form, forms made on request and cached,
// refused forms not cached, and the integer copy under them all.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "info/info_copy.h"
#include "info/key_info.h"
#include "support/key_fixture.h"
#include "support/dsa_fips_example.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the bytes out, so comparisons go by value and stay valid after the caller's buffer or the
// key changes. A null pointer with length 0 gives an empty vector.
Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }
// For forms returned as a bare pointer: the length is not stored with them, so the test must
// supply the one its type implies.
Bytes Of(const void *p, std::size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  return Bytes(b, b + n);
}

// A key with odd parity in every byte and none of them weak.
const unsigned char kGoodDES[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                    0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10,
                                    0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};

using KeyInfo = vktest::KeyObjectTest;

}  // namespace

// ---- Raw and DES keys -----------------------------------------------------------

TEST_F(KeyInfo, RawKeysAreCopiedAndCachedAsTheirItemToo) {
  // A fixed-length type and the number of bytes its form holds; caller buffers are always 24
  // bytes, of which the shorter types use the first 8.
  struct Case {
    VK_KEY_INFO_SELECTOR selector;
    unsigned int len;
  } cases[] = {
      {KI_8Byte, 8}, {KI_24Byte, 24}, {KI_DES8, 8}, {KI_DES8Strong, 8}, {KI_DES24Strong, 24}};
  for (const Case &c : cases) {
    const KeyInfoType *type;
    // A selector called directly hands back its type description; here it is needed just for the
    // name shown in failure traces.
    ASSERT_EQ(c.selector(&type), 1);
    SCOPED_TRACE(type->name);
    Renew();
    unsigned char caller[24];
    std::memcpy(caller, kGoodDES, sizeof caller);
    ASSERT_EQ(VK_SetKeyInfo(key_, c.selector, caller), 0);
    // Wiping the source before reading back proves that the key holds its own copy and not the
    // caller's address.
    std::memset(caller, 0, sizeof caller);
    void *got, *item;
    ASSERT_EQ(VK_GetKeyInfo(&got, key_, c.selector), 0);
    EXPECT_EQ(Of(got, c.len), Of(kGoodDES, c.len));
    ASSERT_EQ(VK_GetKeyInfo(&item, key_, KI_Item), 0);
    // Equal pointers show that the item form describes the block already held, not a second copy
    // of the key bytes.
    EXPECT_EQ(static_cast<ITEM *>(item)->data, got);
    EXPECT_EQ(static_cast<ITEM *>(item)->len, c.len);
    // A key takes its info once; setting it again is refused even with the same type and the same
    // bytes.
    EXPECT_EQ(VK_SetKeyInfo(key_, c.selector, kGoodDES), VK_ERR_KEY_INFO_SET);
    // The other type is picked so that it differs from the one set. The record is null, yet the
    // answer is "already set" and not "bad format", so the state of the key is tested before the
    // record.
    EXPECT_EQ(VK_SetKeyInfo(key_, c.selector == KI_8Byte ? KI_24Byte : KI_8Byte, nullptr),
              VK_ERR_KEY_INFO_SET);
    Renew();
    // On a fresh key the same null record is a format error, and the refusal leaves no entry
    // behind.
    EXPECT_EQ(VK_SetKeyInfo(key_, c.selector, nullptr), VK_ERR_KEY_INFO_FORMAT);
    EXPECT_EQ(Pairs(), 0u);
  }
  // A null pointer is bad only when the length claims bytes: length 3 is refused, length 0 is a
  // valid empty item. The refused sets before it left the key unset, so no renewal is needed in
  // between.
  ITEM bad = {nullptr, 3};
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_Item, &bad), VK_ERR_KEY_INFO_FORMAT);
  ITEM empty = {nullptr, 0};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &empty), 0);
}

TEST_F(KeyInfo, DESTypesForceOddParityOnTheirCopy) {
  // Every byte with even parity: each low bit must flip.
  unsigned char even[24];
  // The parity bit of a DES key byte is its lowest, so flipping it turns odd parity into even:
  // 0x01 becomes 0x00, 0x23 becomes 0x22. Forcing odd parity must restore exactly the original
  // bytes.
  for (int i = 0; i < 24; ++i) even[i] = kGoodDES[i] ^ 1;
  for (VK_KEY_INFO_SELECTOR selector : {KI_DES8, KI_DES8Strong, KI_DES24Strong}) {
    Renew();
    ASSERT_EQ(VK_SetKeyInfo(key_, selector, even), 0);
    void *item;
    ASSERT_EQ(VK_GetKeyInfo(&item, key_, KI_Item), 0);
    // The item's own length, 8 or 24, selects how much is compared, so the check covers all thirds
    // for the 24-byte type.
    EXPECT_EQ(Of(*static_cast<ITEM *>(item)), Of(kGoodDES, static_cast<ITEM *>(item)->len));
  }
  // The raw types keep the bytes as given.
  Renew();
  // Raw keys may not be DES keys at all, so their low bits have to survive unchanged.
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_8Byte, even), 0);
  void *got;
  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_8Byte), 0);
  EXPECT_EQ(Of(got, 8), Of(even, 8));
}

// Weakness is judged on the copy after parity is forced, which means key bytes have already been
// allocated when the refusal comes. The test therefore follows that block as well as the status.
TEST_F(KeyInfo, WeakKeysAreRefusedOnlyByTheStrongTypes) {
  const unsigned char weak[8] = {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01};
  const unsigned char zeros[8] = {};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_DES8, weak), 0);

  for (const unsigned char *key : {weak, zeros}) {
    Renew();
    // Resetting here limits the list of freed blocks to those released by the one refused call
    // below.
    vktest::ResetCounts();
    long before = vktest::LiveBlocks();
    // Zeros become the first weak key once parity is forced.
    EXPECT_EQ(VK_SetKeyInfo(key_, KI_DES8Strong, key), VK_ERR_WEAK_KEY);
    EXPECT_EQ(Pairs(), 0u) << "nothing kept";
    EXPECT_EQ(vktest::LiveBlocks(), before);
    // The single freed block is the rejected 8-byte copy. It must be wiped as well as released,
    // since a refused key is still secret material.
    ASSERT_EQ(vktest::Freed().size(), 1u);
    EXPECT_EQ(vktest::Freed()[0].size, 8u);
    EXPECT_TRUE(vktest::Freed()[0].cleared);
  }

  // A semi-weak second third refuses the whole triple-DES key.
  for (int third = 0; third < 3; ++third) {
    // Each pass replaces one third, at offset 0, 8 or 16, with table entry 4, 6 or 8 and leaves
    // the other two strong. A check that looked at just the first third would pass the last two
    // cases.
    unsigned char triple[24];
    std::memcpy(triple, kGoodDES, 24);
    std::memcpy(triple + 8 * third, weak_keys[4 + 2 * third], 8);
    Renew();
    long before = vktest::LiveBlocks();
    EXPECT_EQ(VK_SetKeyInfo(key_, KI_DES24Strong, triple), VK_ERR_WEAK_KEY) << third;
    EXPECT_EQ(Pairs(), 0u);
    EXPECT_EQ(vktest::LiveBlocks(), before);
  }
}

// Covers keys set as a plain item, where a fixed-length form exists only once it is asked for and
// only if the item's length fits it exactly.
TEST_F(KeyInfo, FormsAreMadeFromTheItemAndCached) {
  unsigned char bytes[24];
  std::memcpy(bytes, kGoodDES, 24);
  ITEM eight = {bytes, 8}, seven = {bytes, 7}, twentyFour = {bytes, 24};
  void *first, *second;

  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &eight), 0);
  ASSERT_EQ(VK_GetKeyInfo(&first, key_, KI_8Byte), 0);
  ASSERT_EQ(VK_GetKeyInfo(&second, key_, KI_8Byte), 0);
  // The same address twice means the second request was answered from the cache; callers may keep
  // the pointer while the key lives.
  EXPECT_EQ(first, second);
  ASSERT_EQ(VK_GetKeyInfo(&first, key_, KI_DES8Strong), 0);
  EXPECT_EQ(Of(first, 8), Of(kGoodDES, 8));
  // Eight bytes are not stretched or repeated to make a 24-byte key; the length must match.
  EXPECT_EQ(VK_GetKeyInfo(&first, key_, KI_24Byte), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(VK_GetKeyInfo(&first, key_, KI_DES24Strong), VK_ERR_WRONG_KEY_INFO);

  Renew();
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &seven), 0);
  EXPECT_EQ(VK_GetKeyInfo(&first, key_, KI_8Byte), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(VK_GetKeyInfo(&first, key_, KI_DES8), VK_ERR_WRONG_KEY_INFO);
  // The one remaining pair is the item itself. A cached failure would add a second one here.
  EXPECT_EQ(Pairs(), 1u) << "nothing cached for a refused form";

  Renew();
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &twentyFour), 0);
  ASSERT_EQ(VK_GetKeyInfo(&first, key_, KI_DES24Strong), 0);
  EXPECT_NE(first, static_cast<void *>(bytes)) << "the form is the key's copy";
  EXPECT_EQ(Of(first, 24), Of(kGoodDES, 24));
}

// Making a form differs from setting one: a set repairs parity on its copy, while a form made from
// existing bytes refuses bad parity and leaves the bytes alone.
TEST_F(KeyInfo, ARefusedFormIsNotCachedButItsSourceIs) {
  unsigned char bytes[24];
  std::memcpy(bytes, kGoodDES, 24);
  // 0xAB has five bits set; flipping the lowest gives 0xAA with four, so this byte alone breaks
  // odd parity.
  bytes[5] ^= 1;  // bad parity in the first third
  ITEM eight = {bytes, 8};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &eight), 0);
  void *out;
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES8), VK_ERR_WRONG_KEY_INFO);
  // The request goes through the raw 8-byte form, which has no parity rule, so that step succeeds
  // and stays cached although the DES form after it is refused.
  EXPECT_EQ(Pairs(), 2u) << "the item and the 8-byte form";
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES8), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES8Strong), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(Pairs(), 2u);

  // The made strong forms check, in order, parity of every third and then
  // weakness of every third.
  struct Case {
    // Thirds are numbered 0 to 2, and -1 leaves that defect out. The last row settles the order:
    // third 0 is weak and third 2 has bad parity, and the parity result wins although the weak
    // third comes first.
    int weakThird, badParityThird, expected;
  } cases[] = {{-1, -1, 0}, {-1, 2, 542}, {0, -1, 546}, {2, -1, 546}, {0, 2, 542}};
  for (const Case &c : cases) {
    std::memcpy(bytes, kGoodDES, 24);
    if (c.weakThird >= 0) std::memcpy(bytes + 8 * c.weakThird, weak_keys[3], 8);
    // Applied after the weak key is copied in, so both defects can be present. For third 2 this is
    // byte 17, where 0x34 with three bits set becomes 0x35 with four.
    if (c.badParityThird >= 0) bytes[8 * c.badParityThird + 1] ^= 1;
    Renew();
    ITEM item = {bytes, 24};
    ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &item), 0);
    // Counted after the set, so the difference below is purely what the request adds: the raw
    // 24-byte form plus the strong form on success, the raw form alone on refusal.
    unsigned int pairs = Pairs();
    EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES24Strong), c.expected);
    EXPECT_EQ(Pairs(), pairs + (c.expected == 0 ? 2u : 1u));
  }
  // A weak 8-byte item: the DES8 form is made, the strong one refused.
  std::memcpy(bytes, weak_keys[7], 8);
  Renew();
  // The item still points at the shared buffer, so it now describes the weak key just copied
  // there, not the bytes with bad parity from the start of the test.
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_Item, &eight), 0);
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES8Strong), VK_ERR_WEAK_KEY);
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_DES8), 0);
}

TEST(DESParity, SetAndCheck) {
  // Bytes on both sides of the rule: 0x00, 0x03 and 0xFF have an even number of bits set and
  // change to 0x01, 0x02 and 0xFE; the other five are already odd and must not move.
  unsigned char key[8] = {0x00, 0x01, 0x02, 0x03, 0x7F, 0x80, 0xFE, 0xFF};
  const unsigned char odd[8] = {0x01, 0x01, 0x02, 0x02, 0x7F, 0x80, 0xFE, 0xFE};
  Bytes before = Of(key, 8);
  EXPECT_EQ(CheckDESParity(key), VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(Of(key, 8), before) << "the check leaves the key as it was";
  SetDESParity(key);
  EXPECT_EQ(Of(key, 8), Of(odd, 8));
  EXPECT_EQ(CheckDESParity(key), 0);
  // The table's own entries carry odd parity, so the weak-key cases above cannot be refused for
  // parity by mistake.
  for (const auto &weak : weak_keys) {
    EXPECT_EQ(CheckDESParity(weak), 0);
    EXPECT_EQ(DESIsWeakKey(weak), VK_ERR_WEAK_KEY);
  }
  EXPECT_EQ(DESIsWeakKey(kGoodDES), 0);
}

// ---- Integers -------------------------------------------------------------------

TEST(IntegerCopy, LeadingZerosAreDroppedAndFailuresKeepEarlierCopies) {
  // Only zeros in front go: the two leading ones are dropped and the trailing one stays, giving 12
  // 00. Losing the last byte would change the value, not just its encoding.
  unsigned char a[] = {0x00, 0x00, 0x12, 0x00};
  unsigned char zeros[] = {0x00, 0x00, 0x00};
  unsigned char c[] = {0x80};
  DSAParams from = {{a, 4}, {zeros, 3}, {c, 1}};
  DSAParams to = {};
  // The copy finds its integers by their offsets in the record, so one routine serves every record
  // type made of items. Source and target must share the same layout.
  const std::size_t offsets[] = {offsetof(DSAParams, p), offsetof(DSAParams, q),
                                 offsetof(DSAParams, g)};
  long baseline = vktest::LiveBlocks();
  VK_MemoryPool pool;
  VK_MemoryPoolConstructor(&pool);
  ASSERT_EQ(AllocAndCopyIntegerItems(&to, &from, offsets, 3, &pool), 0);
  EXPECT_EQ(Of(to.p), (Bytes{0x12, 0x00}));
  EXPECT_EQ(to.q.len, 0u);
  EXPECT_NE(to.q.data, nullptr) << "an empty integer still owns a block";
  // A set top bit gets no zero byte in front; these are plain unsigned magnitudes.
  EXPECT_EQ(Of(to.g), (Bytes{0x80}));
  // One block for each integer, the empty one included.
  EXPECT_EQ(pool.count, 3u);

  // The second copy fails: the first stays in the pool.
  VK_MemoryPoolReset(&pool);
  DSAParams partial = {};
  // The setting counts from 0, so 1 lets the first allocation through and fails the second; -1
  // turns the failures off again.
  vktest::FailAllocation(1);
  EXPECT_EQ(AllocAndCopyIntegerItems(&partial, &from, offsets, 3, &pool), VK_ERR_MEMORY);
  vktest::FailAllocation(-1);
  EXPECT_NE(partial.p.data, nullptr);
  // A failed call does not undo its earlier copies. The pool still owns them, so the caller has to
  // reset or destroy the pool, as the end of this test does.
  EXPECT_NE(VK_MemoryPoolFindAllocedObject(&pool, partial.p.data), nullptr);
  VK_MemoryPoolDestructor(&pool);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

TEST(ItemEqual, LengthAndBytes) {
  unsigned char x[] = {1, 2, 3}, y[] = {1, 2, 3}, z[] = {1, 2, 4};
  // Item d shares x's address but is shorter, so it must differ from a. Items e0 and e1 have
  // different addresses, one of them null, yet are equal because both are empty.
  ITEM a = {x, 3}, b = {y, 3}, c = {z, 3}, d = {x, 2}, e0 = {nullptr, 0}, e1 = {y, 0};
  EXPECT_EQ(VK_ItemEqual(&a, &b), 1);
  EXPECT_EQ(VK_ItemEqual(&a, &c), 0);
  EXPECT_EQ(VK_ItemEqual(&a, &d), 0);
  EXPECT_EQ(VK_ItemEqual(&e0, &e1), 1);
}

// ---- RSA and DSA keys -------------------------------------------------------------

namespace {

// A toy private key; the values need only be distinct and non-zero-led,
// except where a case puts zeros in front.
// DSA keys must carry a real group: the FIPS 186-2 example's.
template <std::size_t N>
ITEM FipsItem(const unsigned char (&bytes)[N]) {
  // ITEM holds a non-const pointer, hence the cast; the item serves only as input to be copied.
  // The length comes from the array's type and so cannot drift from the data.
  return ITEM{const_cast<unsigned char *>(bytes), static_cast<unsigned int>(N)};
}

// The items in info point into this object's own arrays. Clearing an array therefore changes what
// info describes, and a copied object would still point at the arrays of the one it was copied
// from.
struct PrivateKey {
  unsigned char n[65], e[3], d[64], p[32], q[32], dp[32], dq[32], qinv[32];
  RSAPrivateKeyInfo info;
  PrivateKey() {
    // The sum wraps modulo 256 and the low bit is then set, so no byte is zero and no component
    // loses a leading byte. Seed 0xB1 gives B1, B5, B7 and so on, the same for every instance.
    auto fill = [](unsigned char *b, unsigned int len, unsigned char seed) {
      for (unsigned int i = 0; i < len; ++i) b[i] = static_cast<unsigned char>(seed + 3 * i) | 1;
    };
    n[0] = 0x00;  // a leading zero the copy drops
    fill(n + 1, 64, 0xB1);
    // The bytes 01 00 01 are 65537; the zero in the middle must survive the dropping of leading
    // zeros.
    e[0] = 0x01, e[1] = 0x00, e[2] = 0x01;
    fill(d, 64, 0x45);
    fill(p, 32, 0xE3);
    fill(q, 32, 0xC7);
    fill(dp, 32, 0x21);
    fill(dq, 32, 0x37);
    fill(qinv, 32, 0x59);
    info = {{n, 65}, {e, 3}, {d, 64}, {p, 32}, {q, 32}, {dp, 32}, {dq, 32}, {qinv, 32}};
  }
};

// The modulus is compared from its second byte because the stored copy has lost the leading zero;
// the other components keep their full length.
void ExpectSamePrivate(const RSAPrivateKeyInfo &got, const PrivateKey &want) {
  EXPECT_EQ(Of(got.modulus), Of(want.n + 1, 64));
  EXPECT_EQ(Of(got.publicExponent), Of(want.e, 3));
  EXPECT_EQ(Of(got.privateExponent), Of(want.d, 64));
  EXPECT_EQ(Of(got.prime1), Of(want.p, 32));
  EXPECT_EQ(Of(got.prime2), Of(want.q, 32));
  EXPECT_EQ(Of(got.exponent1), Of(want.dp, 32));
  EXPECT_EQ(Of(got.exponent2), Of(want.dq, 32));
  EXPECT_EQ(Of(got.coefficient), Of(want.qinv, 32));
}

}  // namespace

TEST_F(KeyInfo, RSAPublicKeyDropsLeadingZeros) {
  unsigned char modulus[65];
  modulus[0] = 0;
  // Runs from 0x81 to 0xC0 without a zero, so exactly one byte, the first, is dropped.
  for (int i = 1; i < 65; ++i) modulus[i] = static_cast<unsigned char>(0x80 + i);
  unsigned char zeros[3] = {0, 0, 0};
  RSAPublicKeyInfo info = {{modulus, 65}, {zeros, 3}};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_RSAPublic, &info), 0);
  // Taken before the caller's buffer is overwritten; otherwise the expected value would change
  // with it.
  Bytes expected = Of(modulus + 1, 64);
  std::memset(modulus, 0xEE, sizeof modulus);
  void *got;
  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_RSAPublic), 0);
  const auto *copy = static_cast<const RSAPublicKeyInfo *>(got);
  EXPECT_EQ(Of(copy->modulus), expected);
  EXPECT_EQ(copy->publicExponent.len, 0u) << "an exponent of zeros is stored empty";
  // A public key holds no private form.
  EXPECT_EQ(VK_GetKeyInfo(&got, key_, KI_PKCS_RSAPrivate), VK_ERR_WRONG_KEY_INFO);
  ITEM m;
  // The direct reader of the full form fails in the same way as the selector, even when just the
  // modulus is asked for.
  EXPECT_EQ(GetFullPrivateKeyInfo(&m, nullptr, nullptr, nullptr, nullptr, nullptr, key_),
            VK_ERR_WRONG_KEY_INFO);

  Renew();
  info = {{nullptr, 4}, {zeros, 3}};
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_RSAPublic, &info), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_RSAPublic, nullptr), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(Pairs(), 0u);
}

TEST_F(KeyInfo, RSAPrivateKeyCachesItsFullFormAndMakesThePublicOne) {
  PrivateKey key;
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_PKCS_RSAPrivate, &key.info), 0);
  // Filling is deterministic, so a second instance serves as the reference once arrays of the
  // first have been wiped.
  PrivateKey unchanged;
  std::memset(key.n, 0, sizeof key.n);
  std::memset(key.p, 0, sizeof key.p);

  void *got;
  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_PKCS_RSAPrivate), 0);
  const auto *priv = static_cast<const RSAPrivateKeyInfo *>(got);
  ExpectSamePrivate(*priv, unchanged);

  // The full form addresses the blocks of the record that was set.
  void *fullForm;
  // The full form has no selector here and is reached through its type object.
  ASSERT_EQ(VK_KeyGetInfo(key_, &fullForm, &KITFullPrivate), 0);
  const auto *full = static_cast<const FullPrivateKey *>(fullForm);
  EXPECT_EQ(full->modulus.data, priv->modulus.data);
  EXPECT_EQ(full->prime[1].data, priv->prime2.data);
  EXPECT_EQ(full->coefficient.data, priv->coefficient.data);

  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_RSAPublic), 0);
  const auto *pub = static_cast<const RSAPublicKeyInfo *>(got);
  // The public form is a new record over the same blocks: its modulus has the address the full
  // form uses. It is therefore valid only as long as the key that owns them.
  EXPECT_EQ(pub->modulus.data, full->modulus.data);
  EXPECT_EQ(Of(pub->modulus), Of(unchanged.n + 1, 64));
  EXPECT_EQ(Of(pub->publicExponent), Of(unchanged.e, 3));
  void *again;
  ASSERT_EQ(VK_GetKeyInfo(&again, key_, KI_RSAPublic), 0);
  EXPECT_EQ(again, got);

  // DSA forms are not made from RSA keys.
  EXPECT_EQ(VK_GetKeyInfo(&got, key_, KI_DSAPublic), VK_ERR_WRONG_KEY_INFO);
}

TEST_F(KeyInfo, TheFullFormCannotBeSetDirectly) {
  PrivateKey key;
  // The full form only holds addresses of blocks owned elsewhere, so it is derived or cached
  // through its own function and refused as a type to set.
  EXPECT_EQ(VK_KeySetInfo(key_, &KITFullPrivate, &key.info), VK_ERR_ALG_OPERATION);
  EXPECT_EQ(Pairs(), 0u);
  DSAKeyInfo dsa = {{key.d, 20},
                    FipsItem(vktest::fips186::kP),
                    FipsItem(vktest::fips186::kQ),
                    FipsItem(vktest::fips186::kG)};
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_DSAPrivate, &dsa), 0);
  void *got;
  EXPECT_EQ(VK_KeyGetInfo(key_, &got, &KITFullPrivate), VK_ERR_WRONG_KEY_INFO);
}

TEST_F(KeyInfo, FullFormComponentsAreCheckedAsTheyAreCopiedOut) {
  PrivateKey key;
  // Only the modulus and the two exponents.
  ASSERT_EQ(CacheFullPrivateKey(key_, &key.info.modulus, &key.info.publicExponent,
                                &key.info.privateExponent, nullptr, nullptr, nullptr),
            0);
  ITEM n = {}, e = {}, primes[2] = {};
  ASSERT_EQ(GetFullPrivateKeyInfo(&n, &e, nullptr, nullptr, nullptr, nullptr, key_), 0);
  // Unlike the key types, this cache call keeps the caller's addresses, leading zero included. The
  // caller's buffers must outlive the key's use of them.
  EXPECT_EQ(n.data, key.n);
  EXPECT_EQ(e.data, key.e);
  n = {};
  // A null output means "not wanted" and is skipped, but a component that is asked for must exist.
  // The primes were never given, so the call fails after the modulus has been written; callers
  // must not read outputs as complete on failure.
  EXPECT_EQ(GetFullPrivateKeyInfo(&n, nullptr, nullptr, primes, nullptr, nullptr, key_),
            VK_ERR_WRONG_KEY_INFO);
  EXPECT_EQ(n.data, key.n) << "outputs before the absent one are written";
  EXPECT_EQ(primes[0].data, nullptr);
  void *got;
  EXPECT_EQ(VK_GetKeyInfo(&got, key_, KI_PKCS_RSAPrivate), VK_ERR_WRONG_KEY_INFO);
  // The public form needs just the modulus and public exponent, so it succeeds where the private
  // form, which needs all eight components, was refused.
  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_RSAPublic), 0);

  // With every component the private form is made too.
  Renew();
  // Index 0 belongs to the first prime and index 1 to the second in both arrays; mixing them would
  // pair a prime with the other one's exponent.
  ITEM pq[2] = {key.info.prime1, key.info.prime2},
       dpq[2] = {key.info.exponent1, key.info.exponent2};
  ASSERT_EQ(CacheFullPrivateKey(key_, &key.info.modulus, &key.info.publicExponent,
                                &key.info.privateExponent, pq, dpq, &key.info.coefficient),
            0);
  ASSERT_EQ(VK_GetKeyInfo(&got, key_, KI_PKCS_RSAPrivate), 0);
  const auto *made = static_cast<const RSAPrivateKeyInfo *>(got);
  EXPECT_EQ(made->prime2.data, key.q);
  EXPECT_EQ(made->exponent1.data, key.dp);
  EXPECT_EQ(made->coefficient.data, key.qinv);
}

// Recomputation needs p, q and both prime exponents (full_private_test.cpp
// covers the recomputation itself).
TEST_F(KeyInfo, AMissingExponentWithoutCRTComponentsIsRefused) {
  PrivateKey key;
  // Pass 0 leaves out the public exponent and pass 1 the private one, so both directions of
  // recomputation are refused.
  for (int which = 0; which < 2; ++which) {
    Renew();
    EXPECT_EQ(CacheFullPrivateKey(
                  key_, &key.info.modulus, which == 0 ? nullptr : &key.info.publicExponent,
                  which == 1 ? nullptr : &key.info.privateExponent, nullptr, nullptr, nullptr),
              VK_ERR_WRONG_KEY_INFO);
    EXPECT_EQ(Pairs(), 0u);
    // Both primes are present but the second prime exponent is an empty item, which counts as
    // absent just like a null array. The earlier refusal stored nothing, so the same key can be
    // used again.
    ITEM pq[2] = {key.info.prime1, key.info.prime2}, dpq[2] = {key.info.exponent1, {nullptr, 0}};
    EXPECT_EQ(CacheFullPrivateKey(
                  key_, &key.info.modulus, which == 0 ? nullptr : &key.info.publicExponent,
                  which == 1 ? nullptr : &key.info.privateExponent, pq, dpq, nullptr),
              VK_ERR_WRONG_KEY_INFO);
    EXPECT_EQ(Pairs(), 0u);
  }
}

TEST_F(KeyInfo, DSAKeys) {
  unsigned char x[21] = {0x00}, p[64], q[20], g[64];
  // The values 1 to 20 follow a leading zero, so 21 bytes go in and 20 come back.
  for (int i = 1; i < 21; ++i) x[i] = static_cast<unsigned char>(i);
  std::memcpy(p, vktest::fips186::kP, sizeof p);
  std::memcpy(q, vktest::fips186::kQ, sizeof q);
  std::memcpy(g, vktest::fips186::kG, sizeof g);
  DSAKeyInfo info = {{x, 21}, {p, 64}, {q, 20}, {g, 64}};
  // Both selectors take the same record layout; whether its value is the private or public one is
  // known only from the selector, which is why neither form can stand in for the other.
  for (VK_KEY_INFO_SELECTOR selector : {KI_DSAPrivate, KI_DSAPublic}) {
    Renew();
    ASSERT_EQ(VK_SetKeyInfo(key_, selector, &info), 0);
    void *got;
    ASSERT_EQ(VK_GetKeyInfo(&got, key_, selector), 0);
    const auto *copy = static_cast<const DSAKeyInfo *>(got);
    EXPECT_EQ(Of(copy->value), Of(x + 1, 20));
    EXPECT_EQ(Of(copy->p), Of(p, 64));
    EXPECT_EQ(Of(copy->q), Of(q, 20));
    EXPECT_EQ(Of(copy->g), Of(g, 64));
    EXPECT_NE(copy->p.data, p);
    // Neither form is made from the other, nor an RSA form from either.
    EXPECT_EQ(VK_GetKeyInfo(&got, key_, selector == KI_DSAPrivate ? KI_DSAPublic : KI_DSAPrivate),
              VK_ERR_WRONG_KEY_INFO);
    EXPECT_EQ(VK_GetKeyInfo(&got, key_, KI_RSAPublic), VK_ERR_WRONG_KEY_INFO);
  }
  Renew();
  // The fault sits in the last integer, so the check must reach every item before the key accepts
  // the record.
  info.g = {nullptr, 2};
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_DSAPublic, &info), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_DSAPrivate, nullptr), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(Pairs(), 0u);
}

// ---- Memory -------------------------------------------------------------------

TEST(KeyInfoMemory, EveryAllocationFailureIsReportedAndNothingLeaks) {
  PrivateKey rsa;
  unsigned char triple[24];
  std::memcpy(triple, kGoodDES, 24);
  DSAKeyInfo dsa = {{rsa.d, 20},
                    FipsItem(vktest::fips186::kP),
                    FipsItem(vktest::fips186::kQ),
                    FipsItem(vktest::fips186::kG)};
  // A record to set and a form to request afterwards, so that failures also strike while a form is
  // being made or cached, not just during the set.
  struct Case {
    const char *name;
    VK_KEY_INFO_SELECTOR set;
    const void *record;
    VK_KEY_INFO_SELECTOR get;
  } cases[] = {
      {"RSA private, public made", KI_PKCS_RSAPrivate, &rsa.info, KI_RSAPublic},
      {"DES24 strong", KI_DES24Strong, triple, KI_Item},
      {"DES8 from an 8-byte key", KI_8Byte, triple, KI_DES8Strong},
      {"DSA private", KI_DSAPrivate, &dsa, KI_DSAPrivate},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    long baseline = vktest::LiveBlocks();
    long runs = vktest::ForEachFailingAllocation([&](long) {
      VK_KEY_OBJ key = nullptr;
      int status = VK_CreateKeyObject(&key);
      if (status == 0) status = VK_SetKeyInfo(key, c.set, c.record);
      void *got;
      if (status == 0) status = VK_GetKeyInfo(&got, key, c.get);
      // No other code is acceptable: a failed allocation reported as a wrong or badly formed key
      // would mislead the caller about its data.
      EXPECT_TRUE(status == 0 || status == VK_ERR_MEMORY) << status;
      // Runs on every path, also after a failed creation, where the pointer is still null. The
      // block count is then checked per run, so a leak shows at the allocation that caused it.
      VK_DestroyKeyObject(&key);
      EXPECT_EQ(vktest::LiveBlocks(), baseline);
      return status == 0;
    });
    // Guards against a loop that ends at once and proves nothing: several separate allocations
    // must have been made to fail.
    EXPECT_GT(runs, 3);
  }
}

TEST(KeyInfoMemory, PrivateKeyBytesAreClearedWhenTheKeyGoes) {
  PrivateKey rsa;
  VK_KEY_OBJ key = nullptr;
  ASSERT_EQ(VK_CreateKeyObject(&key), 0);
  ASSERT_EQ(VK_SetKeyInfo(key, KI_PKCS_RSAPrivate, &rsa.info), 0);
  void *got;
  // Making the public form first adds a derived record and cache entry, so destruction is tested
  // on a key that holds more than what was set.
  ASSERT_EQ(VK_GetKeyInfo(&got, key, KI_RSAPublic), 0);
  // Placed after the setup, so the list holds only blocks released by the destruction itself.
  vktest::ResetCounts();
  VK_DestroyKeyObject(&key);
  int uncleared = 0;
  for (const auto &f : vktest::Freed()) uncleared += f.cleared ? 0 : 1;
  // The count is exact: a further block released without being wiped fails the test, and so does a
  // change in how those two are handled.
  EXPECT_EQ(uncleared, 2) << "only the key record and the entry array";
}
