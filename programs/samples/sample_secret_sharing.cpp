// A 16-byte secret split into 4 shares, any 2 of which rebuild it; joined
// back from the first two.
#include <stdio.h>

#include "tstdlib.h"
#include "veska.h"

namespace {

// Only the random object uses this list; the splitter and the joiner are initialised with a null
// chooser.
const AlgorithmMethod *const SS_SAMPLE_CHOOSER[] = {&AM_MD5_RANDOM, nullptr};

constexpr unsigned int kSeedSize = 256;
constexpr unsigned int kSecretLen = 16;
constexpr unsigned int kShareLen = kSecretLen + 1;  // the share's bytes, then its index
constexpr int kShareCount = 4;
// This is both the threshold given to the algorithm and the number of shares joined below. It must
// not exceed kShareCount, since the join loop indexes shares with it.
constexpr unsigned int kThreshold = 2;

unsigned char secretKey[kSecretLen] = {0x3a, 0xe1, 0x07, 0x5c, 0x92, 0xd4, 0x18, 0x6f,
                                       0xb0, 0x2d, 0xc7, 0x41, 0x89, 0xfe, 0x53, 0x16};

}  // namespace

int main() {
  VK_ALGORITHM_OBJ random = nullptr, splitter = nullptr, joiner = nullptr;
  // A null entry marks a share that was never allocated, which the cleanup loop relies on.
  unsigned char *shares[kShareCount] = {nullptr};
  unsigned char *seed = nullptr;
  unsigned char rebuilt[kSecretLen] = {0};
  // Splitter and joiner take the same parameters, so they agree on the threshold.
  const SecretSharingParams params = {kThreshold};
  unsigned int outLen = 0;
  int status = 0;

  printf("Secret Sharing Algorithm \n");
  printf("======================== \n");
  do {
    if ((status = VK_CreateAlgorithmObject(&random)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(random, AI_MD5Random, nullptr)) != 0) break;
    if ((status = VK_RandomInit(random, SS_SAMPLE_CHOOSER, nullptr)) != 0) break;
    // seed stays null until this point, and the cleanup uses that to tell whether there is a
    // buffer to wipe.
    if ((seed = static_cast<unsigned char *>(T_malloc(kSeedSize))) == nullptr) {
      status = VK_ERR_MEMORY;
      break;
    }
    if ((status = ReadSeedLine(seed, kSeedSize)) != 0) break;
    if ((status = VK_RandomUpdate(random, seed, kSeedSize, nullptr)) != 0) break;

    printf("\nHere's your secret key to be split into %i shares:\n", kShareCount);
    PrintBuf(secretKey, kSecretLen);
    printf("   Generating the shares \n");
    printf("   ===================== \n");
    if ((status = VK_CreateAlgorithmObject(&splitter)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(splitter, AI_VSSecretSharing, &params)) != 0) break;
    if ((status = VK_EncryptInit(splitter, nullptr, nullptr, nullptr)) != 0) break;
    // Each pass feeds the same 16-byte secret again and gets one more share of up to 17 bytes;
    // random supplies what makes the shares differ.
    for (int i = 0; i < kShareCount && status == 0; ++i) {
      if ((shares[i] = static_cast<unsigned char *>(T_malloc(kShareLen))) == nullptr) {
        status = VK_ERR_MEMORY;
        break;
      }
      status = VK_EncryptUpdate(splitter, shares[i], &outLen, kShareLen, secretKey, kSecretLen,
                                random, nullptr);
      if (status != 0) break;
      printf("Secret share #%i = \n", i + 1);
      PrintBuf(shares[i], outLen);
    }
    // The breaks inside the loop leave only the for statement, so the status is tested again to
    // leave the outer block.
    if (status != 0) break;
    // The shares all came out of the updates, so the final call gets no buffer and a room of 0.
    if ((status = VK_EncryptFinal(splitter, nullptr, &outLen, 0, nullptr, nullptr)) != 0) break;

    printf("   Reconstructing the secret \n");
    printf("   ========================= \n");
    if ((status = VK_CreateAlgorithmObject(&joiner)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(joiner, AI_VSSecretSharing, &params)) != 0) break;
    if ((status = VK_DecryptInit(joiner, nullptr, nullptr, nullptr)) != 0) break;
    // Joining works the other way round: the updates only take shares in, with no output buffer,
    // and the secret comes out of the final call. Shares 0 and 1 are used; shares 2 and 3 are left
    // out to show that two are enough.
    for (unsigned int i = 0; i < kThreshold && status == 0; ++i)
      status =
          VK_DecryptUpdate(joiner, nullptr, &outLen, 0, shares[i], kShareLen, nullptr, nullptr);
    if (status != 0) break;
    // outLen, reused by each call so far, now receives the length of the rebuilt secret.
    if ((status = VK_DecryptFinal(joiner, rebuilt, &outLen, kSecretLen, nullptr, nullptr)) != 0)
      break;
    printf("Your secret key has been reconstructed using %i shares.\n",
           static_cast<int>(kThreshold));
    printf("This is your secret key:\n");
    PrintBuf(rebuilt, outLen);
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("Secret Sharing failed");
  }
  VK_DestroyAlgorithmObject(&joiner);
  VK_DestroyAlgorithmObject(&splitter);
  VK_DestroyAlgorithmObject(&random);
  for (unsigned char *share : shares) {
    if (share == nullptr) continue;
    // Any two shares reveal the secret, so each is zeroed over its full allocated size before it
    // is freed.
    T_memset(share, 0, kShareLen);
    T_free(share);
  }
  if (seed != nullptr) {
    T_memset(seed, 0, kSeedSize);
    T_free(seed);
  }
  // The rebuilt secret lies on the stack and is cleared on failure as well, when it may be only
  // partly written.
  T_memset(rebuilt, 0, kSecretLen);
  return SampleExitStatus(status);
}
