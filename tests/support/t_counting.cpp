/*
 * Passes the T_ memory and string calls on to the C library and notes what happened in one State
 * object shared by the whole process. T_malloc and T_realloc first ask NextAllocationFails whether
 * to refuse, then enter the block in the live map; T_free takes it out and adds its size and
 * cleared flag to the freed list. A test arms a failure with FailAllocation, runs its code and
 * reads the outcome through the query functions.
 */
#include "support/t_counting.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "veska/t_routines.h"

namespace vktest {
namespace {

struct State {
  std::unordered_map<void *, std::size_t> live;
  long allocations = 0;
  long failIndex = -1;
  bool failSticky = false;
  std::vector<FreedBlock> freed;
  bool logging = false;
  CallLog log;
};

State &S() {
  static State *s = new State;  // never destroyed: T_free may run at exit
  return *s;
}

// Refused attempts count too: with failIndex 5 and sticky off, attempt 5 fails and attempt 6 goes
// through.
bool NextAllocationFails() {
  State &s = S();
  long index = s.allocations++;
  if (s.failIndex < 0) return false;
  if (index == s.failIndex) return true;
  return s.failSticky && index > s.failIndex;
}

void Log(char routine, std::size_t size) {
  if (S().logging) S().log.push_back({routine, size});
}

bool AllZero(const void *p, std::size_t n) {
  const unsigned char *b = static_cast<const unsigned char *>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != 0) return false;
  return true;
}

}  // namespace

long LiveBlocks() { return static_cast<long>(S().live.size()); }
long Allocations() { return S().allocations; }
// failIndex stays as it was while the count returns to 0, so call this before FailAllocation, not
// after it.
void ResetCounts() {
  S().allocations = 0;
  S().freed.clear();
}
void FailAllocation(long index, bool sticky) {
  State &s = S();
  // Turns an index counted from now into an absolute one: after 7 attempts, index 2 is stored as
  // 9.
  s.failIndex = index < 0 ? -1 : s.allocations + index;
  s.failSticky = sticky;
}
const std::vector<FreedBlock> &Freed() { return S().freed; }
void LogCalls(bool on) {
  S().logging = on;
  if (on) S().log.clear();
}
const CallLog &LoggedCalls() { return S().log; }

}  // namespace vktest

using vktest::S;  // the state lives in the anonymous namespace above

extern "C" {

void T_memset(void *p, int value, unsigned int len) {
  vktest::Log('s', len);
  if (len != 0) std::memset(p, value, len);
}
void T_memcpy(void *dst, const void *src, unsigned int len) {
  vktest::Log('c', len);
  if (len != 0) std::memcpy(dst, src, len);
}
void T_memmove(void *dst, const void *src, unsigned int len) {
  if (len != 0) std::memmove(dst, src, len);
}
int T_memcmp(const void *a, const void *b, unsigned int len) {
  return len == 0 ? 0 : std::memcmp(a, b, len);
}

void *T_malloc(unsigned int size) {
  vktest::Log('m', size);
  if (vktest::NextAllocationFails()) return nullptr;
  std::size_t n = size == 0 ? 1 : size;
  void *p = std::malloc(n);
  if (p != nullptr) S().live[p] = size;
  return p;
}

void *T_realloc(void *p, unsigned int size) {
  if (p == nullptr) return T_malloc(size);
  vktest::Log('r', size);
  auto &s = S();
  if (vktest::NextAllocationFails()) {
    T_free(p);  // the contract: a failing realloc releases the old block
    return nullptr;
  }
  auto it = s.live.find(p);
  std::size_t oldSize = it != s.live.end() ? it->second : 0;
  // Erased before the new entry goes in, since realloc may hand back the same address.
  if (it != s.live.end()) s.live.erase(it);
  void *q = std::realloc(p, size == 0 ? 1 : size);
  if (q == nullptr) {
    s.live[p] = oldSize;
    T_free(p);
    return nullptr;
  }
  s.live[q] = size;
  return q;
}

void T_free(void *p) {
  if (p == nullptr) return;
  auto &s = S();
  auto it = s.live.find(p);
  vktest::Log('f', it != s.live.end() ? it->second : 0);
  if (it != s.live.end()) {
    // The bytes must be read before std::free ends the block's life.
    s.freed.push_back({it->second, vktest::AllZero(p, it->second)});
    s.live.erase(it);
  }
  std::free(p);
}

unsigned int T_strlen(const char *s) { return static_cast<unsigned int>(std::strlen(s)); }
void T_strcpy(char *dst, const char *src) { std::strcpy(dst, src); }
int T_strcmp(const char *a, const char *b) { return std::strcmp(a, b); }

}  // extern "C"
