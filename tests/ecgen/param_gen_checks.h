// Checks every generation engine shares: a second Generate on one context
// and failing allocations across a run.
#ifndef VESKA_TESTS_ECGEN_PARAM_GEN_CHECKS_H
#define VESKA_TESTS_ECGEN_PARAM_GEN_CHECKS_H

#include <gtest/gtest.h>

#include <vector>

#include "ecgen/ec_param_gen.h"
#include "ecgen_test_util.h"
#include "engines/status.h"
#include "support/t_counting.h"

namespace ecgentest {

using ParamGenFunction = int (*)(ECParamGenContext *, ECParameterRecord **, DigestRandomContext *,
                                 SurrenderContext *);

// A second Generate replaces the first result: the earlier blocks are
// cleared and freed first (a block of `size` octets, the first result's
// `field`, is among the cleared ones), and the context's destructor leaves
// nothing behind. Context is the test's initialised-context holder.
template <typename Context>
void ExpectSecondGenerateReleasesTheFirst(ParamGenFunction generate, ITEM ECParameterRecord::*field,
                                          size_t size) {
  long before = vktest::LiveBlocks();
  {
    Context ctx;
    Random random("twice");
    ECParameterRecord *r = nullptr;
    ASSERT_EQ(ALG_OK, generate(&ctx, &r, &random, nullptr));
    std::vector<unsigned char> first((r->*field).data, (r->*field).data + (r->*field).len);
    long afterFirst = vktest::LiveBlocks();
    vktest::ResetCounts();
    ASSERT_EQ(ALG_OK, generate(&ctx, &r, &random, nullptr));
    EXPECT_NE(first,
              std::vector<unsigned char>((r->*field).data, (r->*field).data + (r->*field).len));
    EXPECT_EQ(afterFirst, vktest::LiveBlocks());
    int cleared = 0;
    for (const auto &f : vktest::Freed()) cleared += f.size == size && f.cleared;
    EXPECT_GE(cleared, 1) << "the first result was cleared before it was freed";
  }
  EXPECT_EQ(before, vktest::LiveBlocks());
}

// A run counted once, then repeated with allocation k failing for the first
// `first` k, the last `last` and `spread` more spaced between: each ends
// with 16 and leaks nothing.
template <typename Context>
void ExpectFailedAllocationsLeakNothing(ParamGenFunction generate, long first, long last,
                                        long spread) {
  auto run = [generate] {
    Context ctx;
    Random random("failing");
    ECParameterRecord *r = nullptr;
    return generate(&ctx, &r, &random, nullptr);
  };
  long before = vktest::LiveBlocks();
  vktest::ResetCounts();
  ASSERT_EQ(ALG_OK, run());
  const long total = vktest::Allocations();
  std::vector<long> ks;
  for (long k = 0; k < first && k < total; ++k) ks.push_back(k);
  for (long i = 1; i <= spread; ++i)
    ks.push_back(first + (total - first - last) * i / (spread + 1));
  for (long k = total - last; k < total; ++k) ks.push_back(k);
  for (long k : ks) {
    if (k < 0 || k >= total) continue;
    vktest::ResetCounts();
    vktest::FailAllocation(k);
    int status = run();
    vktest::FailAllocation(-1);
    EXPECT_EQ(ALG_ERR_MEMORY, status) << k << " of " << total;
    EXPECT_EQ(before, vktest::LiveBlocks()) << k << " of " << total;
  }
}

}  // namespace ecgentest

#endif
