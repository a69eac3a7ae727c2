// demo_rsa: signs, verifies, seals and opens files with RSA and DES from a
// line-oriented menu, and generates a third key pair on request.
#include <stdlib.h>
#include <string.h>

#include "demo_menu.h"
#include "demo_rsa_keys.h"
#include "filevkl.h"
#include "vkl_support.h"
#include "vklite.h"

namespace {

using demo::GetCommand;
using demo::PrintError;
using demo::Report;
using demo::Say;

constexpr int kKeySizeLineSize = 80;
// Both bounds are inclusive, and they are long so that the result of strtol is compared before it
// is narrowed to unsigned int.
constexpr long kMinModulusBits = 360;
constexpr long kMaxModulusBits = 2048;

// Pairs 1 and 2 are built in; pair 3 lives in memory once generated. A
// length of 0 means not generated.
unsigned char PUBLIC_KEY3_DATA[1024];
// Sized for the largest modulus: at 2048 bits the modulus and private exponent take 256 bytes each
// and the five CRT values 128 each, 1152 in all, which leaves room for the encoding around them.
unsigned char PRIVATE_KEY3_DATA[2048];
demo::Pair3 pair3 = {PUBLIC_KEY3_DATA, PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA};

// A borrowed view of a key in one of the static arrays; nothing is copied or freed through it.
struct KeyBytes {
  const unsigned char *data;
  unsigned int len;
};

// Asks for a key of the store: false when the command is cancelled.
bool GetKey(const char *prompt, bool privateKey, KeyBytes *key) {
  // Unlike the EC keys, these differ in length from pair to pair (343 and 345 bytes for the two
  // private keys), so the length must travel with the pointer. sizeof works here because
  // demo_rsa_keys.h declares the array bounds.
  const KeyBytes publicKeys[] = {{PUBLIC_KEY1_DATA, sizeof PUBLIC_KEY1_DATA},
                                 {PUBLIC_KEY2_DATA, sizeof PUBLIC_KEY2_DATA},
                                 {PUBLIC_KEY3_DATA, pair3.publicLen}};
  const KeyBytes privateKeys[] = {{PRIVATE_KEY1_DATA, sizeof PRIVATE_KEY1_DATA},
                                  {PRIVATE_KEY2_DATA, sizeof PRIVATE_KEY2_DATA},
                                  {PRIVATE_KEY3_DATA, pair3.privateLen}};
  const KeyBytes *keys = privateKey ? privateKeys : publicKeys;
  // Pair 3 can be chosen once its length is non-zero. Answers 1 to 3 map to slots 0 to 2; on 0 the
  // caller's key stays unset and must not be used.
  int number = demo::GetKeyNumber(prompt, privateKey, keys[2].len != 0);
  if (number == 0) return false;
  *key = keys[number - 1];
  return true;
}

bool GetPublicKey(const char *prompt, KeyBytes *key) { return GetKey(prompt, false, key); }
bool GetPrivateKey(const char *prompt, KeyBytes *key) { return GetKey(prompt, true, key); }

// Asks for no seed, since the RSA signing call takes no random input.
void DoSign() {
  demo::SignAnswers names;
  if (!demo::AskSign(&names)) return;
  KeyBytes key;
  if (!GetPrivateKey("  Sign as user with private key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  int status = VKL_MD5WithRSASignFile(names.signature, names.content, key.data, key.len, nullptr, 0,
                                      nullptr, 0);
  Report(status, "signing file", "File Signed.");
}

void DoSeal() {
  demo::SealAnswers answers;
  if (!demo::AskSeal(&answers)) return;
  KeyBytes key;
  if (!GetPublicKey("  Seal for user with public key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  int status = VKL_SealFileDESWithRSAEnvelope(answers.encryptedKey, answers.iv, answers.sealed,
                                              answers.content, answers.SeedBytes(),
                                              answers.SeedLen(), key.data, key.len);
  Report(status, "sealing file", "Envelope Sealed.");
}

void DoVerify() {
  demo::VerifyAnswers names;
  if (!demo::AskVerify(&names)) return;
  KeyBytes key;
  if (!GetPublicKey("  Verify signature from user with public key 1, 2, or 3? (blank to cancel): ",
                    &key))
    return;
  int status = VKL_MD5WithRSAVerifyFile(names.signature, names.content, key.data, key.len);
  Report(status, "verifying file", "Signature verified.");
}

void DoOpen() {
  demo::OpenAnswers names;
  if (!demo::AskOpen(&names)) return;
  KeyBytes key;
  if (!GetPrivateKey("  Open for user with private key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  int status =
      VKL_OpenFileDESWithRSAEnvelope(names.opened, names.encryptedKey, names.iv, names.sealed,
                                     key.data, key.len, nullptr, 0, nullptr, 0);
  Report(status, "opening enveloped file", "Envelope opened.");
}

// A decimal number after optional blanks; anything after it is ignored.
bool ReadModulusBits(const char *line, long *bits) {
  char *end = nullptr;
  long value = strtol(line, &end, 10);
  // No digits were found, and *bits keeps its old value. "512 bits" gives 512 and "abc" fails
  // here; a number too large for long comes back as LONG_MAX, which the caller's range check
  // rejects.
  if (end == line) return false;
  *bits = value;
  return true;
}

void DoGenerateKeys() {
  if (!demo::Pair3Wanted(pair3)) return;
  char line[kKeySizeLineSize];
  if (GetCommand(line, sizeof line,
                 "  Enter key size in bits, (360 to 2048) (blank to cancel): ") != 0)
    return;
  long bits = 0;
  // Checked before the seed is asked for, so a bad size ends the command early: 360 and 2048 pass,
  // 359, 2049 and negative numbers do not. No library call has run yet, so the error code is
  // supplied by hand.
  if (!ReadModulusBits(line, &bits) || bits < kMinModulusBits || bits > kMaxModulusBits) {
    PrintError(VK_ERR_MODULUS_LEN, "generating keys");
    return;
  }
  // The callback captures bits by reference, so it must run before this function returns. The
  // range check above makes the cast to unsigned int exact.
  demo::GeneratePair3(&pair3, "  Enter seed to generate the RSA keypair (blank to cancel): ",
                      "  Generating RSA keypair...",
                      [&](const unsigned char *seed, unsigned int seedLen, unsigned int *publicLen,
                          unsigned int *privateLen) {
                        return VKL_MakeRSAKeyPairFromSeed(
                            PUBLIC_KEY3_DATA, publicLen, PRIVATE_KEY3_DATA, privateLen, nullptr,
                            nullptr, static_cast<unsigned int>(bits), seed, seedLen, nullptr, 0);
                      });
}

const demo::Command kCommands[] = {
    {'S', DoSign}, {'E', DoSeal},         {'V', DoVerify},
    {'O', DoOpen}, {'G', DoGenerateKeys}, {'\0', nullptr},
};

}  // namespace

int main(int argc, char **argv) {
  if (!demo::CheckArguments(argc, argv, "Usage: demo_rsa [-s]\n  -s silent prompts")) return 0;
  Say("Command Line Demo for VESKA version " VESKA_VERSION);
  Say("NOTE: When saving to a file, a filename of \"-\" will output to the screen.");

  demo::RunMenu(demo::kEnvelopeMenu, kCommands);
  // Clears the whole array rather than the current key length, because a shorter key generated
  // after a longer one can leave the tail of the earlier key behind it.
  vkl::Wipe(PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA);
  return 0;
}
