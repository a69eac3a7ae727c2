// A 1024-bit RSA key pair and random data encrypted with the SET OAEP
// block, then decrypted with the blinded CRT operation.
#include <stdio.h>

#include "tstdlib.h"
#include "veska.h"

namespace {

const AlgorithmMethod *const KEY_GEN_CHOOSER[] = {&AM_RSA_KEY_GEN, nullptr};
const AlgorithmMethod *const ENCRYPT_CHOOSER[] = {&AM_RSA_ENCRYPT, nullptr};
const AlgorithmMethod *const DECRYPT_CHOOSER[] = {&AM_RSA_CRT_DECRYPT_BLIND, nullptr};

constexpr unsigned int kSeedSize = 80;
constexpr unsigned int kModulusBits = 1024;
constexpr unsigned int kBlockLen = kModulusBits / 8;
// The SET OAEP block carries exactly k - 25 bytes; a leading zero byte and
// trailing zero bytes frame each piece of the data.
constexpr unsigned int kOaepDataLen = kBlockLen - 25;
// One byte of the 103-byte block goes to the leading zero, so a piece holds at most 128 - 25 - 1 =
// 102 bytes of data.
constexpr unsigned int kPieceLen = kOaepDataLen - 1;
constexpr unsigned int kDataLen = 8;

// Most significant byte first: 0x010001, the common public exponent 65537.
unsigned char publicExponent[3] = {0x01, 0x00, 0x01};

int surrenderFlag = 0;
// The context holds the address of surrenderFlag, so resetting the flag before a long operation is
// enough; the context itself stays as it is.
SurrenderContext surrender = {GeneralSurrenderFunction, &surrenderFlag, nullptr};

// Fills two key objects that the caller has already created and keeps. The generator lives only
// for this call and is destroyed on success and failure alike.
int GenerateRSAKeypair(VK_ALGORITHM_OBJ random, VK_KEY_OBJ publicKey, VK_KEY_OBJ privateKey) {
  VK_ALGORITHM_OBJ generator = nullptr;
  const RSAKeyGenParams params = {kModulusBits, {publicExponent, sizeof publicExponent}};
  printf("   Generating a Keypair \n");
  printf("   ====================");
  int status = VK_CreateAlgorithmObject(&generator);
  if (status == 0) status = VK_SetAlgorithmInfo(generator, AI_RSAKeyGen, &params);
  if (status == 0) status = VK_GenerateInit(generator, KEY_GEN_CHOOSER, nullptr);
  if (status == 0) {
    surrenderFlag = 0;
    status = VK_GenerateKeypair(generator, publicKey, privateKey, random, &surrender);
  }
  if (status != 0) printf("Failed to generate RSA keypair.  Status = %i\n", status);
  VK_DestroyAlgorithmObject(&generator);
  return status;
}

// output->len is the room on entry and the length written on return.
int RSAEncrypt(VK_ALGORITHM_OBJ random, VK_KEY_OBJ publicKey, const ITEM *data, ITEM *output) {
  VK_ALGORITHM_OBJ encryptor = nullptr;
  unsigned char block[kOaepDataLen];
  // The room has to be saved first, because output->len is reused from here on as the running
  // count of bytes written.
  const unsigned int room = output->len;
  unsigned int partLen = 0;
  output->len = 0;
  printf("\n   Encrypting with the RSA Public Key \n");
  printf("   ================================== \n");
  int status = VK_CreateAlgorithmObject(&encryptor);
  if (status == 0) status = VK_SetAlgorithmInfo(encryptor, AI_SET_OAEP_RSAPublic, nullptr);
  if (status == 0) status = VK_EncryptInit(encryptor, publicKey, ENCRYPT_CHOOSER, nullptr);
  // Each pass turns one piece into an RSA block of its own with an update and a final call. With 8
  // bytes of data, piece is 8, done becomes 8 and the loop ends after one pass. Empty data skips
  // the loop and gives an empty output.
  for (unsigned int done = 0; status == 0 && done < data->len;) {
    const unsigned int piece = data->len - done < kPieceLen ? data->len - done : kPieceLen;
    // Clearing the whole block supplies both the leading zero and the fill after a short piece.
    // With 8 bytes of data, block[1] to block[8] carry them and block[9] to block[102] stay zero.
    // It also removes the previous piece.
    T_memset(block, 0, sizeof block);
    T_memcpy(block + 1, data->data + done, piece);
    done += piece;
    // The room left, capped at one block. What the update writes is taken off before the final
    // call, so the two together stay within the caller's buffer.
    unsigned int maxOut = room - output->len < kBlockLen ? room - output->len : kBlockLen;
    status = VK_EncryptUpdate(encryptor, output->data + output->len, &partLen, maxOut, block,
                              sizeof block, random, nullptr);
    if (status != 0) break;
    output->len += partLen;
    maxOut -= partLen;
    status =
        VK_EncryptFinal(encryptor, output->data + output->len, &partLen, maxOut, random, nullptr);
    if (status == 0) output->len += partLen;
  }
  if (status == 0) {
    printf("\nThe encrypted data (%u bytes):\n", output->len);
    PrintBuf(output->data, output->len);
  } else {
    printf("Encryption failed.  Status = %i\n", status);
  }
  // The block still holds the last piece of plaintext, also after a failure.
  T_memset(block, 0, sizeof block);
  VK_DestroyAlgorithmObject(&encryptor);
  return status;
}

// output->len is the room on entry and the length written on return.
int RSADecrypt(VK_KEY_OBJ privateKey, const ITEM *input, ITEM *output) {
  VK_ALGORITHM_OBJ decryptor = nullptr;
  unsigned char block[kBlockLen];
  const unsigned int room = output->len;
  unsigned int blockLen = 0, partLen = 0;
  output->len = 0;
  printf("   Decrypting with the RSA Private Key \n");
  printf("   =================================== \n");
  int status = VK_CreateAlgorithmObject(&decryptor);
  if (status == 0) status = VK_SetAlgorithmInfo(decryptor, AI_SET_OAEP_RSAPrivate, nullptr);
  if (status == 0) status = VK_DecryptInit(decryptor, privateKey, DECRYPT_CHOOSER, nullptr);
  // Ciphertext comes in whole blocks of 128 bytes: 128 passes, 130 is refused before any block is
  // decrypted. A length of zero passes and gives an empty output.
  if (status == 0 && input->len % kBlockLen != 0) status = VK_ERR_INPUT_LEN;
  for (unsigned int done = 0; status == 0 && done < input->len; done += kBlockLen) {
    status = VK_DecryptUpdate(decryptor, block, &blockLen, kBlockLen, input->data + done, kBlockLen,
                              nullptr, nullptr);
    if (status != 0) break;
    // The final output goes directly behind the update's, and blockLen then becomes the sum of
    // both.
    status = VK_DecryptFinal(decryptor, block + blockLen, &partLen, kBlockLen - blockLen, nullptr,
                             nullptr);
    if (status != 0) break;
    blockLen += partLen;
    // RSAEncrypt puts a zero byte in front of each piece, so a block that is empty or starts with
    // anything else was not framed by it.
    if (blockLen == 0 || block[0] != 0) {
      status = VK_ERR_INPUT_FORMAT;
      break;
    }
    // The piece ends at the last non-zero byte: trailing zero bytes of the
    // data are not restored.
    unsigned int end = blockLen;
    while (end > 1 && block[end - 1] == 0) --end;
    // end counts the leading zero byte, so the piece is end - 1 bytes long. For 8 bytes whose last
    // is non-zero, end stops at 9 and 8 bytes are copied; for a block of zeros it stops at 1 and
    // nothing is. Subtracting output->len from room cannot wrap, because this test keeps the count
    // within the room.
    if (end - 1 > room - output->len) {
      status = VK_ERR_OUTPUT_LEN;
      break;
    }
    T_memcpy(output->data + output->len, block + 1, end - 1);
    output->len += end - 1;
  }
  if (status == 0) {
    printf("\nThe decrypted data (%u bytes): \n", output->len);
    PrintBuf(output->data, output->len);
  } else {
    printf("Decryption failed.  Status = %i\n", status);
  }
  T_memset(block, 0, sizeof block);
  VK_DestroyAlgorithmObject(&decryptor);
  return status;
}

}  // namespace

int main() {
  VK_ALGORITHM_OBJ random = nullptr;
  VK_KEY_OBJ publicKey = nullptr, privateKey = nullptr;
  unsigned char data[kDataLen];
  unsigned char *encrypted = nullptr, *decrypted = nullptr;
  int status = 0;

  printf("\nRSA With SET OAEP Algorithm \n");
  printf("=========================== \n");
  // The body runs once; a break at any failing step leads to the common report and clean-up below.
  do {
    // The generator has to come first: the test data, the key pair and the OAEP encryption all
    // draw on it.
    if ((status = InitializeSeededRandom(&random, kSeedSize)) != 0) break;
    if ((status = VK_GenerateRandomBytes(random, data, kDataLen, nullptr)) != 0) break;
    printf("Data to Encrypt (%u bytes):\n", kDataLen);
    PrintBuf(data, kDataLen);

    if ((status = VK_CreateKeyObject(&publicKey)) != 0) break;
    if ((status = VK_CreateKeyObject(&privateKey)) != 0) break;
    if ((status = GenerateRSAKeypair(random, publicKey, privateKey)) != 0) break;

    // One block and one piece are enough here, because the 8 bytes of data fit into a single
    // piece.
    encrypted = static_cast<unsigned char *>(T_malloc(kBlockLen));
    decrypted = static_cast<unsigned char *>(T_malloc(kPieceLen));
    if (encrypted == nullptr || decrypted == nullptr) {
      status = VK_ERR_MEMORY;
      break;
    }
    const ITEM dataItem = {data, kDataLen};
    ITEM encryptedItem = {encrypted, kBlockLen};
    if ((status = RSAEncrypt(random, publicKey, &dataItem, &encryptedItem)) != 0) break;
    ITEM decryptedItem = {decrypted, kPieceLen};
    if ((status = RSADecrypt(privateKey, &encryptedItem, &decryptedItem)) != 0) break;

    if ((status = T_memcmp(data, decrypted, decryptedItem.len)) != 0) break;
    printf("The decrypted data matches the original data to encrypt.\n");
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("Digital Envelope failed");
  }
  VK_DestroyKeyObject(&privateKey);
  VK_DestroyKeyObject(&publicKey);
  VK_DestroyAlgorithmObject(&random);
  T_memset(data, 0, kDataLen);
  T_free(encrypted);
  if (decrypted != nullptr) {
    // This buffer receives recovered plaintext and is cleared before it is freed; the other one
    // holds only ciphertext.
    T_memset(decrypted, 0, kPieceLen);
    T_free(decrypted);
  }
  return SampleExitStatus(status);
}
