// Device (token) and hardware methods. No device is attached: every entry
// answers ALG_ERR_NOT_SUPPORTED, which reaches the caller as
// VK_ERR_NOT_SUPPORTED.
#include "engines/status.h"
#include "core/info_type.h"
#include "veska/catalogue.h"

namespace veska {

namespace {

// Takes any argument list and reads none of it, so output parameters keep whatever the caller had
// in them. Only the status is meaningful.
template <typename... Args>
int Unsupported(Args...) {
  return ALG_ERR_NOT_SUPPORTED;
}

// Names the pointer type with its arguments as a pack, which lets the conversion operator below
// deduce them from the slot being filled.
template <typename... Args>
using Slot = int (*)(Args...);

// Converts to a stub of whatever slot it initialises.
struct Stub {
  template <typename... Args>
  constexpr operator Slot<Args...>() const {
    // A slot of type int (*)(void *, unsigned int *) picks Unsupported<void *, unsigned int *>, so
    // the stub has the slot's exact signature and no function pointer cast is needed. A slot that
    // does not return int would fail to compile.
    return Unsupported<Args...>;
  }
};

// One constexpr object fills slots of every signature, so the tables can be compile-time
// constants.
constexpr Stub x;

// Stub tables, one a slot layout; the destructor slot stays empty where the
// device form of the method has none.
constexpr AlgaRandomTable kRandom = {
    .Query = x,
    .Init = x,
    .Update = x,
    .GenerateBytes = x,
    .SetContextDestructor = nullptr,
};
// The flag decides whether the destructor slot gets a stub or null. A bare x would not compile in
// that conditional: beside nullptr there is no slot type from which its arguments could be
// deduced.
template <bool kDestructor>
constexpr AlgaEncryptDecryptTable kCipher = {
    .Query = x,
    .Init = x,
    .Update = x,
    .Final = x,
    .GetMaxOutputLen = x,
    .GetBlockLen = x,
    .SetContextDestructor = kDestructor ? VK_SET_CONTEXT_DESTRUCTOR(x) : nullptr,
};
// The destructor slot holds a stub here, so asking for one also answers ALG_ERR_NOT_SUPPORTED.
constexpr AlgaSignVerifyTable kSignVerify = {
    .Query = x,
    .Init = x,
    .Sign = x,
    .Verify = x,
    .GetBlockLen = x,
    .GetRandomBlockLen = x,
    .SetContextDestructor = x,
};
// Same choice as in kCipher: the RSA token generator takes the form without a destructor, the DSA
// one the form with it.
template <bool kDestructor>
constexpr AlgaGenerateTable kGenerate = {
    .Query = x,
    .Init = x,
    .Generate = x,
    .SetContextDestructor = kDestructor ? VK_SET_CONTEXT_DESTRUCTOR(x) : nullptr,
};
constexpr AlgaSymKeyGenTable kSymKeyGen = {
    .Query = x,
    .Init = x,
    .Generate = x,
    .SetContextDestructor = x,
};

}  // namespace

// Each exported table is a separate object copied from a stub table, so methods keep distinct
// table addresses although the contents repeat.
const AlgaRandomTable A_HW_RANDOM = kRandom;
// The four DES tables leave the destructor empty; the four RSA tables below fill it.
const AlgaEncryptDecryptTable A_TOKEN_DES_CBC_ENCRYPT = kCipher<false>;
const AlgaEncryptDecryptTable A_TOKEN_DES_CBC_DECRYPT = kCipher<false>;
const AlgaEncryptDecryptTable A_TOKEN_DES_EDE3_CBC_ENCRYPT = kCipher<false>;
const AlgaEncryptDecryptTable A_TOKEN_DES_EDE3_CBC_DECRYPT = kCipher<false>;
const AlgaEncryptDecryptTable A_TOKEN_RSA_ENCRYPT = kCipher<true>;
const AlgaEncryptDecryptTable A_TOKEN_RSA_DECRYPT = kCipher<true>;
// Shared by the public key encrypt and decrypt methods, as A_TOKEN_RSA_CRT_CRYPT is by the two CRT
// ones.
const AlgaEncryptDecryptTable A_TOKEN_RSA_CRYPT = kCipher<true>;
const AlgaEncryptDecryptTable A_TOKEN_RSA_CRT_CRYPT = kCipher<true>;
const AlgaSignVerifyTable A_TOKEN_DSA_SIGN = kSignVerify;
const AlgaSignVerifyTable A_TOKEN_DSA_VERIFY = kSignVerify;
const AlgaGenerateTable A_TOKEN_RSA_KEY_GEN = kGenerate<false>;
const AlgaGenerateTable A_TOKEN_DSA_KEY_GEN = kGenerate<true>;
const AlgaSymKeyGenTable A_SYMMETRIC_KEY_TOKEN_GEN = kSymKeyGen;

extern "C" const AlgorithmMethod AM_HW_RANDOM = {&AIT_HW_RANDOM, 0, nullptr, &A_HW_RANDOM};
// Token methods that use a key name KITToken as its type, while the algorithm info type carries no
// token form of its own. The second field is 1 for encrypting or signing, 0 for the reverse.
extern "C" const AlgorithmMethod AM_TOKEN_DES_CBC_ENCRYPT = {&AIT_DES_CBC_IV8, 1, &KITToken,
                                                             &A_TOKEN_DES_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_DES_CBC_DECRYPT = {&AIT_DES_CBC_IV8, 0, &KITToken,
                                                             &A_TOKEN_DES_CBC_DECRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_ENCRYPT = {
    &AIT_DES_EDE3_CBC_IV8, 1, &KITToken, &A_TOKEN_DES_EDE3_CBC_ENCRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_DES_EDE3_CBC_DECRYPT = {
    &AIT_DES_EDE3_CBC_IV8, 0, &KITToken, &A_TOKEN_DES_EDE3_CBC_DECRYPT};
// Here the private key encrypts and the public key decrypts, so the info types are the other way
// round from AM_TOKEN_RSA_ENCRYPT and AM_TOKEN_RSA_CRT_DECRYPT.
extern "C" const AlgorithmMethod AM_TOKEN_RSA_PRV_ENCRYPT = {&AIT_RSAPrivate, 1, &KITToken,
                                                             &A_TOKEN_RSA_ENCRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_RSA_PUB_DECRYPT = {&AIT_RSAPublic, 0, &KITToken,
                                                             &A_TOKEN_RSA_DECRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_RSA_ENCRYPT = {&AIT_RSAPublic, 1, &KITToken,
                                                         &A_TOKEN_RSA_CRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_RSA_DECRYPT = {&AIT_RSAPublic, 0, &KITToken,
                                                         &A_TOKEN_RSA_CRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_RSA_CRT_ENCRYPT = {&AIT_RSAPrivate, 1, &KITToken,
                                                             &A_TOKEN_RSA_CRT_CRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_RSA_CRT_DECRYPT = {&AIT_RSAPrivate, 0, &KITToken,
                                                             &A_TOKEN_RSA_CRT_CRYPT};
extern "C" const AlgorithmMethod AM_TOKEN_DSA_SIGN = {&AIT_DSA, 1, &KITToken, &A_TOKEN_DSA_SIGN};
extern "C" const AlgorithmMethod AM_TOKEN_DSA_VERIFY = {&AIT_DSA, 0, &KITToken,
                                                        &A_TOKEN_DSA_VERIFY};
// The three generation methods take no input key, hence the null key type, and each has an info
// type of its own.
extern "C" const AlgorithmMethod AM_RSA_KEY_TOKEN_GEN = {&AIT_RSATokenKeyGen, 0, nullptr,
                                                         &A_TOKEN_RSA_KEY_GEN};
extern "C" const AlgorithmMethod AM_DSA_KEY_TOKEN_GEN = {&AIT_DSATokenKeyGen, 0, nullptr,
                                                         &A_TOKEN_DSA_KEY_GEN};
extern "C" const AlgorithmMethod AM_SYMMETRIC_KEY_TOKEN_GEN = {&AIT_SymKeyTokenGen, 0, nullptr,
                                                               &A_SYMMETRIC_KEY_TOKEN_GEN};

}  // namespace veska
