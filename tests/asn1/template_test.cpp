// Template walking, sub-template lookup, error paths and PrintableString.
#include <gtest/gtest.h>

#include <cstring>

#include "asn1_test_util.h"
#include "support/t_counting.h"

using namespace veska;

using namespace asntest;

// The count covers an entry with everything nested in it, including its own END, and stops before
// the next sibling.
TEST(Template, EntryCounts) {
  unsigned int n = 0;
  _A_TemplateEntryCount(&n, PRIVATE_KEY_INFO);
  EXPECT_EQ(n, 10u);
  // This inner SEQUENCE counts itself, its two entries and its END.
  _A_TemplateEntryCount(&n, &PRIVATE_KEY_INFO[2]);
  EXPECT_EQ(n, 4u);
  _A_TemplateEntryCount(&n, &PRIVATE_KEY_INFO[7]);  // [0] tagged constructed with its END
  EXPECT_EQ(n, 2u);
  const ASN_TEMPLATE one[] = {{INT, nullptr, nullptr, 1, nullptr}};
  _A_TemplateEntryCount(&n, one);
  EXPECT_EQ(n, 1u);
  const ASN_TEMPLATE intEnd[] = {{INT, nullptr, nullptr, 1, nullptr},
                                 {ASN_END, nullptr, nullptr, 0, nullptr}};
  // A primitive entry has no END of its own. The one that follows would close an enclosing
  // constructed entry, so it is not counted.
  _A_TemplateEntryCount(&n, intEnd);
  EXPECT_EQ(n, 1u);
  // OF entries and explicit wrappers own the subtree after them.
  _A_TemplateEntryCount(&n, MIXED);
  EXPECT_EQ(n, 11u);
  // The explicit tag and the INTEGER inside it; neither it nor the SET OF entry at index 5 has an
  // END.
  _A_TemplateEntryCount(&n, &MIXED[1]);
  EXPECT_EQ(n, 2u);
  _A_TemplateEntryCount(&n, &MIXED[5]);
  EXPECT_EQ(n, 2u);
  const ASN_TEMPLATE ofSeq[] = {{SEQ | ASN_OF, nullptr, nullptr, 1, nullptr},
                                {SEQ, nullptr, nullptr, 0, nullptr},
                                {INT, nullptr, nullptr, 2, nullptr},
                                {ASN_END, nullptr, nullptr, 0, nullptr},
                                {INT, nullptr, nullptr, 3, nullptr}};
  // The OF entry counts 1 and its element SEQUENCE 3. The INTEGER after them is a sibling.
  _A_TemplateEntryCount(&n, ofSeq);
  EXPECT_EQ(n, 4u);
  // An INDEFINITE SEQUENCE keeps its shape.
  const ASN_TEMPLATE indef[] = {{SEQ | ASN_INDEFINITE, nullptr, nullptr, 0, nullptr},
                                {INT, nullptr, nullptr, 1, nullptr},
                                {ASN_END, nullptr, nullptr, 0, nullptr}};
  _A_TemplateEntryCount(&n, indef);
  EXPECT_EQ(n, 3u);
}

// Looks an entry up by its value slot and not by its position: slot 4 belongs to the entry at
// index 6, since END and unvalued entries take up positions too. An unknown slot is no error but
// gives null.
TEST(Template, GetSubTemplate) {
  const ASN_TEMPLATE *e = nullptr;
  EXPECT_EQ(ASN_GetSubTemplate(PRIVATE_KEY_INFO, 4, &e), 0);
  EXPECT_EQ(e, &PRIVATE_KEY_INFO[6]);
  EXPECT_EQ(ASN_GetSubTemplate(PRIVATE_KEY_INFO, 9, &e), 0);
  EXPECT_EQ(e, nullptr);
}

namespace {
// Names the failing field itself before returning the error, so the walker has to merge that name
// with the entry's own.
int FailNamed(ASN_ELEMENT *el, void *) {
  ASN_SetDecodeFieldName(el, "cert.x");
  return ASN_E_MALFORMED;
}
int FailNamedEncode(ASN_EncodeCtx *ctx, unsigned int, const unsigned char *, void *) {
  ASN_SetEncodeFieldName(ctx, "own.inner");
  return ASN_E_BAD_ARG;
}
}  // namespace

TEST(Template, FieldPaths) {
  long base = vktest::LiveBlocks();
  // certs: SEQUENCE OF cert, where the callback of the 11th element fails
  // and names cert.x.
  struct Counter {
    int seen;
  };
  // Static, because a lambda that captured it could not be converted to the plain function pointer
  // the template needs.
  static Counter counter;
  auto failEleventh = [](ASN_ELEMENT *el, void *) -> int {
    // The post-increment makes this true on the eleventh call, whose element index is 10.
    if (counter.seen++ == 10) {
      ASN_SetDecodeFieldName(el, "cert.x");
      return ASN_E_MALFORMED;
    }
    return 0;
  };
  // The static value would survive if the test were repeated in the same process.
  counter.seen = 0;
  const ASN_TEMPLATE certs[] = {{SEQ | ASN_OF, nullptr, nullptr, 0, "certs"},
                                {INT, +failEleventh, nullptr, 1, "cert"}};
  // Hex 21 is 33, eleven INTEGERs of three octets each.
  Bytes in = FromHex("3021");
  for (int i = 0; i < 11; ++i) in.insert(in.end(), {0x02, 0x01, 0x01});
  int dummy = 0;
  void *values[] = {nullptr, &dummy};
  char *path = nullptr;
  EXPECT_EQ(ASN_DecodeX(certs, nullptr, in.data(), static_cast<unsigned int>(in.size()), nullptr,
                        values, &path),
            ASN_E_MALFORMED);
  ASSERT_NE(path, nullptr);
  // The index counts from zero and takes the place of the element's name "cert", which is also
  // dropped from the callback's "cert.x".
  EXPECT_STREQ(path, "certs[10].x");
  T_free(path);

  // A missing required sub-entry is named after it; an unnamed entry passes
  // the path through.
  const ASN_TEMPLATE named[] = {{SEQ, nullptr, nullptr, 0, "outer"},
                                {SEQ, nullptr, nullptr, 0, nullptr},
                                {INT, OldBERGetCanonicalInteger, nullptr, 1, "n"},
                                {ASN_END, nullptr, nullptr, 0, nullptr},
                                {ASN_END, nullptr, nullptr, 0, nullptr}};
  ITEM n{};
  void *v2[] = {nullptr, &n};
  Bytes empty = FromHex("3002 3000");
  // The inner SEQUENCE is present but empty, so its required INTEGER is missing. The unnamed
  // SEQUENCE adds nothing to "outer.n".
  EXPECT_EQ(ASN_DecodeX(named, nullptr, empty.data(), 4, nullptr, v2, &path), ASN_E_MISSING);
  EXPECT_STREQ(path, "outer.n");
  T_free(path);

  // A callback's own first component is dropped.
  const ASN_TEMPLATE cb[] = {{INT, FailNamed, FailNamedEncode, 1, "val"}};
  Bytes i5 = FromHex("020105");
  EXPECT_EQ(ASN_DecodeX(cb, nullptr, i5.data(), 3, nullptr, v2, &path), ASN_E_MALFORMED);
  EXPECT_STREQ(path, "val.x");
  T_free(path);
  ITEM out{};
  EXPECT_EQ(ASN_EncodeAllocX(cb, nullptr, v2, &out, &path), ASN_E_BAD_ARG);
  EXPECT_STREQ(path, "val.inner");
  T_free(path);
  // A failed encoding must leave no buffer for the caller to free.
  EXPECT_EQ(out.data, nullptr);

  // Without the X variant the path is freed; a failing path allocation
  // loses the path but keeps the code.
  EXPECT_EQ(ASN_Decode(cb, nullptr, i5.data(), 3, nullptr, v2), ASN_E_MALFORMED);
  // The decoding fails in every pass, so its status cannot end this loop. It ends once the
  // complete path is built, which shows that no allocation failed.
  vktest::ForEachFailingAllocation([&](long) {
    char *p = nullptr;
    int s = ASN_DecodeX(cb, nullptr, i5.data(), 3, nullptr, v2, &p);
    EXPECT_EQ(s, ASN_E_MALFORMED);
    // The callback's own name may be lost; the entry's is then all.
    bool ok = p != nullptr && std::strcmp(p, "val.x") == 0;
    if (p != nullptr && !ok) {
      EXPECT_STREQ(p, "val");
    }
    T_free(p);
    return ok;
  });
  EXPECT_EQ(vktest::LiveBlocks(), base);
}

// The accepted text holds every punctuation mark of the PrintableString set. '@' and '*' lie
// outside it, and an empty string is valid because no character breaks the rule.
TEST(Template, PrintableString) {
  const char *good = "Hello World 0123456789 '()+,-./:=?";
  EXPECT_EQ(ASN_IsPrintableString(reinterpret_cast<const unsigned char *>(good),
                                  static_cast<unsigned int>(std::strlen(good))),
            1);
  EXPECT_EQ(ASN_IsPrintableString(reinterpret_cast<const unsigned char *>("a@b"), 3), 0);
  EXPECT_EQ(ASN_IsPrintableString(reinterpret_cast<const unsigned char *>("a*b"), 3), 0);
  EXPECT_EQ(ASN_IsPrintableString(reinterpret_cast<const unsigned char *>(""), 0), 1);
}
