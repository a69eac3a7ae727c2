// EC info types: parameters, public keys and keys are copied deep and
// cached under the marker of their field kind; the types that name their
// parameters set them under the parameters' own type and carry the table
// slot; an acceleration table is taken once, and only where a slot exists.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/handler.h"
#include "info/ec_info.h"
#include "support/key_fixture.h"
#include "support/t_counting.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// Copies the octets so that they compare by contents; an ITEM of length 0 gives an empty vector.
Bytes Of(const ITEM &item) { return Bytes(item.data, item.data + item.len); }
// Borrows the vector, so later changes to it are seen through the ITEM. The non-const reference
// keeps a temporary from being passed.
ITEM Item(Bytes &b) { return {b.data(), static_cast<unsigned int>(b.size())}; }

// A small record whose byte strings the test owns and can change.
struct Curve {
  // fieldInfo is 2^32 - 5 with a 00 octet in front, and the order starts with 00 too. A copy that
  // treated them as numbers would drop those octets, and ExpectCopy() would notice. The 32 in
  // record() is the bit length without the extra octet.
  Bytes fieldInfo{0x00, 0xFF, 0xFF, 0xFF, 0xFB}, a{0x01, 0x02}, b{0x03}, base{0x04, 0x05, 0x06},
      order{0x00, 0x07}, cofactor{0x01}, component{0x0A, 0x0B};
  // The record points into this Curve, which must outlive it. Tests that need parameters alone
  // pass the address of params and leave the component out.
  ECKeyRecord record() {
    ECKeyRecord r;
    r.params = {1,          FT_FP,       Item(fieldInfo), Item(a),        Item(b),
                Item(base), Item(order), Item(cofactor),  CI_NO_COMPRESS, 32};
    r.component = Item(component);
    return r;
  }
  // XOR with 0x5A changes every octet and no length, so a copy that still shared storage would
  // show it: 01 becomes 5B. A second call on the same Curve puts the first values back, so call it
  // once between set and check.
  void Scribble() {
    for (Bytes *v : {&fieldInfo, &a, &b, &base, &order, &cofactor, &component})
      for (auto &o : *v) o ^= 0x5A;
  }
};

// The copy holds the bytes of the fixture as first given, at its own addresses.
void ExpectCopy(const ECKeyRecord &copy, Curve fresh, const Curve &caller, bool withComponent) {
  // fresh is an untouched Curve and caller the one already scribbled over, so a match with fresh
  // shows that the copy kept the octets first given. It is taken by value because record() is not
  // const.
  const ECKeyRecord expect = fresh.record();
  EXPECT_EQ(copy.params.version, expect.params.version);
  EXPECT_EQ(copy.params.fieldType, expect.params.fieldType);
  EXPECT_EQ(copy.params.compressIndicator, expect.params.compressIndicator);
  EXPECT_EQ(copy.params.fieldElementBits, expect.params.fieldElementBits);
  EXPECT_EQ(Of(copy.params.fieldInfo), fresh.fieldInfo);  // leading zeros kept
  EXPECT_EQ(Of(copy.params.coeffA), fresh.a);
  EXPECT_EQ(Of(copy.params.coeffB), fresh.b);
  EXPECT_EQ(Of(copy.params.base), fresh.base);
  EXPECT_EQ(Of(copy.params.order), fresh.order);
  EXPECT_EQ(Of(copy.params.cofactor), fresh.cofactor);
  // The address check holds even for a caller that has not scribbled, where shared storage would
  // still show the right contents.
  EXPECT_NE(copy.params.coeffA.data, caller.a.data());
  if (withComponent) {
    EXPECT_EQ(Of(copy.component), fresh.component);
  } else {
    // A copy made from parameters alone has to carry an empty component.
    EXPECT_EQ(copy.component.len, 0u);
  }
}

class ECInfo : public vktest::KeyAndAlgorithmTest {
 protected:
  // Gives the address of the pointer that will hold the table, or null where the object has no
  // place for one. Until a table is set, the pointer at that address is null.
  ITEM **Slot() { return veska::FindAccelTableSlot(alg_); }
  Curve curve_;
};

// A selector reports its type through the argument and its success through the return value. This
// one supplies a usable type and still fails, so code that ignored the status would carry on with
// it.
int FailingSelector(const AlgorithmInfoType **type) {
  *type = &AIT_ECParameters;
  return 1;
}

// ---- Parameters and public keys ----------------------------------------------------

TEST_F(ECInfo, ParametersAreCopiedDeepAndRunNothing) {
  ECKeyRecord r = curve_.record();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r.params), 0);
  // The caller's octets change before the copy is read. Had the object kept the caller's pointers,
  // the check below would find 5B 58 for a instead of 01 02.
  curve_.Scribble();
  void *out = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParameters), 0);
  auto *copy = static_cast<ECParamsInfo *>(out);
  ExpectCopy(copy->key, Curve{}, curve_, false);
  EXPECT_EQ(copy->accelTable, nullptr);
  EXPECT_EQ(VK_DigestInit(alg_, nullptr, nullptr, nullptr), VK_ERR_ALG_OPERATION);
  // Parameters set as a record refuse operations with VK_ERR_ALG_OPERATION. The public key in the
  // next test, and parameters set from DER, give VK_ERR_ALG_NO_INFO for the same call, so the two
  // codes are not interchangeable.
  EXPECT_EQ(VK_BuildTableInit(alg_, nullptr, nullptr), VK_ERR_ALG_OPERATION);
}

TEST_F(ECInfo, PublicKeyKeepsItsPointAndBuildsNoHandler) {
  ECKeyRecord r = curve_.record();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECPubKey, &r), 0);
  curve_.Scribble();
  void *out = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECPubKey), 0);
  ExpectCopy(static_cast<ECParamsInfo *>(out)->key, Curve{}, curve_, true);
  EXPECT_EQ(VK_BuildTableInit(alg_, nullptr, nullptr), VK_ERR_ALG_NO_INFO);
}

TEST_F(ECInfo, UnreadableRecordsAreRefused) {
  ECKeyRecord r = curve_.record();
  // A length with no data behind it cannot be copied, so the set must refuse it. The record is
  // built anew before the component is spoiled, which leaves one bad ITEM at a time.
  r.params.coeffB = {nullptr, 3};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r.params), VK_ERR_ALG_INFO_FORMAT);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, nullptr), VK_ERR_ALG_INFO_FORMAT);
  r = curve_.record();
  r.component = {nullptr, 1};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECPubKey, &r), VK_ERR_ALG_INFO_FORMAT);
  // The same bad record is reported in the terms of the object it was given to: an algorithm
  // format error above, a key format error here.
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_ECPublic, &r), VK_ERR_KEY_INFO_FORMAT);
  EXPECT_EQ(VK_SetKeyInfo(key_, KI_ECPrivate, nullptr), VK_ERR_KEY_INFO_FORMAT);
}

// ---- Parameter generation ---------------------------------------------------------------

TEST_F(ECInfo, ParameterRequestsTakeTheirDefaults) {
  // A zero asks for the default: the 160-bit prime field with nothing else given gets an order
  // size of 153 and a cofactor limit of 255. Values that are given, 150 and 4 in the second row,
  // stay as they are. The last two rows differ from the first in their fourth member, 1 or 2, and
  // are refused.
  struct Case {
    ECParamGenInfo request;
    int status;
    unsigned int orderBits, maxCofactor;
  } cases[] = {
      {{0, FT_FP, 160, 0, 0, 0, 0}, 0, 153, 255},
      {{0, FT_F2_POLYNOMIAL, 163, 0, 150, 4, 1}, 0, 150, 4},
      {{0, FT_FP, 160, 1, 0, 0, 0}, VK_ERR_NOT_SUPPORTED, 0, 0},
      {{0, FT_FP, 160, 2, 0, 0, 0}, VK_ERR_NOT_SUPPORTED, 0, 0},
  };
  for (const Case &c : cases) {
    RenewAlg();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParamGen, &c.request), c.status);
    if (c.status != 0) continue;
    void *out = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParamGen), 0);
    auto *copy = static_cast<ECParamGenInfo *>(out);
    EXPECT_EQ(copy->orderBits, c.orderBits);
    EXPECT_EQ(copy->maxCofactor, c.maxCofactor);
    EXPECT_EQ(copy->useTable, c.request.useTable);
  }
}

// ---- Types that name their parameters ------------------------------------------------------

TEST_F(ECInfo, NamedParametersAreSetUnderTheirOwnTypeWithTheirSlot) {
  ECKeyRecord r = curve_.record();
  // Pairs a selector with its data. The outer type sets this pair in turn, which is why the
  // parameters are then found under AI_ECParameters.
  InfoTypeAndInfo named = {AI_ECParameters, &r.params};
  for (VK_ALGORITHM_INFO_SELECTOR outer : {AI_ECKeyGen, AI_EC_DHKeyAgree}) {
    RenewAlg();
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, outer, &named), 0);
    void *out = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECParameters), 0);
    // The slot is the accelTable member inside the cached copy, so its address is good for as long
    // as that copy is.
    EXPECT_EQ(Slot(), &static_cast<ECParamsInfo *>(out)->accelTable);
    // The outer type itself is not cached.
    EXPECT_EQ(VK_GetAlgorithmInfo(&out, alg_, outer), VK_ERR_WRONG_ALG_INFO);
  }
  RenewAlg();
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECBuildAcceleratorTable, &named), 0);
  // An object that builds a table does not take one in, so it has no slot.
  EXPECT_EQ(Slot(), nullptr);
}

TEST_F(ECInfo, NamedInfoErrors) {
  ECKeyRecord r = curve_.record();
  InfoTypeAndInfo failing = {FailingSelector, &r.params};
  InfoTypeAndInfo digest = {AI_MD5, nullptr};
  InfoTypeAndInfo self = {AI_ECKeyGen, nullptr};
  self.info = &self;  // would name itself for ever
  InfoTypeAndInfo pubKeyAsParams = {AI_ECBuildPubKeyAccelTable, &self};
  // How a failing selector is reported depends on the outer type: VK_ERR_KEY_OPERATION for three
  // of them, VK_ERR_ALG_OPERATION for AI_ECBuildPubKeyAccelTable. A type that itself names
  // parameters is not accepted as the named type, which stops the self-reference at its first
  // step. AI_EC_DSAWithDigest refuses AI_MD5, though it takes AI_SHA1 in a later test.
  struct Case {
    VK_ALGORITHM_INFO_SELECTOR outer;
    const InfoTypeAndInfo *named;
    int status;
  } cases[] = {
      {AI_ECKeyGen, &failing, VK_ERR_KEY_OPERATION},
      {AI_EC_DHKeyAgree, &failing, VK_ERR_KEY_OPERATION},
      {AI_ECBuildAcceleratorTable, &failing, VK_ERR_KEY_OPERATION},
      {AI_ECBuildPubKeyAccelTable, &failing, VK_ERR_ALG_OPERATION},
      {AI_ECKeyGen, nullptr, VK_ERR_ALG_INFO_FORMAT},
      {AI_ECKeyGen, &digest, VK_ERR_NOT_SUPPORTED},  // no parameters copy to take the slot of
      {AI_ECKeyGen, &self, VK_ERR_KEY_OPERATION},
      {AI_ECBuildAcceleratorTable, &pubKeyAsParams, VK_ERR_KEY_OPERATION},
      {AI_EC_DSAWithDigest, &digest, VK_ERR_ALG_INFO_FORMAT},
  };
  for (const Case &c : cases) {
    RenewAlg();
    EXPECT_EQ(VK_SetAlgorithmInfo(alg_, c.outer, c.named), c.status);
  }
}

// Table building over parameters without a field kind builds no handler.
TEST_F(ECInfo, TableBuildingNeedsAKnownFieldType) {
  ECKeyRecord r = curve_.record();
  // Type 3 is none of the known field types, so no marker exists to build under. The status is
  // VK_ERR_MEMORY although no allocation is made to fail here; a key with the same field type gets
  // VK_ERR_KEY_INFO_FORMAT instead.
  r.params.fieldType = 3;
  InfoTypeAndInfo params = {AI_ECParameters, &r.params};
  InfoTypeAndInfo pub = {AI_ECPubKey, &r};
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECBuildAcceleratorTable, &params), VK_ERR_MEMORY);
  RenewAlg();
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECBuildPubKeyAccelTable, &pub), VK_ERR_MEMORY);
  RenewAlg();
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECBuildPubKeyAccelTable, &params), VK_ERR_MEMORY);
}

// ---- Methods are chosen under the marker of the field kind ------------------------------------

const void *gQueriedInfo = nullptr;
// Plays the part of an engine: it notes which info it was asked about and then fails. Its 5 comes
// out of Init as VK_ERR_INPUT_FORMAT, which shows that this method was reached.
int BuildQuery(unsigned int *, const void *info, const AlgorithmMethod *, VK_ExtendedError *) {
  gQueriedInfo = info;
  return 5;
}
int AgreeQuery(unsigned int *, unsigned int *, unsigned int *, const void *, const void *info,
               const AlgorithmMethod *, VK_ExtendedError *) {
  gQueriedInfo = info;
  return 5;
}
// Only the query entry is filled in. The failing query ends Init before the null entries are
// needed, so the stubs must go on failing.
const AlgaBuildTableTable kBuildTable = {BuildQuery, nullptr, nullptr, nullptr, nullptr, nullptr};
const AlgaKeyAgreeTable kAgreeTable = {AgreeQuery, nullptr, nullptr, nullptr, nullptr, nullptr};

TEST_F(ECInfo, OperationsChooseMethodsOfTheirFieldKind) {
  // The other marker is a near miss: mostly the same operation over the other kind of field.
  // FT_F2_ONB and FT_F2_POLYNOMIAL both lead to ECF2Poly markers. Key agreement accepts even the
  // unknown type 7, where table building would refuse it.
  struct Case {
    VK_ALGORITHM_INFO_SELECTOR outer;
    bool publicKey;
    unsigned int fieldType;
    const AlgorithmInfoType *marker, *otherMarker;
  } cases[] = {
      {AI_ECBuildAcceleratorTable, false, FT_FP, &AIT_ECFPBldAccelTable,
       &AIT_ECF2PolyBldAccelTable},
      {AI_ECBuildAcceleratorTable, false, FT_F2_ONB, &AIT_ECF2PolyBldAccelTable,
       &AIT_ECFPBldAccelTable},
      {AI_ECBuildPubKeyAccelTable, true, FT_F2_POLYNOMIAL, &AIT_ECF2PolyBldPubKeyAccelTab,
       &AIT_ECFPBldPubKeyAccelTable},
      {AI_ECBuildPubKeyAccelTable, true, FT_FP, &AIT_ECFPBldPubKeyAccelTable,
       &AIT_ECF2PolyBldPubKeyAccelTab},
      {AI_EC_DHKeyAgree, false, FT_FP, &AIT_ECFP_DHKeyAgree, &AIT_ECF2PolyDHKeyAgree},
      {AI_EC_DHKeyAgree, false, FT_F2_POLYNOMIAL, &AIT_ECF2PolyDHKeyAgree, &AIT_ECFP_DHKeyAgree},
      // Without a field kind the parameters type itself is the marker.
      {AI_EC_DHKeyAgree, false, 7, &AIT_ECParameters, &AIT_ECFP_DHKeyAgree},
  };
  for (const Case &c : cases) {
    RenewAlg();
    ECKeyRecord r = curve_.record();
    r.params.fieldType = c.fieldType;
    InfoTypeAndInfo named = {c.publicKey ? AI_ECPubKey : AI_ECParameters,
                             c.publicKey ? static_cast<const void *>(&r) : &r.params};
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, c.outer, &named), 0);
    const bool agree = c.outer == AI_EC_DHKeyAgree;
    const void *table = agree ? static_cast<const void *>(&kAgreeTable) : &kBuildTable;
    AlgorithmMethod right = {c.marker, agree ? 0 : 1, nullptr, table};
    AlgorithmMethod wrong = {c.otherMarker, agree ? 0 : 1, nullptr, table};
    const AlgorithmMethod *onlyWrong[] = {&wrong, nullptr};
    // The method that does not fit comes first, so the search has to pass over it to find the
    // right one. A null pointer ends the list.
    const AlgorithmMethod *both[] = {&wrong, &right, nullptr};
    auto init = [&](AlgorithmChooser chooser) {
      return agree ? VK_KeyAgreeInit(alg_, nullptr, chooser, nullptr)
                   : VK_BuildTableInit(alg_, chooser, nullptr);
    };
    gQueriedInfo = nullptr;
    EXPECT_EQ(init(onlyWrong), VK_ERR_NO_METHOD);
    // A method under the wrong marker must not even be asked. The object also has to survive this
    // failed Init, as the next line uses it again.
    EXPECT_EQ(gQueriedInfo, nullptr);
    EXPECT_EQ(init(both), VK_ERR_INPUT_FORMAT);  // engine code 5, from the matching method
    void *copy = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&copy, alg_, c.publicKey ? AI_ECPubKey : AI_ECParameters), 0);
    // The method was given the object's cached copy, the very pointer the getter returns, and not
    // the caller's record.
    EXPECT_EQ(gQueriedInfo, copy);
  }
}

// ---- The acceleration table --------------------------------------------------------------------

TEST_F(ECInfo, TableIsTakenOnceWhereASlotWaits) {
  ECKeyRecord r = curve_.record();
  InfoTypeAndInfo params = {AI_ECParameters, &r.params};
  // Signing names a digest and no curve parameters, yet it opens a slot too, so a table can be
  // taken without parameters being set.
  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
  const Bytes given{1, 0x10, 0x20, 0x30};
  Bytes table = given;
  ITEM t = Item(table);
  struct Case {
    VK_ALGORITHM_INFO_SELECTOR selector;
    const void *info;
  } cases[] = {{AI_EC_DHKeyAgree, &params}, {AI_EC_DSAWithDigest, &sha1}};
  for (const Case &c : cases) {
    RenewAlg();
    // Undoes the change the previous round made; t borrows this vector and so describes the
    // restored octets.
    table = given;
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, c.selector, c.info), 0);
    ITEM **slot = Slot();
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(*slot, nullptr);
    ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECAcceleratorTable, &t), 0);
    // Changing the caller's octet after the set shows that the slot holds a copy.
    table[1] = 0;
    ASSERT_NE(*slot, nullptr);
    EXPECT_EQ(Of(**slot), given);
    void *out = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&out, alg_, AI_ECAcceleratorTable), 0);
    EXPECT_EQ(out, *slot);
    EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECAcceleratorTable, &t), VK_ERR_ALG_INFO_SET);
  }
  // No slot: an object without info, and parameters alone.
  RenewAlg();
  // An object without info answers VK_ERR_ALG_NO_INFO. One that has info but no slot answers
  // VK_ERR_ALG_INFO_SET, the same code as for a slot already filled.
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECAcceleratorTable, &t), VK_ERR_ALG_NO_INFO);
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECParameters, &r.params), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(alg_, AI_ECAcceleratorTable, &t), VK_ERR_ALG_INFO_SET);
}

// The slot is only published once the table is copied and cached: every
// failing allocation leaves it empty and the object ready for the table.
TEST_F(ECInfo, AFailedTableCopyLeavesTheSlotEmpty) {
  ECKeyRecord r = curve_.record();
  InfoTypeAndInfo params = {AI_ECParameters, &r.params};
  ASSERT_EQ(VK_SetAlgorithmInfo(alg_, AI_EC_DHKeyAgree, &params), 0);
  // The slot is looked up once, before the loop. The rounds reuse the same object, so the address
  // holds, and each retry also shows that the failure before it did no damage.
  ITEM **slot = Slot();
  ASSERT_NE(slot, nullptr);
  Bytes table(300, 0x77);
  ITEM t = Item(table);
  long failures = vktest::ForEachFailingAllocation([&](long) {
    int status = VK_SetAlgorithmInfo(alg_, AI_ECAcceleratorTable, &t);
    // The first round that meets no failed allocation ends the loop, and leaves the slot filled
    // for the checks below.
    if (status == 0) return true;
    EXPECT_EQ(status, VK_ERR_MEMORY);
    EXPECT_EQ(*slot, nullptr);
    return false;
  });
  EXPECT_GE(failures, 2);  // the ITEM and the bytes at least
  ASSERT_NE(*slot, nullptr);
  EXPECT_EQ(Of(**slot), table);
}

// ---- Keys ------------------------------------------------------------------------------------

TEST_F(ECInfo, KeysAreCachedUnderTheMarkerOfTheirFieldKind) {
  // The two binary field types share one marker for private keys. The other marker must find
  // nothing, whether it stands for the other kind of field or for the other half of the key pair.
  struct Case {
    VK_KEY_INFO_SELECTOR selector;
    unsigned int fieldType;
    const KeyInfoType *marker, *other;
  } cases[] = {
      {KI_ECPrivate, FT_FP, &KIT_ECFPPrivate, &KIT_ECF2PolyPrivate},
      {KI_ECPrivate, FT_F2_ONB, &KIT_ECF2PolyPrivate, &KIT_ECFPPrivate},
      {KI_ECPrivate, FT_F2_POLYNOMIAL, &KIT_ECF2PolyPrivate, &KIT_ECFPPublic},
      {KI_ECPublic, FT_FP, &KIT_ECFPPublic, &KIT_ECFPPrivate},
      {KI_ECPublic, FT_F2_POLYNOMIAL, &KIT_ECF2PolyPublic, &KIT_ECFPPublic},
  };
  for (const Case &c : cases) {
    Renew();
    // A new Curve for each round: scribbling over a shared one would hand altered octets to the
    // next round.
    Curve curve;
    ECKeyRecord r = curve.record();
    r.params.fieldType = c.fieldType;
    ASSERT_EQ(VK_SetKeyInfo(key_, c.selector, &r), 0);
    curve.Scribble();
    void *form = nullptr, *marked = nullptr;
    ASSERT_EQ(VK_GetKeyInfo(&form, key_, c.selector), 0);
    ASSERT_EQ(VK_KeyGetInfo(key_, &marked, c.marker), 0);
    // The selector and the marker must lead to the one cached record and not to separate copies.
    EXPECT_EQ(form, marked);
    Curve expect;
    ECKeyRecord *copy = static_cast<ECKeyRecord *>(form);
    EXPECT_EQ(copy->params.fieldType, c.fieldType);
    // ExpectCopy() compares with a fresh Curve, whose type is FT_FP, so the type checked just
    // above is overwritten first. This writes into the object's own copy but does not move it to
    // another marker, as the last check of the round relies on.
    copy->params.fieldType = FT_FP;
    ExpectCopy(*copy, expect, curve, true);
    EXPECT_EQ(VK_KeyGetInfo(key_, &marked, c.other), VK_ERR_NO_METHOD);
  }
  // An unknown field type is refused after the copy, and nothing is cached.
  for (VK_KEY_INFO_SELECTOR selector : {KI_ECPrivate, KI_ECPublic}) {
    Renew();
    ECKeyRecord r = curve_.record();
    r.params.fieldType = 3;
    EXPECT_EQ(VK_SetKeyInfo(key_, selector, &r), VK_ERR_KEY_INFO_FORMAT);
    EXPECT_EQ(Pairs(), 0u);
  }
}

TEST_F(ECInfo, ComponentsAloneAreItemsAndComeFromFullKeys) {
  Bytes scalar{0x00, 0x11, 0x22};
  ITEM s = Item(scalar);
  ASSERT_EQ(VK_SetKeyInfo(key_, KI_ECPrivateComponent, &s), 0);
  void *out = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&out, key_, KI_Item), 0);
  EXPECT_EQ(Of(*static_cast<ITEM *>(out)), scalar);
  // The component selector answers from a full key. A scalar set alone is cached as an item, so
  // KI_Item finds it and this selector does not.
  EXPECT_EQ(VK_GetKeyInfo(&out, key_, KI_ECPrivateComponent), VK_ERR_WRONG_KEY_INFO);

  struct Case {
    VK_KEY_INFO_SELECTOR full, part, otherPart;
  } cases[] = {{KI_ECPrivate, KI_ECPrivateComponent, KI_ECPublicComponent},
               {KI_ECPublic, KI_ECPublicComponent, KI_ECPrivateComponent}};
  for (const Case &c : cases) {
    Renew();
    ECKeyRecord r = curve_.record();
    ASSERT_EQ(VK_SetKeyInfo(key_, c.full, &r), 0);
    void *full = nullptr, *part = nullptr;
    ASSERT_EQ(VK_GetKeyInfo(&full, key_, c.full), 0);
    ASSERT_EQ(VK_GetKeyInfo(&part, key_, c.part), 0);
    // The component is returned as a pointer into the full record, so it is good for only as long
    // as that record is.
    EXPECT_EQ(part, &static_cast<ECKeyRecord *>(full)->component);
    // A private key does not offer its component as a public one, nor a public key its point as a
    // private one.
    EXPECT_EQ(VK_GetKeyInfo(&part, key_, c.otherPart), VK_ERR_WRONG_KEY_INFO);
  }
}

}  // namespace
