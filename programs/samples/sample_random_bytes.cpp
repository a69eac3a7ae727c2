// 64 bytes from the SHA-1 random generator, seeded with a typed line.
#include <stdio.h>

#include "tstdlib.h"
#include "veska.h"

namespace {

// The nullptr closes the list, which carries no count of its own.
const AlgorithmMethod *const RANDOM_CHOOSER[] = {&AM_SHA_RANDOM, nullptr};

// ReadSeedLine keeps at most 255 typed characters here and leaves at least one zero byte after
// them.
constexpr unsigned int kSeedSize = 256;
constexpr unsigned int kRandomLen = 64;

}  // namespace

int main() {
  VK_ALGORITHM_OBJ random = nullptr;
  unsigned char randomSeed[kSeedSize] = {0};
  unsigned char randomBytes[kRandomLen] = {0};
  int status = 0;

  printf("Generating random bytes \n");
  printf("======================= \n");
  do {
    // A nonzero status leaves the block at once, so the failure message and the cleanup below
    // serve each step.
    if ((status = VK_CreateAlgorithmObject(&random)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr)) != 0) break;
    if ((status = VK_RandomInit(random, RANDOM_CHOOSER, nullptr)) != 0) break;
    // The array is zero-initialised and nothing has been read yet, so this dump shows 256 zero
    // bytes.
    printf("Contents of randomSeed before seeding: \n");
    PrintBuf(randomSeed, kSeedSize);
    if ((status = ReadSeedLine(randomSeed, kSeedSize)) != 0) break;
    printf("Contents of randomSeed after seeding: \n");
    PrintBuf(randomSeed, kSeedSize);
    // The whole buffer is fed, not just the typed part: a line of 10 characters goes in as those
    // 10 bytes followed by 246 zeros.
    if ((status = VK_RandomUpdate(random, randomSeed, kSeedSize, nullptr)) != 0) break;
    if ((status = VK_GenerateRandomBytes(random, randomBytes, kRandomLen, nullptr)) != 0) break;
    printf("%i bytes of random-generated values: \n", static_cast<int>(kRandomLen));
    PrintBuf(randomBytes, kRandomLen);
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("Generate random bytes failed");
  }
  VK_DestroyAlgorithmObject(&random);
  T_memset(randomSeed, 0, kSeedSize);
  T_memset(randomBytes, 0, kRandomLen);
  return SampleExitStatus(status);
}
