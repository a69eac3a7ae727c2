#include "rc4_file.h"

#include <stdio.h>

#include "demo_chooser.h"
#include "file_stream.h"
#include "sample_keys.h"
#include "tstdlib.h"

namespace samples {

namespace {

constexpr unsigned int kChunkLen = 64;
constexpr unsigned int kOutputRoom = 80;

}  // namespace

int RunRC4File(const RC4FileScript &script) {
  FILE *input = fopen(script.inputName, "rb");
  if (input == nullptr) {
    printf("%s", script.usage);
    return 0;
  }
  printf("RC4 algorithm - Multiple Updates \n");
  printf("%s", script.rule);
  printf("\n");
  printf("%s", script.phase);
  printf("================================================== \n");

  VK_KEY_OBJ key = nullptr;
  VK_ALGORITHM_OBJ rc4 = nullptr;
  unsigned char chunk[kChunkLen];
  unsigned char output[kOutputRoom];
  unsigned int chunkLen = 0, outputLen = 0, total = 0;
  int end = 0;
  int status = 0;

  // The output goes to a temporary file that takes its name only when the
  // whole pass succeeded; an output that is the input is refused.
  vkl::OutputFile outputFile;
  if (vkl::CheckApart({script.outputName}, {script.inputName}) != 0 ||
      outputFile.Open(script.outputName) != 0)
    status = 1;

  unsigned char keyCopy[kRC4KeyLen];
  T_memcpy(keyCopy, kRC4FileKey, kRC4KeyLen);
  ITEM keyItem = {keyCopy, kRC4KeyLen};
  if (status == 0) status = VK_CreateKeyObject(&key);
  if (status == 0) status = VK_SetKeyInfo(key, KI_Item, &keyItem);
  T_memset(keyCopy, 0, kRC4KeyLen);
  if (status == 0) status = VK_CreateAlgorithmObject(&rc4);
  if (status == 0) status = VK_SetAlgorithmInfo(rc4, AI_RC4, nullptr);
  if (status == 0)
    status = script.encrypt ? VK_EncryptInit(rc4, key, DEMO_ALGORITHM_CHOOSER, nullptr)
                            : VK_DecryptInit(rc4, key, DEMO_ALGORITHM_CHOOSER, nullptr);

  // The look-ahead of GetDataFromFile sets the end flag on the last chunk;
  // the flag also says the input file has been closed.
  if (status == 0) status = GetDataFromFile(input, kChunkLen, chunk, &chunkLen, &end);
  while (status == 0) {
    printf(script.chunkLabel, static_cast<int>(chunkLen));
    PrintBuf(chunk, chunkLen);
    status = script.encrypt ? VK_EncryptUpdate(rc4, output, &outputLen, kOutputRoom, chunk,
                                               chunkLen, nullptr, nullptr)
                            : VK_DecryptUpdate(rc4, output, &outputLen, kOutputRoom, chunk,
                                               chunkLen, nullptr, nullptr);
    if (status == 0) status = AppendDataToFile(outputFile.get(), output, outputLen);
    if (status == 0) total += outputLen;
    if (status != 0 || end) break;
    status = GetDataFromFile(input, kChunkLen, chunk, &chunkLen, &end);
  }
  if (status == 0)
    status = script.encrypt
                 ? VK_EncryptFinal(rc4, output, &outputLen, kOutputRoom, nullptr, nullptr)
                 : VK_DecryptFinal(rc4, output, &outputLen, kOutputRoom, nullptr, nullptr);
  if (status == 0) status = AppendDataToFile(outputFile.get(), output, outputLen);
  if (status == 0) {
    total += outputLen;
    printf(script.totalLabel, static_cast<int>(total));
  }

  VK_DestroyAlgorithmObject(&rc4);
  VK_DestroyKeyObject(&key);
  T_memset(chunk, 0, kChunkLen);
  T_memset(output, 0, kOutputRoom);
  if (!end) (void)fclose(input);  // read only: a failed close loses nothing
  // Bytes that cannot reach the disk at the close are a failure too; on any
  // failure the temporary file goes and the target stays as it was.
  if (status == 0 && outputFile.Commit() != 0) status = 1;

  if (status != 0) {
    printf("Status = %i \n", status);
    printf("Multiple Updating failed");
  }
  return SampleExitStatus(status);
}

}  // namespace samples
