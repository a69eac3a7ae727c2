// A random object whose bytes the test chooses, its calls counted. By
// default each GenerateBytes call fills its whole request with one byte,
// taken from a script (the last entry repeats): drives the redraw loops to
// their bounds and through degenerate draws. As a stream it hands out the
// script's bytes in order, starting over at its end: known-answer inputs.
#ifndef VESKA_TESTS_SUPPORT_SCRIPTED_RANDOM_H
#define VESKA_TESTS_SUPPORT_SCRIPTED_RANDOM_H

#include <gtest/gtest.h>

#include <vector>

#include "veska.h"

namespace vktest {

class ScriptedRandom {
 public:
  // bytes: the fill of the first, second, ... call; the last one repeats.
  enum Mode { kFillPerCall, kStream };
  explicit ScriptedRandom(std::vector<unsigned char> bytes, Mode mode = kFillPerCall)
      : bytes_(std::move(bytes)), mode_(mode) {
    current() = this;
    EXPECT_EQ(VK_CreateAlgorithmObject(&obj_), 0);
    EXPECT_EQ(VK_SetAlgorithmInfo(obj_, AI_SHA1Random, nullptr), 0);
    method_ = AM_SHA_RANDOM;
    method_.alga = &kTable;
    const AlgorithmMethod *chooser[] = {&method_, nullptr};
    EXPECT_EQ(VK_RandomInit(obj_, chooser, nullptr), 0);
  }
  ~ScriptedRandom() {
    VK_DestroyAlgorithmObject(&obj_);
    current() = nullptr;
  }
  ScriptedRandom(const ScriptedRandom &) = delete;
  ScriptedRandom &operator=(const ScriptedRandom &) = delete;

  VK_ALGORITHM_OBJ obj() const { return obj_; }
  unsigned int calls() const { return calls_; }

 private:
  static ScriptedRandom *&current() {
    static ScriptedRandom *live = nullptr;
    return live;
  }
  static int Query(unsigned int *size, const void *, const AlgorithmMethod *, VK_ExtendedError *) {
    *size = 1;
    return 0;
  }
  static int Init(void *, const void *, const AlgorithmMethod *, VK_ExtendedError *,
                  SurrenderContext *) {
    return 0;
  }
  static int Update(void *, const unsigned char *, unsigned int, SurrenderContext *) { return 0; }
  static int Generate(void *, unsigned char *out, unsigned int len, SurrenderContext *) {
    ScriptedRandom *self = current();
    const auto &b = self->bytes_;
    if (self->mode_ == kStream) {
      for (unsigned int i = 0; i < len; ++i) out[i] = b[self->position_++ % b.size()];
    } else {
      unsigned char fill = b[self->calls_ < b.size() ? self->calls_ : b.size() - 1];
      for (unsigned int i = 0; i < len; ++i) out[i] = fill;
    }
    ++self->calls_;
    return 0;
  }
  static constexpr AlgaRandomTable kTable = {Query, Init, Update, Generate, nullptr};

  std::vector<unsigned char> bytes_;
  Mode mode_;
  unsigned int calls_ = 0;
  std::size_t position_ = 0;
  AlgorithmMethod method_{};
  VK_ALGORITHM_OBJ obj_ = nullptr;
};

}  // namespace vktest

#endif
