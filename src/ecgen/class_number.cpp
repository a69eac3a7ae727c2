// Class numbers counted by a sieve over the reduced forms' first two
// coefficients.
//
// The forms that ECS_GetClassGroup builds for D are the (A, B, C) with
// 0 <= 2B <= A <= C, AC - B^2 = D and gcd(A, 2B, C) = 1, a form counting
// twice unless B = 0, A = 2B or A = C. For fixed (A, B) the determinants
// that admit such a form are those with D = -B^2 (mod A) and
// D >= A^2 - B^2 (that is C >= A): an arithmetic progression. So a run of
// determinants is counted by walking, for every A up to sqrt(4 Dmax / 3)
// (A^2 <= AC = D + B^2 <= D + A^2/4), every B <= A/2 once, and adding to
// the determinants of the run that lie in its progression.
#include "ecgen/class_poly.h"
#include "ecgen/cm_f2m.h"

namespace veska {

namespace {

uint64_t GCD(uint64_t a, uint64_t b) { return ECS_CMPWordGCD((CMPWord)a, (CMPWord)b, 0); }

// x^-1 mod n for gcd(x, n) = 1, n >= 1 (0 when n = 1).
uint64_t Inverse(uint64_t x, uint64_t n) {
  int64_t r0 = (int64_t)n, r1 = (int64_t)(x % n), s0 = 0, s1 = 1;
  while (r1 != 0) {
    int64_t q = r0 / r1, t = r0 - q * r1;
    r0 = r1;
    r1 = t;
    t = s0 - q * s1;
    s0 = s1;
    s1 = t;
  }
  if (n == 1) return 0;
  return (uint64_t)(s0 < 0 ? s0 + (int64_t)n : s0);
}

}  // namespace

ClassNumbers::~ClassNumbers() {
  if (h_ != nullptr) VK_WipeAndFree(h_, 4 * capacity_);
}

int ClassNumbers::Reserve(uint32_t capacity) {
  if (capacity <= capacity_) return 0;
  if (capacity > (1u << 28)) return CMP_BAD_ARGUMENT;
  auto *h = (uint32_t *)T_malloc(4 * capacity);
  if (h == nullptr) return CMP_MEMORY;
  if (h_ != nullptr) VK_WipeAndFree(h_, 4 * capacity_);
  h_ = h;
  capacity_ = capacity;
  count_ = 0;
  return 0;
}

bool ClassNumbers::Holds(uint32_t D) const {
  return count_ != 0 && D >= first_ && (D - first_) % step_ == 0 && (D - first_) / step_ < count_;
}

int ClassNumbers::Fill(uint32_t first, uint32_t step, uint32_t count) {
  count_ = 0;
  if (step == 0 || count == 0 || count > capacity_) return CMP_BAD_ARGUMENT;
  const uint64_t last = first + (uint64_t)step * (count - 1);
  if (last >= (1u << 31)) return CMP_BAD_ARGUMENT;
  for (uint32_t k = 0; k < count; ++k) h_[k] = 0;
  // A^2 <= 4 last / 3 < 2^32, B <= A/2; A < 2^16 has at most six distinct
  // prime factors.
  for (uint64_t A = 1; 3 * A * A <= 4 * last; ++A) {
    // first + step k = r (mod A) has solutions only where g = gcd(step, A)
    // divides r - first; they repeat every A / g, and C = (D + B^2) / A
    // grows by step / g from one to the next.
    const uint64_t g = GCD(step, A), period = A / g;
    const uint64_t inverse = Inverse(step / g, period);
    const uint64_t firstModA = first % A;
    // gcd(A, 2B, C) = 1: only the primes of A can divide all three; 2
    // always divides 2B, an odd prime p of A divides 2B when p | B.
    uint64_t primes[8], bModP[8];
    int nPrimes = 0;
    {
      uint64_t rest = A;
      for (uint64_t p = 2; p * p <= rest; ++p) {
        if (rest % p != 0) continue;
        primes[nPrimes] = p, bModP[nPrimes++] = 0;
        while (rest % p == 0) rest /= p;
      }
      if (rest > 1) primes[nPrimes] = rest, bModP[nPrimes++] = 0;
    }
    uint64_t b2 = 0;  // B^2 mod A
    for (uint64_t B = 0; 2 * B <= A; ++B) {
      const uint64_t r = b2 == 0 ? 0 : A - b2;  // D = -B^2 (mod A)
      uint64_t diff = r + A - firstModA;
      if (diff >= A) diff -= A;
      if (diff % g == 0) {
        uint64_t k = (diff / g) % period * inverse % period;
        // C >= A: D >= A^2 - B^2; the one D with C = A counts once.
        const uint64_t lowest = A * A - B * B;
        if (lowest > first) {
          uint64_t kMin = (lowest - first + step - 1) / step;
          if (k < kMin) k += (kMin - k + period - 1) / period * period;
        }
        const uint32_t weight = (B != 0 && A != 2 * B) ? 2 : 1;
        // The primes that divide both A and 2B, with C modulo each.
        uint64_t p[8], cModP[8], incModP[8];
        int n = 0;
        for (int i = 0; i < nPrimes; ++i) {
          if (primes[i] != 2 && bModP[i] != 0) continue;
          p[n] = primes[i];
          cModP[n] = ((first + step * k + B * B) / A) % p[n];
          incModP[n] = (step / g) % p[n];
          ++n;
        }
        for (; k < count; k += period) {
          bool coprime = true;
          for (int i = 0; i < n; ++i) {
            coprime = coprime && cModP[i] != 0;
            cModP[i] += incModP[i];
            if (cModP[i] >= p[i]) cModP[i] -= p[i];
          }
          if (!coprime) continue;
          h_[k] += first + step * k == lowest ? 1 : weight;
        }
      }
      // (B + 1)^2 = B^2 + 2B + 1 with 2B + 1 <= A + 1.
      b2 += 2 * B + 1;
      while (b2 >= A) b2 -= A;
      for (int i = 0; i < nPrimes; ++i)
        if (++bModP[i] == primes[i]) bModP[i] = 0;
    }
  }
  first_ = first;
  step_ = step;
  count_ = count;
  return 0;
}

int ECS_GetClassGroupNumber(uint32_t D, uint32_t *h) {
  ClassNumbers numbers;
  int status = numbers.Reserve(1);
  if (status == 0) status = numbers.Fill(D, 1, 1);
  if (status == 0) *h = numbers.At(D);
  return status;
}

}  // namespace veska
