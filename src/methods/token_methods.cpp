// Device (token) and hardware methods. No device is attached: every entry
// answers engine code 9, which reaches the caller as 535.
#include "engines/status.h"
#include "core/info_type.h"
#include "veska/catalogue.h"

namespace veska {

namespace {

template <typename... Args>
int Unsupported(Args...) {
  return ALG_ERR_NOT_SUPPORTED;
}

template <typename... Args>
using Slot = int (*)(Args...);

// Converts to a stub of whatever slot it initialises.
struct Stub {
  template <typename... Args>
  constexpr operator Slot<Args...>() const { return Unsupported<Args...>; }
};

constexpr Stub x;

}  // namespace

extern "C" {

const AlgaRandomTable A_HW_RANDOM = {x, x, x, x, nullptr};
const AlgaEncryptDecryptTable A_TOKEN_DES_CBC_ENCRYPT = {x, x, x, x, x, x, nullptr};
const AlgaEncryptDecryptTable A_TOKEN_DES_CBC_DECRYPT = {x, x, x, x, x, x, nullptr};
const AlgaEncryptDecryptTable A_TOKEN_DES_EDE3_CBC_ENCRYPT = {x, x, x, x, x, x, nullptr};
const AlgaEncryptDecryptTable A_TOKEN_DES_EDE3_CBC_DECRYPT = {x, x, x, x, x, x, nullptr};
const AlgaEncryptDecryptTable A_TOKEN_RSA_ENCRYPT = {x, x, x, x, x, x, x};
const AlgaEncryptDecryptTable A_TOKEN_RSA_DECRYPT = {x, x, x, x, x, x, x};
const AlgaEncryptDecryptTable A_TOKEN_RSA_CRYPT = {x, x, x, x, x, x, x};
const AlgaEncryptDecryptTable A_TOKEN_RSA_CRT_CRYPT = {x, x, x, x, x, x, x};
const AlgaSignVerifyTable A_TOKEN_DSA_SIGN = {x, x, x, x, x, x, x};
const AlgaSignVerifyTable A_TOKEN_DSA_VERIFY = {x, x, x, x, x, x, x};
const AlgaGenerateTable A_TOKEN_RSA_KEY_GEN = {x, x, x, nullptr};
const AlgaGenerateTable A_TOKEN_DSA_KEY_GEN = {x, x, x, x};
const AlgaSymKeyGenTable A_SYMMETRIC_KEY_TOKEN_GEN = {x, x, x, x};

extern const AlgorithmMethod AM_HW_RANDOM = {&AIT_HW_RANDOM, 0, nullptr, &A_HW_RANDOM};
extern const AlgorithmMethod AM_TOKEN_DES_CBC_ENCRYPT = {&AIT_DES_CBC_IV8, 1, &KITToken, &A_TOKEN_DES_CBC_ENCRYPT};
extern const AlgorithmMethod AM_TOKEN_DES_CBC_DECRYPT = {&AIT_DES_CBC_IV8, 0, &KITToken, &A_TOKEN_DES_CBC_DECRYPT};
extern const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_ENCRYPT = {&AIT_DES_EDE3_CBC_IV8, 1, &KITToken,
                                                        &A_TOKEN_DES_EDE3_CBC_ENCRYPT};
extern const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_DECRYPT = {&AIT_DES_EDE3_CBC_IV8, 0, &KITToken,
                                                        &A_TOKEN_DES_EDE3_CBC_DECRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_PRV_ENCRYPT = {&AIT_RSAPrivate, 1, &KITToken, &A_TOKEN_RSA_ENCRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_PUB_DECRYPT = {&AIT_RSAPublic, 0, &KITToken, &A_TOKEN_RSA_DECRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_ENCRYPT = {&AIT_RSAPublic, 1, &KITToken, &A_TOKEN_RSA_CRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_DECRYPT = {&AIT_RSAPublic, 0, &KITToken, &A_TOKEN_RSA_CRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_CRT_ENCRYPT = {&AIT_RSAPrivate, 1, &KITToken, &A_TOKEN_RSA_CRT_CRYPT};
extern const AlgorithmMethod AM_TOKEN_RSA_CRT_DECRYPT = {&AIT_RSAPrivate, 0, &KITToken, &A_TOKEN_RSA_CRT_CRYPT};
extern const AlgorithmMethod AM_TOKEN_DSA_SIGN = {&AIT_DSA, 1, &KITToken, &A_TOKEN_DSA_SIGN};
extern const AlgorithmMethod AM_TOKEN_DSA_VERIFY = {&AIT_DSA, 0, &KITToken, &A_TOKEN_DSA_VERIFY};
extern const AlgorithmMethod AM_RSA_KEY_TOKEN_GEN = {&AIT_RSATokenKeyGen, 0, nullptr, &A_TOKEN_RSA_KEY_GEN};
extern const AlgorithmMethod AM_DSA_KEY_TOKEN_GEN = {&AIT_DSATokenKeyGen, 0, nullptr, &A_TOKEN_DSA_KEY_GEN};
extern const AlgorithmMethod AM_SYMMETRIC_KEY_TOKEN_GEN = {&AIT_SymKeyTokenGen, 0, nullptr, &A_SYMMETRIC_KEY_TOKEN_GEN};

}  // extern "C"

}  // namespace veska
