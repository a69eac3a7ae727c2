// Arbitrary bytes as what a peer hands the public-key operations: a
// signature for MD5 with RSA, DSA with SHA-1 and EC-DSA with SHA-1, a block
// for RSA decryption (PKCS #1 block types 1 and 2, SET OAEP), an EC
// encryption, the other side's value in Diffie-Hellman and EC
// Diffie-Hellman; and curve parameters, Diffie-Hellman parameters and keys
// in their DER forms, put to work (a key pair, an agreement, a signature or
// an encryption). The fixed keys are made once, from a fixed seed.
//
// The first byte chooses the operation. With its high bit set, the rest
// edits the signer's own signature (offset, octets removed, octets put in
// their place), so the BER variants of a good signature are one mutation
// away. A signature that verifies must be the DER encoding: the very block
// the signer made for RSA, a SEQUENCE of two minimal positive INTEGERs for
// DSA and EC-DSA. Nothing may crash, overread or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "public_status.h"
#include "support/dsa_fips_example.h"
#include "support/p192_curve.h"
#include "support/public_chooser.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

[[noreturn]] void Broken() { __builtin_trap(); }

const auto &kChooser = vktest::kPublicChooser;

ITEM Item(const unsigned char *p, size_t n) {
  return ITEM{const_cast<unsigned char *>(p), static_cast<unsigned int>(n)};
}

const unsigned char kExponent[] = {1, 0, 1};
const unsigned char kMessage[] = "a message the peer signed";

// Everything made once for the run; never destroyed (the process ends).
struct Fixture {
  VK_ALGORITHM_OBJ random = nullptr;
  VK_KEY_OBJ rsaPub = nullptr, rsaPriv = nullptr, dsaPub = nullptr, ecPub = nullptr,
             ecPriv = nullptr;
  Bytes rsaSig, dsaSig, ecSig;
  ECParameterRecord curve = vktest::p192::Curve();

  Fixture() {
    const unsigned char seed[] = "peer input fuzz";
    if (Public(VK_CreateAlgorithmObject(&random)) != 0 ||
        Public(VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr)) != 0 ||
        Public(VK_RandomInit(random, kChooser, nullptr)) != 0 ||
        Public(VK_RandomUpdate(random, seed, sizeof seed, nullptr)) != 0)
      Broken();
    RSAKeyGenParams rsa = {512, Item(kExponent, sizeof kExponent)};
    KeyPair(AI_RSAKeyGen, &rsa, &rsaPub, &rsaPriv);
    InfoTypeAndInfo named = {AI_ECParameters, &curve};
    KeyPair(AI_ECKeyGen, &named, &ecPub, &ecPriv);
    using namespace vktest::fips186;
    DSAKeyInfo dsaPriv = {Item(kX, sizeof kX), Item(kP, sizeof kP), Item(kQ, sizeof kQ),
                          Item(kG, sizeof kG)};
    DSAKeyInfo dsaPubInfo = {Item(kY, sizeof kY), Item(kP, sizeof kP), Item(kQ, sizeof kQ),
                             Item(kG, sizeof kG)};
    VK_KEY_OBJ priv = nullptr;
    if (Public(VK_CreateKeyObject(&priv)) != 0 ||
        Public(VK_SetKeyInfo(priv, KI_DSAPrivate, &dsaPriv)) != 0 ||
        Public(VK_CreateKeyObject(&dsaPub)) != 0 ||
        Public(VK_SetKeyInfo(dsaPub, KI_DSAPublic, &dsaPubInfo)) != 0)
      Broken();
    InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
    rsaSig = Sign(AI_MD5WithRSAEncryption, nullptr, rsaPriv);
    dsaSig = Sign(AI_DSAWithSHA1, nullptr, priv);
    ecSig = Sign(AI_EC_DSAWithDigest, &sha1, ecPriv);
    VK_DestroyKeyObject(&priv);
  }
  void KeyPair(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ *pub,
               VK_KEY_OBJ *priv) {
    VK_ALGORITHM_OBJ gen = nullptr;
    if (Public(VK_CreateAlgorithmObject(&gen)) != 0 ||
        Public(VK_SetAlgorithmInfo(gen, type, info)) != 0 ||
        Public(VK_GenerateInit(gen, kChooser, nullptr)) != 0 ||
        Public(VK_CreateKeyObject(pub)) != 0 || Public(VK_CreateKeyObject(priv)) != 0 ||
        Public(VK_GenerateKeypair(gen, *pub, *priv, random, nullptr)) != 0)
      Broken();
    VK_DestroyAlgorithmObject(&gen);
  }
  Bytes Sign(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ key) {
    VK_ALGORITHM_OBJ alg = nullptr;
    Bytes sig(128);
    unsigned int len = 0;
    if (Public(VK_CreateAlgorithmObject(&alg)) != 0 ||
        Public(VK_SetAlgorithmInfo(alg, type, info)) != 0 ||
        Public(VK_SignInit(alg, key, kChooser, nullptr)) != 0 ||
        Public(VK_SignUpdate(alg, kMessage, sizeof kMessage, nullptr)) != 0 ||
        Public(VK_SignFinal(alg, sig.data(), &len, 128, random, nullptr)) != 0)
      Broken();
    VK_DestroyAlgorithmObject(&alg);
    sig.resize(len);
    return sig;
  }
};

int Verify(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ key,
           const std::vector<unsigned char> &sig);

Fixture &Fix() {
  static Fixture fixture;
  static bool checked = false;
  if (!checked) {
    // The signer's own signatures verify, or the target tests nothing.
    InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
    if (Verify(AI_MD5WithRSAEncryption, nullptr, fixture.rsaPub, fixture.rsaSig) != 0 ||
        Verify(AI_DSAWithSHA1, nullptr, fixture.dsaPub, fixture.dsaSig) != 0 ||
        Verify(AI_EC_DSAWithDigest, &sha1, fixture.ecPub, fixture.ecSig) != 0)
      Broken();
    checked = true;
  }
  return fixture;
}

// One minimal positive INTEGER in DER at in[*at]; advances past it.
bool DerInteger(const Bytes &in, size_t *at) {
  size_t i = *at;
  if (i + 2 > in.size() || in[i] != 0x02 || in[i + 1] == 0 || in[i + 1] > 0x7f) return false;
  size_t len = in[i + 1];
  if (i + 2 + len > in.size()) return false;
  const unsigned char *v = &in[i + 2];
  if (v[0] & 0x80) return false;                             // negative
  if (len > 1 && v[0] == 0 && !(v[1] & 0x80)) return false;  // padded
  *at = i + 2 + len;
  return true;
}

// SEQUENCE { INTEGER r, INTEGER s } in DER, filling the input exactly
// (short-form lengths suffice under 128 octets: r and s are at most 25).
bool DerSignature(const Bytes &in) {
  if (in.size() < 2 || in[0] != 0x30 || in[1] > 0x7f || in[1] + 2u != in.size()) return false;
  size_t at = 2;
  return DerInteger(in, &at) && DerInteger(in, &at) && at == in.size();
}

int Verify(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ key, const Bytes &sig) {
  VK_ALGORITHM_OBJ alg = nullptr;
  int status = Public(VK_CreateAlgorithmObject(&alg));
  if (status == 0) status = Public(VK_SetAlgorithmInfo(alg, type, info));
  if (status == 0) status = Public(VK_VerifyInit(alg, key, kChooser, nullptr));
  if (status == 0) status = Public(VK_VerifyUpdate(alg, kMessage, sizeof kMessage, nullptr));
  if (status == 0)
    status = Public(
        VK_VerifyFinal(alg, sig.data(), static_cast<unsigned int>(sig.size()), nullptr, nullptr));
  VK_DestroyAlgorithmObject(&alg);
  return status;
}

// Decryption of in; a 536 must leave the object as it was, so the same
// call with room gives what a first call with room gives.
void Decrypt(VK_ALGORITHM_INFO_SELECTOR type, VK_KEY_OBJ key, const unsigned char *in,
             unsigned int inLen) {
  VK_ALGORITHM_OBJ alg = nullptr;
  if (Public(VK_CreateAlgorithmObject(&alg)) != 0) return;
  unsigned char out[256], again[256];
  unsigned int outLen = 0, updateLen = 0, finalLen = 0, againLen = 0;
  int status = Public(VK_SetAlgorithmInfo(alg, type, nullptr));
  if (status == 0) status = Public(VK_DecryptInit(alg, key, kChooser, nullptr));
  if (status == 0)
    status =
        Public(VK_DecryptUpdate(alg, out, &updateLen, sizeof out, in, inLen, nullptr, nullptr));
  if (status == 0) {
    int first = Public(VK_DecryptFinal(alg, out + updateLen, &finalLen, 0, nullptr, nullptr));
    if (first == VK_ERR_OUTPUT_LEN) {
      if (Public(VK_DecryptFinal(alg, out + updateLen, &outLen, sizeof out - updateLen, nullptr,
                                 nullptr)) != 0)
        Broken();
      // The same input once more, with room at once.
      if (Public(VK_DecryptInit(alg, key, kChooser, nullptr)) != 0 ||
          Public(VK_DecryptUpdate(alg, again, &againLen, sizeof again, in, inLen, nullptr,
                                  nullptr)) != 0 ||
          Public(VK_DecryptFinal(alg, again + againLen, &finalLen, sizeof again - againLen, nullptr,
                                 nullptr)) != 0)
        Broken();
      if (againLen + finalLen != updateLen + outLen ||
          std::memcmp(out, again, updateLen + outLen) != 0)
        Broken();
    }
  }
  VK_DestroyAlgorithmObject(&alg);
}

// A key from outside (or the one given) put to work: one signature, or one
// encryption, of the message.
void UseKey(VK_KEY_INFO_SELECTOR form, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
            const ITEM *encoded, VK_ALGORITHM_OBJ random, VK_KEY_OBJ given = nullptr) {
  VK_KEY_OBJ key = given;
  VK_ALGORITHM_OBJ alg = nullptr;
  unsigned char out[1024];
  unsigned int len = 0;
  int status = given != nullptr ? 0 : Public(VK_CreateKeyObject(&key));
  if (status == 0 && given == nullptr) status = Public(VK_SetKeyInfo(key, form, encoded));
  if (status == 0) status = Public(VK_CreateAlgorithmObject(&alg));
  if (status == 0) status = Public(VK_SetAlgorithmInfo(alg, type, info));
  const bool sign = type != AI_PKCS_RSAPublic;
  if (status == 0)
    status = Public(sign ? VK_SignInit(alg, key, kChooser, nullptr)
                         : VK_EncryptInit(alg, key, kChooser, nullptr));
  if (status == 0)
    status = Public(sign ? VK_SignUpdate(alg, kMessage, sizeof kMessage, nullptr)
                         : VK_EncryptUpdate(alg, out, &len, sizeof out, kMessage, sizeof kMessage,
                                            random, nullptr));
  if (status == 0)
    Public(sign ? VK_SignFinal(alg, out, &len, sizeof out, random, nullptr)
                : VK_EncryptFinal(alg, out, &len, sizeof out, random, nullptr));
  VK_DestroyAlgorithmObject(&alg);
  if (given == nullptr) VK_DestroyKeyObject(&key);
}

void KeyAgree(VK_ALGORITHM_INFO_SELECTOR type, const void *info, const unsigned char *in,
              unsigned int inLen) {
  VK_ALGORITHM_OBJ alg = nullptr;
  if (Public(VK_CreateAlgorithmObject(&alg)) != 0) return;
  unsigned char out[256];
  unsigned int len = 0;
  if (Public(VK_SetAlgorithmInfo(alg, type, info)) == 0 &&
      Public(VK_KeyAgreeInit(alg, nullptr, kChooser, nullptr)) == 0 &&
      Public(VK_KeyAgreePhase1(alg, out, &len, sizeof out, Fix().random, nullptr)) == 0)
    Public(VK_KeyAgreePhase2(alg, out, &len, sizeof out, in, inLen, nullptr));
  VK_DestroyAlgorithmObject(&alg);
}

// A key pair on parameters from outside, then a signature with it.
void UseKeyPair(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_ALGORITHM_OBJ random) {
  VK_ALGORITHM_OBJ gen = nullptr;
  VK_KEY_OBJ pub = nullptr, priv = nullptr;
  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
  ITEM none = {nullptr, 0};
  if (Public(VK_CreateAlgorithmObject(&gen)) == 0 &&
      Public(VK_SetAlgorithmInfo(gen, type, info)) == 0 &&
      Public(VK_GenerateInit(gen, kChooser, nullptr)) == 0 &&
      Public(VK_CreateKeyObject(&pub)) == 0 && Public(VK_CreateKeyObject(&priv)) == 0 &&
      Public(VK_GenerateKeypair(gen, pub, priv, random, nullptr)) == 0)
    UseKey(nullptr, AI_EC_DSAWithDigest, &sha1, &none, random, priv);
  VK_DestroyKeyObject(&pub);
  VK_DestroyKeyObject(&priv);
  VK_DestroyAlgorithmObject(&gen);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Fix();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || size > 4096) return 0;
  Fixture &f = Fix();
  const unsigned char *in = data + 1;
  const unsigned int inLen = static_cast<unsigned int>(size - 1);
  const unsigned int op = data[0] & 0x0f;
  ITEM item = {const_cast<unsigned char *>(in), inLen};
  InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};

  if (op < 3) {
    const Bytes *good[] = {&f.rsaSig, &f.dsaSig, &f.ecSig};
    Bytes sig(in, in + inLen);
    if (data[0] & 0x80) {
      // in[0] = offset, in[1] = octets removed, then what goes in their place.
      if (inLen < 2) return 0;
      sig = *good[op];
      size_t at = in[0] % (sig.size() + 1), gone = in[1] % 8;
      if (at + gone > sig.size()) gone = sig.size() - at;
      sig.erase(sig.begin() + at, sig.begin() + at + gone);
      sig.insert(sig.begin() + at, in + 2, in + inLen);
    }
    int status = op == 0   ? Verify(AI_MD5WithRSAEncryption, nullptr, f.rsaPub, sig)
                 : op == 1 ? Verify(AI_DSAWithSHA1, nullptr, f.dsaPub, sig)
                           : Verify(AI_EC_DSAWithDigest, &sha1, f.ecPub, sig);
    if (status == 0 && (op == 0 ? sig != f.rsaSig : !DerSignature(sig))) Broken();
    return 0;
  }
  switch (op) {
    case 3:
      Decrypt(AI_PKCS_RSAPublic, f.rsaPub, in, inLen);
      break;  // block type 1
    case 4:
      Decrypt(AI_PKCS_RSAPrivate, f.rsaPriv, in, inLen);
      break;  // block type 2
    case 5:
      Decrypt(AI_SET_OAEP_RSAPrivate, f.rsaPriv, in, inLen);
      break;
    case 6:
      Decrypt(AI_RSAPrivate, f.rsaPriv, in, inLen);
      break;
    case 7:
      Decrypt(AI_EC_ES, f.ecPriv, in, inLen);
      break;
    case 8: {
      using namespace vktest::fips186;
      DHKeyAgreeParams dh = {Item(kP, sizeof kP), Item(kG, sizeof kG), 160};
      KeyAgree(AI_DHKeyAgree, &dh, in, inLen);
      break;
    }
    case 9: {
      InfoTypeAndInfo named = {AI_ECParameters, &f.curve};
      KeyAgree(AI_EC_DHKeyAgree, &named, in, inLen);
      break;
    }
    case 10: {
      // Curve parameters from outside, put to use: a key pair on them.
      VK_ALGORITHM_OBJ params = nullptr;
      void *record = nullptr;
      if (Public(VK_CreateAlgorithmObject(&params)) == 0 &&
          Public(VK_SetAlgorithmInfo(params, AI_ECParametersBER, &item)) == 0 &&
          Public(VK_GetAlgorithmInfo(&record, params, AI_ECParameters)) == 0) {
        InfoTypeAndInfo named = {AI_ECParameters, &static_cast<ECParamsInfo *>(record)->key.params};
        UseKeyPair(AI_ECKeyGen, &named, f.random);
      }
      VK_DestroyAlgorithmObject(&params);
      break;
    }
    case 11: {
      // Diffie-Hellman parameters from outside: both phases against ourselves.
      VK_ALGORITHM_OBJ dh = nullptr;
      unsigned char mine[512], secret[512];
      unsigned int len = 0, secretLen = 0;
      if (Public(VK_CreateAlgorithmObject(&dh)) == 0 &&
          Public(VK_SetAlgorithmInfo(dh, AI_DHKeyAgreeBER, &item)) == 0 &&
          Public(VK_KeyAgreeInit(dh, nullptr, kChooser, nullptr)) == 0 &&
          Public(VK_KeyAgreePhase1(dh, mine, &len, sizeof mine, f.random, nullptr)) == 0)
        Public(VK_KeyAgreePhase2(dh, secret, &secretLen, sizeof secret, mine, len, nullptr));
      VK_DestroyAlgorithmObject(&dh);
      break;
    }
    case 12:  // private keys from outside, signing
      UseKey(KI_PKCS_RSAPrivateBER, AI_MD5WithRSAEncryption, nullptr, &item, f.random);
      break;
    case 13:
      UseKey(KI_DSAPrivateBER, AI_DSAWithSHA1, nullptr, &item, f.random);
      break;
    case 14: {
      InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
      UseKey(KI_ECPrivateBER, AI_EC_DSAWithDigest, &sha1, &item, f.random);
      break;
    }
    case 15:  // a public key from outside, encrypting
      UseKey(KI_RSAPublicBER, AI_PKCS_RSAPublic, nullptr, &item, f.random);
      break;
    default:
      break;
  }
  return 0;
}
