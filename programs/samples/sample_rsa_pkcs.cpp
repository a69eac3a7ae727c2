// A 512-bit RSA key pair, PKCS #1 encryption with the public key and
// decryption with the private one, and both keys in their DER forms.
#include <stdio.h>

#include "tstdlib.h"
#include "veska.h"

namespace {

// The same list goes to the Init calls of all four algorithm objects, so a method that one of them
// needs has to stand here, before the closing nullptr.
const AlgorithmMethod *const RSA_SAMPLE_CHOOSER[] = {
    &AM_SHA_RANDOM,      &AM_RSA_KEY_GEN,     &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT,
    &AM_RSA_CRT_ENCRYPT, &AM_RSA_CRT_DECRYPT, nullptr};

constexpr unsigned int kSeedSize = 256;
constexpr unsigned int kModulusBits = 512;
// 512 / 8 = 64 bytes, the length of one RSA block; it sizes both the encrypted and the decrypted
// buffer.
constexpr unsigned int kBlockLen = kModulusBits / 8;
// 64 - 11 = 53 bytes at most, so the 8 bytes of dataToEncrypt fit in one block.
constexpr unsigned int kMaxInput = kBlockLen - 11;  // PKCS #1 block type 2 takes 11 bytes

unsigned char dataToEncrypt[8] = {0x21, 0x5e, 0x73, 0x0a, 0xc4, 0x99, 0x3b, 0xf0};
// 65537, the usual RSA public exponent, most significant byte first.
unsigned char publicExponent[3] = {0x01, 0x00, 0x01};

// A copy of a key's DER form, printed and then cleared.
int PrintKeyEncoding(VK_KEY_OBJ key, VK_KEY_INFO_SELECTOR selector, const char *title) {
  ITEM *encoding = nullptr;
  // The call stores a pointer to an ITEM in encoding. This function frees only its own copy, never
  // the ITEM or its data.
  int status = VK_GetKeyInfo(reinterpret_cast<void **>(&encoding), key, selector);
  if (status != 0) return status;
  unsigned char *copy = static_cast<unsigned char *>(T_malloc(encoding->len));
  if (copy == nullptr) return VK_ERR_MEMORY;
  const unsigned int len = encoding->len;
  T_memcpy(copy, encoding->data, len);
  printf("%s", title);
  printf(" (%u bytes):\n", len);
  PrintBuf(copy, len);
  // The private key passes through here too, so the copy is zeroed before its memory is given
  // back.
  T_memset(copy, 0, len);
  T_free(copy);
  return 0;
}

}  // namespace

// Each stage depends on the one before: the seeded random object serves key generation and
// encryption, the generator fills both key objects, the encryptor takes the public key and the
// decryptor the private one. A failure anywhere breaks out to the shared cleanup with its status
// kept.
int main() {
  VK_ALGORITHM_OBJ random = nullptr, generator = nullptr, encryptor = nullptr, decryptor = nullptr;
  VK_KEY_OBJ publicKey = nullptr, privateKey = nullptr;
  unsigned char seed[kSeedSize];
  unsigned char encrypted[kBlockLen], decrypted[kBlockLen];
  unsigned int encryptedLen = 0, decryptedLen = 0, partLen = 0;
  int surrenderFlag = 0;
  // The context carries the address of surrenderFlag, which GeneralSurrenderFunction reads and
  // sets to 1 on its first call.
  SurrenderContext surrender = {GeneralSurrenderFunction, &surrenderFlag, nullptr};
  const RSAKeyGenParams keyGenParams = {kModulusBits, {publicExponent, sizeof publicExponent}};
  int status = 0;

  printf("\nRSA PKCS Algorithm \n");
  printf("================== \n");
  printf("Maximum allowable size for input data = %i\n", static_cast<int>(kMaxInput));
  printf("Input data (%u bytes):\n", static_cast<unsigned int>(sizeof dataToEncrypt));
  PrintBuf(dataToEncrypt, sizeof dataToEncrypt);
  do {
    printf("Generating random bytes \n");
    printf("======================= \n");
    if ((status = VK_CreateAlgorithmObject(&random)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr)) != 0) break;
    if ((status = VK_RandomInit(random, RSA_SAMPLE_CHOOSER, nullptr)) != 0) break;
    // ReadSeedLine zeroes the buffer before it reads, so all 256 bytes are defined for the update
    // below although seed has no initialiser.
    if ((status = ReadSeedLine(seed, kSeedSize)) != 0) break;
    if ((status = VK_RandomUpdate(random, seed, kSeedSize, nullptr)) != 0) break;

    printf("   Generating a Keypair \n");
    printf("   ==================== \n");
    if ((status = VK_CreateAlgorithmObject(&generator)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(generator, AI_RSAKeyGen, &keyGenParams)) != 0) break;
    if ((status = VK_GenerateInit(generator, RSA_SAMPLE_CHOOSER, nullptr)) != 0) break;
    if ((status = VK_CreateKeyObject(&publicKey)) != 0) break;
    if ((status = VK_CreateKeyObject(&privateKey)) != 0) break;
    surrenderFlag = 0;
    // Both key objects must exist before this call, which fills them as a matching pair with
    // numbers drawn from random.
    if ((status = VK_GenerateKeypair(generator, publicKey, privateKey, random, &surrender)) != 0)
      break;

    printf("\n   Distributing Your Public Key \n");
    printf("   ============================ \n");
    status = PrintKeyEncoding(publicKey, KI_RSAPublicBER,
                              "The public key DER-encoded as X.509 SubjectPublicKeyInfo type");
    if (status != 0) break;

    printf("   Encrypting with the RSA Public Key \n");
    printf("   ================================== \n");
    if ((status = VK_CreateAlgorithmObject(&encryptor)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(encryptor, AI_PKCS_RSAPublic, nullptr)) != 0) break;
    if ((status = VK_EncryptInit(encryptor, publicKey, RSA_SAMPLE_CHOOSER, nullptr)) != 0) break;
    // Key generation may have left the flag at 1. Back at 0, the next surrender call prints the
    // time stamp again instead of a progress dot.
    surrenderFlag = 0;
    // The random object is needed because block type 2 pads with random nonzero bytes: 2 leading
    // bytes, 53 of padding, a zero and the 8 data bytes make 64.
    status = VK_EncryptUpdate(encryptor, encrypted, &partLen, kBlockLen, dataToEncrypt,
                              sizeof dataToEncrypt, random, &surrender);
    if (status != 0) break;
    // The final call overwrites partLen, so the count is saved first. It then serves as the offset
    // for the final output and is taken off the room: after an update of 0 bytes, the final call
    // writes at offset 0 with all 64 bytes free.
    encryptedLen = partLen;
    surrenderFlag = 0;
    status = VK_EncryptFinal(encryptor, encrypted + encryptedLen, &partLen,
                             kBlockLen - encryptedLen, random, &surrender);
    if (status != 0) break;
    encryptedLen += partLen;
    printf("\nThe encrypted data (%u bytes):\n", encryptedLen);
    PrintBuf(encrypted, encryptedLen);

    printf("   Decrypting with the RSA Private Key \n");
    printf("   =================================== \n");
    status = PrintKeyEncoding(privateKey, KI_PKCS_RSAPrivateBER,
                              "The private key encoded as a PKCS #8 PrivateKeyInfo type");
    if (status != 0) break;
    if ((status = VK_CreateAlgorithmObject(&decryptor)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(decryptor, AI_PKCS_RSAPrivate, nullptr)) != 0) break;
    if ((status = VK_DecryptInit(decryptor, privateKey, RSA_SAMPLE_CHOOSER, nullptr)) != 0) break;
    surrenderFlag = 0;
    // Removing the padding draws no random bytes, so the random argument is null here and in the
    // final call.
    status = VK_DecryptUpdate(decryptor, decrypted, &partLen, kBlockLen, encrypted, encryptedLen,
                              nullptr, &surrender);
    if (status != 0) break;
    decryptedLen = partLen;
    surrenderFlag = 0;
    // Same offset and room arithmetic as for encryption; the two counts should add up to the 8
    // original bytes.
    status = VK_DecryptFinal(decryptor, decrypted + decryptedLen, &partLen,
                             kBlockLen - decryptedLen, nullptr, &surrender);
    if (status != 0) break;
    decryptedLen += partLen;
    printf("\nThe decrypted data (%u bytes): \n", decryptedLen);
    PrintBuf(decrypted, decryptedLen);
    // The length is checked before the contents, because a longer result would make the comparison
    // read past the 8 bytes of dataToEncrypt.
    if (decryptedLen != sizeof dataToEncrypt) {
      status = 1;
      break;
    }
    // The result of the comparison doubles as the status, so a mismatch takes the failure path; a
    // value of -1 would leave the program as exit status 255.
    if ((status = T_memcmp(decrypted, dataToEncrypt, decryptedLen)) != 0) break;
    printf("The decrypted data matches the original data to encrypt.\n");
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("Digital Envelope failed");
  }
  // Paths that broke out early arrive here too, with the handles of objects not yet created still
  // at their initial nullptr.
  VK_DestroyAlgorithmObject(&decryptor);
  VK_DestroyAlgorithmObject(&encryptor);
  VK_DestroyAlgorithmObject(&generator);
  VK_DestroyAlgorithmObject(&random);
  VK_DestroyKeyObject(&privateKey);
  VK_DestroyKeyObject(&publicKey);
  T_memset(seed, 0, kSeedSize);
  T_memset(decrypted, 0, kBlockLen);
  return SampleExitStatus(status);
}
