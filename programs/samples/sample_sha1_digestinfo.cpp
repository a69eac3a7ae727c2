// The SHA-1 digest of a typed line, encoded as a DigestInfo and decoded
// again.
#include <stdio.h>
#include <string.h>

#include "demo_prompt.h"
#include "tstdlib.h"
#include "veska.h"

namespace {

const AlgorithmMethod *const DIGEST_CHOOSER[] = {&AM_SHA, nullptr};

constexpr int kLineSize = 256;  // at most 255 typed characters
constexpr unsigned int kDigestLen = 20;
// 2 bytes of outer header, 11 for the SHA-1 algorithm identifier with its NULL parameter, 2 of
// octet string header and the 20 digest bytes make 35.
constexpr unsigned int kDigestInfoLen = 35;

}  // namespace

int main() {
  VK_ALGORITHM_OBJ sha1 = nullptr;
  char line[kLineSize] = {0};
  unsigned char digest[kDigestLen];
  unsigned char digestInfo[kDigestInfoLen];
  unsigned int digestLen = 0, digestInfoLen = 0;
  ITEM *algorithmId = nullptr;
  ITEM retrievedId = {nullptr, 0}, retrievedDigest = {nullptr, 0};
  int status = 0;

  printf("BER-encoded Message Digest using SHA1 \n");
  printf("===================================== \n");
  do {
    if ((status = VK_CreateAlgorithmObject(&sha1)) != 0) break;
    if ((status = VK_SetAlgorithmInfo(sha1, AI_SHA1, nullptr)) != 0) break;
    if ((status = VK_DigestInit(sha1, nullptr, DIGEST_CHOOSER, nullptr)) != 0) break;

    // Blank lines are asked again; the end of input ends the sample.
    while (demo::GetCommand(line, kLineSize, "\nEnter data to digest:") != 0) {
      // The loop treats every nonzero answer alike, so the stream itself is asked whether more can
      // come. Without this test an exhausted input could keep the prompt repeating forever.
      if (feof(stdin) || ferror(stdin)) {
        status = 1;
        break;
      }
    }
    // The break above leaves only the while loop; this one skips the digest steps.
    if (status != 0) break;
    // The terminating zero is not counted, so the text abc is digested as 3 bytes.
    const unsigned int inputLen = static_cast<unsigned int>(strlen(line));
    const unsigned char *input = reinterpret_cast<const unsigned char *>(line);
    printf("\nLength of input = %i \n", static_cast<int>(inputLen));
    printf("\nData to digest in hex: \n");
    PrintBuf(input, inputLen);
    if ((status = VK_DigestUpdate(sha1, input, inputLen, nullptr)) != 0) break;
    if ((status = VK_DigestFinal(sha1, digest, &digestLen, kDigestLen, nullptr)) != 0) break;
    printf("Digested data: \n");
    PrintBuf(digest, digestLen);

    // The identifier is taken from the digest object itself, so it names the algorithm that was
    // really used. The pointer is not freed here, and its last use comes before sha1 is destroyed.
    if ((status =
             VK_GetAlgorithmInfo(reinterpret_cast<void **>(&algorithmId), sha1, AI_SHA1_BER)) != 0)
      break;
    if ((status = VK_EncodeDigestInfo(digestInfo, &digestInfoLen, kDigestInfoLen, algorithmId,
                                      digest, digestLen)) != 0)
      break;
    printf("BER-encoded digest: \n");
    PrintBuf(digestInfo, digestInfoLen);

    // Decoding is given the length the encoder reported rather than the buffer size, and yields
    // the identifier and the digest as two separate items.
    if ((status = VK_DecodeDigestInfo(&retrievedId, &retrievedDigest, digestInfo, digestInfoLen)) !=
        0)
      break;
    printf("Retrieved Algorithm: \n");
    PrintBuf(retrievedId.data, retrievedId.len);
    printf("Retrieved digest: \n");
    PrintBuf(retrievedDigest.data, retrievedDigest.len);
    // The lengths are compared first, because the comparison below reads digestLen bytes and would
    // run past the end of a shorter retrieved digest.
    if (retrievedDigest.len != digestLen) {
      status = 1;
      break;
    }
    // A mismatch gives a nonzero result, which becomes the status and leads to the failure
    // message.
    if ((status = T_memcmp(retrievedDigest.data, digest, digestLen)) != 0) break;
    printf("Retrieved digest matches with digested data.\n");
  } while (false);

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("BER-encoded Message Digest using SHA1 failed");
  }
  VK_DestroyAlgorithmObject(&sha1);
  // The typed text is wiped whether or not the digest succeeded.
  T_memset(line, 0, kLineSize);
  return SampleExitStatus(status);
}
