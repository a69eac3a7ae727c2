// The DSA family of the convenience interface.
#include "vkliteds.h"

#include "demo_chooser.h"
#include "file_stream.h"
#include "vkl_support.h"

using vkl::Alg;
using vkl::Key;

namespace {

// Size of the stack buffers in the two file operations. The signing one also passes it as the
// capacity for the Final, so the buffer and that argument must change together.
constexpr unsigned int kMaxSignature = 512;

}  // namespace

extern "C" {

// Works in two stages: one object generates the DSA parameters, a second one takes them and
// generates the key pair. A single random object feeds both, so the same seed and prime length
// lead to the same parameters and keys.
int VKL_MakeDSAKeyPairFromSeed(unsigned char *publicKey, unsigned int *publicKeyLen,
                               unsigned char *privateKey, unsigned int *privateKeyLen,
                               unsigned int privateKeyRoom, unsigned char *pbeParams,
                               unsigned int *pbeParamsLen, unsigned int primeBits,
                               const unsigned char *seed, unsigned int seedLen,
                               const unsigned char *password, unsigned int passwordLen) {
  Alg random;
  int status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  Alg generator;
  if (status == 0) {
    DSAParamGenParams params = {primeBits};
    status = generator.Make(AI_DSAParamGen, &params);
  }
  // The result object receives the new parameters as its key-generation
  // info.
  Alg keyGenerator;
  if (status == 0) status = VK_CreateAlgorithmObject(&keyGenerator.h);
  if (status == 0) status = VK_GenerateInit(generator.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status == 0) status = VK_GenerateParameters(generator.h, keyGenerator.h, random.h, nullptr);
  // Must follow VK_GenerateParameters: until then keyGenerator has no parameters to start key
  // generation from.
  if (status == 0) status = VK_GenerateInit(keyGenerator.h, DEMO_ALGORITHM_CHOOSER, nullptr);
  if (status != 0) return status;
  const vkl::KeyPairOutput output = {
      .publicForm = KI_DSAPublicBER,
      .privateForm = KI_DSAPrivateBER,
      .scheme = &vkl::kSHA1Password,
      .privateRoom = privateKeyRoom,
  };
  // Unlike the RSA recipe, which computes the private key room from the modulus size, this one
  // passes on the caller's privateKeyRoom.
  return vkl::GenerateKeyPair(keyGenerator.h, random.h, output, publicKey, publicKeyLen, privateKey,
                              privateKeyLen, pbeParams, pbeParamsLen, password, passwordLen);
}

int VKL_SHAWithDSASignInit(VK_ALGORITHM_OBJ *handle, const unsigned char *privateKey,
                           unsigned int privateKeyLen, const unsigned char *password,
                           unsigned int passwordLen, const unsigned char *pbeParams,
                           unsigned int pbeParamsLen) {
  // The form and scheme match those VKL_MakeDSAKeyPairFromSeed writes, so its private output and
  // PBE parameters can be passed here directly.
  return vkl::SignatureInitDER(handle, AI_DSAWithSHA1, KI_DSAPrivateBER, vkl::kSHA1Password,
                               privateKey, privateKeyLen, password, passwordLen, pbeParams,
                               pbeParamsLen);
}

int VKL_SHAWithDSASignUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                             unsigned int len) {
  return vkl::SignUpdate(handle, data, len);
}

// DSA needs a secret number for each signature, so the caller supplies a random object that is
// already seeded. It stays the caller's and is not destroyed here.
int VKL_SHAWithDSASignFinal(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                            unsigned int *signatureLen, unsigned int maxSignatureLen,
                            VK_ALGORITHM_OBJ random) {
  return vkl::SignFinal(handle, signature, signatureLen, maxSignatureLen, random);
}

int VKL_SHAWithDSAVerifyInit(VK_ALGORITHM_OBJ *handle, const unsigned char *publicKey,
                             unsigned int publicKeyLen) {
  // Done before the key is parsed, so a caller whose public key is rejected finds a null handle
  // and not an old one.
  if (handle == nullptr) return VK_ERR_NULL_DATA;
  *handle = nullptr;
  Key verifier;
  ITEM der = {const_cast<unsigned char *>(publicKey), publicKeyLen};
  int status = verifier.Make(KI_DSAPublicBER, &der);
  if (status != 0) return status;
  return vkl::SignatureInit(handle, AI_DSAWithSHA1, nullptr, verifier.h, false);
}

int VKL_SHAWithDSAVerifyUpdate(VK_ALGORITHM_OBJ *handle, const unsigned char *data,
                               unsigned int len) {
  return vkl::VerifyUpdate(handle, data, len);
}

int VKL_SHAWithDSAVerifyFinal(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                              unsigned int signatureLen) {
  // The signature is first needed here, so it may arrive after the content it covers.
  return vkl::VerifyFinal(handle, signature, signatureLen);
}

int VKL_SHAWithDSASignFile(const char *signatureFile, const char *contentFile,
                           const unsigned char *privateKey, unsigned int privateKeyLen,
                           const unsigned char *password, unsigned int passwordLen,
                           const unsigned char *pbeParams, unsigned int pbeParamsLen,
                           const unsigned char *seed, unsigned int seedLen) {
  // Working storage for the plain key. It is declared at function level because der is read again
  // by the Init callback during SignFile and must remain valid until then.
  vkl::Scratch plain;
  ITEM der;
  int status = vkl::PlainPrivateKey(vkl::kSHA1Password, plain, &der, privateKey, privateKeyLen,
                                    password, passwordLen, pbeParams, pbeParamsLen);
  // The signing secret follows the seed, the key and the content: a seed
  // typed twice cannot repeat it for another key or message.
  Alg random;
  if (status == 0) status = vkl::MakeSeededRandom(random, AI_MD2Random, seed, seedLen);
  // Stirs the plain key in after the seed and before the content. The order is part of the result:
  // changing it would change the signature made from the same inputs. The status test also keeps
  // der from being read when PlainPrivateKey failed.
  if (status == 0) status = VK_RandomUpdate(random.h, der.data, der.len, nullptr);
  // A wrong password or failed seeding returns here, before either file is handed to SignFile.
  if (status != 0) return status;
  unsigned char signature[kMaxSignature];
  // SignFile gets the three steps as callbacks, and the random object as well so that content can
  // be mixed into it.
  return vkl::SignFile(
      signatureFile, contentFile, signature,
      [&](VK_ALGORITHM_OBJ *h) {
        // The password arguments are null because der is already plain; passing the caller's
        // password would ask for a second decryption.
        return VKL_SHAWithDSASignInit(h, der.data, der.len, nullptr, 0, nullptr, 0);
      },
      VKL_SHAWithDSASignUpdate,
      [&](VK_ALGORITHM_OBJ *h, unsigned char *out, unsigned int *outLen) {
        // Uses the random object captured from above, so the signing secret is drawn only at the
        // Final, from the state built up by then.
        return vkl::SignFinal(h, out, outLen, kMaxSignature, random.h);
      },
      random.h);
}

int VKL_SHAWithDSAVerifyFile(const char *signatureFile, const char *contentFile,
                             const unsigned char *publicKey, unsigned int publicKeyLen) {
  unsigned char signature[kMaxSignature];
  // Only Init needs a wrapper, to bind the public key; Update and Final already have the shape
  // VerifyFile calls. The buffer size goes along as the limit for the signature read from the
  // file.
  return vkl::VerifyFile(
      signatureFile, contentFile, signature, sizeof signature,
      [&](VK_ALGORITHM_OBJ *h) { return VKL_SHAWithDSAVerifyInit(h, publicKey, publicKeyLen); },
      VKL_SHAWithDSAVerifyUpdate, VKL_SHAWithDSAVerifyFinal);
}

}  // extern "C"
