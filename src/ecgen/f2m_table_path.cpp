// The table path over binary fields: a recorded a = 0 curve, a random
// Frobenius power of its b, and a base point.
#include "ecgen/cm_f2m.h"
#include "ecgen/f2m_table.h"

namespace veska {

namespace {

// A draw is rejected with odds below n / 2^32; the bound only stops a
// broken generator.
constexpr int kRandIntDraws = 1000;

uint32_t DrawWord(DigestRandomContext *random) {
  unsigned char o[4];
  A_DigestRandomGenerateBytes(random, o, 4);
  return (uint32_t)o[0] | (uint32_t)o[1] << 8 | (uint32_t)o[2] << 16 | (uint32_t)o[3] << 24;
}

}  // namespace

uint32_t ECS_RandInt(DigestRandomContext *random, uint32_t n) {
  if (n == 0) return 0;
  uint32_t S = DrawWord(random);
  // S - S mod n is the start of S's block; the blocks starting above
  // 2^32 - n do not fit below 2^32.
  for (int draw = 1; draw < kRandIntDraws && S - S % n > 0u - n; ++draw) S += DrawWord(random);
  return S % n;
}

int ECS_SetupOverF2mWithTable(DigestRandomContext *random, int m, int fieldType, BI *basis, F2M *a,
                              F2M *b, ECF2mPoint *G, CMPInt *cofactor, CMPInt *order,
                              SurrenderContext *surrender) {
  if (m < kF2mEcsInfoFirstDegree || m >= kF2mEcsInfoFirstDegree + kF2mEcsInfoRecords)
    return F2M_ERR_DEGREE;
  const unsigned char *R = F2M_ECS_INFO[m - kF2mEcsInfoFirstDegree];
  const unsigned int n = ((unsigned int)m + 7) / 8;
  const uint32_t l = R[256];
  if (l == 0) return F2M_ERR_DEGREE;  // a degree without curves
  int status;
  if (fieldType == FT_F2_POLYNOMIAL) {
    status = BI_IrreducPolyInfoToGenPolyBI(basis, m, (unsigned int)R[258] << 8 | R[259]);
  } else {
    const unsigned char degree[2] = {(unsigned char)(m >> 8), (unsigned char)m};
    int ignored = 0;
    status = BI_OSToBI(basis, FT_F2_ONB, degree, 2, &ignored);
  }
  if (status == 0) status = F2M_Designate(m, a);
  if (status != 0) return status;
  for (int k = 0; k < (m + 31) / 32; ++k) a->words[k] = 0;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;

  // b: a random one of the record's l values (l <= 16, so (o + 1) n stays
  // within the 256 data octets).
  const uint32_t o = ECS_RandInt(random, l);
  F2M_CXT *field = nullptr;
  F2M recorded, xImage;
  F2M_Constructor(&recorded);
  F2M_Constructor(&xImage);
  status = F2M_Designate(m, b);
  if (status == 0) status = F2M_PrepareContext(basis, &field);
  if (status == 0 && fieldType == FT_F2_POLYNOMIAL) {
    status = F2M_OS2FE(R + o * n, n, b);
  } else if (status == 0) {
    // A degree with a normal basis has room for the x image: (l + 2) n <= 256.
    status = F2M_Designate(m, &recorded);
    if (status == 0) status = F2M_Designate(m, &xImage);
    if (status == 0) status = F2M_OS2FE(R + o * n, n, &recorded);
    if (status == 0) status = F2M_OS2FE(R + (l + 1) * n, n, &xImage);
    if (status == 0) status = F2M_ImportFromPolyToNormal(field, &recorded, &xImage, b);
  }
  F2M_Destructor(&recorded);
  F2M_Destructor(&xImage);
  if (status != 0) return status;

  // b^(2^e): the curve of a Frobenius conjugate, with the same order.
  const uint32_t e = ECS_RandInt(random, (uint32_t)m);
  for (uint32_t i = 0; i < e && status == 0; ++i) status = field->square(field, b, b);
  if (status == 0) status = CMP_OctetStringToCMPInt(R + l * n, n, order);
  if (status == 0) status = CMP_CMPWordToCMPInt(4 * (CMPWord)R[257], cofactor);
  if (status != 0) return status;
  if (CheckSurrender(surrender) != 0) return CMP_CANCELLED;
  return ECS_PrimeOrderPointOverF2m(random, basis, cofactor, order, a, b, G);
}

}  // namespace veska
