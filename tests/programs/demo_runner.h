// Shared by the demo and convenience tests: byte helpers, a demo run as a
// program in the test's directory, and the texts the demos share.
#ifndef VESKA_TESTS_PROGRAMS_DEMO_RUNNER_H
#define VESKA_TESTS_PROGRAMS_DEMO_RUNNER_H

#include <string>
#include <vector>

#include "run_program.h"
#include "temp_dir_test.h"

namespace vktest {

// Bytes and lengths for the 32-bit length arguments of the VKL_ calls.
inline std::vector<unsigned char> Text(const std::string &s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}
inline const unsigned char *Chars(const std::string &s) {
  // The pointer is borrowed from the string, so it holds only while that string lives unchanged. A
  // literal argument makes a temporary that lasts to the end of the full call expression, long
  // enough for the call but not for storing the pointer.
  return reinterpret_cast<const unsigned char *>(s.data());
}
// The cast narrows size_t, so a length of 2^32 or more would wrap.
inline unsigned int Len(const std::string &s) { return static_cast<unsigned int>(s.size()); }
inline unsigned int Len(const std::vector<unsigned char> &b) {
  return static_cast<unsigned int>(b.size());
}

// A demo run in the test's directory.
class DemoTest : public TempDirTest {
 protected:
  explicit DemoTest(const char *program) : program_(program) {}
  // The input is the whole script, one answer per line, and its end acts as end of input for the
  // program. Runs within one test share dir_, so a later run can open what an earlier one sealed.
  ProgramRun Demo(const std::string &input, std::vector<std::string> args = {}) const {
    return RunProgram(program_, dir_, input, std::move(args));
  }
  // With -s the banner, prompts and success messages are gone, so a successful signing to a file
  // is expected to give empty output, while error lines and data sent to "-" remain.
  ProgramRun Silent(const std::string &input) const { return Demo(input, {"-s"}); }

  // Only the pointer is kept, so the path text must outlive the fixture.
  const char *program_;
};

// The prompts and messages the demos share.
inline const std::string kEnvelopeMenu =
    "\n"
    "S - Sign a file\n"
    "E - Envelope a file\n"
    "V - Verify a signed file\n"
    "O - Open an enveloped file\n"
    "G - Generate a keypair (may take a long time)\n"
    "Q - Quit\n"
    "  Enter choice: \n";
inline const std::string kSignPrompts =
    "  Enter filename of content to sign (blank to cancel): \n"
    "  Enter filename to save the signature (blank to cancel): \n";
// Kept apart from the file name prompts because a refused key number repeats this line alone.
inline const std::string kSignKey =
    "  Sign as user with private key 1, 2, or 3? (blank to cancel): \n";
inline const std::string kVerifyPrompts =
    "  Enter name of file to verify (blank to cancel): \n"
    "  Enter filename of signature (blank to cancel): \n";
inline const std::string kVerifyKey =
    "  Verify signature from user with public key 1, 2, or 3? (blank to cancel): \n";
// The seed prompt must stay last: a test cuts it out by searching back from size() - 2, which
// skips the final newline and finds the one before.
inline const std::string kSealPrompts =
    "  Enter filename of content to seal (blank to cancel): \n"
    "  Enter filename to save the encrypted key (blank to cancel): \n"
    "  Enter filename to save the key's IV (blank to cancel): \n"
    "  Enter filename to save the encrypted content (blank to cancel): \n"
    "  Enter seed to generate random DES key and IV (blank to cancel): \n";
inline const std::string kSealKey =
    "  Seal for user with public key 1, 2, or 3? (blank to cancel): \n";
inline const std::string kOpenPrompts =
    "  Enter filename of content to open (blank to cancel): \n"
    "  Enter filename of the encrypted key (blank to cancel): \n"
    "  Enter filename of the key's IV (blank to cancel): \n"
    "  Enter filename to save the decrypted content (blank to cancel): \n";
inline const std::string kOpenKey =
    "  Open for user with private key 1, 2, or 3? (blank to cancel): \n";
inline const std::string kUnrecognized = "ERROR: Unrecognized command.  Try again.\n";
inline const std::string kPair3Ready = "Public key 3 and private key 3 are now ready to use.\n";
// A second G prints this in place of the seed prompt.
inline const std::string kPair3Exists =
    "Public key 3 and private key 3 have already been generated.\n";

}  // namespace vktest

#endif
