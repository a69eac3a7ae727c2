// Counting T_ routines for tests: every test binary links these instead of
// the reference ones. They pass through to the C library, count live blocks,
// can fail a chosen allocation, and record whether each freed block had been
// cleared.
#ifndef VESKA_TESTS_T_COUNTING_H
#define VESKA_TESTS_T_COUNTING_H

#include <cstddef>
#include <utility>
#include <vector>

namespace vktest {

struct FreedBlock {
  std::size_t size;
  bool cleared;  // every byte was zero when T_free ran
};

// Blocks obtained through T_malloc/T_realloc and not yet released.
long LiveBlocks();
// Allocations (T_malloc and T_realloc) since the last ResetCounts.
long Allocations();
// Forget counts and freed-block records (live blocks stay tracked).
void ResetCounts();
// Make the allocation with this index (0 = the next one) and, when sticky,
// every one after it fail. -1 turns failing off.
void FailAllocation(long index, bool sticky = false);
// Freed blocks since the last ResetCounts, in order.
const std::vector<FreedBlock> &Freed();

// While on, every T_malloc, T_realloc, T_free, T_memset and T_memcpy is
// logged as its letter (m, r, f, s, c) and size (T_free: the block's);
// turning it on clears the log.
void LogCalls(bool on);
using CallLog = std::vector<std::pair<char, std::size_t>>;
const CallLog &LoggedCalls();

// Runs body with the k-th allocation failing for k = 0, 1, ... until body
// succeeds (answers true), at most limit times; answers how many failing
// runs there were. The caller checks leaks inside body.
template <typename Body>
long ForEachFailingAllocation(Body body, long limit = 10000) {
  long k = 0;
  for (; k < limit; ++k) {
    FailAllocation(k);
    bool done = body(k);
    FailAllocation(-1);
    if (done) break;
  }
  return k;
}

}  // namespace vktest

#endif
