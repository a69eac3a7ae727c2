// Arbitrary bytes as a password-encrypted private key: the encoded
// password-based identifier (or a fixed one), a password, and the
// ciphertext, decrypted in pieces and the result set as a private key in
// one of its DER envelopes. Most passwords are wrong, so the padding check
// and its failure paths run as often as a good decryption. With bit 5 of
// the first byte the rest is a plaintext that is encrypted first: the
// decryption must give it back, whatever its length. A surrender check
// stops long iteration counts. Nothing may crash, overread or leak.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "public_status.h"
#include "veska.h"

namespace {

[[noreturn]] void Broken() { __builtin_trap(); }

const AlgorithmMethod *const kChooser[] = {
    &AM_MD2, &AM_MD5, &AM_SHA, &AM_DES_CBC_ENCRYPT, &AM_DES_CBC_DECRYPT, nullptr};

struct Scheme {
  VK_ALGORITHM_INFO_SELECTOR plain;
  VK_ALGORITHM_INFO_SELECTOR ber;
};
const Scheme kSchemes[] = {{AI_MD2WithDES_CBCPad, AI_MD2WithDES_CBCPadBER},
                           {AI_MD5WithDES_CBCPad, AI_MD5WithDES_CBCPadBER},
                           {AI_SHA1WithDES_CBCPad, AI_SHA1WithDES_CBCPadBER}};
const VK_KEY_INFO_SELECTOR kKeyForms[] = {KI_PKCS_RSAPrivateBER, KI_DSAPrivateBER,
                                          KI_DSAPrivateX957BER, KI_ECPrivateBER,
                                          KI_ECPrivateComponentBER};

// Cancels after 64 polls: iteration counts run to 65535.
int polls = 0;
int StopLate(void *) { return ++polls > 64; }
SurrenderContext stopLate = {StopLate, nullptr, nullptr};

// Runs the object over in, in pieces of `piece` octets, into out.
int Run(VK_ALGORITHM_OBJ alg, bool encrypt, std::vector<unsigned char> &out,
        const unsigned char *in, unsigned int inLen, unsigned int piece) {
  out.assign(inLen + 8, 0);
  unsigned int done = 0, len = 0;
  for (unsigned int at = 0; at < inLen; at += piece) {
    unsigned int n = inLen - at < piece ? inLen - at : piece;
    int status = encrypt ? Public(VK_EncryptUpdate(alg, out.data() + done, &len, inLen + 8 - done,
                                                   in + at, n, nullptr, &stopLate))
                         : Public(VK_DecryptUpdate(alg, out.data() + done, &len, inLen + 8 - done,
                                                   in + at, n, nullptr, &stopLate));
    if (status != 0) return status;
    done += len;
  }
  int status = encrypt ? Public(VK_EncryptFinal(alg, out.data() + done, &len, inLen + 8 - done,
                                                nullptr, &stopLate))
                       : Public(VK_DecryptFinal(alg, out.data() + done, &len, inLen + 8 - done,
                                                nullptr, &stopLate));
  if (status == 0) out.resize(done + len);
  return status;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 3 || size > 1 << 14) return 0;
  polls = 0;
  const unsigned int choice = data[0];
  const bool roundTrip = choice & 0x20;
  const Scheme &scheme = kSchemes[(choice & 3) % 3];
  const VK_KEY_INFO_SELECTOR keyForm = kKeyForms[(choice >> 2 & 7) % 5];
  const unsigned int piece = data[1] % 17 + 1;
  size_t at = 2;
  const size_t passwordLen = data[at++] % 24;
  if (at + passwordLen > size) return 0;
  ITEM password = {const_cast<unsigned char *>(data + at), static_cast<unsigned int>(passwordLen)};
  at += passwordLen;

  VK_ALGORITHM_OBJ dec = nullptr, enc = nullptr;
  VK_KEY_OBJ secret = nullptr, key = nullptr;
  int status = Public(VK_CreateAlgorithmObject(&dec));
  if (status == 0) status = Public(VK_CreateAlgorithmObject(&enc));
  if (status == 0) status = Public(VK_CreateKeyObject(&secret));
  if (status == 0) status = Public(VK_CreateKeyObject(&key));
  if (status == 0) status = Public(VK_SetKeyInfo(secret, KI_Item, &password));
  if (status == 0 && (choice & 0x80)) {
    // The encoded identifier from the input: one length octet, then it.
    if (at >= size || at + 1 + data[at] > size) {
      status = 1;
    } else {
      ITEM encoded = {const_cast<unsigned char *>(data + at + 1), data[at]};
      at += 1 + data[at];
      status = Public(VK_SetAlgorithmInfo(dec, scheme.ber, &encoded));
      if (status == 0) status = Public(VK_SetAlgorithmInfo(enc, scheme.ber, &encoded));
    }
  } else if (status == 0) {
    unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    PBEParams params = {salt, choice >> 6 & 1 ? 3u : 1u};
    status = Public(VK_SetAlgorithmInfo(dec, scheme.plain, &params));
    if (status == 0) status = Public(VK_SetAlgorithmInfo(enc, scheme.plain, &params));
  }
  const unsigned char *in = data + at;
  const unsigned int inLen = static_cast<unsigned int>(size - at);
  std::vector<unsigned char> cipher(in, in + inLen), plain;
  if (status == 0 && roundTrip) {
    status = Public(VK_EncryptInit(enc, secret, kChooser, &stopLate));
    if (status == 0) status = Run(enc, true, cipher, in, inLen, piece);
    if (status == 0 && cipher.size() != (inLen / 8 + 1) * 8) Broken();
  }
  polls = 0;
  if (status == 0) status = Public(VK_DecryptInit(dec, secret, kChooser, &stopLate));
  if (status == 0)
    status = Run(dec, false, plain, cipher.data(), static_cast<unsigned int>(cipher.size()), piece);
  if (roundTrip && status == 0 &&
      (plain.size() != inLen || (inLen != 0 && std::memcmp(plain.data(), in, inLen) != 0)))
    Broken();
  if (status == 0) {
    ITEM der = {plain.data(), static_cast<unsigned int>(plain.size())};
    if (Public(VK_SetKeyInfo(key, keyForm, &der)) == 0) {
      void *out = nullptr;
      Public(VK_GetKeyInfo(&out, key, keyForm));
    }
  }
  VK_DestroyKeyObject(&key);
  VK_DestroyKeyObject(&secret);
  VK_DestroyAlgorithmObject(&enc);
  VK_DestroyAlgorithmObject(&dec);
  return 0;
}
