// The 4-limb Montgomery product with MULX and the two carry chains of
// ADCX/ADOX, for processors with BMI2 and ADX: the whole accumulator stays
// in registers, each row of a_i b and each reduction row of m p runs its
// low halves on the CF chain and its high halves on the OF chain. Chosen
// at field set-up beside the portable kernels of fp_mont.h; internal to
// them. No branch and no address depends on the values.
#ifndef VESKA_EC_FP_MONT_ADX_H
#define VESKA_EC_FP_MONT_ADX_H

// Included by fp_mont.h inside namespace veska::fpm::(anonymous).

#if defined(__x86_64__) && defined(__GNUC__)
#define VESKA_FP_ADX 1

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
            "m"(*(const Limb(*)[4])a), "m"(*(const Limb(*)[4])b), "m"(*(const Limb(*)[4])p)
          : "rdx", "cc");
  // After four rows the result is limbs 4..7: registers t4, t0, t1, t2 and
  // the top bit in t3.
  r[0] = t4, r[1] = t0, r[2] = t1, r[3] = t2;
  *top = t3;
}

#undef VK_FPADX_STEP
#undef VK_FPADX_ROW

// The Ops class over it: P-256 (n0 = 1, p known) or any 4-limb p whose top
// limb is not all ones (read from the field). The square is the product.
template <class Pr>
struct Adx4 {
  static constexpr int kN = 4;
  static constexpr bool kGeneral = !std::is_same<Pr, P256>::value;
  static inline int Limbs(const FpField *) { return 4; }
  static inline Limb P(const FpField *f, int j) { return Pr::P(f, j); }
  static inline const Limb *Prime(const FpField *f) {
    if constexpr (kGeneral) {
      return f->p;
    } else {
      return P256::p;
    }
  }
  static inline void Mul(const FpField *f, Limb *r, const Limb *a, const Limb *b) {
    Limb t[4], top;
    MulAdx4<kGeneral>(t, a, b, Prime(f), Pr::N0(f), &top);
    FinalSubtract<4, Pr>(f, t, top, r);
  }
  static inline void Sqr(const FpField *f, Limb *r, const Limb *a) { Mul(f, r, a, a); }
};

#endif

#endif
