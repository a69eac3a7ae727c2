#include "tstdlib.h"

#include <stdio.h>
#include <time.h>

namespace {

constexpr unsigned int kSeedLen = 88;
constexpr unsigned int kBytesPerLine = 8;

const AlgorithmMethod *const kRandomChooser[] = {&AM_SHA_RANDOM, nullptr};

// The second of the last time stamp or progress dot, for the whole run.
time_t lastSurrenderSecond = 0;

}  // namespace

extern "C" {

void PrintBuf(const unsigned char *buf, unsigned int len) {
  for (unsigned int i = 0; i < len; ++i) {
    bool lineEnd = i % kBytesPerLine == kBytesPerLine - 1 || i + 1 == len;
    printf(lineEnd ? "  %02x\n" : "  %02x", buf[i]);
  }
  printf("\n");
}

int GetDataFromFile(FILE *file, unsigned int maxLen, unsigned char *buf, unsigned int *len,
                    int *endFlag) {
  size_t count = fread(buf, 1, maxLen, file);
  *len = static_cast<unsigned int>(count);  // count <= maxLen
  if (count == maxLen && !ferror(file)) {
    int ahead = getc(file);
    if (ahead != EOF) {
      (void)ungetc(ahead, file);  // one byte back always fits; read again next chunk
      *endFlag = 0;
      return 0;
    }
  }
  int status = ferror(file) ? 1 : 0;
  (void)fclose(file);  // read only: a failed close loses nothing
  *endFlag = 1;
  return status;
}

int AppendDataToFile(FILE *file, const unsigned char *data, unsigned int len) {
  // Flushed at once so a full disk shows here, not at the close.
  if (fwrite(data, 1, len, file) != len || fflush(file) != 0) return 1;
  return 0;
}

int GeneralSurrenderFunction(void *handle) {
  int *firstCall = static_cast<int *>(handle);
  time_t now = time(nullptr);
  if (firstCall != nullptr && *firstCall == 0) {
    char stamp[101] = "";
    struct tm local;
    if (localtime_r(&now, &local) != nullptr &&
        strftime(stamp, sizeof stamp, "%H:%M:%S on %A, %d %B %Y", &local) == 0)
      stamp[0] = '\0';
    printf("\n%s\n", stamp);
    printf("Surrender function ...\n");
    *firstCall = 1;
    lastSurrenderSecond = now;
  } else if (now != lastSurrenderSecond) {
    printf(" .");
    lastSurrenderSecond = now;
  }
  (void)fflush(stdout);  // progress dots: nothing to do if the console fails
  return 0;
}

int ReadSeedLine(unsigned char *seed, unsigned int size) {
  printf("Enter a random seed\n");
  (void)fflush(stdout);
  T_memset(seed, 0, size);
  unsigned int kept = 0;
  bool readAny = false;
  bool lastKept = false;  // the previous character read went into seed
  int previous = EOF;
  int c;
  while ((c = getchar()) != EOF) {
    readAny = true;
    if (c == '\n') {
      // A carriage return before the newline belongs to the line end.
      if (previous == '\r' && lastKept) seed[--kept] = 0;
      break;
    }
    lastKept = kept + 1 < size;
    if (lastKept) seed[kept++] = static_cast<unsigned char>(c);
    previous = c;
  }
  return readAny ? 0 : 1;
}

int InitializeSeededRandom(VK_ALGORITHM_OBJ *random, unsigned int seedSize) {
  int status = VK_CreateAlgorithmObject(random);
  if (status == 0) status = VK_SetAlgorithmInfo(*random, AI_SHA1Random, nullptr);
  if (status == 0) status = VK_RandomInit(*random, kRandomChooser, nullptr);
  if (status == 0) {
    auto *seed = static_cast<unsigned char *>(T_malloc(seedSize));
    if (seed == nullptr) {
      status = 1;
    } else {
      status = ReadSeedLine(seed, seedSize);
      if (status == 0) {
        printf("The random seed in hex (%u bytes):\n", seedSize);
        PrintBuf(seed, seedSize);
        status = VK_RandomUpdate(*random, seed, seedSize, nullptr);
      }
      T_memset(seed, 0, seedSize);
      T_free(seed);
    }
  }
  if (status != 0) printf("Failed to initialize random algorithm.  Status = %i\n", status);
  return status;
}

int InitializeRandomAlgorithm(VK_ALGORITHM_OBJ *random) {
  return InitializeSeededRandom(random, kSeedLen);
}

int SampleExitStatus(int status) {
  int exitStatus = static_cast<int>(static_cast<unsigned int>(status) & 0xffu);
  return exitStatus == 0 && status != 0 ? 1 : exitStatus;
}

}  // extern "C"
