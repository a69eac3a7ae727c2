// Montgomery product and dedicated square on 64-bit limbs with MULX and the
// two carry chains of ADCX/ADOX, for processors with BMI2 and ADX; fixed
// sizes only, unrolled by the assembler. The portable kernels and the
// choice between the two sets live in cmp_mont64.cpp.
#include "cmp/cmp_mont64.h"

#include <utility>

#include "support/memory.h"

namespace veska {

namespace cmpm {

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The same kernels with MULX and the two carry chains of ADCX/ADOX, chosen
// at run time on processors that have them (BMI2 and ADX).

// t[0..L) += a * b[0..L); answers the word carried out (it always fits:
// t + a b < 2^(64(L+1))). Unrolled L times by the assembler.
template <int L>
inline Limb RowAdx(Limb *t, const Limb *b, Limb a) {
  // Limbs go in pairs so the high half of each product waits in r9 or in
  // the carry register for the next limb without a move.
  Limb carry;
  __asm__(
      "xorl %k[c], %k[c]\n\t"  // carry word 0; clears CF and OF
      ".set vk_row_j, 0\n\t"
      ".rept %c[pairs]\n\t"
      "mulxq vk_row_j(%[b]), %%r8, %%r9\n\t"
      "adcxq vk_row_j(%[t]), %%r8\n\t"
      "adoxq %[c], %%r8\n\t"
      "movq %%r8, vk_row_j(%[t])\n\t"
      "mulxq vk_row_j+8(%[b]), %%r8, %[c]\n\t"
      "adcxq vk_row_j+8(%[t]), %%r8\n\t"
      "adoxq %%r9, %%r8\n\t"
      "movq %%r8, vk_row_j+8(%[t])\n\t"
      ".set vk_row_j, vk_row_j + 16\n\t"
      ".endr\n\t"
      ".if %c[odd]\n\t"
      "mulxq vk_row_j(%[b]), %%r8, %%r9\n\t"
      "adcxq vk_row_j(%[t]), %%r8\n\t"
      "adoxq %[c], %%r8\n\t"
      "movq %%r8, vk_row_j(%[t])\n\t"
      "movq %%r9, %[c]\n\t"
      ".endif\n\t"
      "movl $0, %%r8d\n\t"
      "adcxq %%r8, %[c]\n\t"
      "adoxq %%r8, %[c]\n\t"
      : [c] "=&r"(carry)
      : [t] "r"(t), [b] "r"(b), "d"(a), [pairs] "i"(L / 2), [odd] "i"(L % 2)
      : "r8", "r9", "cc", "memory");
  return carry;
}

// Montgomery-reduce the 2M-limb t in place, one asm loop of M rows: row i
// adds u n at limb i (u = t[i] n0, which clears limb i), its carry and the
// running top bit going into limb i + M. The result sits at t[M..2M) with
// the top bit returned.
template <int M>
inline Limb ReduceAdx(Limb *t, const Limb *n, Limb n0) {
  static_assert(M % 2 == 0, "rows go in pairs of limbs");
  Limb top = 0;
  int rows = M;
  __asm__(
      "1:\n\t"
      "movq (%[t]), %%rdx\n\t"
      "imulq %[n0], %%rdx\n\t"
      "xorl %%r10d, %%r10d\n\t"  // zero register; clears CF and OF
      "xorl %%eax, %%eax\n\t"    // the carry limb between products
      ".set vk_red_j, 0\n\t"
      ".rept %c[len] / 2\n\t"  // pairs, as in RowAdx (M is even)
      "mulxq vk_red_j(%[n]), %%r8, %%r9\n\t"
      "adcxq vk_red_j(%[t]), %%r8\n\t"
      "adoxq %%rax, %%r8\n\t"
      "movq %%r8, vk_red_j(%[t])\n\t"
      "mulxq vk_red_j+8(%[n]), %%r8, %%rax\n\t"
      "adcxq vk_red_j+8(%[t]), %%r8\n\t"
      "adoxq %%r9, %%r8\n\t"
      "movq %%r8, vk_red_j+8(%[t])\n\t"
      ".set vk_red_j, vk_red_j + 16\n\t"
      ".endr\n\t"
      "adcxq %%r10, %%rax\n\t"  // the row's carry limb: fits, t + u n < 2^(64(M+1))
      "adoxq %%r10, %%rax\n\t"
      "addq %[top], %%rax\n\t"
      "adcq $0, %%r10\n\t"
      "addq %%rax, %c[len]*8(%[t])\n\t"
      "adcq $0, %%r10\n\t"
      "movq %%r10, %[top]\n\t"
      "leaq 8(%[t]), %[t]\n\t"
      "decl %[rows]\n\t"
      "jnz 1b\n\t"
      : [t] "+r"(t), [top] "+r"(top), [rows] "+r"(rows)
      : [n] "r"(n), [n0] "r"(n0), [len] "i"(M)
      : "rax", "rdx", "r8", "r9", "r10", "cc", "memory");
  return top;
}

// r = t - n when t (with its top bit) is at least n, else t; t < 2n, and
// r does not overlap t. One borrow chain, then a select by CMOV on the
// mask top - borrow (all ones: t was below n), so no branch and no address
// depends on the values.
template <int M>
inline void FinalSubtractAdx(Limb *r, const Limb *t, Limb top, const Limb *n) {
  __asm__ volatile(
      "movq (%[t]), %%rax\n\t"
      "subq (%[n]), %%rax\n\t"
      "movq %%rax, (%[r])\n\t"
      ".set vk_fs_j, 8\n\t"
      ".rept %c[len] - 1\n\t"
      "movq vk_fs_j(%[t]), %%rax\n\t"
      "sbbq vk_fs_j(%[n]), %%rax\n\t"
      "movq %%rax, vk_fs_j(%[r])\n\t"
      ".set vk_fs_j, vk_fs_j + 8\n\t"
      ".endr\n\t"
      "sbbq $0, %[top]\n\t"  // top - borrow: 0 keeps t - n, -1 keeps t
      ".set vk_fs_j, 0\n\t"
      ".rept %c[len]\n\t"
      "movq vk_fs_j(%[r]), %%rax\n\t"
      "testq %[top], %[top]\n\t"
      "cmovnzq vk_fs_j(%[t]), %%rax\n\t"
      "movq %%rax, vk_fs_j(%[r])\n\t"
      ".set vk_fs_j, vk_fs_j + 8\n\t"
      ".endr\n\t"
      : [top] "+r"(top)
      : [r] "r"(r), [t] "r"(t), [n] "r"(n), [len] "i"(M)
      : "rax", "cc", "memory");
}

template <int M>
void MulAdx(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int, Limb *t) {
  for (int j = 0; j < M; ++j) t[j] = 0;
  for (int i = 0; i < M; ++i) t[i + M] = RowAdx<M>(t + i, b, a[i]);
  Limb top = ReduceAdx<M>(t, n, n0);
  FinalSubtractAdx<M>(r, t + M, top, n);
}

// t (2M limbs) holds the cross products: t = 2 t + the squares a[i]^2 at
// limb 2i. The doubling runs on the CF chain (ADCX), the squares on the OF
// chain (ADOX); both end clear since the sum, a^2, fits 2M limbs.
template <int M>
inline void DoubleAddDiagonalAdx(Limb *t, const Limb *a) {
  __asm__(
      "xorl %%eax, %%eax\n\t"  // clears CF and OF
      ".set vk_dd_i, 0\n\t"
      ".rept %c[len]\n\t"
      "movq vk_dd_i(%[a]), %%rdx\n\t"
      "mulxq %%rdx, %%r10, %%r11\n\t"
      "movq 2*vk_dd_i(%[t]), %%r8\n\t"
      "movq 2*vk_dd_i+8(%[t]), %%r9\n\t"
      "adcxq %%r8, %%r8\n\t"
      "adcxq %%r9, %%r9\n\t"
      "adoxq %%r10, %%r8\n\t"
      "adoxq %%r11, %%r9\n\t"
      "movq %%r8, 2*vk_dd_i(%[t])\n\t"
      "movq %%r9, 2*vk_dd_i+8(%[t])\n\t"
      ".set vk_dd_i, vk_dd_i + 8\n\t"
      ".endr\n\t"
      :
      : [t] "r"(t), [a] "r"(a), [len] "i"(M)
      : "rax", "rdx", "r8", "r9", "r10", "r11", "cc", "memory");
}

// Row i of the cross products adds a[i] * a[i+1..M) at word 2i + 1 and
// leaves its carry in word i + M, above everything written so far.
template <int M, std::size_t... I>
inline void CrossRowsAdx(Limb *t, const Limb *a, std::index_sequence<I...>) {
  ((t[I + M] = RowAdx<M - 1 - (int)I>(t + 2 * I + 1, a + I + 1, a[I])), ...);
}

template <int M>
void SqrAdx(Limb *r, const Limb *a, const Limb *n, Limb n0, int, Limb *t) {
  for (int j = 0; j < 2 * M; ++j) t[j] = 0;
  CrossRowsAdx<M>(t, a, std::make_index_sequence<M - 1>());
  DoubleAddDiagonalAdx<M>(t, a);
  Limb top = ReduceAdx<M>(t, n, n0);
  FinalSubtractAdx<M>(r, t + M, top, n);
}

// The 8-limb product with every row in registers: the nine limbs i..i+8 of
// the running sum rotate through r8..r15 and rcx, so a row neither loads
// nor stores a partial sum. Product rows take a[i] * b (a is first copied
// into t[0..8), where row i leaves limb i of a b); reduction rows add u n
// with u = (limb i) n0, clearing limb i. Within a row the low halves run on
// the CF chain (ADCX), the high halves on the OF chain (ADOX); the row's
// top limb starts at zero (its XOR clears both flags) and takes the last
// carry, which fits: window + a[i] b < 2^(64*9).
#define VK8_R0 "%%r8"
#define VK8_R1 "%%r9"
#define VK8_R2 "%%r10"
#define VK8_R3 "%%r11"
#define VK8_R4 "%%r12"
#define VK8_R5 "%%r13"
#define VK8_R6 "%%r14"
#define VK8_R7 "%%r15"
#define VK8_R8 "%%rcx"
#define VK8_STEP(SRC, J, W, WN) \
  "mulxq " #J "*8(%[" SRC       \
  "]), %%rax, %%rbx\n\t"        \
  "adcxq %%rax, " W             \
  "\n\t"                        \
  "adoxq %%rbx, " WN "\n\t"
#define VK8_ROW(SRC, W0, W1, W2, W3, W4, W5, W6, W7, W8)                         \
  "xorq " W8 ", " W8 "\n\t" VK8_STEP(SRC, 0, W0, W1) VK8_STEP(SRC, 1, W1, W2)    \
      VK8_STEP(SRC, 2, W2, W3) VK8_STEP(SRC, 3, W3, W4) VK8_STEP(SRC, 4, W4, W5) \
          VK8_STEP(SRC, 5, W5, W6) VK8_STEP(SRC, 6, W6, W7)                      \
              VK8_STEP(SRC, 7, W7, W8) "adcq $0, " W8 "\n\t"
#define VK8_PRODUCT_ROW(I, W0, W1, W2, W3, W4, W5, W6, W7, W8)                  \
  "movq " #I "*8(%[t]), %%rdx\n\t" VK8_ROW("b", W0, W1, W2, W3, W4, W5, W6, W7, \
                                           W8) "movq " W0 ", " #I "*8(%[t])\n\t"
// u = (limb I) n0; where a later block wants it, it goes into t[I], where
// limb I stood.
#define VK8_REDUCE_ROW(I, W0, W1, W2, W3, W4, W5, W6, W7, W8) \
  "movq " W0                                                  \
  ", %%rdx\n\t"                                               \
  "imulq %c[n0at](%[t]), %%rdx\n\t"                           \
  ".if %c[keep]\n\t"                                          \
  "movq %%rdx, " #I                                           \
  "*8(%[t])\n\t"                                              \
  ".endif\n\t" VK8_ROW("n", W0, W1, W2, W3, W4, W5, W6, W7, W8)
// Row I of the cross products: a[I] times a[I+1..8), the steps given.
#define VK8_CROSS_ROW(I, W0, W8, STEPS)          \
  "movq " #I                                     \
  "*8(%[a]), %%rdx\n\t"                          \
  "xorq " W8 ", " W8 "\n\t" STEPS "adcq $0, " W8 \
  "\n\t"                                         \
  "movq " W0 ", " #I "*8(%[t])\n\t"
#define VK8_ZERO_WINDOW     \
  "xorl %%r8d, %%r8d\n\t"   \
  "xorl %%r9d, %%r9d\n\t"   \
  "xorl %%r10d, %%r10d\n\t" \
  "xorl %%r11d, %%r11d\n\t" \
  "xorl %%r12d, %%r12d\n\t" \
  "xorl %%r13d, %%r13d\n\t" \
  "xorl %%r14d, %%r14d\n\t" \
  "xorl %%r15d, %%r15d\n\t"
// Row I of eight takes the window from register I on (mod 9).
#define VK8_ROWS(ROW)                                                            \
  ROW(0, VK8_R0, VK8_R1, VK8_R2, VK8_R3, VK8_R4, VK8_R5, VK8_R6, VK8_R7, VK8_R8) \
  ROW(1, VK8_R1, VK8_R2, VK8_R3, VK8_R4, VK8_R5, VK8_R6, VK8_R7, VK8_R8, VK8_R0) \
  ROW(2, VK8_R2, VK8_R3, VK8_R4, VK8_R5, VK8_R6, VK8_R7, VK8_R8, VK8_R0, VK8_R1) \
  ROW(3, VK8_R3, VK8_R4, VK8_R5, VK8_R6, VK8_R7, VK8_R8, VK8_R0, VK8_R1, VK8_R2) \
  ROW(4, VK8_R4, VK8_R5, VK8_R6, VK8_R7, VK8_R8, VK8_R0, VK8_R1, VK8_R2, VK8_R3) \
  ROW(5, VK8_R5, VK8_R6, VK8_R7, VK8_R8, VK8_R0, VK8_R1, VK8_R2, VK8_R3, VK8_R4) \
  ROW(6, VK8_R6, VK8_R7, VK8_R8, VK8_R0, VK8_R1, VK8_R2, VK8_R3, VK8_R4, VK8_R5) \
  ROW(7, VK8_R7, VK8_R8, VK8_R0, VK8_R1, VK8_R2, VK8_R3, VK8_R4, VK8_R5, VK8_R6)
// After eight rows the window of a ninth, limbs 8..15, goes to t[8..16).
#define VK8_STORE_HIGH \
  "movq " VK8_R8       \
  ", 64(%[t])\n\t"     \
  "movq " VK8_R0       \
  ", 72(%[t])\n\t"     \
  "movq " VK8_R1       \
  ", 80(%[t])\n\t"     \
  "movq " VK8_R2       \
  ", 88(%[t])\n\t"     \
  "movq " VK8_R3       \
  ", 96(%[t])\n\t"     \
  "movq " VK8_R4       \
  ", 104(%[t])\n\t"    \
  "movq " VK8_R5       \
  ", 112(%[t])\n\t"    \
  "movq " VK8_R6 ", 120(%[t])\n\t"
#define VK8_CLOBBERS \
  "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory"

// t[0..16) = a b.
inline void Product8(Limb *t, const Limb *a, const Limb *b) {
  for (int i = 0; i < 8; ++i) t[i] = a[i];
  __asm__ volatile(VK8_ZERO_WINDOW VK8_ROWS(VK8_PRODUCT_ROW)
                   // Limbs 8..15 sit in the window of a ninth row.
                   VK8_STORE_HIGH
                   :
                   : [t] "r"(t), [b] "r"(b)
                   : VK8_CLOBBERS);
}

// Eight reduction rows on t[0..8) and the carry into t[8..16): with U the
// eight u's, t[0..16) + U n[0..8) is a multiple of 2^512 whose high half,
// with the carry out, is left in t[8..16) and t[OUT] (t[0..16) + U n below
// 2^1025). U goes to t[0..8) when KEEP; n0 comes in t[N0]. Two pointers
// are all the registers left (the frame pointer may be taken), hence the
// slots in t.
template <int N0, int OUT, bool KEEP>
inline void ReduceRows8(Limb *t, const Limb *n) {
  // After eight rows the window holds limbs 8..15 of t_low + U n (below
  // 2^1024, and a multiple of R); the high half of t is then added with one
  // carry chain.
  __asm__ volatile(
      "movq 0(%[t]), " VK8_R0 "\n\t"
      "movq 8(%[t]), " VK8_R1 "\n\t"
      "movq 16(%[t]), " VK8_R2 "\n\t"
      "movq 24(%[t]), " VK8_R3 "\n\t"
      "movq 32(%[t]), " VK8_R4 "\n\t"
      "movq 40(%[t]), " VK8_R5 "\n\t"
      "movq 48(%[t]), " VK8_R6 "\n\t"
      "movq 56(%[t]), " VK8_R7 "\n\t"
      VK8_ROWS(VK8_REDUCE_ROW)
      "xorl %%eax, %%eax\n\t"
      "addq 64(%[t]), " VK8_R8 "\n\t"
      "adcq 72(%[t]), " VK8_R0 "\n\t"
      "adcq 80(%[t]), " VK8_R1 "\n\t"
      "adcq 88(%[t]), " VK8_R2 "\n\t"
      "adcq 96(%[t]), " VK8_R3 "\n\t"
      "adcq 104(%[t]), " VK8_R4 "\n\t"
      "adcq 112(%[t]), " VK8_R5 "\n\t"
      "adcq 120(%[t]), " VK8_R6 "\n\t"
      "adcq $0, %%rax\n\t"
      VK8_STORE_HIGH
      "movq %%rax, %c[out](%[t])\n\t"
      :
      : [t] "r"(t), [n] "r"(n), [n0at] "i"(8 * N0), [out] "i"(8 * OUT), [keep] "i"(KEEP ? 1 : 0)
      : VK8_CLOBBERS);
}

// t (18 limbs, t[0..16) below n R) reduced: t[8..16) with the returned top
// bit = t / R mod n, below 2n.
inline Limb Reduce8(Limb *t, const Limb *n, Limb n0) {
  t[16] = n0;
  ReduceRows8<16, 17, false>(t, n);
  return t[17];
}

// t[8..24) += U b with U = t[0..8) and b eight limbs; the carry out goes to
// t[OUT], and t[0..8) is spent (it takes the low half of U b on the way).
template <int OUT>
inline void AddProduct8(Limb *t, const Limb *b) {
  __asm__ volatile(VK8_ZERO_WINDOW VK8_ROWS(VK8_PRODUCT_ROW)
                   // Low half in t[0..8), high half in the window: both
                   // added in one carry chain.
                   "movq 0(%[t]), %%rax\n\t"
                   "addq %%rax, 64(%[t])\n\t"
                   "movq 8(%[t]), %%rax\n\t"
                   "adcq %%rax, 72(%[t])\n\t"
                   "movq 16(%[t]), %%rax\n\t"
                   "adcq %%rax, 80(%[t])\n\t"
                   "movq 24(%[t]), %%rax\n\t"
                   "adcq %%rax, 88(%[t])\n\t"
                   "movq 32(%[t]), %%rax\n\t"
                   "adcq %%rax, 96(%[t])\n\t"
                   "movq 40(%[t]), %%rax\n\t"
                   "adcq %%rax, 104(%[t])\n\t"
                   "movq 48(%[t]), %%rax\n\t"
                   "adcq %%rax, 112(%[t])\n\t"
                   "movq 56(%[t]), %%rax\n\t"
                   "adcq %%rax, 120(%[t])\n\t"
                   "adcq " VK8_R8
                   ", 128(%[t])\n\t"
                   "adcq " VK8_R0
                   ", 136(%[t])\n\t"
                   "adcq " VK8_R1
                   ", 144(%[t])\n\t"
                   "adcq " VK8_R2
                   ", 152(%[t])\n\t"
                   "adcq " VK8_R3
                   ", 160(%[t])\n\t"
                   "adcq " VK8_R4
                   ", 168(%[t])\n\t"
                   "adcq " VK8_R5
                   ", 176(%[t])\n\t"
                   "adcq " VK8_R6
                   ", 184(%[t])\n\t"
                   "movl $0, %%eax\n\t"
                   "adcq $0, %%rax\n\t"
                   "movq %%rax, %c[out](%[t])\n\t"
                   :
                   : [t] "r"(t), [b] "r"(b), [out] "i"(8 * OUT)
                   : VK8_CLOBBERS);
}

// t[0..16) = the cross products a[i] a[j], i < j: row i adds a[i] a[i+1..8)
// with the window placed as in the product, so limb i + j is window limb j.
inline void Cross8(Limb *t, const Limb *a) {
  __asm__ volatile(
      VK8_ZERO_WINDOW VK8_CROSS_ROW(
          0, VK8_R0, VK8_R8,
          VK8_STEP("a", 1, VK8_R1, VK8_R2) VK8_STEP("a", 2, VK8_R2, VK8_R3)
              VK8_STEP("a", 3, VK8_R3, VK8_R4) VK8_STEP("a", 4, VK8_R4, VK8_R5)
                  VK8_STEP("a", 5, VK8_R5, VK8_R6) VK8_STEP("a", 6, VK8_R6, VK8_R7)
                      VK8_STEP("a", 7, VK8_R7, VK8_R8))
          VK8_CROSS_ROW(1, VK8_R1, VK8_R0,
                        VK8_STEP("a", 2, VK8_R3, VK8_R4) VK8_STEP("a", 3, VK8_R4, VK8_R5)
                            VK8_STEP("a", 4, VK8_R5, VK8_R6) VK8_STEP("a", 5, VK8_R6, VK8_R7)
                                VK8_STEP("a", 6, VK8_R7, VK8_R8) VK8_STEP("a", 7, VK8_R8, VK8_R0))
              VK8_CROSS_ROW(2, VK8_R2, VK8_R1,
                            VK8_STEP("a", 3, VK8_R5, VK8_R6) VK8_STEP("a", 4, VK8_R6, VK8_R7)
                                VK8_STEP("a", 5, VK8_R7, VK8_R8) VK8_STEP("a", 6, VK8_R8, VK8_R0)
                                    VK8_STEP("a", 7, VK8_R0, VK8_R1))
                  VK8_CROSS_ROW(3, VK8_R3, VK8_R2,
                                VK8_STEP("a", 4, VK8_R7, VK8_R8) VK8_STEP("a", 5, VK8_R8, VK8_R0)
                                    VK8_STEP("a", 6, VK8_R0, VK8_R1)
                                        VK8_STEP("a", 7, VK8_R1, VK8_R2))
                      VK8_CROSS_ROW(4, VK8_R4, VK8_R3,
                                    VK8_STEP("a", 5, VK8_R0, VK8_R1) VK8_STEP(
                                        "a", 6, VK8_R1, VK8_R2) VK8_STEP("a", 7, VK8_R2, VK8_R3))
                          VK8_CROSS_ROW(5, VK8_R5, VK8_R4,
                                        VK8_STEP("a", 6, VK8_R2, VK8_R3)
                                            VK8_STEP("a", 7, VK8_R3, VK8_R4))
                              VK8_CROSS_ROW(6, VK8_R6, VK8_R5, VK8_STEP("a", 7, VK8_R4, VK8_R5))
                                  VK8_CROSS_ROW(7, VK8_R7, VK8_R6, "") VK8_STORE_HIGH
      :
      : [t] "r"(t), [a] "r"(a)
      : VK8_CLOBBERS);
}

#undef VK8_R0
#undef VK8_R1
#undef VK8_R2
#undef VK8_R3
#undef VK8_R4
#undef VK8_R5
#undef VK8_R6
#undef VK8_R7
#undef VK8_R8
#undef VK8_CROSS_ROW
#undef VK8_ZERO_WINDOW
#undef VK8_ROWS
#undef VK8_STORE_HIGH
#undef VK8_CLOBBERS
#undef VK8_REDUCE_ROW
#undef VK8_PRODUCT_ROW
#undef VK8_ROW
#undef VK8_STEP

// scratch: 18 limbs (the kernels' 2m + 2).
void Mul8(Limb *r, const Limb *a, const Limb *b, const Limb *n, Limb n0, int, Limb *t) {
  Product8(t, a, b);
  Limb top = Reduce8(t, n, n0);
  FinalSubtractAdx<8>(r, t + 8, top, n);
}

// The cross products in registers (28 products rather than 64), doubled
// with the squares added in one pass, then the register reduction.
void Sqr8(Limb *r, const Limb *a, const Limb *n, Limb n0, int, Limb *t) {
  Cross8(t, a);
  DoubleAddDiagonalAdx<8>(t, a);
  Limb top = Reduce8(t, n, n0);
  FinalSubtractAdx<8>(r, t + 8, top, n);
}

// t[from..to) += c; the carry out.
inline Limb AddCarry(Limb *t, int from, int to, Limb c) {
  for (int j = from; j < to; ++j) {
    const Wide x = (Wide)t[j] + c;
    t[j] = (Limb)x;
    c = (Limb)(x >> 64);
  }
  return c;
}

// t (34 limbs, t[0..32) below n R) reduced: t[16..32) with the returned top
// bit = t / R mod n, below 2n. Two blocks of eight rows, each with its
// window in registers: the block's u's on n[0..8), then their product by
// n[8..16) added above; n0 rides in t[32], carries out in t[33].
inline Limb Reduce16(Limb *t, const Limb *n, Limb n0) {
  t[32] = n0;
  ReduceRows8<32, 33, true>(t, n);
  Limb top = AddCarry(t, 16, 32, t[33]);
  AddProduct8<33>(t, n + 8);
  top += AddCarry(t, 24, 32, t[33]);
  ReduceRows8<24, 25, true>(t + 8, n);  // t + 8: n0 and the carry in the same slots
  top += AddCarry(t, 24, 32, t[33]);
  AddProduct8<25>(t + 8, n + 8);
  return top + t[33];
}

// t[8..32) += p[0..16), for sums of 8-limb products below 2^2048.
inline void AddMiddle16(Limb *t, const Limb *p) {
  Limb c = 0;
  for (int j = 0; j < 16; ++j) {
    const Wide x = (Wide)t[8 + j] + p[j] + c;
    t[8 + j] = (Limb)x;
    c = (Limb)(x >> 64);
  }
  AddCarry(t, 24, 32, c);
}

// The 16-limb square from 8-limb blocks in registers: the cross products
// of each half and the product of the halves, doubled with the squares
// added, then the block reduction. (A product built the same way from four
// 8-limb products measured no faster than MulAdx<16>, which stays.)
void Sqr16(Limb *r, const Limb *a, const Limb *n, Limb n0, int, Limb *t) {
  Limb p[16];
  Cross8(t, a);
  Cross8(t + 16, a + 8);
  Product8(p, a, a + 8);
  AddMiddle16(t, p);  // all cross products, below 2^2047
  // Cleared by volatile stores: a T_ call here would run once per square.
  volatile Limb *clear = p;
  for (int j = 0; j < 16; ++j) clear[j] = 0;
  DoubleAddDiagonalAdx<16>(t, a);
  Limb top = Reduce16(t, n, n0);
  FinalSubtractAdx<16>(r, t + 16, top, n);
}

template <int M>
Kernels FixedAdx() {
  return Kernels{&MulAdx<M>, &SqrAdx<M>};
}

}  // namespace

bool SelectAdxKernels(int m, Kernels *kernels) {
  switch (m) {
    case 4:
      *kernels = FixedAdx<4>();
      return true;
    case 8:
      *kernels = Kernels{&Mul8, &Sqr8};
      return true;
    case 12:
      *kernels = FixedAdx<12>();
      return true;
    case 16:
      *kernels = Kernels{&MulAdx<16>, &Sqr16};
      return true;
    case 24:
      *kernels = FixedAdx<24>();
      return true;
    case 32:
      *kernels = FixedAdx<32>();
      return true;
    case 48:
      *kernels = FixedAdx<48>();
      return true;
    case 64:
      *kernels = FixedAdx<64>();
      return true;
    default:
      return false;
  }
}

#else

bool SelectAdxKernels(int, Kernels *) { return false; }

#endif

}  // namespace cmpm

}  // namespace veska
