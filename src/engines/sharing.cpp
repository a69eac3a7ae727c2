// Shamir's secret sharing over GF(2^8) = GF(2)[x] / (x^8 + x^4 + x^3 + x^2 + 1).
#include "engines/sharing.h"

#include <cstddef>

#include "support/ct.h"
#include "support/memory.h"

namespace veska {

namespace {

// The inverse table from the modulus 0x11D with generator 2 (INV[0] = 0).
// Only the x coordinates, which are public, index it.
struct GFInverses {
  unsigned char inv[256];
};

constexpr GFInverses MakeInverses() {
  unsigned char alog[255] = {}, log[256] = {};
  unsigned int v = 1;
  for (int i = 0; i < 255; i++) {
    alog[i] = (unsigned char)v;
    log[v] = (unsigned char)i;
    v <<= 1;
    if (v & 0x100) v ^= 0x11D;
  }
  GFInverses t{};
  for (int a = 1; a < 256; a++) t.inv[a] = alog[(255 - log[a]) % 255];
  return t;
}

constexpr GFInverses kGF = MakeInverses();
static_assert(kGF.inv[1] == 1 && kGF.inv[2] == 0x8E, "inverse table");

inline unsigned int GFProd(unsigned int a, unsigned int b) {
  return GF256Multiply((unsigned char)a, (unsigned char)b);
}

// Lagrange coefficients at X = 0 for the k points x[0..k-1]: c with
// sum_j c_j x_j^m = 1 for m = 0 and 0 for m = 1 .. k-1. A repeated x makes a
// difference zero, whose inverse entry is 0, and the final check fails.
AlgaeStatus ComputeCombinationVector(const unsigned char *x, unsigned int k, unsigned char *c) {
  // An empty set of shares passes no check.
  if (k == 0) return ALG_ERR_DATA;
  c[0] = 1;
  for (unsigned int j = 1; j < k; j++) c[j] = 0;
  // c = coefficients of the product of (1 + x_i X), i = 0 .. k-2 ...
  for (unsigned int i = 0; i + 1 < k; i++)
    for (unsigned int j = k - 1; j > i; j--) c[j] ^= (unsigned char)GFProd(c[j - 1], x[i]);
  // ... then solved back against the differences x_m - x_(m-i-1), i from
  // k-2 down to 0 (the transposed Vandermonde system, in O(k^2)).
  for (unsigned int i = k - 1; i-- > 0;) {
    for (unsigned int m = i + 1; m < k; m++)
      c[m] = (unsigned char)GFProd(c[m], kGF.inv[x[m - i - 1] ^ x[m]]);
    for (unsigned int m = i; m + 1 < k; m++) c[m] ^= c[m + 1];
  }
  // Check every equation: w_j runs through x_j^m.
  unsigned char w[256];
  for (unsigned int j = 0; j < k; j++) w[j] = 1;
  AlgaeStatus status = ALG_OK;
  for (unsigned int m = 0; m < k && status == ALG_OK; m++) {
    unsigned int sum = 0;
    for (unsigned int j = 0; j < k; j++) sum ^= GFProd(w[j], c[j]);
    if (sum != (m == 0 ? 1u : 0u)) status = ALG_ERR_DATA;
    for (unsigned int j = 0; j < k; j++) w[j] = (unsigned char)GFProd(w[j], x[j]);
  }
  return status;
}

}  // namespace

unsigned char GF256Multiply(unsigned char a, unsigned char b) {
  unsigned int r = 0, x = a;
  for (int i = 0; i < 8; i++) {
    r ^= x & ct::MaskOf<unsigned int>((b >> i) & 1u);
    x <<= 1;
    x ^= 0x11Du & ct::MaskOf<unsigned int>(x >> 8);
  }
  return (unsigned char)r;
}

AlgaeStatus A_VSShareSplitInit(A_VSSHARE_SPLIT_CTX *ctx, unsigned int threshold,
                               const unsigned char *coefficients) {
  if (threshold < 2 || threshold > 255) return ALG_ERR_INFO;
  ctx->coefficients = coefficients;
  ctx->threshold = threshold;
  ctx->x = 1;
  return ALG_OK;
}

AlgaeStatus A_VSShareSplitUpdate(A_VSSHARE_SPLIT_CTX *ctx, unsigned char *share,
                                 const unsigned char *secret, unsigned int secretLen) {
  const unsigned int x = ctx->x;
  if (x > 255) return ALG_ERR_ORDER;
  const unsigned int degree = ctx->threshold - 1;  // 1..254
  // x^1 .. x^degree (x is public).
  unsigned char power[255];
  power[1] = (unsigned char)x;
  for (unsigned int m = 2; m <= degree; m++)
    power[m] = GF256Multiply(power[m - 1], (unsigned char)x);

  for (std::size_t i = 0; i < secretLen; i++) {
    const unsigned char *a = ctx->coefficients + i * degree;
    unsigned int f = secret[i];
    for (unsigned int m = 1; m <= degree; m++) f ^= GF256Multiply(a[m - 1], power[m]);
    share[i] = (unsigned char)f;
  }
  share[secretLen] = (unsigned char)x;
  ctx->x = x + 1;
  return ALG_OK;
}

AlgaeStatus A_VSShareJoinShares(unsigned char *secret, unsigned int shareCount,
                                unsigned int shareLength, const unsigned char *shares) {
  if (shareLength == 0 || shareCount == 0 || shareCount > 255) return ALG_ERR_DATA;
  const std::size_t n = shareLength - 1;
  unsigned char xs[256];
  unsigned char c[256];
  for (std::size_t j = 0; j < shareCount; j++) xs[j] = shares[j * shareLength + n];
  AlgaeStatus status = ComputeCombinationVector(xs, shareCount, c);
  if (status == ALG_OK) {
    for (std::size_t i = 0; i < n; i++) {
      unsigned int s = 0;
      for (std::size_t j = 0; j < shareCount; j++) s ^= GFProd(c[j], shares[j * shareLength + i]);
      secret[i] = (unsigned char)s;
    }
  }
  VK_Wipe(c, sizeof c);
  return status;
}

}  // namespace veska
