// demo_rsa: signs, verifies, seals and opens files with RSA and DES from a
// line-oriented menu, and generates a third key pair on request.
#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "demo_prompt.h"
#include "demo_rsa_keys.h"
#include "filevkl.h"
#include "vkl_support.h"
#include "vklite.h"

namespace {

using demo::Announce;
using demo::GetCommand;
using demo::PrintError;
using demo::Say;

constexpr int kMenuLineSize = 100;
constexpr int kNameSize = 256;
constexpr int kKeySizeLineSize = 80;
constexpr long kMinModulusBits = 360;
constexpr long kMaxModulusBits = 2048;

// Pairs 1 and 2 are built in; pair 3 lives in memory once generated. A
// length of 0 means not generated.
unsigned char PUBLIC_KEY3_DATA[1024];
unsigned char PRIVATE_KEY3_DATA[2048];
unsigned int PUBLIC_KEY3_LEN = 0;
unsigned int PRIVATE_KEY3_LEN = 0;

struct KeyBytes {
  const unsigned char *data;
  unsigned int len;
};

// Asks for a key of the store: false when the command is cancelled.
bool GetKey(const char *prompt, bool privateKey, KeyBytes *key) {
  const KeyBytes publicKeys[] = {{PUBLIC_KEY1_DATA, sizeof PUBLIC_KEY1_DATA},
                                 {PUBLIC_KEY2_DATA, sizeof PUBLIC_KEY2_DATA},
                                 {PUBLIC_KEY3_DATA, PUBLIC_KEY3_LEN}};
  const KeyBytes privateKeys[] = {{PRIVATE_KEY1_DATA, sizeof PRIVATE_KEY1_DATA},
                                  {PRIVATE_KEY2_DATA, sizeof PRIVATE_KEY2_DATA},
                                  {PRIVATE_KEY3_DATA, PRIVATE_KEY3_LEN}};
  const KeyBytes *keys = privateKey ? privateKeys : publicKeys;
  int number = demo::GetKeyNumber(prompt, privateKey, keys[2].len != 0);
  if (number == 0) return false;
  *key = keys[number - 1];
  return true;
}

bool GetPublicKey(const char *prompt, KeyBytes *key) { return GetKey(prompt, false, key); }
bool GetPrivateKey(const char *prompt, KeyBytes *key) { return GetKey(prompt, true, key); }

// The error line for a failure, the success message otherwise.
void Report(int status, const char *activity, const char *success) {
  if (status != 0)
    PrintError(status, activity);
  else
    Say(success);
}

void DoSign() {
  char content[kNameSize], signature[kNameSize];
  if (GetCommand(content, sizeof content, "  Enter filename of content to sign (blank to cancel): ") != 0) return;
  if (GetCommand(signature, sizeof signature, "  Enter filename to save the signature (blank to cancel): ") != 0)
    return;
  if (content[0] == '\0' || signature[0] == '\0') return;
  KeyBytes key;
  if (!GetPrivateKey("  Sign as user with private key 1, 2, or 3? (blank to cancel): ", &key)) return;
  int status = VKL_MD5WithRSASignFile(signature, content, key.data, key.len, nullptr, 0, nullptr, 0);
  Report(status, "signing file", "File Signed.");
}

void DoSeal() {
  char content[kNameSize], encryptedKey[kNameSize], iv[kNameSize], sealed[kNameSize], seed[kNameSize];
  if (GetCommand(content, sizeof content, "  Enter filename of content to seal (blank to cancel): ") != 0) return;
  if (GetCommand(encryptedKey, sizeof encryptedKey,
                 "  Enter filename to save the encrypted key (blank to cancel): ") != 0)
    return;
  if (GetCommand(iv, sizeof iv, "  Enter filename to save the key's IV (blank to cancel): ") != 0) return;
  if (GetCommand(sealed, sizeof sealed, "  Enter filename to save the encrypted content (blank to cancel): ") != 0)
    return;
  if (GetCommand(seed, sizeof seed, "  Enter seed to generate random DES key and IV (blank to cancel): ") != 0)
    return;
  KeyBytes key;
  if (!GetPublicKey("  Seal for user with public key 1, 2, or 3? (blank to cancel): ", &key)) {
    vkl::Wipe(seed, sizeof seed);
    return;
  }
  int status = VKL_SealFileDESWithRSAEnvelope(encryptedKey, iv, sealed, content,
                                              reinterpret_cast<const unsigned char *>(seed),
                                              static_cast<unsigned int>(strlen(seed)), key.data, key.len);
  vkl::Wipe(seed, sizeof seed);
  Report(status, "sealing file", "Envelope Sealed.");
}

void DoVerify() {
  char content[kNameSize], signature[kNameSize];
  if (GetCommand(content, sizeof content, "  Enter name of file to verify (blank to cancel): ") != 0) return;
  if (GetCommand(signature, sizeof signature, "  Enter filename of signature (blank to cancel): ") != 0) return;
  if (content[0] == '\0' || signature[0] == '\0') return;
  KeyBytes key;
  if (!GetPublicKey("  Verify signature from user with public key 1, 2, or 3? (blank to cancel): ", &key)) return;
  int status = VKL_MD5WithRSAVerifyFile(signature, content, key.data, key.len);
  Report(status, "verifying file", "Signature verified.");
}

void DoOpen() {
  char sealed[kNameSize], encryptedKey[kNameSize], iv[kNameSize], opened[kNameSize];
  if (GetCommand(sealed, sizeof sealed, "  Enter filename of content to open (blank to cancel): ") != 0) return;
  if (GetCommand(encryptedKey, sizeof encryptedKey, "  Enter filename of the encrypted key (blank to cancel): ") !=
      0)
    return;
  if (GetCommand(iv, sizeof iv, "  Enter filename of the key's IV (blank to cancel): ") != 0) return;
  if (GetCommand(opened, sizeof opened, "  Enter filename to save the decrypted content (blank to cancel): ") != 0)
    return;
  KeyBytes key;
  if (!GetPrivateKey("  Open for user with private key 1, 2, or 3? (blank to cancel): ", &key)) return;
  int status = VKL_OpenFileDESWithRSAEnvelope(opened, encryptedKey, iv, sealed, key.data, key.len, nullptr, 0,
                                              nullptr, 0);
  Report(status, "opening enveloped file", "Envelope opened.");
}

// A decimal number after optional blanks; anything after it is ignored.
bool ReadModulusBits(const char *line, long *bits) {
  char *end = nullptr;
  long value = strtol(line, &end, 10);
  if (end == line) return false;
  *bits = value;
  return true;
}

void DoGenerateKeys() {
  if (PRIVATE_KEY3_LEN != 0) {
    Say("Public key 3 and private key 3 have already been generated.");
    return;
  }
  char line[kKeySizeLineSize];
  if (GetCommand(line, sizeof line, "  Enter key size in bits, (360 to 2048) (blank to cancel): ") != 0) return;
  long bits = 0;
  if (!ReadModulusBits(line, &bits) || bits < kMinModulusBits || bits > kMaxModulusBits) {
    PrintError(VK_ERR_MODULUS_LEN, "generating keys");
    return;
  }
  char seed[kNameSize];
  if (GetCommand(seed, sizeof seed, "  Enter seed to generate the RSA keypair (blank to cancel): ") != 0) return;
  Announce("  Generating RSA keypair...");
  unsigned int publicLen = 0, privateLen = 0;
  int status = VKL_MakeRSAKeyPairFromSeed(PUBLIC_KEY3_DATA, &publicLen, PRIVATE_KEY3_DATA, &privateLen, nullptr,
                                          nullptr, static_cast<unsigned int>(bits),
                                          reinterpret_cast<const unsigned char *>(seed),
                                          static_cast<unsigned int>(strlen(seed)), nullptr, 0);
  vkl::Wipe(seed, sizeof seed);
  if (status != 0) {
    // Pair 3 stays ungenerated: nothing of a failed attempt is kept.
    vkl::Wipe(PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA);
    PrintError(status, "generating keys");
    return;
  }
  PUBLIC_KEY3_LEN = publicLen;
  PRIVATE_KEY3_LEN = privateLen;
  Say("Public key 3 and private key 3 are now ready to use.");
}

void PrintMenu() {
  Say("");
  Say("S - Sign a file");
  Say("E - Envelope a file");
  Say("V - Verify a signed file");
  Say("O - Open an enveloped file");
  Say("G - Generate a keypair (may take a long time)");
  Say("Q - Quit");
  Say("  Enter choice: ");
}

}  // namespace

int main(int argc, char **argv) {
  if (!demo::CheckArguments(argc, argv, "Usage: demo_rsa [-s]\n  -s silent prompts")) return 0;
  Say("Command Line Demo for VESKA version " VESKA_VERSION);
  Say("NOTE: When saving to a file, a filename of \"-\" will output to the screen.");

  char line[kMenuLineSize];
  bool quit = false;
  while (!quit) {
    PrintMenu();
    if (!demo::ReadLine(line, sizeof line)) break;
    if (line[0] != '\n' && line[0] != '\r') demo::CutLineEnd(line);
    switch (toupper(static_cast<unsigned char>(line[0]))) {
      case 'S':
        DoSign();
        break;
      case 'E':
        DoSeal();
        break;
      case 'V':
        DoVerify();
        break;
      case 'O':
        DoOpen();
        break;
      case 'G':
        DoGenerateKeys();
        break;
      case 'Q':
        quit = true;
        break;
      case '#':
      case '\0':
        break;
      default:
        Announce("ERROR: Unrecognized command.  Try again.");
        break;
    }
  }
  vkl::Wipe(PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA);
  return 0;
}
