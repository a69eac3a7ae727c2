// A chooser over the methods of every public-key family and the digests,
// ciphers and generator around them, for tests and fuzz targets that run
// many families through the public calls.
#ifndef VESKA_TESTS_SUPPORT_PUBLIC_CHOOSER_H
#define VESKA_TESTS_SUPPORT_PUBLIC_CHOOSER_H

#include "veska.h"

namespace vktest {

// clang-format off
inline const AlgorithmMethod *const kPublicChooser[] = {
    &AM_MD5, &AM_SHA, &AM_MAC, &AM_SHA_RANDOM,
    &AM_RC4_ENCRYPT, &AM_DES_ENCRYPT, &AM_DES_DECRYPT, &AM_CBC_ENCRYPT, &AM_CBC_DECRYPT,
    &AM_DES_CBC_ENCRYPT, &AM_DES_CBC_DECRYPT,
    &AM_RSA_KEY_GEN, &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT, &AM_RSA_CRT_ENCRYPT, &AM_RSA_CRT_DECRYPT,
    &AM_RSA_CRT_X931_ENCRYPT, &AM_RSA_X931_DECRYPT,
    &AM_DSA_SIGN, &AM_DSA_VERIFY, &AM_DH_KEY_AGREE,
    &AM_ECFP_KEY_GEN, &AM_ECF2POLY_KEY_GEN, &AM_ECFP_DSA_SIGN, &AM_ECF2POLY_DSA_SIGN,
    &AM_ECFP_DSA_VERIFY, &AM_ECF2POLY_DSA_VERIFY, &AM_ECFP_DH_KEY_AGREE, &AM_ECF2POLY_DH_KEY_AGREE,
    &AM_ECFP_ENCRYPT, &AM_ECF2POLY_ENCRYPT, &AM_ECFP_DECRYPT, &AM_ECF2POLY_DECRYPT,
    &AM_ECFP_BLD_ACCEL_TABLE, &AM_ECF2POLY_BLD_ACCEL_TABLE, nullptr};
// clang-format on

}  // namespace vktest

#endif
