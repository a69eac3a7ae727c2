// The 3-, 4- and 6-limb Montgomery products with MULX and the two carry chains of
// ADCX/ADOX, for processors with BMI2 and ADX: the whole accumulator stays
// in registers, each row of a_i b and each reduction row of m p runs its
// low halves on the CF chain and its high halves on the OF chain; the
// primes of special form reduce by their form instead. Chosen at field
// set-up beside the portable kernels of fp_mont.h; internal to them. No
// branch and no address depends on the values.
#ifndef VESKA_EC_FP_MONT_ADX_H
#define VESKA_EC_FP_MONT_ADX_H

// Included by fp_mont.h inside namespace veska::fpm::(anonymous).

#if defined(__x86_64__) && defined(__GNUC__)
#define VESKA_FP_ADX 1

// How a block names the limbs it reads or writes through a pointer operand.
// Optimising GCC takes each extent as a memory operand on the pointer's own
// register, so it knows exactly what the block touches. Clang, and GCC
// without optimisation, give every memory operand a register of its own,
// which the larger blocks cannot spare (fewer still with the frame pointer
// kept or under a sanitizer): there a read names an immediate that needs no
// register, a write names nothing (a block that writes memory is
// volatile) and the block clobbers all memory. The instructions are the
// same either way; only what the compiler may keep in registers across a
// block differs.
#if defined(__OPTIMIZE__) && !defined(__clang__)
#define VK_FPADX_IN(P, N) "m"(*(const Limb(*)[N])(P))
#define VK_FPADX_OUT(P, N) , "=m"(*(Limb(*)[N])(P))
#define VK_FPADX_CLOBBERS(...) __VA_ARGS__
#define VK_FPADX_ASM_TO_MEMORY __asm__
#else
#define VK_FPADX_IN(P, N) "i"(0)
#define VK_FPADX_OUT(P, N)
#define VK_FPADX_CLOBBERS(...) __VA_ARGS__, "memory"
#define VK_FPADX_ASM_TO_MEMORY __asm__ volatile
#endif

// Clang's allocator runs out of registers for the 6-limb product inlined
// into the point formulas (it fits in a routine of its own).
#if defined(__clang__)
#define VK_FPADX_OWN_ROUTINE __attribute__((noinline))
#else
#define VK_FPADX_OWN_ROUTINE inline
#endif

// One row: the window W0..W4 (limbs i..i+4) += rdx * src[0..4), the top
// limb W4 taking both chains' last carries (the sum fits: see Adx4).
#define VK_FPADX_ROW(SRC, W0, W1, W2, W3, W4) \
  "mulxq 0(%[" SRC                            \
  "]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" W0                        \
  "]\n\t"                                     \
  "adoxq %[hi], %[" W1                        \
  "]\n\t"                                     \
  "mulxq 8(%[" SRC                            \
  "]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" W1                        \
  "]\n\t"                                     \
  "adoxq %[hi], %[" W2                        \
  "]\n\t"                                     \
  "mulxq 16(%[" SRC                           \
  "]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" W2                        \
  "]\n\t"                                     \
  "adoxq %[hi], %[" W3                        \
  "]\n\t"                                     \
  "mulxq 24(%[" SRC                           \
  "]), %[lo], %[hi]\n\t"                      \
  "adcxq %[lo], %[" W3                        \
  "]\n\t"                                     \
  "adoxq %[hi], %[" W4 "]\n\t"
// Row i: W += a_i b (W4 holds the top bit left by the last reduction and
// takes the CF carry), then m = W0 n0 and W += m p, which clears W0; W0
// then becomes the next window's top limb with both carries.
#define VK_FPADX_STEP(I, W0, W1, W2, W3, W4)                                    \
  "movq " #I                                                                    \
  "*8(%[a]), %%rdx\n\t"                                                         \
  "xorl %k[z], %k[z]\n\t" VK_FPADX_ROW(                                         \
      "b", W0, W1, W2, W3, W4) "adcxq %[z], %[" W4                              \
                               "]\n\t"                                          \
                               "movq %[" W0                                     \
                               "], %%rdx\n\t"                                   \
                               ".if %c[general]\n\t"                            \
                               "imulq %[n0], %%rdx\n\t"                         \
                               ".endif\n\t"                                     \
                               "xorl %k[z], %k[z]\n\t" VK_FPADX_ROW(            \
                                   "p", W0, W1, W2, W3, W4) "adcxq %[z], %[" W4 \
                                                            "]\n\t"             \
                                                            "adcxq %[z], %[" W0 \
                                                            "]\n\t"             \
                                                            "adoxq %[z], %[" W0 "]\n\t"

// r = a b / 2^256 mod p for a, b below p, p odd with its top limb below
// 2^64 - 1 (so that a window plus a_i b stays below 2^320: b + p before the
// row, at most (2^64 - 1) b after). The window before each row is below
// b + p < 2p, so after the reduction row it fits four limbs and a bit.
// general = 0 when n0 = 1 (m is then the window's low limb itself).
template <bool general>
__attribute__((always_inline)) inline void MulAdx4(Limb *r, const Limb *a, const Limb *b,
                                                   const Limb *p, Limb n0, Limb *top) {
  Limb t0 = 0, t1 = 0, t2 = 0, t3 = 0, t4 = 0, lo, hi, z;
  __asm__(VK_FPADX_STEP(0, "t0", "t1", "t2", "t3", "t4") VK_FPADX_STEP(
              1, "t1", "t2", "t3", "t4", "t0") VK_FPADX_STEP(2, "t2", "t3", "t4", "t0", "t1")
              VK_FPADX_STEP(3, "t3", "t4", "t0", "t1", "t2")
          : [t0] "+&r"(t0), [t1] "+&r"(t1), [t2] "+&r"(t2), [t3] "+&r"(t3), [t4] "+&r"(t4),
            [lo] "=&r"(lo), [hi] "=&r"(hi), [z] "=&r"(z)
          : [a] "r"(a), [b] "r"(b), [p] "r"(p), [n0] "rm"(n0), [general] "i"(general ? 1 : 0),
            VK_FPADX_IN(a, 4), VK_FPADX_IN(b, 4), VK_FPADX_IN(p, 4)
          : VK_FPADX_CLOBBERS("rdx", "cc"));
  // After four rows the result is limbs 4..7: registers t4, t0, t1, t2 and
  // the top bit in t3.
  r[0] = t4, r[1] = t0, r[2] = t1, r[3] = t2;
  *top = t3;
}

#undef VK_FPADX_STEP
#undef VK_FPADX_ROW

// 3 and 6 limbs (any p, the top limb all ones included): the window of
// N + 1 limbs sits in r8.., and r15 holds the carry a row of a_i b may push
// past it (the window plus a_i b is below 2^(64(N+1)) + 2^(64N)); the
// reduction row folds that carry into the next window's top limb. r15 also
// serves as the zero the chains end on.
#define VK_FPADXN_MA(SRC, OFF, J, WL, WH) \
  "mulxq " #OFF "+" #J "*8(%[" SRC        \
  "]), %%rax, %%rbx\n\t"                  \
  "adcxq %%rax, " WL                      \
  "\n\t"                                  \
  "adoxq %%rbx, " WH "\n\t"
#define VK_FPADXN_ROW3(SRC, OFF, W0, W1, W2, W3) \
  VK_FPADXN_MA(SRC, OFF, 0, W0, W1)              \
  VK_FPADXN_MA(SRC, OFF, 1, W1, W2) VK_FPADXN_MA(SRC, OFF, 2, W2, W3)
#define VK_FPADXN_ROW6(SRC, OFF, W0, W1, W2, W3, W4, W5, W6) \
  VK_FPADXN_MA(SRC, OFF, 0, W0, W1)                          \
  VK_FPADXN_MA(SRC, OFF, 1, W1, W2)                          \
  VK_FPADXN_MA(SRC, OFF, 2, W2, W3)                          \
  VK_FPADXN_MA(SRC, OFF, 3, W3, W4)                          \
  VK_FPADXN_MA(SRC, OFF, 4, W4, W5) VK_FPADXN_MA(SRC, OFF, 5, W5, W6)
// Before the product row: rdx = a_i, r15 = 0 and both flags clear. After
// it: the CF carry into the top limb, then r15 = the carries out of it.
#define VK_FPADXN_MUL_HEAD(I) \
  "movq " #I                  \
  "*8(%[t]), %%rdx\n\t"       \
  "xorl %%r15d, %%r15d\n\t"
#define VK_FPADXN_MUL_END(WN) \
  "adcxq %%r15, " WN          \
  "\n\t"                      \
  "adcxq %%r15, %%r15\n\t"    \
  "movl $0, %%edx\n\t"        \
  "adoxq %%rdx, %%r15\n\t"
// Before the reduction row: rdx = m = W0 n0, flags clear (r15 kept). After
// it W0 is zero: the CF carry into the top limb, then W0 = r15 and the
// last carries, the next window's top limb; r15 back to zero.
#define VK_FPADXN_RED_HEAD(W0) \
  "movq " W0                   \
  ", %%rdx\n\t"                \
  ".if %c[general]\n\t"        \
  "imulq %[n0], %%rdx\n\t"     \
  ".endif\n\t"                 \
  "xorl %%eax, %%eax\n\t"
#define VK_FPADXN_RED_END(W0, WN) \
  "adcxq " W0 ", " WN             \
  "\n\t"                          \
  "adcxq %%r15, " W0              \
  "\n\t"                          \
  "movl $0, %%r15d\n\t"           \
  "adoxq %%r15, " W0 "\n\t"
#define VK_FPADXN_STEP3(I, W0, W1, W2, W3) \
  VK_FPADXN_MUL_HEAD(I)                    \
  VK_FPADXN_ROW3("b", 0, W0, W1, W2, W3)   \
  VK_FPADXN_MUL_END(W3)                    \
  VK_FPADXN_RED_HEAD(W0) VK_FPADXN_ROW3("p", 0, W0, W1, W2, W3) VK_FPADXN_RED_END(W0, W3)
#define VK_FPADXN_STEP6(I, W0, W1, W2, W3, W4, W5, W6) \
  VK_FPADXN_MUL_HEAD(I)                                \
  VK_FPADXN_ROW6("t", 56, W0, W1, W2, W3, W4, W5, W6)  \
  VK_FPADXN_MUL_END(W6)                                \
  VK_FPADXN_RED_HEAD(W0)                               \
  VK_FPADXN_ROW6("p", 0, W0, W1, W2, W3, W4, W5, W6) VK_FPADXN_RED_END(W0, W6)
#define VK_FPADXN_CLOBBERS "rax", "rbx", "rdx", "r8", "r9", "r10", "r11", "r15", "cc", "memory"

// t[0..N) holds a on entry and a b / 2^(64N) mod p (below 2p) on return,
// with its top bit in t[N]; at 6 limbs b follows in t[7..13), so that the
// kernel needs two address registers beside its fourteen (builds that keep
// a frame pointer have no more). After N rows the window has turned N times:
// limb j of the result is in register j - 1 (mod N + 1) and the top in
// register N - 1.
template <bool general>
__attribute__((always_inline)) inline void MulAdx3(Limb *t, const Limb *b, const Limb *p, Limb n0) {
  __asm__ volatile(
      "xorl %%r8d, %%r8d\n\t"
      "xorl %%r9d, %%r9d\n\t"
      "xorl %%r10d, %%r10d\n\t"
      "xorl %%r11d, %%r11d\n\t" VK_FPADXN_STEP3(0, "%%r8", "%%r9", "%%r10", "%%r11")
          VK_FPADXN_STEP3(1, "%%r9", "%%r10", "%%r11", "%%r8")
              VK_FPADXN_STEP3(2, "%%r10", "%%r11", "%%r8", "%%r9") "movq %%r11, 0(%[t])\n\t"
                                                                   "movq %%r8, 8(%[t])\n\t"
                                                                   "movq %%r9, 16(%[t])\n\t"
                                                                   "movq %%r10, 24(%[t])\n\t"
      :
      : [t] "r"(t), [b] "r"(b), [p] "r"(p), [n0] "m"(n0), [general] "i"(general ? 1 : 0)
      : VK_FPADXN_CLOBBERS);
}

template <bool general>
__attribute__((always_inline)) inline void MulAdx6(Limb *t, const Limb *p, Limb n0) {
  __asm__ volatile(
      "xorl %%r8d, %%r8d\n\t"
      "xorl %%r9d, %%r9d\n\t"
      "xorl %%r10d, %%r10d\n\t"
      "xorl %%r11d, %%r11d\n\t"
      "xorl %%r12d, %%r12d\n\t"
      "xorl %%r13d, %%r13d\n\t"
      "xorl %%r14d, %%r14d\n\t" VK_FPADXN_STEP6(
          0, "%%r8", "%%r9", "%%r10", "%%r11", "%%r12", "%%r13", "%%r14")
          VK_FPADXN_STEP6(1, "%%r9", "%%r10", "%%r11", "%%r12", "%%r13", "%%r14", "%%r8")
              VK_FPADXN_STEP6(2, "%%r10", "%%r11", "%%r12", "%%r13", "%%r14", "%%r8", "%%r9")
                  VK_FPADXN_STEP6(3, "%%r11", "%%r12", "%%r13", "%%r14", "%%r8", "%%r9", "%%r10")
                      VK_FPADXN_STEP6(4, "%%r12", "%%r13", "%%r14", "%%r8", "%%r9", "%%r10",
                                      "%%r11")
                          VK_FPADXN_STEP6(5, "%%r13", "%%r14", "%%r8", "%%r9", "%%r10", "%%r11",
                                          "%%r12") "movq %%r14, 0(%[t])\n\t"
                                                   "movq %%r8, 8(%[t])\n\t"
                                                   "movq %%r9, 16(%[t])\n\t"
                                                   "movq %%r10, 24(%[t])\n\t"
                                                   "movq %%r11, 32(%[t])\n\t"
                                                   "movq %%r12, 40(%[t])\n\t"
                                                   "movq %%r13, 48(%[t])\n\t"
      :
      : [t] "r"(t), [p] "r"(p), [n0] "m"(n0), [general] "i"(general ? 1 : 0)
      : VK_FPADXN_CLOBBERS, "r12", "r13", "r14");
}

#undef VK_FPADXN_MA
#undef VK_FPADXN_ROW3
#undef VK_FPADXN_ROW6
#undef VK_FPADXN_MUL_HEAD
#undef VK_FPADXN_MUL_END
#undef VK_FPADXN_RED_HEAD
#undef VK_FPADXN_RED_END
#undef VK_FPADXN_STEP3
#undef VK_FPADXN_STEP6
#undef VK_FPADXN_CLOBBERS

// 4 limbs in two passes: the whole 8-limb product or square, then the
// Montgomery reduction of its low half added to its high half. The square
// multiplies each cross product once (6 MULX, then one doubling pass and the
// 4 squares: 10 MULX against 16). Every block keeps its limbs in registers;
// no branch and no address depends on the values.
struct Wide4 {
  Limb t0, t1, t2, t3, t4, t5, t6, t7;
};

// clang-format off
__attribute__((always_inline)) inline void ProductAdx4(const Limb *a, const Limb *b, Wide4 &w) {
  Limb lo, hi;
  // Row 0 on one chain; rows 1..3 add a_i b at limb i on both chains, the
  // new top limb starting at zero (the xor also clears CF and OF). No
  // carry leaves a row's top limb: the rows so far are below 2^(64(i+5)).
#define VK_FPADX_PROW(I, W0, W1, W2, W3, W4)          \
  "movq " #I "*8(%[a]), %%rdx\n\t"                    \
  "xorl %k[" W4 "], %k[" W4 "]\n\t"                   \
  "mulxq 0(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W0 "]\n\t"                        \
  "adoxq %[hi], %[" W1 "]\n\t"                        \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W1 "]\n\t"                        \
  "adoxq %[hi], %[" W2 "]\n\t"                        \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W2 "]\n\t"                        \
  "adoxq %[hi], %[" W3 "]\n\t"                        \
  "mulxq 24(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W3 "]\n\t"                        \
  "adoxq %[hi], %[" W4 "]\n\t"                        \
  "adcq $0, %[" W4 "]\n\t"
  __asm__(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 0(%[b]), %[t0], %[t1]\n\t"
      "mulxq 8(%[b]), %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq 16(%[b]), %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "mulxq 24(%[b]), %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      VK_FPADX_PROW(1, "t1", "t2", "t3", "t4", "t5")
      VK_FPADX_PROW(2, "t2", "t3", "t4", "t5", "t6")
      VK_FPADX_PROW(3, "t3", "t4", "t5", "t6", "t7")
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3),
        [t4] "=&r"(w.t4), [t5] "=&r"(w.t5), [t6] "=&r"(w.t6), [t7] "=&r"(w.t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), [b] "r"(b), VK_FPADX_IN(a, 4), VK_FPADX_IN(b, 4)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_PROW
}

// The cross products a_i a_j (i < j) sum below 2^448, so they fill limbs 1..6
// and double into 1..7; the squares a_i^2 then go in on one chain (MULX
// leaves the flags alone).
__attribute__((always_inline)) inline void SquareAdx4(const Limb *a, Wide4 &w) {
  Limb lo, hi;
  __asm__(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[t1], %[t2]\n\t"
      "mulxq 16(%[a]), %[lo], %[t3]\n\t"
      "addq %[lo], %[t2]\n\t"
      "mulxq 24(%[a]), %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[lo], %[t5]\n\t"
      "adcq %[lo], %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      "mulxq 16(%[a]), %[lo], %[hi]\n\t"
      "addq %[lo], %[t3]\n\t"
      "adcq %[hi], %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq 24(%[a]), %[lo], %[t6]\n\t"
      "addq %[lo], %[t5]\n\t"
      "adcq $0, %[t6]\n\t"
      "movl $0, %k[t7]\n\t"
      "addq %[t1], %[t1]\n\t"
      "adcq %[t2], %[t2]\n\t"
      "adcq %[t3], %[t3]\n\t"
      "adcq %[t4], %[t4]\n\t"
      "adcq %[t5], %[t5]\n\t"
      "adcq %[t6], %[t6]\n\t"
      "adcq $0, %[t7]\n\t"
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[t0], %[hi]\n\t"
      "addq %[hi], %[t1]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "adcq %[hi], %[t3]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcq %[lo], %[t4]\n\t"
      "adcq %[hi], %[t5]\n\t"
      "movq 24(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcq %[lo], %[t6]\n\t"
      "adcq %[hi], %[t7]\n\t"
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3),
        [t4] "=&r"(w.t4), [t5] "=&r"(w.t5), [t6] "=&r"(w.t6), [t7] "=&r"(w.t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), VK_FPADX_IN(a, 4)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
}

// r (below 2p, its top bit in *top) = w / 2^256 mod p for w below p 2^256:
// the low half L reduced by four rows of m p, (L + M p) / 2^256 <= p, plus
// the high half. Each row clears the window's low limb; while rows remain
// the window stays below 2^192 + p < 2^256 (p's top limb is not all ones),
// so the limb it frees takes the row's top with both carries.
__attribute__((always_inline)) inline void ReduceAdx4(Wide4 &w, const Limb *p, Limb n0, Limb *r,
                                                      Limb *top) {
  Limb lo, hi;
#define VK_FPADX_RROW(W0, W1, W2, W3)                 \
  "movq %[" W0 "], %%rdx\n\t"                         \
  "imulq %[n0], %%rdx\n\t"                            \
  "xorl %k[lo], %k[lo]\n\t"                           \
  "mulxq 0(%[p]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W0 "]\n\t"                        \
  "adoxq %[hi], %[" W1 "]\n\t"                        \
  "mulxq 8(%[p]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W1 "]\n\t"                        \
  "adoxq %[hi], %[" W2 "]\n\t"                        \
  "mulxq 16(%[p]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W2 "]\n\t"                        \
  "adoxq %[hi], %[" W3 "]\n\t"                        \
  "mulxq 24(%[p]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W3 "]\n\t"                        \
  "adoxq %[hi], %[" W0 "]\n\t"                        \
  "adcq $0, %[" W0 "]\n\t"
  __asm__(
      VK_FPADX_RROW("t0", "t1", "t2", "t3")
      VK_FPADX_RROW("t1", "t2", "t3", "t0")
      VK_FPADX_RROW("t2", "t3", "t0", "t1")
      VK_FPADX_RROW("t3", "t0", "t1", "t2")
      "addq %[t4], %[t0]\n\t"
      "adcq %[t5], %[t1]\n\t"
      "adcq %[t6], %[t2]\n\t"
      "adcq %[t7], %[t3]\n\t"
      "movl $0, %k[t4]\n\t"
      "adcq $0, %[t4]\n\t"
      : [t0] "+&r"(w.t0), [t1] "+&r"(w.t1), [t2] "+&r"(w.t2), [t3] "+&r"(w.t3),
        [t4] "+&r"(w.t4), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [t5] "r"(w.t5), [t6] "r"(w.t6), [t7] "r"(w.t7), [p] "r"(p), [n0] "rm"(n0),
        VK_FPADX_IN(p, 4)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_RROW
  r[0] = w.t0, r[1] = w.t1, r[2] = w.t2, r[3] = w.t3;
  *top = w.t4;
}

// The same for p = 2^256 - 2^224 + 2^192 + 2^96 - 1, where n0 = 1 and a row
// needs no product: with m the window's low limb, m p / 2^64 + (the limb
// cleared) is m 2^32 at limb 1 and m (2^64 - 2^32 + 1) at limbs 2 and 3,
// the latter (m - (m >> 32) - c) 2^64 + (m - (m << 32) mod 2^64), c the
// borrow of the low difference (m >= m >> 32 + c, so no borrow leaves it).
// Shifts and subtractions in place of a MULX: the products' unit is the
// doubling's bottleneck. The sum with the high half and the choice of it
// or it minus p follow in the same registers, so r (below p) is written
// once, a limb at a time.
// P-256's limbs 1 and 3 (limb 0 is 2^64 - 1, the immediate -1; limb 2 is 0).
constexpr Limb kP256P1 = 0x00000000FFFFFFFFull, kP256P3 = 0xFFFFFFFF00000001ull;

__attribute__((always_inline)) inline void ReduceP256Adx(Wide4 &w, Limb *r) {
  Limb lo, hi;
  // Window W0..W3 in, W1, W2, W3, H out; W0 is free afterwards.
#define VK_FPADX_P256ROW(W0, W1, W2, W3, H)           \
  "movq %[" W0 "], %%rdx\n\t"                         \
  "movq %[" W0 "], %[lo]\n\t"                         \
  "movq %[" W0 "], %[" H "]\n\t"                      \
  "shlq $32, %%rdx\n\t"                               \
  "shrq $32, %[" W0 "]\n\t"                           \
  "subq %%rdx, %[lo]\n\t"                             \
  "sbbq %[" W0 "], %[" H "]\n\t"                      \
  "addq %%rdx, %[" W1 "]\n\t"                         \
  "adcq %[" W0 "], %[" W2 "]\n\t"                     \
  "adcq %[lo], %[" W3 "]\n\t"                         \
  "adcq $0, %[" H "]\n\t"
  // The rows leave R = (hi t0 t1 t2) <= p; the high half H (t4..t7) is
  // below p, and the result is R + H or R + H - p (the sum is below 2p).
  // D = H - p mod 2^256 comes off H while the rows run, so that the two
  // candidates then take two chains at once: R + H on CF into t4..t7,
  // R + D on OF into D. R + D carries out of four limbs exactly when
  // R + H >= p, and then its limbs are R + H - p; otherwise R + H < p fits
  // four limbs. The carry (OF) picks by conditional moves.
  Limb x;
  __asm__(
      VK_FPADX_P256ROW("t0", "t1", "t2", "t3", "hi")
      VK_FPADX_P256ROW("t1", "t2", "t3", "hi", "t0")
      VK_FPADX_P256ROW("t2", "t3", "hi", "t0", "t1")
      VK_FPADX_P256ROW("t3", "hi", "t0", "t1", "t2")
      "movq %[t4], %[lo]\n\t"
      "movq %[t5], %[x]\n\t"
      "movq %[t6], %[t3]\n\t"
      "movq %[t7], %%rdx\n\t"
      "subq $-1, %[lo]\n\t"
      "sbbq %[p1], %[x]\n\t"
      "sbbq $0, %[t3]\n\t"
      "sbbq %[p3], %%rdx\n\t"
      // CF and OF clear.
      "testq %[t7], %[t7]\n\t"
      "adcxq %[hi], %[t4]\n\t"
      "adoxq %[hi], %[lo]\n\t"
      "adcxq %[t0], %[t5]\n\t"
      "adoxq %[t0], %[x]\n\t"
      "adcxq %[t1], %[t6]\n\t"
      "adoxq %[t1], %[t3]\n\t"
      "adcxq %[t2], %[t7]\n\t"
      "adoxq %[t2], %%rdx\n\t"
      "cmovoq %[lo], %[t4]\n\t"
      "cmovoq %[x], %[t5]\n\t"
      "cmovoq %[t3], %[t6]\n\t"
      "cmovoq %%rdx, %[t7]\n\t"
      : [t0] "+&r"(w.t0), [t1] "+&r"(w.t1), [t2] "+&r"(w.t2), [t3] "+&r"(w.t3),
        [t4] "+&r"(w.t4), [t5] "+&r"(w.t5), [t6] "+&r"(w.t6), [t7] "+&r"(w.t7),
        [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x)
      : [p1] "m"(kP256P1), [p3] "m"(kP256P3)
      : "rdx", "cc");
#undef VK_FPADX_P256ROW
  r[0] = w.t4, r[1] = w.t5, r[2] = w.t6, r[3] = w.t7;
}
// r = a / 2 mod p for a below an odd 4-limb p: p's limbs under the mask of
// a's low bit added to a (an even sum), then the sum shifted down one bit;
// below p. kCarry: p is above 2^255, so the sum may carry out of four limbs.
template <bool kCarry>
__attribute__((always_inline)) inline void Half4Adx(Limb *r, const Limb *a, const Limb *p) {
  Limb x0, x1, x2, x3, m, t0, t1, t2, t3, c;
  __asm__(
      "movq 0(%[a]), %[x0]\n\t"
      "movq 8(%[a]), %[x1]\n\t"
      "movq 16(%[a]), %[x2]\n\t"
      "movq 24(%[a]), %[x3]\n\t"
      "movl $1, %k[m]\n\t"
      "andq %[x0], %[m]\n\t"
      "negq %[m]\n\t"
      "movq 0(%[p]), %[t0]\n\t"
      "andq %[m], %[t0]\n\t"
      "movq 8(%[p]), %[t1]\n\t"
      "andq %[m], %[t1]\n\t"
      "movq 16(%[p]), %[t2]\n\t"
      "andq %[m], %[t2]\n\t"
      "movq 24(%[p]), %[t3]\n\t"
      "andq %[m], %[t3]\n\t"
      "xorl %k[c], %k[c]\n\t"
      "addq %[t0], %[x0]\n\t"
      "adcq %[t1], %[x1]\n\t"
      "adcq %[t2], %[x2]\n\t"
      "adcq %[t3], %[x3]\n\t"
      ".if %c[carry]\n\t"
      "adcq $0, %[c]\n\t"
      ".endif\n\t"
      "shrdq $1, %[x1], %[x0]\n\t"
      "shrdq $1, %[x2], %[x1]\n\t"
      "shrdq $1, %[x3], %[x2]\n\t"
      "shrdq $1, %[c], %[x3]\n\t"
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [m] "=&r"(m),
        [t0] "=&r"(t0), [t1] "=&r"(t1), [t2] "=&r"(t2), [t3] "=&r"(t3), [c] "=&r"(c)
      : [a] "r"(a), [p] "r"(p), [carry] "i"(kCarry ? 1 : 0), VK_FPADX_IN(a, 4),
        VK_FPADX_IN(p, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = x0, r[1] = x1, r[2] = x2, r[3] = x3;
}

// r = a + b mod p for a, b below a 4-limb p whose limbs 0 and 2 fit
// sign-extended 32-bit immediates (P0, P2) and limbs 1 and 3 come in
// registers: a + b, then a + b - p, the sum kept where that borrowed. The
// limbs stay in registers, read and written eight octets at a time (a
// value just stored is never reloaded wider); r may be a or b (every load
// comes before the stores). kCarry: p is above 2^255, so a + b may carry
// out of four limbs; the carry then takes the borrow.
template <int P0, int P2, bool kCarry>
__attribute__((always_inline)) inline void AddMod4Adx(Limb *r, const Limb *a, const Limb *b,
                                                      Limb p1, Limb p3) {
  Limb r0, r1, r2, r3, s0, s1, s2, s3, c;
  __asm__(
      "movq 0(%[a]), %[r0]\n\t"
      "movq 8(%[a]), %[r1]\n\t"
      "movq 16(%[a]), %[r2]\n\t"
      "movq 24(%[a]), %[r3]\n\t"
      ".if %c[carry]\n\t"
      "xorl %k[c], %k[c]\n\t"
      ".endif\n\t"
      "addq 0(%[b]), %[r0]\n\t"
      "adcq 8(%[b]), %[r1]\n\t"
      "adcq 16(%[b]), %[r2]\n\t"
      "adcq 24(%[b]), %[r3]\n\t"
      ".if %c[carry]\n\t"
      "adcq $0, %[c]\n\t"
      ".endif\n\t"
      "movq %[r0], %[s0]\n\t"
      "movq %[r1], %[s1]\n\t"
      "movq %[r2], %[s2]\n\t"
      "movq %[r3], %[s3]\n\t"
      "subq %[p0], %[s0]\n\t"
      "sbbq %[p1], %[s1]\n\t"
      "sbbq %[p2], %[s2]\n\t"
      "sbbq %[p3], %[s3]\n\t"
      ".if %c[carry]\n\t"
      "sbbq $0, %[c]\n\t"
      ".endif\n\t"
      "cmovcq %[r0], %[s0]\n\t"
      "cmovcq %[r1], %[s1]\n\t"
      "cmovcq %[r2], %[s2]\n\t"
      "cmovcq %[r3], %[s3]\n\t"
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [c] "=&r"(c)
      : [a] "r"(a), [b] "r"(b), [p0] "i"(P0), [p1] "r"(p1), [p2] "i"(P2), [p3] "r"(p3),
        [carry] "i"(kCarry ? 1 : 0), VK_FPADX_IN(a, 4), VK_FPADX_IN(b, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = s0, r[1] = s1, r[2] = s2, r[3] = s3;
}

// r = a - b mod p for a, b below p, p's limbs given as for AddMod4Adx (P0
// and P2 each -1, 0 or 1): a - b, then p & mask added, mask all ones where
// the difference borrowed. Limb-wide loads and stores, every load before
// the stores (r may be a or b).
template <int P0, int P2>
__attribute__((always_inline)) inline void SubMod4Adx(Limb *r, const Limb *a, const Limb *b,
                                                      Limb p1, Limb p3) {
  static_assert(P0 >= -1 && P0 <= 1 && P2 >= -1 && P2 <= 1, "limbs 0 and 2 by mask");
  Limb r0, r1, r2, r3, m, m0, m1, m3;
  __asm__(
      "movq 0(%[a]), %[r0]\n\t"
      "movq 8(%[a]), %[r1]\n\t"
      "movq 16(%[a]), %[r2]\n\t"
      "movq 24(%[a]), %[r3]\n\t"
      "subq 0(%[b]), %[r0]\n\t"
      "sbbq 8(%[b]), %[r1]\n\t"
      "sbbq 16(%[b]), %[r2]\n\t"
      "sbbq 24(%[b]), %[r3]\n\t"
      "sbbq %[m], %[m]\n\t"
      // p_0 & mask: the mask itself, 0, or its low bit.
      ".if %c[p0] == -1\n\t"
      "movq %[m], %[m0]\n\t"
      ".elseif %c[p0] == 0\n\t"
      "xorl %k[m0], %k[m0]\n\t"
      ".else\n\t"
      "movq %[m], %[m0]\n\t"
      "andl $1, %k[m0]\n\t"
      ".endif\n\t"
      "movq %[p1], %[m1]\n\t"
      "andq %[m], %[m1]\n\t"
      "movq %[p3], %[m3]\n\t"
      "andq %[m], %[m3]\n\t"
      "addq %[m0], %[r0]\n\t"
      "adcq %[m1], %[r1]\n\t"
      ".if %c[p2] == -1\n\t"
      "adcq %[m], %[r2]\n\t"
      ".else\n\t"
      "adcq $0, %[r2]\n\t"
      ".endif\n\t"
      "adcq %[m3], %[r3]\n\t"
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [m] "=&r"(m),
        [m0] "=&r"(m0), [m1] "=&r"(m1), [m3] "=&r"(m3)
      : [a] "r"(a), [b] "r"(b), [p0] "i"(P0), [p1] "rm"(p1), [p2] "i"(P2), [p3] "rm"(p3),
        VK_FPADX_IN(a, 4), VK_FPADX_IN(b, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = r0, r[1] = r1, r[2] = r2, r[3] = r3;
}

// P-224: p = 2^224 - 2^96 + 1 in four limbs, the top one 2^32 - 1; every
// value stays below 2^224, so a product is below 2^448 and a sum of a few
// values fits four limbs. What the kernels below share: y in [-p, p) in
// two's complement (limbs Y0..Y3) gets p added under the mask of its sign,
// p's limbs being (mask & 1, mask << 32, mask, mask >> 32); M, A, B, C are
// scratch.
#define VK_P224_ADD_P_IF_NEG(Y0, Y1, Y2, Y3, M, A, B, C) \
  "movq %[" Y3 "], %[" M "]\n\t"                      \
  "sarq $63, %[" M "]\n\t"                            \
  "movq %[" M "], %[" A "]\n\t"                       \
  "negq %[" A "]\n\t"                                 \
  "movq %[" M "], %[" B "]\n\t"                       \
  "shlq $32, %[" B "]\n\t"                            \
  "movq %[" M "], %[" C "]\n\t"                       \
  "shrq $32, %[" C "]\n\t"                            \
  "addq %[" A "], %[" Y0 "]\n\t"                      \
  "adcq %[" B "], %[" Y1 "]\n\t"                      \
  "adcq %[" M "], %[" Y2 "]\n\t"                      \
  "adcq %[" C "], %[" Y3 "]\n\t"

// r = w / 2^256 mod p (below p) for w = a b, a and b below 2^224. p = 1
// mod 2^64, so a row may take m = W0 itself and subtract m p = m 2^224 -
// m 2^96 + m, whose low limb is W0: the window W goes to
// floor(W / 2^64) + W0 2^32 - W0 2^160, that is
// (W1, W2, W3, S) + (W0 << 32, W0 >> 32, 0, 0) - (0, 0, W0 << 32, W0 >> 32)
// with S the sign of W3 (zero for the first row, whose window is the low
// half L, unsigned). After k rows the window is (L - M p) / 2^(64k) with
// 0 <= M < 2^(64k), in (-p, 2^(256 - 64k)): four limbs hold it in two's
// complement. Four rows leave (-p, 0]; the high half H is below 2^192 (t7
// is zero and serves as the first row's top limb), so the sum is in
// (-p, 2^192), and p added under its sign's mask makes it the result. No
// product, no branch.
__attribute__((always_inline)) inline void ReduceP224Adx(Wide4 &w, Limb *r) {
  Limb x;
  // Window W0..W3 in, W1, W2, W3, S out; W0 is free afterwards.
#define VK_FPADX_P224ROW(W0, W1, W2, W3, S)           \
  "movq %[" W0 "], %[x]\n\t"                          \
  "shlq $32, %[x]\n\t"                                \
  "shrq $32, %[" W0 "]\n\t"                           \
  "addq %[x], %[" W1 "]\n\t"                          \
  "adcq %[" W0 "], %[" W2 "]\n\t"                     \
  "adcq $0, %[" W3 "]\n\t"                            \
  "adcq $0, %[" S "]\n\t"                             \
  "subq %[x], %[" W3 "]\n\t"                          \
  "sbbq %[" W0 "], %[" S "]\n\t"
#define VK_FPADX_P224SIGN(W3, S)                      \
  "movq %[" W3 "], %[" S "]\n\t"                      \
  "sarq $63, %[" S "]\n\t"
  __asm__(
      VK_FPADX_P224ROW("t0", "t1", "t2", "t3", "t7")
      VK_FPADX_P224SIGN("t7", "t0")
      VK_FPADX_P224ROW("t1", "t2", "t3", "t7", "t0")
      VK_FPADX_P224SIGN("t0", "t1")
      VK_FPADX_P224ROW("t2", "t3", "t7", "t0", "t1")
      VK_FPADX_P224SIGN("t1", "t2")
      VK_FPADX_P224ROW("t3", "t7", "t0", "t1", "t2")
      "addq %[t4], %[t7]\n\t"
      "adcq %[t5], %[t0]\n\t"
      "adcq %[t6], %[t1]\n\t"
      "adcq $0, %[t2]\n\t"
      VK_P224_ADD_P_IF_NEG("t7", "t0", "t1", "t2", "t3", "t4", "t5", "t6")
      : [t0] "+&r"(w.t0), [t1] "+&r"(w.t1), [t2] "+&r"(w.t2), [t3] "+&r"(w.t3),
        [t4] "+&r"(w.t4), [t5] "+&r"(w.t5), [t6] "+&r"(w.t6), [t7] "+&r"(w.t7), [x] "=&r"(x)
      :
      : "cc");
#undef VK_FPADX_P224ROW
#undef VK_FPADX_P224SIGN
  r[0] = w.t7, r[1] = w.t0, r[2] = w.t1, r[3] = w.t2;
}

// P-224's sums in registers, limb-wide loads and stores, every load before
// the stores (r may be a or b). a, b below p in, r below p out.
// a + b is below 2p < 2^225: no carry leaves four limbs.
__attribute__((always_inline)) inline void AddP224Adx(Limb *r, const Limb *a, const Limb *b) {
  AddMod4Adx<1, -1, false>(r, a, b, 0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull);
}

// a - b mod p: p's limbs are (1, 2^64 - 2^32, 2^64 - 1, 2^32 - 1).
__attribute__((always_inline)) inline void SubP224Adx(Limb *r, const Limb *a, const Limb *b) {
  SubMod4Adx<1, -1>(r, a, b, 0xFFFFFFFF00000000ull, 0x00000000FFFFFFFFull);
}

// r = k a mod p for k = 3, 4, 8 (a below p): x = k a below 8p < 2^227 in
// four limbs, then y = x - q p with q = floor(x / 2^224) + 1 (1 to 8):
// y = x - q 2^224 + (q - 1) 2^96 + (2^96 - q), the last two the limbs
// (2^64 - q, (q << 32) - 1), so y is in [-p, 2^99) and p goes back on
// under y's sign. a is read once (and again for 3 a), r written once.
#define VK_P224_FOLD(X0, X1, X2, X3, Q, T)             \
  "movq %[" X3 "], %[" Q "]\n\t"                       \
  "shrq $32, %[" Q "]\n\t"                             \
  "addq $1, %[" Q "]\n\t"                              \
  "movq %[" Q "], %[" T "]\n\t"                        \
  "shlq $32, %[" T "]\n\t"                             \
  "subq %[" T "], %[" X3 "]\n\t"                       \
  "subq $1, %[" T "]\n\t"                              \
  "negq %[" Q "]\n\t"                                  \
  "addq %[" Q "], %[" X0 "]\n\t"                       \
  "adcq %[" T "], %[" X1 "]\n\t"                       \
  "adcq $0, %[" X2 "]\n\t"                             \
  "adcq $0, %[" X3 "]\n\t"
template <int k>
__attribute__((always_inline)) inline void TimesP224Adx(Limb *r, const Limb *a) {
  static_assert(k == 3 || k == 4 || k == 8, "3 a, 4 a or 8 a");
  Limb x0, x1, x2, x3, q, t, u, v;
  __asm__(
      "movq 0(%[a]), %[x0]\n\t"
      "movq 8(%[a]), %[x1]\n\t"
      "movq 16(%[a]), %[x2]\n\t"
      "movq 24(%[a]), %[x3]\n\t"
      ".if %c[k] == 3\n\t"
      "addq %[x0], %[x0]\n\t"
      "adcq %[x1], %[x1]\n\t"
      "adcq %[x2], %[x2]\n\t"
      "adcq %[x3], %[x3]\n\t"
      "addq 0(%[a]), %[x0]\n\t"
      "adcq 8(%[a]), %[x1]\n\t"
      "adcq 16(%[a]), %[x2]\n\t"
      "adcq 24(%[a]), %[x3]\n\t"
      ".else\n\t"
      "shldq $%c[s], %[x2], %[x3]\n\t"
      "shldq $%c[s], %[x1], %[x2]\n\t"
      "shldq $%c[s], %[x0], %[x1]\n\t"
      "shlq $%c[s], %[x0]\n\t"
      ".endif\n\t"
      VK_P224_FOLD("x0", "x1", "x2", "x3", "q", "t")
      VK_P224_ADD_P_IF_NEG("x0", "x1", "x2", "x3", "q", "t", "u", "v")
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [q] "=&r"(q),
        [t] "=&r"(t), [u] "=&r"(u), [v] "=&r"(v)
      : [a] "r"(a), [k] "i"(k), [s] "i"(k == 8 ? 3 : 2), VK_FPADX_IN(a, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = x0, r[1] = x1, r[2] = x2, r[3] = x3;
}
#undef VK_P224_FOLD

// r = a - 2 b mod p (a, b below p): x = a - 2 b in (-2p, p), in two's
// complement; with u = -floor(x / 2^224) (0, 1 or 2) and L the low 224
// bits, y = x + u p = L + u - u 2^96 is in (-2^98, p), and p goes back on
// under y's sign.
__attribute__((always_inline)) inline void SubTwiceP224Adx(Limb *r, const Limb *a, const Limb *b) {
  Limb x0, x1, x2, x3, s0, s1, s2, s3, u, t;
  __asm__(
      "movq 0(%[b]), %[s0]\n\t"
      "movq 8(%[b]), %[s1]\n\t"
      "movq 16(%[b]), %[s2]\n\t"
      "movq 24(%[b]), %[s3]\n\t"
      "movq 0(%[a]), %[x0]\n\t"
      "movq 8(%[a]), %[x1]\n\t"
      "movq 16(%[a]), %[x2]\n\t"
      "movq 24(%[a]), %[x3]\n\t"
      "addq %[s0], %[s0]\n\t"
      "adcq %[s1], %[s1]\n\t"
      "adcq %[s2], %[s2]\n\t"
      "adcq %[s3], %[s3]\n\t"
      "subq %[s0], %[x0]\n\t"
      "sbbq %[s1], %[x1]\n\t"
      "sbbq %[s2], %[x2]\n\t"
      "sbbq %[s3], %[x3]\n\t"
      "movq %[x3], %[u]\n\t"
      "sarq $32, %[u]\n\t"
      "negq %[u]\n\t"
      "movq %[u], %[t]\n\t"
      "shlq $32, %[t]\n\t"
      "addq %[t], %[x3]\n\t"
      "addq %[u], %[x0]\n\t"
      "adcq $0, %[x1]\n\t"
      "adcq $0, %[x2]\n\t"
      "adcq $0, %[x3]\n\t"
      "subq %[t], %[x1]\n\t"
      "sbbq $0, %[x2]\n\t"
      "sbbq $0, %[x3]\n\t"
      VK_P224_ADD_P_IF_NEG("x0", "x1", "x2", "x3", "s0", "s1", "s2", "s3")
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [u] "=&r"(u), [t] "=&r"(t)
      : [a] "r"(a), [b] "r"(b), VK_FPADX_IN(a, 4), VK_FPADX_IN(b, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = x0, r[1] = x1, r[2] = x2, r[3] = x3;
}
#undef VK_P224_ADD_P_IF_NEG

// r = a / 2 mod p (a below p): Half4Adx; a + p is below 2^225.
__attribute__((always_inline)) inline void HalfP224Adx(Limb *r, const Limb *a) {
  Half4Adx<false>(r, a, P224::p);
}
// P-256's sums with the limbs in registers, read and written eight octets
// at a time (a value just stored is never reloaded wider). a, b below p in,
// r below p out; r may be a or b (every load comes before the stores).
// p_0 = 2^64 - 1 is the immediate -1; p_2 = 0.
__attribute__((always_inline)) inline void AddP256Adx(Limb *r, const Limb *a, const Limb *b) {
  AddMod4Adx<-1, 0, true>(r, a, b, kP256P1, kP256P3);
}

// a - b mod p: p_0 = 2^64 - 1 and p_2 = 0.
__attribute__((always_inline)) inline void SubP256Adx(Limb *r, const Limb *a, const Limb *b) {
  SubMod4Adx<-1, 0>(r, a, b, kP256P1, kP256P3);
}

// r = k a mod p for k = 3, 4, 8 (a below p): the doublings and the sum in
// registers, each step a + b - p kept unless it borrowed (as AddP256Adx);
// a is read once from memory (and again for the sum), r written once.
// clang-format off
#define VK_P256_STEP_END                                \
  "movq %[x0], %[s0]\n\t"                               \
  "movq %[x1], %[s1]\n\t"                               \
  "movq %[x2], %[s2]\n\t"                               \
  "movq %[x3], %[s3]\n\t"                               \
  "subq $-1, %[s0]\n\t"                                 \
  "sbbq %[p1], %[s1]\n\t"                               \
  "sbbq $0, %[s2]\n\t"                                  \
  "sbbq %[p3], %[s3]\n\t"                               \
  "sbbq $0, %[c]\n\t"                                   \
  "cmovncq %[s0], %[x0]\n\t"                            \
  "cmovncq %[s1], %[x1]\n\t"                            \
  "cmovncq %[s2], %[x2]\n\t"                            \
  "cmovncq %[s3], %[x3]\n\t"
#define VK_P256_TWICE                                   \
  "xorl %k[c], %k[c]\n\t"                               \
  "addq %[x0], %[x0]\n\t"                               \
  "adcq %[x1], %[x1]\n\t"                               \
  "adcq %[x2], %[x2]\n\t"                               \
  "adcq %[x3], %[x3]\n\t"                               \
  "adcq $0, %[c]\n\t" VK_P256_STEP_END
#define VK_P256_PLUS_A                                  \
  "xorl %k[c], %k[c]\n\t"                               \
  "addq 0(%[a]), %[x0]\n\t"                             \
  "adcq 8(%[a]), %[x1]\n\t"                             \
  "adcq 16(%[a]), %[x2]\n\t"                            \
  "adcq 24(%[a]), %[x3]\n\t"                            \
  "adcq $0, %[c]\n\t" VK_P256_STEP_END
// clang-format on
template <int k>
__attribute__((always_inline)) inline void TimesP256Adx(Limb *r, const Limb *a) {
  static_assert(k == 3 || k == 4 || k == 8, "3 a, 4 a or 8 a");
  Limb x0, x1, x2, x3, s0, s1, s2, s3, c;
  __asm__(
      "movq 0(%[a]), %[x0]\n\t"
      "movq 8(%[a]), %[x1]\n\t"
      "movq 16(%[a]), %[x2]\n\t"
      "movq 24(%[a]), %[x3]\n\t" VK_P256_TWICE ".if %c[k] == 3\n\t" VK_P256_PLUS_A
      ".else\n\t" VK_P256_TWICE ".if %c[k] == 8\n\t" VK_P256_TWICE
      ".endif\n\t"
      ".endif\n\t"
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [c] "=&r"(c)
      : [a] "r"(a), [k] "i"(k), [p1] "r"(kP256P1), [p3] "r"(kP256P3), VK_FPADX_IN(a, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = x0, r[1] = x1, r[2] = x2, r[3] = x3;
}

// r = a - 2 b mod p (a, b below p): 2 b in registers as above, then the
// difference with p added back under its borrow's mask (as SubMod4Adx).
__attribute__((always_inline)) inline void SubTwiceP256Adx(Limb *r, const Limb *a, const Limb *b) {
  Limb x0, x1, x2, x3, s0, s1, s2, s3, c;
  __asm__(
      "movq 0(%[b]), %[x0]\n\t"
      "movq 8(%[b]), %[x1]\n\t"
      "movq 16(%[b]), %[x2]\n\t"
      "movq 24(%[b]), %[x3]\n\t" VK_P256_TWICE
      "movq 0(%[a]), %[s0]\n\t"
      "movq 8(%[a]), %[s1]\n\t"
      "movq 16(%[a]), %[s2]\n\t"
      "movq 24(%[a]), %[s3]\n\t"
      "subq %[x0], %[s0]\n\t"
      "sbbq %[x1], %[s1]\n\t"
      "sbbq %[x2], %[s2]\n\t"
      "sbbq %[x3], %[s3]\n\t"
      "sbbq %[c], %[c]\n\t"
      "movq %[c], %[x1]\n\t"
      "shrq $32, %[x1]\n\t"
      "movq %[p3], %[x3]\n\t"
      "andq %[c], %[x3]\n\t"
      "addq %[c], %[s0]\n\t"
      "adcq %[x1], %[s1]\n\t"
      "adcq $0, %[s2]\n\t"
      "adcq %[x3], %[s3]\n\t"
      : [x0] "=&r"(x0), [x1] "=&r"(x1), [x2] "=&r"(x2), [x3] "=&r"(x3), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [c] "=&r"(c)
      : [a] "r"(a), [b] "r"(b), [p1] "r"(kP256P1), [p3] "r"(kP256P3), VK_FPADX_IN(a, 4),
        VK_FPADX_IN(b, 4)
      : VK_FPADX_CLOBBERS("cc"));
  r[0] = s0, r[1] = s1, r[2] = s2, r[3] = s3;
}
#undef VK_P256_STEP_END
#undef VK_P256_TWICE
#undef VK_P256_PLUS_A

// r = a / 2 mod p (a below p): Half4Adx, a + p carrying out of four limbs.
__attribute__((always_inline)) inline void HalfP256Adx(Limb *r, const Limb *a) {
  Half4Adx<true>(r, a, P256::p);
}

// All-ones when a (4 limbs) is zero: the limbs or-ed a limb at a time.
__attribute__((always_inline)) inline Limb ZeroMask4Adx(const Limb *a) {
  Limb x;
  __asm__(
      "movq 0(%[a]), %[x]\n\t"
      "orq 8(%[a]), %[x]\n\t"
      "orq 16(%[a]), %[x]\n\t"
      "orq 24(%[a]), %[x]\n\t"
      : [x] "=&r"(x)
      : [a] "r"(a), VK_FPADX_IN(a, 4)
      : VK_FPADX_CLOBBERS("cc"));
  return ct::ZeroMask(x);
}

// The doubling's steps on P-256 with their sums fused to a product's end
// (fp_point.h's DoubleRun): the product's result stays in registers through
// the sums after it and is stored once; every read comes before the stores,
// so an output may be an input. The register sums below take and
// give values below p in limbs the compiler keeps in registers; no branch
// and no address depends on them. p's limbs: 2^64 - 1 (the immediate -1),
// kP256P1, 0, kP256P3.

// x = x + y mod p: x + y - p kept unless it borrowed (the carry out of four
// limbs taking the borrow).
__attribute__((always_inline)) inline void AddRegsP256(Limb (&x)[4], const Limb (&y)[4]) {
  Limb s0, s1, s2, s3, c;
  __asm__(
      "xorl %k[c], %k[c]\n\t"
      "addq %[y0], %[x0]\n\t"
      "adcq %[y1], %[x1]\n\t"
      "adcq %[y2], %[x2]\n\t"
      "adcq %[y3], %[x3]\n\t"
      "adcq $0, %[c]\n\t"
      "movq %[x0], %[s0]\n\t"
      "movq %[x1], %[s1]\n\t"
      "movq %[x2], %[s2]\n\t"
      "movq %[x3], %[s3]\n\t"
      "subq $-1, %[s0]\n\t"
      "sbbq %[p1], %[s1]\n\t"
      "sbbq $0, %[s2]\n\t"
      "sbbq %[p3], %[s3]\n\t"
      "sbbq $0, %[c]\n\t"
      "cmovncq %[s0], %[x0]\n\t"
      "cmovncq %[s1], %[x1]\n\t"
      "cmovncq %[s2], %[x2]\n\t"
      "cmovncq %[s3], %[x3]\n\t"
      : [x0] "+&r"(x[0]), [x1] "+&r"(x[1]), [x2] "+&r"(x[2]), [x3] "+&r"(x[3]), [s0] "=&r"(s0),
        [s1] "=&r"(s1), [s2] "=&r"(s2), [s3] "=&r"(s3), [c] "=&r"(c)
      : [y0] "r"(y[0]), [y1] "r"(y[1]), [y2] "r"(y[2]), [y3] "r"(y[3]), [p1] "m"(kP256P1),
        [p3] "m"(kP256P3)
      : "cc");
}

// x = x - y mod p: the difference, then p's limbs under its borrow's mask m
// (m, m >> 32, 0, m & p_3).
__attribute__((always_inline)) inline void SubRegsP256(Limb (&x)[4], const Limb (&y)[4]) {
  Limb m, m1, m3;
  __asm__(
      "subq %[y0], %[x0]\n\t"
      "sbbq %[y1], %[x1]\n\t"
      "sbbq %[y2], %[x2]\n\t"
      "sbbq %[y3], %[x3]\n\t"
      "sbbq %[m], %[m]\n\t"
      "movq %[m], %[m1]\n\t"
      "shrq $32, %[m1]\n\t"
      "movq %[p3], %[m3]\n\t"
      "andq %[m], %[m3]\n\t"
      "addq %[m], %[x0]\n\t"
      "adcq %[m1], %[x1]\n\t"
      "adcq $0, %[x2]\n\t"
      "adcq %[m3], %[x3]\n\t"
      : [x0] "+&r"(x[0]), [x1] "+&r"(x[1]), [x2] "+&r"(x[2]), [x3] "+&r"(x[3]), [m] "=&r"(m),
        [m1] "=&r"(m1), [m3] "=&r"(m3)
      : [y0] "r"(y[0]), [y1] "r"(y[1]), [y2] "r"(y[2]), [y3] "r"(y[3]), [p3] "m"(kP256P3)
      : "cc");
}

// h = x / 2 mod p: x plus p under the mask of x's low bit (even, below 2^257),
// shifted down one bit; below p.
__attribute__((always_inline)) inline void HalfRegsP256(Limb (&h)[4], const Limb (&x)[4]) {
  Limb m, m1, m3, c;
  __asm__(
      "movq %[x0], %[m]\n\t"
      "andl $1, %k[m]\n\t"
      "negq %[m]\n\t"
      "movq %[m], %[m1]\n\t"
      "shrq $32, %[m1]\n\t"
      "movq %[p3], %[m3]\n\t"
      "andq %[m], %[m3]\n\t"
      "movq %[x0], %[h0]\n\t"
      "movq %[x1], %[h1]\n\t"
      "movq %[x2], %[h2]\n\t"
      "movq %[x3], %[h3]\n\t"
      "xorl %k[c], %k[c]\n\t"
      "addq %[m], %[h0]\n\t"
      "adcq %[m1], %[h1]\n\t"
      "adcq $0, %[h2]\n\t"
      "adcq %[m3], %[h3]\n\t"
      "adcq $0, %[c]\n\t"
      "shrdq $1, %[h1], %[h0]\n\t"
      "shrdq $1, %[h2], %[h1]\n\t"
      "shrdq $1, %[h3], %[h2]\n\t"
      "shrdq $1, %[c], %[h3]\n\t"
      : [h0] "=&r"(h[0]), [h1] "=&r"(h[1]), [h2] "=&r"(h[2]), [h3] "=&r"(h[3]), [m] "=&r"(m),
        [m1] "=&r"(m1), [m3] "=&r"(m3), [c] "=&r"(c)
      : [x0] "r"(x[0]), [x1] "r"(x[1]), [x2] "r"(x[2]), [x3] "r"(x[3]), [p3] "m"(kP256P3)
      : "cc");
}

__attribute__((always_inline)) inline void LoadP256(Limb (&x)[4], const Limb *a) {
  x[0] = a[0], x[1] = a[1], x[2] = a[2], x[3] = a[3];
}
__attribute__((always_inline)) inline void StoreP256(Limb *r, const Limb (&x)[4]) {
  r[0] = x[0], r[1] = x[1], r[2] = x[2], r[3] = x[3];
}

// x = a b and x = a^2 (below p), left in registers.
__attribute__((always_inline)) inline void MulRegsP256(Limb (&x)[4], const Limb *a, const Limb *b) {
  Wide4 w;
  ProductAdx4(a, b, w);
  ReduceP256Adx(w, x);
}
__attribute__((always_inline)) inline void SqrRegsP256(Limb (&x)[4], const Limb *a) {
  Wide4 w;
  SquareAdx4(a, w);
  ReduceP256Adx(w, x);
}

// r = 3 u v / 2 = uv + uv / 2.
__attribute__((always_inline)) inline void MulThreeHalvesP256Adx(Limb *r, const Limb *u,
                                                                 const Limb *v) {
  Limb x[4], h[4];
  MulRegsP256(x, u, v);
  HalfRegsP256(h, x);
  AddRegsP256(x, h);
  StoreP256(r, x);
}

// x3 = a^2 - 2 b and t = b - x3.
__attribute__((always_inline)) inline void SqrSubTwiceSubP256Adx(Limb *x3, Limb *t, const Limb *a,
                                                                 const Limb *b) {
  Limb x[4], d[4], e[4];
  SqrRegsP256(x, a);
  LoadP256(d, b);
  LoadP256(e, b);
  AddRegsP256(d, e);
  SubRegsP256(x, d);
  SubRegsP256(e, x);
  StoreP256(x3, x);
  StoreP256(t, e);
}

// r = a b - c.
__attribute__((always_inline)) inline void MulSubP256Adx(Limb *r, const Limb *a, const Limb *b,
                                                         const Limb *c) {
  Limb x[4], y[4];
  MulRegsP256(x, a, b);
  LoadP256(y, c);
  SubRegsP256(x, y);
  StoreP256(r, x);
}

// u = x - z^2, v = x + z^2.
__attribute__((always_inline)) inline void SqrSubAddP256Adx(Limb *u, Limb *v, const Limb *z,
                                                            const Limb *x) {
  Limb s[4], a[4], b[4];
  SqrRegsP256(s, z);
  LoadP256(a, x);
  LoadP256(b, x);
  SubRegsP256(a, s);
  AddRegsP256(b, s);
  StoreP256(u, a);
  StoreP256(v, b);
}

// clang-format off
// 3 limbs for P-192 in two passes, as the 4-limb ones: the 6-limb product
// (9 MULX) or square (3 cross products doubled and 3 squares: 6 MULX) in
// registers, then the reduction in the special form of the prime.
struct Wide3 {
  Limb t0, t1, t2, t3, t4, t5;
};

__attribute__((always_inline)) inline void ProductAdx3(const Limb *a, const Limb *b, Wide3 &w) {
  Limb lo, hi;
  // As VK_FPADX_PROW of ProductAdx4 over three limbs of b: the rows so far
  // are below 2^(64(i+4)), so no carry leaves a row's top limb.
#define VK_FPADX_PROW3(I, W0, W1, W2, W3)             \
  "movq " #I "*8(%[a]), %%rdx\n\t"                    \
  "xorl %k[" W3 "], %k[" W3 "]\n\t"                   \
  "mulxq 0(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W0 "]\n\t"                        \
  "adoxq %[hi], %[" W1 "]\n\t"                        \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W1 "]\n\t"                        \
  "adoxq %[hi], %[" W2 "]\n\t"                        \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W2 "]\n\t"                        \
  "adoxq %[hi], %[" W3 "]\n\t"                        \
  "adcq $0, %[" W3 "]\n\t"
  __asm__(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 0(%[b]), %[t0], %[t1]\n\t"
      "mulxq 8(%[b]), %[lo], %[t2]\n\t"
      "addq %[lo], %[t1]\n\t"
      "mulxq 16(%[b]), %[lo], %[t3]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "adcq $0, %[t3]\n\t"
      VK_FPADX_PROW3(1, "t1", "t2", "t3", "t4")
      VK_FPADX_PROW3(2, "t2", "t3", "t4", "t5")
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3),
        [t4] "=&r"(w.t4), [t5] "=&r"(w.t5), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), [b] "r"(b), VK_FPADX_IN(a, 3), VK_FPADX_IN(b, 3)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_PROW3
}

// The cross products sum below 2^320 (limbs 1..4) and double into 1..5;
// the squares then go in on one chain.
__attribute__((always_inline)) inline void SquareAdx3(const Limb *a, Wide3 &w) {
  Limb lo, hi;
  __asm__(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[t1], %[t2]\n\t"
      "mulxq 16(%[a]), %[lo], %[t3]\n\t"
      "addq %[lo], %[t2]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq 16(%[a]), %[lo], %[t4]\n\t"
      "adcq %[lo], %[t3]\n\t"
      "adcq $0, %[t4]\n\t"
      "movl $0, %k[t5]\n\t"
      "addq %[t1], %[t1]\n\t"
      "adcq %[t2], %[t2]\n\t"
      "adcq %[t3], %[t3]\n\t"
      "adcq %[t4], %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[t0], %[hi]\n\t"
      "addq %[hi], %[t1]\n\t"
      "movq 8(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcq %[lo], %[t2]\n\t"
      "adcq %[hi], %[t3]\n\t"
      "movq 16(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "adcq %[lo], %[t4]\n\t"
      "adcq %[hi], %[t5]\n\t"
      : [t0] "=&r"(w.t0), [t1] "=&r"(w.t1), [t2] "=&r"(w.t2), [t3] "=&r"(w.t3),
        [t4] "=&r"(w.t4), [t5] "=&r"(w.t5), [lo] "=&r"(lo), [hi] "=&r"(hi)
      : [a] "r"(a), VK_FPADX_IN(a, 3)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
}

// r = w / 2^192 mod p for w below p 2^192, p = 2^192 - 2^64 - 1. n0 = 1,
// so m is the window's low limb, and with m p = m 2^192 - m 2^64 - m a row
// takes the window (m, W1, W2) to W1 + W2 2^64 + m 2^128 - m: nonnegative
// and below 2^192, so three limbs hold it and the subtraction's borrow ends
// in the top one. Three rows leave (L + M p) / 2^192 <= p; with the high
// half (below p) on top, t < 2p. Then t - p = t + 2^64 + 1 - 2^192: t is
// at least p exactly when t + 2^64 + 1 reaches 2^192, and that bit picks
// the sum's low limbs by conditional moves (no branch).
__attribute__((always_inline)) inline void ReduceP192Adx(Wide3 &w, Limb *r) {
  Limb top;
  // Window W0 (= m), W1, W2 in; W1, W2, W0 out.
#define VK_FPADX_P192ROW(W0, W1, W2)                  \
  "subq %[" W0 "], %[" W1 "]\n\t"                     \
  "sbbq $0, %[" W2 "]\n\t"                            \
  "sbbq $0, %[" W0 "]\n\t"
  __asm__(
      VK_FPADX_P192ROW("t0", "t1", "t2")
      VK_FPADX_P192ROW("t1", "t2", "t0")
      VK_FPADX_P192ROW("t2", "t0", "t1")
      "xorl %k[top], %k[top]\n\t"
      "addq %[t3], %[t0]\n\t"
      "adcq %[t4], %[t1]\n\t"
      "adcq %[t5], %[t2]\n\t"
      "adcq $0, %[top]\n\t"
      // t + 2^64 + 1 into t3..t5 and bit 192 in top (0 or 1, as t < 2p).
      "movq %[t0], %[t3]\n\t"
      "movq %[t1], %[t4]\n\t"
      "movq %[t2], %[t5]\n\t"
      "addq $1, %[t3]\n\t"
      "adcq $1, %[t4]\n\t"
      "adcq $0, %[t5]\n\t"
      "adcq $0, %[top]\n\t"
      "negq %[top]\n\t"
      "cmovcq %[t3], %[t0]\n\t"
      "cmovcq %[t4], %[t1]\n\t"
      "cmovcq %[t5], %[t2]\n\t"
      : [t0] "+&r"(w.t0), [t1] "+&r"(w.t1), [t2] "+&r"(w.t2), [t3] "+&r"(w.t3),
        [t4] "+&r"(w.t4), [t5] "+&r"(w.t5), [top] "=&r"(top)
      :
      : "cc");
#undef VK_FPADX_P192ROW
  r[0] = w.t0, r[1] = w.t1, r[2] = w.t2;
}
// 6 limbs for P-384 in two passes: the 12-limb product (36 MULX) or square
// (15 cross products doubled and 6 squares: 21 MULX) into memory, seven
// limbs of it in registers at a time, then the reduction in the special
// form of the prime.
//
// t = a b. Row i adds a_i b at limb i: the window W0..W6 is limbs i..i+6,
// the new top W6 starting at zero; as in ProductAdx4 no carry leaves it,
// and limb i is final after the row.
__attribute__((always_inline)) inline void ProductAdx6(const Limb *a, const Limb *b, Limb *t) {
  Limb r0, r1, r2, r3, r4, r5, r6, lo, hi;
#define VK_FPADX_PROW6(I, W0, W1, W2, W3, W4, W5, W6) \
  "movq " #I "*8(%[a]), %%rdx\n\t"                    \
  "xorl %k[" W6 "], %k[" W6 "]\n\t"                   \
  "mulxq 0(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W0 "]\n\t"                        \
  "adoxq %[hi], %[" W1 "]\n\t"                        \
  "mulxq 8(%[b]), %[lo], %[hi]\n\t"                   \
  "adcxq %[lo], %[" W1 "]\n\t"                        \
  "adoxq %[hi], %[" W2 "]\n\t"                        \
  "mulxq 16(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W2 "]\n\t"                        \
  "adoxq %[hi], %[" W3 "]\n\t"                        \
  "mulxq 24(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W3 "]\n\t"                        \
  "adoxq %[hi], %[" W4 "]\n\t"                        \
  "mulxq 32(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W4 "]\n\t"                        \
  "adoxq %[hi], %[" W5 "]\n\t"                        \
  "mulxq 40(%[b]), %[lo], %[hi]\n\t"                  \
  "adcxq %[lo], %[" W5 "]\n\t"                        \
  "adoxq %[hi], %[" W6 "]\n\t"                        \
  "adcq $0, %[" W6 "]\n\t"                            \
  "movq %[" W0 "], " #I "*8(%[t])\n\t"
  VK_FPADX_ASM_TO_MEMORY(
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 0(%[b]), %[lo], %[r1]\n\t"
      "movq %[lo], 0(%[t])\n\t"
      "mulxq 8(%[b]), %[lo], %[r2]\n\t"
      "addq %[lo], %[r1]\n\t"
      "mulxq 16(%[b]), %[lo], %[r3]\n\t"
      "adcq %[lo], %[r2]\n\t"
      "mulxq 24(%[b]), %[lo], %[r4]\n\t"
      "adcq %[lo], %[r3]\n\t"
      "mulxq 32(%[b]), %[lo], %[r5]\n\t"
      "adcq %[lo], %[r4]\n\t"
      "mulxq 40(%[b]), %[lo], %[r6]\n\t"
      "adcq %[lo], %[r5]\n\t"
      "adcq $0, %[r6]\n\t"
      VK_FPADX_PROW6(1, "r1", "r2", "r3", "r4", "r5", "r6", "r0")
      VK_FPADX_PROW6(2, "r2", "r3", "r4", "r5", "r6", "r0", "r1")
      VK_FPADX_PROW6(3, "r3", "r4", "r5", "r6", "r0", "r1", "r2")
      VK_FPADX_PROW6(4, "r4", "r5", "r6", "r0", "r1", "r2", "r3")
      VK_FPADX_PROW6(5, "r5", "r6", "r0", "r1", "r2", "r3", "r4")
      "movq %[r6], 48(%[t])\n\t"
      "movq %[r0], 56(%[t])\n\t"
      "movq %[r1], 64(%[t])\n\t"
      "movq %[r2], 72(%[t])\n\t"
      "movq %[r3], 80(%[t])\n\t"
      "movq %[r4], 88(%[t])\n\t"
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [r4] "=&r"(r4),
        [r5] "=&r"(r5), [r6] "=&r"(r6), [lo] "=&r"(lo), [hi] "=&r"(hi) VK_FPADX_OUT(t, 12)
      : [a] "r"(a), [b] "r"(b), [t] "r"(t), VK_FPADX_IN(a, 6), VK_FPADX_IN(b, 6)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_PROW6
}

// t = a^2. The cross products a_i a_j (i < j) by rows: row i adds
// a_i a_(i+1..5) at limb 2i + 1 on both chains, and the limbs below it are
// final and go to memory. They sum below 2^704 (limbs 1..10); one pass
// then doubles them on the CF chain and adds the squares on the OF chain
// (limbs 2k and 2k + 1 take a_k^2), which ends below 2^768.
__attribute__((always_inline)) inline void SquareAdx6(const Limb *a, Limb *t) {
  Limb r0, r1, r2, r3, r4, r5, lo, hi, x;
  // Limbs 2k and 2k + 1 in registers.
#define VK_FPADX_SQDIAG(K, L0, L1)                    \
  "movq " #K "*8(%[a]), %%rdx\n\t"                    \
  "mulxq %%rdx, %%rdx, %[hi]\n\t"                     \
  "adcxq " L0 ", " L0 "\n\t"                          \
  "adoxq %%rdx, " L0 "\n\t"                           \
  "adcxq " L1 ", " L1 "\n\t"                          \
  "adoxq %[hi], " L1 "\n\t"
  VK_FPADX_ASM_TO_MEMORY(
      // Row 0: a_0 a_(1..5) into limbs 1..6 (r1..r5, r0).
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq 8(%[a]), %[r1], %[r2]\n\t"
      "mulxq 16(%[a]), %[lo], %[r3]\n\t"
      "addq %[lo], %[r2]\n\t"
      "mulxq 24(%[a]), %[lo], %[r4]\n\t"
      "adcq %[lo], %[r3]\n\t"
      "mulxq 32(%[a]), %[lo], %[r5]\n\t"
      "adcq %[lo], %[r4]\n\t"
      "mulxq 40(%[a]), %[lo], %[r0]\n\t"
      "adcq %[lo], %[r5]\n\t"
      "adcq $0, %[r0]\n\t"
      "movq %[r1], 8(%[t])\n\t"
      // Row 1: a_1 a_(2..5) into limbs 3..7 (r3, r4, r5, r0, r1).
      "movq 8(%[a]), %%rdx\n\t"
      "xorl %k[r1], %k[r1]\n\t"
      "mulxq 16(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r3]\n\t"
      "adoxq %[hi], %[r4]\n\t"
      "mulxq 24(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r4]\n\t"
      "adoxq %[hi], %[r5]\n\t"
      "mulxq 32(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r5]\n\t"
      "adoxq %[hi], %[r0]\n\t"
      "mulxq 40(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r0]\n\t"
      "adoxq %[hi], %[r1]\n\t"
      "adcq $0, %[r1]\n\t"
      "movq %[r2], 16(%[t])\n\t"
      "movq %[r3], 24(%[t])\n\t"
      // Row 2: a_2 a_(3..5) into limbs 5..8 (r5, r0, r1, r2).
      "movq 16(%[a]), %%rdx\n\t"
      "xorl %k[r2], %k[r2]\n\t"
      "mulxq 24(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r5]\n\t"
      "adoxq %[hi], %[r0]\n\t"
      "mulxq 32(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r0]\n\t"
      "adoxq %[hi], %[r1]\n\t"
      "mulxq 40(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r1]\n\t"
      "adoxq %[hi], %[r2]\n\t"
      "adcq $0, %[r2]\n\t"
      "movq %[r4], 32(%[t])\n\t"
      "movq %[r5], 40(%[t])\n\t"
      // Row 3: a_3 a_(4, 5) into limbs 7..9 (r1, r2, r3).
      "movq 24(%[a]), %%rdx\n\t"
      "xorl %k[r3], %k[r3]\n\t"
      "mulxq 32(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r1]\n\t"
      "adoxq %[hi], %[r2]\n\t"
      "mulxq 40(%[a]), %[lo], %[hi]\n\t"
      "adcxq %[lo], %[r2]\n\t"
      "adoxq %[hi], %[r3]\n\t"
      "adcq $0, %[r3]\n\t"
      // Row 4: a_4 a_5 into limbs 9..10 (r3, r4).
      "movq 32(%[a]), %%rdx\n\t"
      "mulxq 40(%[a]), %[lo], %[r4]\n\t"
      "addq %[lo], %[r3]\n\t"
      "adcq $0, %[r4]\n\t"
      // Limbs 6..10 are r0..r4 and limb 11 (r5) is zero; the xor also
      // clears both chains. Limb 0 is a_0^2's low half alone.
      "xorl %k[r5], %k[r5]\n\t"
      "movq 0(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %[lo], %[hi]\n\t"
      "movq %[lo], 0(%[t])\n\t"
      "movq 8(%[t]), %[lo]\n\t"
      "adcxq %[lo], %[lo]\n\t"
      "adoxq %[hi], %[lo]\n\t"
      "movq %[lo], 8(%[t])\n\t"
      "movq 16(%[t]), %[lo]\n\t"
      "movq 24(%[t]), %[x]\n\t"
      VK_FPADX_SQDIAG(1, "%[lo]", "%[x]")
      "movq %[lo], 16(%[t])\n\t"
      "movq %[x], 24(%[t])\n\t"
      "movq 32(%[t]), %[lo]\n\t"
      "movq 40(%[t]), %[x]\n\t"
      VK_FPADX_SQDIAG(2, "%[lo]", "%[x]")
      "movq %[lo], 32(%[t])\n\t"
      "movq %[x], 40(%[t])\n\t"
      VK_FPADX_SQDIAG(3, "%[r0]", "%[r1]")
      VK_FPADX_SQDIAG(4, "%[r2]", "%[r3]")
      VK_FPADX_SQDIAG(5, "%[r4]", "%[r5]")
      "movq %[r0], 48(%[t])\n\t"
      "movq %[r1], 56(%[t])\n\t"
      "movq %[r2], 64(%[t])\n\t"
      "movq %[r3], 72(%[t])\n\t"
      "movq %[r4], 80(%[t])\n\t"
      "movq %[r5], 88(%[t])\n\t"
      : [r0] "=&r"(r0), [r1] "=&r"(r1), [r2] "=&r"(r2), [r3] "=&r"(r3), [r4] "=&r"(r4),
        [r5] "=&r"(r5), [lo] "=&r"(lo), [hi] "=&r"(hi), [x] "=&r"(x) VK_FPADX_OUT(t, 12)
      : [a] "r"(a), [t] "r"(t), VK_FPADX_IN(a, 6)
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_SQDIAG
}

// r = t / 2^384 mod p for t below p 2^384, p = 2^384 - X with
// X = 2^128 + 2^96 - 2^32 + 1 (limbs x0 = 2^64 - 2^32 + 1, x1 = 2^32 - 1,
// x2 = 1). n0 = 2^32 + 1; m p = m 2^384 - m X, and m X's low limb is the
// window's own, so a row takes the window W (6 limbs) to
// (W - m X) / 2^64 + m 2^320: m X's upper limbs c1, c2, c3 from two
// products subtracted from W1..W5, the borrow taken from m in the top
// limb. It is below 2^384, so six limbs hold it. Six rows leave
// (L + M p) / 2^384 <= p; with the high half (below p) on top, t < 2p and
// t + X < 2^385, whose bit 384 says t >= p: then r = t + X - 2^384, else
// X goes back off by masks (no branch).
__attribute__((always_inline)) inline void ReduceP384Adx(const Limb *t, Limb *r) {
  static constexpr Limb kX[2] = {0xFFFFFFFF00000001ull, 0x00000000FFFFFFFFull};
  Limb w0, w1, w2, w3, w4, w5, lo, c1, c2, c3;
#define VK_FPADX_P384ROW(W0, W1, W2, W3, W4, W5)      \
  "movq %[" W0 "], %%rdx\n\t"                         \
  "shlq $32, %%rdx\n\t"                               \
  "addq %[" W0 "], %%rdx\n\t"                         \
  "mulxq %[x0], %[lo], %[c1]\n\t"                     \
  "mulxq %[x1], %[lo], %[c2]\n\t"                     \
  "movl $0, %k[c3]\n\t"                               \
  "addq %[lo], %[c1]\n\t"                             \
  "adcq %%rdx, %[c2]\n\t"                             \
  "adcq $0, %[c3]\n\t"                                \
  "movq %%rdx, %[" W0 "]\n\t"                         \
  "subq %[c1], %[" W1 "]\n\t"                         \
  "sbbq %[c2], %[" W2 "]\n\t"                         \
  "sbbq %[c3], %[" W3 "]\n\t"                         \
  "sbbq $0, %[" W4 "]\n\t"                            \
  "sbbq $0, %[" W5 "]\n\t"                            \
  "sbbq $0, %[" W0 "]\n\t"
  __asm__(
      "movq 0(%[t]), %[w0]\n\t"
      "movq 8(%[t]), %[w1]\n\t"
      "movq 16(%[t]), %[w2]\n\t"
      "movq 24(%[t]), %[w3]\n\t"
      "movq 32(%[t]), %[w4]\n\t"
      "movq 40(%[t]), %[w5]\n\t"
      VK_FPADX_P384ROW("w0", "w1", "w2", "w3", "w4", "w5")
      VK_FPADX_P384ROW("w1", "w2", "w3", "w4", "w5", "w0")
      VK_FPADX_P384ROW("w2", "w3", "w4", "w5", "w0", "w1")
      VK_FPADX_P384ROW("w3", "w4", "w5", "w0", "w1", "w2")
      VK_FPADX_P384ROW("w4", "w5", "w0", "w1", "w2", "w3")
      VK_FPADX_P384ROW("w5", "w0", "w1", "w2", "w3", "w4")
      // The high half, its carry in c3.
      "xorl %k[c3], %k[c3]\n\t"
      "addq 48(%[t]), %[w0]\n\t"
      "adcq 56(%[t]), %[w1]\n\t"
      "adcq 64(%[t]), %[w2]\n\t"
      "adcq 72(%[t]), %[w3]\n\t"
      "adcq 80(%[t]), %[w4]\n\t"
      "adcq 88(%[t]), %[w5]\n\t"
      "adcq $0, %[c3]\n\t"
      // t + X, bit 384 in c3; then c3 - 1 masks the X taken back.
      "addq %[x0], %[w0]\n\t"
      "adcq %[x1], %[w1]\n\t"
      "adcq $1, %[w2]\n\t"
      "adcq $0, %[w3]\n\t"
      "adcq $0, %[w4]\n\t"
      "adcq $0, %[w5]\n\t"
      "adcq $0, %[c3]\n\t"
      "subq $1, %[c3]\n\t"
      "movq %[x0], %[lo]\n\t"
      "andq %[c3], %[lo]\n\t"
      "movq %[x1], %[c1]\n\t"
      "andq %[c3], %[c1]\n\t"
      "movq %[c3], %[c2]\n\t"
      "andq $1, %[c2]\n\t"
      "subq %[lo], %[w0]\n\t"
      "sbbq %[c1], %[w1]\n\t"
      "sbbq %[c2], %[w2]\n\t"
      "sbbq $0, %[w3]\n\t"
      "sbbq $0, %[w4]\n\t"
      "sbbq $0, %[w5]\n\t"
      : [w0] "=&r"(w0), [w1] "=&r"(w1), [w2] "=&r"(w2), [w3] "=&r"(w3), [w4] "=&r"(w4),
        [w5] "=&r"(w5), [lo] "=&r"(lo), [c1] "=&r"(c1), [c2] "=&r"(c2), [c3] "=&r"(c3)
      : [t] "r"(t), VK_FPADX_IN(t, 12), [x0] "m"(kX[0]), [x1] "m"(kX[1])
      : VK_FPADX_CLOBBERS("rdx", "cc"));
#undef VK_FPADX_P384ROW
  r[0] = w0, r[1] = w1, r[2] = w2, r[3] = w3, r[4] = w4, r[5] = w5;
}

// clang-format on

// The Ops classes over them. N = 4: P-256 (p known) or any 4-limb p whose
// top limb is not all ones; N = 3 and 6: any p of that length (P-192, P-224
// and P-384 have their own classes below). The square is the
// product but at 4 limbs.
template <int N, class Pr>
struct Adx {
  static constexpr int kN = N;
  static inline int Limbs(const FpField *) { return N; }
  static inline Limb P(const FpField *f, int j) { return Pr::P(f, j); }
  // P-256's product and square are inlined whole into the point formulas
  // (no call, no saved registers around each).
  __attribute__((always_inline)) static inline void Mul(const FpField *, Limb *r, const Limb *a,
                                                        const Limb *b) requires(N == 4 &&
                                                                                Pr::kP256) {
    Wide4 w;
    ProductAdx4(a, b, w);
    ReduceP256Adx(w, r);
  }
  __attribute__((always_inline)) static inline void Sqr(const FpField *, Limb *r,
                                                        const Limb *a) requires(N == 4 &&
                                                                                Pr::kP256) {
    Wide4 w;
    SquareAdx4(a, w);
    ReduceP256Adx(w, r);
  }
  static inline void Mul(const FpField *f, Limb *r, const Limb *a,
                         const Limb *b) requires(!(N == 4 && Pr::kP256)) {
    Limb t[2 * N + 1];
    if constexpr (N == 4) {
      MulAdx4<!Pr::kN0One>(t, a, b, Pr::Array(f), Pr::N0(f), &t[4]);
    } else if constexpr (N == 3) {
      for (int i = 0; i < N; i++) t[i] = a[i];
      MulAdx3<!Pr::kN0One>(t, b, Pr::Array(f), Pr::N0(f));
    } else {
      for (int i = 0; i < N; i++) t[i] = a[i], t[N + 1 + i] = b[i];
      MulAdx6<!Pr::kN0One>(t, Pr::Array(f), Pr::N0(f));
    }
    FinalSubtract<N, Pr>(f, t, t[N], r);
  }
  // r = k a for k = 3, 4, 8, r = a - 2 b, a / 2 and a's zero mask (fp_point.h takes them
  // where an Ops class has them).
  template <int k>
  __attribute__((always_inline)) static inline void Times(Limb *r,
                                                          const Limb *a) requires(N == 4 &&
                                                                                  Pr::kP256) {
    TimesP256Adx<k>(r, a);
  }
  __attribute__((always_inline)) static inline void SubTwice(Limb *r, const Limb *a,
                                                             const Limb *b) requires(N == 4 &&
                                                                                     Pr::kP256) {
    SubTwiceP256Adx(r, a, b);
  }
  __attribute__((always_inline)) static inline void Half(Limb *r,
                                                         const Limb *a) requires(N == 4 &&
                                                                                 Pr::kP256) {
    HalfP256Adx(r, a);
  }
  __attribute__((always_inline)) static inline Limb ZeroMask(const Limb *a) requires(N == 4 &&
                                                                                     Pr::kP256) {
    return ZeroMask4Adx(a);
  }
  // The doubling's fused steps (fp_point.h's DoubleRun takes them where an
  // Ops class has them).
  __attribute__((always_inline)) static inline void MulThreeHalves(
      Limb *r, const Limb *u, const Limb *v) requires(N == 4 && Pr::kP256) {
    MulThreeHalvesP256Adx(r, u, v);
  }
  __attribute__((always_inline)) static inline void SqrSubTwiceSub(
      Limb *x3, Limb *t, const Limb *a, const Limb *b) requires(N == 4 && Pr::kP256) {
    SqrSubTwiceSubP256Adx(x3, t, a, b);
  }
  __attribute__((always_inline)) static inline void MulSub(Limb *r, const Limb *a, const Limb *b,
                                                           const Limb *c) requires(N == 4 &&
                                                                                   Pr::kP256) {
    MulSubP256Adx(r, a, b, c);
  }
  __attribute__((always_inline)) static inline void SqrSubAdd(Limb *u, Limb *v, const Limb *z,
                                                              const Limb *x) requires(N == 4 &&
                                                                                      Pr::kP256) {
    SqrSubAddP256Adx(u, v, z, x);
  }
  // P-256's sums (fp_mont.h takes them where an Ops class has them).
  __attribute__((always_inline)) static inline void AddMod(const FpField *, Limb *r, const Limb *a,
                                                           const Limb *b) requires(N == 4 &&
                                                                                   Pr::kP256) {
    AddP256Adx(r, a, b);
  }
  __attribute__((always_inline)) static inline void SubMod(const FpField *, Limb *r, const Limb *a,
                                                           const Limb *b) requires(N == 4 &&
                                                                                   Pr::kP256) {
    SubP256Adx(r, a, b);
  }
  static inline void Sqr(const FpField *f, Limb *r,
                         const Limb *a) requires(!(N == 4 && Pr::kP256)) {
    if constexpr (N == 4) {
      Wide4 w;
      Limb t[N], top;
      SquareAdx4(a, w);
      ReduceAdx4(w, Pr::Array(f), Pr::N0(f), t, &top);
      FinalSubtract<N, Pr>(f, t, top, r);
    } else {
      Mul(f, r, a, a);
    }
  }
};

// P-192: the product or square, the reduction and the final subtraction
// are about fifty instructions, inlined whole into the point formulas.
struct AdxP192 {
  static constexpr int kN = 3;
  static inline int Limbs(const FpField *) { return 3; }
  static inline Limb P(const FpField *f, int j) { return P192::P(f, j); }
  __attribute__((always_inline)) static inline void Mul(const FpField *, Limb *r, const Limb *a,
                                                        const Limb *b) {
    Wide3 w;
    ProductAdx3(a, b, w);
    ReduceP192Adx(w, r);
  }
  __attribute__((always_inline)) static inline void Sqr(const FpField *, Limb *r, const Limb *a) {
    Wide3 w;
    SquareAdx3(a, w);
    ReduceP192Adx(w, r);
  }
};

// P-224: the product or square in registers, its reduction and the sums
// in the prime's form, all inlined whole wherever the formulas inline
// theirs.
struct AdxP224 {
  static constexpr int kN = 4;
  static inline int Limbs(const FpField *) { return 4; }
  static inline Limb P(const FpField *f, int j) { return P224::P(f, j); }
  __attribute__((always_inline)) static inline void Mul(const FpField *, Limb *r, const Limb *a,
                                                        const Limb *b) {
    Wide4 w;
    ProductAdx4(a, b, w);
    ReduceP224Adx(w, r);
  }
  __attribute__((always_inline)) static inline void Sqr(const FpField *, Limb *r, const Limb *a) {
    Wide4 w;
    SquareAdx4(a, w);
    ReduceP224Adx(w, r);
  }
  template <int k>
  __attribute__((always_inline)) static inline void Times(Limb *r, const Limb *a) {
    TimesP224Adx<k>(r, a);
  }
  __attribute__((always_inline)) static inline void SubTwice(Limb *r, const Limb *a,
                                                             const Limb *b) {
    SubTwiceP224Adx(r, a, b);
  }
  static inline Limb ZeroMask(const Limb *a) { return ZeroMask4Adx(a); }
  __attribute__((always_inline)) static inline void Half(Limb *r, const Limb *a) {
    HalfP224Adx(r, a);
  }
  __attribute__((always_inline)) static inline void AddMod(const FpField *, Limb *r, const Limb *a,
                                                           const Limb *b) {
    AddP224Adx(r, a, b);
  }
  __attribute__((always_inline)) static inline void SubMod(const FpField *, Limb *r, const Limb *a,
                                                           const Limb *b) {
    SubP224Adx(r, a, b);
  }
};

// P-384: the product or square into memory, then its reduction.
struct AdxP384 {
  static constexpr int kN = 6;
  static inline int Limbs(const FpField *) { return 6; }
  static inline Limb P(const FpField *f, int j) { return P384::P(f, j); }
  static VK_FPADX_OWN_ROUTINE void Mul(const FpField *, Limb *r, const Limb *a, const Limb *b) {
    Limb t[12];
    ProductAdx6(a, b, t);
    ReduceP384Adx(t, r);
  }
  static inline void Sqr(const FpField *, Limb *r, const Limb *a) {
    Limb t[12];
    SquareAdx6(a, t);
    ReduceP384Adx(t, r);
  }
};

#undef VK_FPADX_IN
#undef VK_FPADX_OUT
#undef VK_FPADX_CLOBBERS
#undef VK_FPADX_OWN_ROUTINE
#undef VK_FPADX_ASM_TO_MEMORY

#endif

#endif
