// The convenience file operations: whole-file reads and writes, signed
// files OpenSSL verifies, envelopes OpenSSL opens, and the limits on the
// files they read.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "fileio.h"
#include "filevkl.h"
#include "openssl_peer.h"
#include "temp_dir_test.h"
#include "support/t_counting.h"
#include "vklite.h"

namespace {

using vktest::Bytes;

unsigned int Len(const Bytes &b) { return static_cast<unsigned int>(b.size()); }

// The 512-bit modulus fixes the size of Alice's signatures at 64 bytes, which the signing test
// checks. The key is generated on the first call and then shared by the tests in this process, so
// no test may change it.
const vktest::PeerRSAKey &Alice() {
  static vktest::PeerRSAKey key(512);
  return key;
}
// A 768-bit modulus makes a wrapped DES key 96 bytes long. Having a different key and size from
// Alice, Bob also serves as the wrong key in the failure tests.
const vktest::PeerRSAKey &Bob() {
  static vktest::PeerRSAKey key(768);
  return key;
}

// The helpers work on fixed names in the test's directory: content, sig, key, iv, sealed and
// opened. A test steers them by replacing one of these files between calls, so what an earlier
// step left behind is still the input of the next.
class FileOperations : public vktest::TempDirTest {
 protected:
  // The baseline is taken last, so blocks still live from the providers and the base fixture are
  // not charged to the test.
  void SetUp() override {
    vktest::LoadOpenSSLProviders();
    TempDirTest::SetUp();
    baseline_ = vktest::LiveBlocks();
  }
  // The count is compared before the base class cleans up, so that only the test body stands
  // between the two readings.
  void TearDown() override {
    EXPECT_EQ(vktest::LiveBlocks(), baseline_) << "blocks leaked";
    TempDirTest::TearDown();
  }

  // The null password and null PBE parameters go with an unencrypted PKCS #8 key.
  // PasswordProtectedKeyOpensAndSigns fills in these same arguments for an encrypted one.
  int SignFile(const vktest::PeerRSAKey &key) {
    return VKL_MD5WithRSASignFile(Path("sig").c_str(), Path("content").c_str(),
                                  key.privateDER.data(), Len(key.privateDER), nullptr, 0, nullptr,
                                  0);
  }
  int VerifyFile(const vktest::PeerRSAKey &key) {
    return VKL_MD5WithRSAVerifyFile(Path("sig").c_str(), Path("content").c_str(),
                                    key.publicDER.data(), Len(key.publicDER));
  }
  // Outputs come before the input in the argument list: key, IV and sealed content are written,
  // content is read. Only the recipient's public key is needed.
  int Seal(const vktest::PeerRSAKey &key, const std::string &seed = "seal seed") {
    return VKL_SealFileDESWithRSAEnvelope(
        Path("key").c_str(), Path("iv").c_str(), Path("sealed").c_str(), Path("content").c_str(),
        reinterpret_cast<const unsigned char *>(seed.data()),
        static_cast<unsigned int>(seed.size()), key.publicDER.data(), Len(key.publicDER));
  }
  // Here the output is the first path alone, and the three files Seal wrote are the inputs.
  // Swapping paths would still compile, since all of them are plain strings.
  int Open(const vktest::PeerRSAKey &key) {
    return VKL_OpenFileDESWithRSAEnvelope(
        Path("opened").c_str(), Path("key").c_str(), Path("iv").c_str(), Path("sealed").c_str(),
        key.privateDER.data(), Len(key.privateDER), nullptr, 0, nullptr, 0);
  }

  long baseline_ = 0;
};

// Repeatable bytes that wrap modulo 256: 7, 38, 69 and so on, reaching 255 at index 8 and 30 at
// index 9. A shorter pattern is a prefix of a longer one, so Pattern(100) and Pattern(101) differ
// only by the last byte.
Bytes Pattern(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(i * 31 + 7);
  return b;
}

TEST_F(FileOperations, ReadFileTakesUpToItsLimit) {
  Bytes buffer(16);
  unsigned int len = 0;
  Put("f", Pattern(16));
  EXPECT_EQ(ReadFile(Path("f").c_str(), buffer.data(), &len, 16), 0);
  EXPECT_EQ(len, 16u);
  EXPECT_EQ(buffer, Pattern(16));
  // One byte over the limit is an error, not a read cut to 15 bytes.
  EXPECT_EQ(ReadFile(Path("f").c_str(), buffer.data(), &len, 15), VK_ERR_DATA);
  Put("empty", {});
  // An empty file succeeds with length 0, so callers must tell it from a failure by the status and
  // not by the length.
  EXPECT_EQ(ReadFile(Path("empty").c_str(), buffer.data(), &len, 16), 0);
  EXPECT_EQ(len, 0u);
  EXPECT_EQ(ReadFile(Path("missing").c_str(), buffer.data(), &len, 16), VK_ERR_DATA);
  EXPECT_EQ(ReadFile(dir_.c_str(), buffer.data(), &len, 16), VK_ERR_DATA)
      << "a directory cannot be read";

  EXPECT_EQ(WriteFile(Path("w").c_str(), Pattern(5).data(), 5), 0);
  EXPECT_EQ(Get("w"), Pattern(5));
  EXPECT_EQ(WriteFile(Path("no/such/dir").c_str(), Pattern(5).data(), 5), VK_ERR_DATA);
  // On Linux /dev/full opens normally and fails writes for lack of space. Five bytes can sit in a
  // stream buffer until the close, so checking the write call alone could miss the loss.
  EXPECT_EQ(WriteFile("/dev/full", Pattern(5).data(), 5), VK_ERR_DATA)
      << "a write lost at close is a failure";
}

TEST_F(FileOperations, SignedFilesVerifyHereAndInOpenSSL) {
  // The sizes cover empty content, both sides of 1024 and one byte past 2048, where reading in
  // blocks is likeliest to drop or repeat bytes.
  for (size_t size : {0u, 1u, 1023u, 1024u, 2049u}) {
    Bytes content = Pattern(size);
    Put("content", content);
    ASSERT_EQ(SignFile(Alice()), 0) << size;
    Bytes sig = Get("sig");
    EXPECT_EQ(sig.size(), 64u);
    EXPECT_TRUE(vktest::PeerVerifyMD5(Alice().publicDER, content, sig)) << size;
    EXPECT_EQ(VerifyFile(Alice()), 0) << size;
  }
  // A signature OpenSSL made over a file.
  Put("sig", vktest::PeerSignMD5(Bob().pkey, Pattern(2049)));
  // The content file still holds Pattern(2049) from the last round of the loop, which is what
  // Bob's signature covers.
  EXPECT_EQ(VerifyFile(Bob()), 0);
}

TEST_F(FileOperations, VerificationFailures) {
  Put("content", Pattern(100));
  ASSERT_EQ(SignFile(Alice()), 0);
  // The signature stays intact and the content grows by one byte, so the failure is a digest
  // mismatch.
  Put("content", Pattern(101));
  EXPECT_EQ(VerifyFile(Alice()), VK_ERR_SIGNATURE);
  Put("content", Pattern(100));
  // Alice's signature is 64 bytes and Bob's modulus 96, so the test asks only for a failure and
  // not for a particular code.
  EXPECT_NE(VerifyFile(Bob()), 0);

  // Signature files: 512 bytes reach the verifier, 513 are refused unread.
  Bytes big(512, 0x11);
  Put("sig", big);
  VK_ALGORITHM_OBJ h = nullptr;
  // The expected code comes from giving the same 512 bytes straight to the verifier. If the file
  // call returns that code too, the bytes got past the file size limit.
  ASSERT_EQ(VKL_MD5WithRSAVerifyInit(&h, Alice().publicDER.data(), Len(Alice().publicDER)), 0);
  int direct = VKL_MD5WithRSAVerifyFinal(&h, big.data(), Len(big));
  EXPECT_NE(direct, 0);
  EXPECT_EQ(VerifyFile(Alice()), direct);
  Put("sig", Bytes(513, 0x11));
  EXPECT_EQ(VerifyFile(Alice()), VK_ERR_DATA);
  EXPECT_EQ(VKL_MD5WithRSAVerifyFile(Path("nosig").c_str(), Path("content").c_str(),
                                     Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_EQ(VKL_MD5WithRSASignFile(Path("sig").c_str(), Path("nothing").c_str(),
                                   Alice().privateDER.data(), Len(Alice().privateDER), nullptr, 0,
                                   nullptr, 0),
            VK_ERR_DATA);
}

TEST_F(FileOperations, EnvelopesOpenHereAndInOpenSSL) {
  for (size_t size : {0u, 5u, 1024u, 3000u}) {
    Bytes content = Pattern(size);
    Put("content", content);
    ASSERT_EQ(Seal(Bob()), 0) << size;
    Bytes sealed = Get("sealed"), iv = Get("iv"), key = Get("key");
    // Padding adds 1 to 8 bytes, a whole block when the content already ends on one: 0 and 5 give
    // 8, 1024 gives 1032, 3000 gives 3008.
    EXPECT_EQ(sealed.size(), 8 * (size / 8 + 1));
    EXPECT_EQ(iv.size(), 8u);
    EXPECT_EQ(key.size(), 96u);
    Bytes desKey = vktest::PeerDecryptPKCS1(Bob().privateDER, key);
    // This must stop the test, because PeerCBC hands OpenSSL a bare key pointer and DES reads 8
    // bytes from it whatever the vector holds.
    ASSERT_EQ(desKey.size(), 8u);
    EXPECT_EQ(vktest::PeerCBC(EVP_des_cbc(), false, desKey, iv, sealed), content) << size;
    ASSERT_EQ(Open(Bob()), 0) << size;
    EXPECT_EQ(Get("opened"), content);
  }
}

TEST_F(FileOperations, EnvelopeFailures) {
  Put("content", Pattern(40));
  ASSERT_EQ(Seal(Alice()), 0);
  // The good files are kept so that each case below damages one of them and then puts it back.
  // Without the restoring, an earlier fault could cause a later failure.
  const Bytes iv = Get("iv"), key = Get("key"), sealed = Get("sealed");

  // The wrong recipient cannot unwrap the DES key.
  EXPECT_NE(Open(Bob()), 0);

  // IV files of other than 8 bytes and oversized key files are refused.
  Put("iv", Bytes(iv.begin(), iv.begin() + 7));
  EXPECT_EQ(Open(Alice()), VK_ERR_DATA);
  Bytes longIV = iv;
  longIV.push_back(0);
  Put("iv", longIV);
  EXPECT_EQ(Open(Alice()), VK_ERR_DATA);
  Put("iv", iv);
  Put("key", Bytes(1025, 1));
  EXPECT_EQ(Open(Alice()), VK_ERR_DATA);
  Put("key", key);

  // Content cut short of a whole block, or with its padding damaged.
  Put("sealed", Bytes(sealed.begin(), sealed.end() - 3));
  // The 40 bytes seal to 48, and cutting 3 leaves 45, which is not a multiple of 8.
  EXPECT_EQ(Open(Alice()), VK_ERR_INPUT_LEN);
  Bytes damaged = sealed;
  // Changing one ciphertext byte scrambles its whole block on decryption. As 40 is a multiple of
  // 8, the last block here is nothing but padding.
  damaged.back() ^= 0x55;
  Put("sealed", damaged);
  EXPECT_EQ(Open(Alice()), VK_ERR_INPUT_FORMAT);
  Put("sealed", sealed);
  // With every file restored the envelope opens again, so the refusals came from the damage and
  // did not alter the inputs.
  EXPECT_EQ(Open(Alice()), 0);

  // Missing inputs.
  EXPECT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("k").c_str(), Path("i").c_str(), Path("s").c_str(),
                                           Path("absent").c_str(),
                                           reinterpret_cast<const unsigned char *>("x"), 1,
                                           Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_FALSE(Exists("k"));
  std::remove(Path("iv").c_str());
  EXPECT_EQ(Open(Alice()), VK_ERR_DATA);
}

// A read that fails is not the end of the content, and bytes lost when the
// output is closed are not written: both fail rather than report success.
TEST_F(FileOperations, StreamFailuresAreNotSuccess) {
  // A directory can be opened for reading on Linux, but reads from it fail. Taken for end of file,
  // that would yield a valid signature of empty content.
  EXPECT_EQ(VKL_MD5WithRSASignFile(Path("sig").c_str(), dir_.c_str(), Alice().privateDER.data(),
                                   Len(Alice().privateDER), nullptr, 0, nullptr, 0),
            VK_ERR_DATA);
  EXPECT_FALSE(Exists("sig"));
  EXPECT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("key").c_str(), Path("iv").c_str(),
                                           Path("sealed").c_str(), dir_.c_str(),
                                           reinterpret_cast<const unsigned char *>("s"), 1,
                                           Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_FALSE(Exists("key"));

  Put("content", Pattern(100));
  EXPECT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("key").c_str(), Path("iv").c_str(), "/dev/full",
                                           Path("content").c_str(),
                                           reinterpret_cast<const unsigned char *>("s"), 1,
                                           Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_FALSE(Exists("iv")) << "the sequence stops at the failed write";
  EXPECT_EQ(VKL_MD5WithRSASignFile("/dev/full", Path("content").c_str(), Alice().privateDER.data(),
                                   Len(Alice().privateDER), nullptr, 0, nullptr, 0),
            VK_ERR_DATA);
}

// Outputs take their names only when the whole operation succeeded: a seal
// whose last file cannot be written leaves the earlier ones as they were,
// and a file written through a link replaces the file the link leads to,
// with that file's mode.
TEST_F(FileOperations, OutputsAppearOnlyWhenAllIsWritten) {
  Put("content", Pattern(100));
  Put("sealed", Pattern(3));
  const std::vector<std::string> names = Names();
  // The key's directory does not exist, while the paths for the IV and the sealed content are
  // usable. Their results must therefore be held back until the key is written too.
  EXPECT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("nodir/key").c_str(), Path("iv").c_str(),
                                           Path("sealed").c_str(), Path("content").c_str(),
                                           reinterpret_cast<const unsigned char *>("s"), 1,
                                           Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_EQ(Get("sealed"), Pattern(3));
  EXPECT_EQ(Names(), names) << "no IV file and no temporary file";

  // The mode is set explicitly so that it does not depend on the umask, and the check at the end
  // can tell a kept mode from a default one.
  ASSERT_EQ(chmod(Path("sealed").c_str(), 0640), 0);
  ASSERT_EQ(symlink("sealed", Path("link").c_str()), 0);
  EXPECT_EQ(WriteFile(Path("link").c_str(), Pattern(9).data(), 9), 0);
  EXPECT_EQ(Get("sealed"), Pattern(9));
  struct stat st;
  // lstat looks at the link itself, to show it was not replaced by a regular file; the stat below
  // looks at the file it leads to.
  ASSERT_EQ(lstat(Path("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(stat(Path("sealed").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// An output that names one of the inputs would empty it before it is read:
// refused, and the input keeps its bytes.
TEST_F(FileOperations, OutputOverAnInputIsRefused) {
  Put("content", Pattern(50));
  // "./content" and "content" are different strings for the same file, so comparing the path text
  // would not catch the clash.
  EXPECT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("key").c_str(), Path("iv").c_str(),
                                           Path("./content").c_str(), Path("content").c_str(),
                                           reinterpret_cast<const unsigned char *>("s"), 1,
                                           Alice().publicDER.data(), Len(Alice().publicDER)),
            VK_ERR_DATA);
  EXPECT_EQ(Get("content"), Pattern(50));
  ASSERT_EQ(Seal(Alice()), 0);
  const Bytes sealed = Get("sealed"), key = Get("key"), iv = Get("iv");
  // Each of the three inputs takes a turn as the output. Their bytes are compared after the loop,
  // since a refusal that came after truncation would still return the error.
  for (const char *input : {"sealed", "key", "iv"}) {
    EXPECT_EQ(
        VKL_OpenFileDESWithRSAEnvelope(Path(input).c_str(), Path("key").c_str(), Path("iv").c_str(),
                                       Path("sealed").c_str(), Alice().privateDER.data(),
                                       Len(Alice().privateDER), nullptr, 0, nullptr, 0),
        VK_ERR_DATA)
        << input;
  }
  EXPECT_EQ(Get("sealed"), sealed);
  EXPECT_EQ(Get("key"), key);
  EXPECT_EQ(Get("iv"), iv);
}

TEST_F(FileOperations, PasswordProtectedKeyOpensAndSigns) {
  const std::string password = "correct horse";
  const Bytes seed = {'k', 'e', 'y'};
  // The generator is given no capacities, only places to store lengths, so the buffers must be big
  // enough for a 512-bit pair beforehand. They are cut to the reported lengths afterwards.
  Bytes pub(1024), priv(2048), pbe(64);
  unsigned int pubLen = 0, privLen = 0, pbeLen = 0;
  const auto *pw = reinterpret_cast<const unsigned char *>(password.data());
  ASSERT_EQ(VKL_MakeRSAKeyPairFromSeed(pub.data(), &pubLen, priv.data(), &privLen, pbe.data(),
                                       &pbeLen, 512, seed.data(), Len(seed), pw,
                                       static_cast<unsigned int>(password.size())),
            0);
  pub.resize(pubLen);
  priv.resize(privLen);
  pbe.resize(pbeLen);

  Put("content", Pattern(77));
  ASSERT_EQ(
      VKL_MD5WithRSASignFile(Path("sig").c_str(), Path("content").c_str(), priv.data(), privLen, pw,
                             static_cast<unsigned int>(password.size()), pbe.data(), pbeLen),
      0);
  EXPECT_TRUE(vktest::PeerVerifyMD5(pub, Pattern(77), Get("sig")));

  const std::string seal = "s";
  ASSERT_EQ(VKL_SealFileDESWithRSAEnvelope(Path("key").c_str(), Path("iv").c_str(),
                                           Path("sealed").c_str(), Path("content").c_str(),
                                           reinterpret_cast<const unsigned char *>(seal.data()), 1,
                                           pub.data(), pubLen),
            0);
  ASSERT_EQ(VKL_OpenFileDESWithRSAEnvelope(Path("opened").c_str(), Path("key").c_str(),
                                           Path("iv").c_str(), Path("sealed").c_str(), priv.data(),
                                           privLen, pw, static_cast<unsigned int>(password.size()),
                                           pbe.data(), pbeLen),
            0);
  EXPECT_EQ(Get("opened"), Pattern(77));
  // Length 3 passes only "cor" as the password, with everything else as in the successful call
  // above, so the password alone makes it fail.
  EXPECT_NE(VKL_OpenFileDESWithRSAEnvelope(Path("opened").c_str(), Path("key").c_str(),
                                           Path("iv").c_str(), Path("sealed").c_str(), priv.data(),
                                           privLen, pw, 3, pbe.data(), pbeLen),
            0);
}

}  // namespace
