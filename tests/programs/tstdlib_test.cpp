// The samples' support routines: dump layout, chunked reads with the
// look-ahead byte, appends that report a full disk, the surrender
// function's first-call and once-a-second output, and seed lines.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <regex>
#include <string>

#include "dump_text.h"
#include "support/t_counting.h"
#include "support/test_bytes.h"
#include "tstdlib.h"

namespace {

using vktest::Bytes;

using vktest::Dump;

Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 17 + 1);
  return b;
}

TEST(SamplesSupport, PrintBufLines) {
  EXPECT_EQ(Dump({}), "\n");
  EXPECT_EQ(Dump({0x00, 0xab, 0xff}), "  00  ab  ff\n\n");
  EXPECT_EQ(Dump(Counting(8)), "  01  12  23  34  45  56  67  78\n\n");
  EXPECT_EQ(Dump(Counting(9)), "  01  12  23  34  45  56  67  78\n  89\n\n");
  EXPECT_EQ(Dump(Counting(16)),
            "  01  12  23  34  45  56  67  78\n  89  9a  ab  bc  cd  de  ef  00\n\n");
}

// A file of the given bytes, open for reading from its start.
FILE *FileOf(const Bytes &bytes) {
  FILE *f = tmpfile();
  if (f == nullptr) return nullptr;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  rewind(f);
  return f;
}

TEST(SamplesSupport, GetDataFromFileChunksWithLookAhead) {
  // File length, then the chunk lengths read with a maximum of 64; the end
  // flag is set on the last one only.
  const struct {
    size_t fileLen;
    std::vector<unsigned int> chunks;
  } cases[] = {
      {0, {0}},      {1, {1}},        {63, {63}},         {64, {64}},
      {65, {64, 1}}, {128, {64, 64}}, {130, {64, 64, 2}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.fileLen);
    Bytes content = Counting(c.fileLen);
    FILE *f = FileOf(content);
    ASSERT_NE(f, nullptr);
    Bytes read;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      unsigned char chunk[64];
      unsigned int len = 99;
      int end = -1;
      ASSERT_EQ(GetDataFromFile(f, sizeof chunk, chunk, &len, &end), 0);
      EXPECT_EQ(len, c.chunks[i]);
      EXPECT_EQ(end, i + 1 == c.chunks.size() ? 1 : 0);  // at 1 the file is closed
      read.insert(read.end(), chunk, chunk + len);
    }
    EXPECT_EQ(read, content);
  }
}

TEST(SamplesSupport, GetDataFromFileReportsReadError) {
  // A directory opens for reading but every read fails.
  FILE *dir = fopen("/", "rb");
  ASSERT_NE(dir, nullptr);
  unsigned char chunk[64];
  unsigned int len = 99;
  int end = 0;
  EXPECT_EQ(GetDataFromFile(dir, sizeof chunk, chunk, &len, &end), 1);
  EXPECT_EQ(end, 1);  // closed
  EXPECT_EQ(len, 0u);
}

TEST(SamplesSupport, AppendDataToFile) {
  FILE *f = tmpfile();
  ASSERT_NE(f, nullptr);
  Bytes a = Counting(70), b = {9, 8, 7};
  EXPECT_EQ(AppendDataToFile(f, a.data(), 70), 0);
  EXPECT_EQ(AppendDataToFile(f, b.data(), 0), 0);
  EXPECT_EQ(AppendDataToFile(f, b.data(), 3), 0);
  rewind(f);
  Bytes back(80);
  back.resize(fread(back.data(), 1, back.size(), f));
  fclose(f);
  a.insert(a.end(), b.begin(), b.end());
  EXPECT_EQ(back, a);

  // A full disk is reported by the append that meets it.
  FILE *full = fopen("/dev/full", "wb");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(AppendDataToFile(full, a.data(), 16), 1);
  fclose(full);
}

TEST(SamplesSupport, SurrenderStampOnFirstCallThenDotsPerSecond) {
  int flag = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(GeneralSurrenderFunction(&flag), 0);
  EXPECT_EQ(flag, 1);
  time_t first = time(nullptr);
  EXPECT_EQ(GeneralSurrenderFunction(&flag), 0);
  // Wait for the next second (bounded), then one dot however often called.
  for (int i = 0; i < 300 && time(nullptr) == first; ++i) usleep(10000);
  EXPECT_EQ(GeneralSurrenderFunction(&flag), 0);
  EXPECT_EQ(GeneralSurrenderFunction(&flag), 0);
  std::string out = testing::internal::GetCapturedStdout();
  const std::regex expected(
      "\n[0-2][0-9]:[0-5][0-9]:[0-6][0-9] on [A-Z][a-z]+day, [0-3][0-9] [A-Z][a-z]+ [0-9]{4}\n"
      "Surrender function \\.\\.\\.\n( \\.){1,2}");
  // One dot for the second that passed, and one more at most should the
  // clock have turned between the first two calls.
  EXPECT_TRUE(std::regex_match(out, expected)) << out;

  // A fresh flag prints a fresh stamp.
  flag = 0;
  testing::internal::CaptureStdout();
  GeneralSurrenderFunction(&flag);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Surrender function ...\n"), std::string::npos);
}

// Serves input as the process's standard input from a temporary file.
void FeedStdin(const std::string &input) {
  char path[] = "/tmp/veska_tstdlib_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fd);
  ASSERT_NE(freopen(path, "r", stdin), nullptr);
  unlink(path);
}

Bytes SeedOf(const std::string &typed, size_t size) {
  Bytes seed(size, 0);
  std::copy(typed.begin(), typed.end(), seed.begin());
  return seed;
}

TEST(SamplesSupport, SeedLinesKeepTypedCharactersThenZeros) {
  const std::string longLine(100, 'q');
  FeedStdin("abc\n" + longLine + "\nnext\n\ncr\r\nlast");
  const struct {
    std::string typed;
  } lines[] = {{"abc"}, {std::string(15, 'q')}, {"next"}, {""}, {"cr"}, {"last"}};
  for (const auto &line : lines) {
    unsigned char seed[16];
    memset(seed, 0xee, sizeof seed);
    testing::internal::CaptureStdout();
    EXPECT_EQ(ReadSeedLine(seed, sizeof seed), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Enter a random seed\n");
    EXPECT_EQ(Bytes(seed, seed + sizeof seed), SeedOf(line.typed, sizeof seed)) << line.typed;
  }
  unsigned char seed[16];
  testing::internal::CaptureStdout();
  EXPECT_EQ(ReadSeedLine(seed, sizeof seed), 1);  // end of input
  testing::internal::GetCapturedStdout();
}

// Bytes from a SHA-1 random object seeded with the given buffer.
Bytes RandomFrom(const Bytes &seed, unsigned int n) {
  static const AlgorithmMethod *const chooser[] = {&AM_SHA_RANDOM, nullptr};
  VK_ALGORITHM_OBJ random = nullptr;
  Bytes out(n);
  EXPECT_EQ(VK_CreateAlgorithmObject(&random), 0);
  EXPECT_EQ(VK_SetAlgorithmInfo(random, AI_SHA1Random, nullptr), 0);
  EXPECT_EQ(VK_RandomInit(random, chooser, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(random, seed.data(), static_cast<unsigned int>(seed.size()), nullptr),
            0);
  EXPECT_EQ(VK_GenerateRandomBytes(random, out.data(), n, nullptr), 0);
  VK_DestroyAlgorithmObject(&random);
  return out;
}

TEST(SamplesSupport, InitializeRandomAlgorithmSeedsWithWholeBuffer) {
  long baseline = vktest::LiveBlocks();
  FeedStdin("my seed\n");
  VK_ALGORITHM_OBJ random = nullptr;
  testing::internal::CaptureStdout();
  ASSERT_EQ(InitializeRandomAlgorithm(&random), 0);
  std::string out = testing::internal::GetCapturedStdout();
  Bytes seed = SeedOf("my seed", 88);
  EXPECT_EQ(out, "Enter a random seed\nThe random seed in hex (88 bytes):\n" + Dump(seed));
  Bytes drawn(24);
  ASSERT_EQ(VK_GenerateRandomBytes(random, drawn.data(), 24, nullptr), 0);
  EXPECT_EQ(drawn, RandomFrom(seed, 24));
  VK_DestroyAlgorithmObject(&random);

  // rsaoaep's buffer size.
  FeedStdin("my seed\n");
  testing::internal::CaptureStdout();
  ASSERT_EQ(InitializeSeededRandom(&random, 80), 0);
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("The random seed in hex (80 bytes):\n"), std::string::npos);
  ASSERT_EQ(VK_GenerateRandomBytes(random, drawn.data(), 24, nullptr), 0);
  EXPECT_EQ(drawn, RandomFrom(SeedOf("my seed", 80), 24));
  VK_DestroyAlgorithmObject(&random);
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

TEST(SamplesSupport, InitializeRandomAlgorithmFailures) {
  long baseline = vktest::LiveBlocks();
  FeedStdin("");
  VK_ALGORITHM_OBJ random = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_EQ(InitializeRandomAlgorithm(&random), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Enter a random seed\nFailed to initialize random algorithm.  Status = 1\n");
  VK_DestroyAlgorithmObject(&random);

  // Every failing allocation is reported, and nothing is left behind.
  long failures = vktest::ForEachFailingAllocation([&](long) {
    FeedStdin("seed\n");
    testing::internal::CaptureStdout();
    int status = InitializeRandomAlgorithm(&random);
    std::string out = testing::internal::GetCapturedStdout();
    VK_DestroyAlgorithmObject(&random);
    EXPECT_EQ(vktest::LiveBlocks(), baseline);
    if (status != 0) {
      EXPECT_NE(out.find("Failed to initialize random algorithm.  Status = " +
                         std::to_string(status) + "\n"),
                std::string::npos);
    }
    return status == 0;
  });
  EXPECT_GT(failures, 0);
}

TEST(SamplesSupport, ExitStatusIsStatusModulo256ButNeverHidesAFailure) {
  const struct {
    int status, exitStatus;
  } cases[] = {{0, 0}, {1, 1}, {536, 24}, {546, 34}, {512, 1}, {-1, 255}};
  for (const auto &c : cases) EXPECT_EQ(SampleExitStatus(c.status), c.exitStatus) << c.status;
}

}  // namespace
