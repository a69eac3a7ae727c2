// Engine status folding: the integer layer's codes into engine codes.
#include "engines/status.h"

#include "cmp/cmp.h"

namespace veska {

namespace {

struct Fold {
  int from;
  int to;
};

// Every integer-layer code with its engine code; the others pass unchanged.
constexpr Fold kIntegerFolds[] = {
    {CMP_MEMORY, ALG_ERR_MEMORY},           {CMP_RESERVED_257, ALG_ERR_DATA},
    {CMP_EMPTY_OCTETS, ALG_ERR_DATA},       {CMP_NOT_ODD, ALG_ERR_DATA},
    {CMP_BAD_ARGUMENT, ALG_ERR_DATA},       {CMP_OUTPUT_TOO_SMALL, ALG_ERR_DATA},
    {CMP_DIVIDE_BY_ZERO, ALG_ERR_DATA},     {CMP_BAD_MODULUS, ALG_ERR_MODULUS_LEN},
    {CMP_NOT_BELOW_MODULUS, ALG_ERR_DATA},  {CMP_NEGATIVE, ALG_ERR_DATA},
    {CMP_GCD_OF_ZEROS, ALG_ERR_DATA},       {CMP_NO_INVERSE, ALG_ERR_DATA},
    {CMP_FIXED_LENGTH, ALG_ERR_OUTPUT_LEN},
};

}  // namespace

int ALG_ErrorCode(int status) {
  for (const Fold &f : kIntegerFolds)
    if (f.from == status) return f.to;
  return status;
}

}  // namespace veska
