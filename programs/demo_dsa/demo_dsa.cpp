// demo_dsa: signs and verifies files with DSA and SHA-1 from a
// line-oriented menu, with one key pair generated at start-up from a typed
// seed.
#include <string.h>

#include "demo_menu.h"
#include "vkl_support.h"
#include "vkliteds.h"

namespace {

using demo::Report;
using demo::Say;

constexpr unsigned int kPrimeBits = 512;
constexpr unsigned int kSigningSeedLen = 20;
// Feeds the signing-seed generator ahead of the start-up seed, so that its
// stream differs from the key generation's, which the same seed fed.
constexpr char kSigningLabel[] = "demo_dsa signing seeds";

unsigned char PUBLIC_KEY_DATA[512];
unsigned char PRIVATE_KEY_DATA[1024];
unsigned int PUBLIC_KEY_LEN = 0;
unsigned int PRIVATE_KEY_LEN = 0;

// Every signature of the run takes a fresh seed from this generator.
vkl::Alg signingSeeds;

void DoSign() {
  demo::SignAnswers names;
  if (!demo::AskSign(&names)) return;
  unsigned char seed[kSigningSeedLen];
  int status = VK_GenerateRandomBytes(signingSeeds.h, seed, sizeof seed, nullptr);
  if (status == 0)
    status = VKL_SHAWithDSASignFile(names.signature, names.content, PRIVATE_KEY_DATA,
                                    PRIVATE_KEY_LEN, nullptr, 0, nullptr, 0, seed, sizeof seed);
  vkl::Wipe(seed, sizeof seed);
  Report(status, "signing file", "File Signed.");
}

void DoVerify() {
  demo::VerifyAnswers names;
  if (!demo::AskVerify(&names)) return;
  int status =
      VKL_SHAWithDSAVerifyFile(names.signature, names.content, PUBLIC_KEY_DATA, PUBLIC_KEY_LEN);
  Report(status, "verifying file", "Signature verified.");
}

const char *const kMenu[] = {"S - Sign a file using DSA/SHA", "V - Verify a DSA signed file",
                             "Q - Quit", nullptr};
const demo::Command kCommands[] = {{'S', DoSign}, {'V', DoVerify}, {'\0', nullptr}};

// The key pair and the signing-seed generator from the typed seed.
int Start(const unsigned char *seed, unsigned int seedLen) {
  demo::Announce("  Generating DSA keypair, please wait...");
  int status = VKL_MakeDSAKeyPairFromSeed(PUBLIC_KEY_DATA, &PUBLIC_KEY_LEN, PRIVATE_KEY_DATA,
                                          &PRIVATE_KEY_LEN, sizeof PRIVATE_KEY_DATA, nullptr,
                                          nullptr, kPrimeBits, seed, seedLen, nullptr, 0);
  if (status == 0)
    status = vkl::MakeSeededRandom(signingSeeds, AI_SHA1Random,
                                   reinterpret_cast<const unsigned char *>(kSigningLabel),
                                   sizeof kSigningLabel - 1);
  if (status == 0) status = VK_RandomUpdate(signingSeeds.h, seed, seedLen, nullptr);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  if (!demo::CheckArguments(argc, argv, "Usage: demo_dsa [-s]\n  -s silent prompts")) return 0;
  Say("Command Line DSA Demo for VESKA version " VESKA_VERSION);
  char seed[demo::kNameSize];
  if (demo::GetAnswer(seed, sizeof seed,
                      "  Enter seed to generate the DSA keypair (blank to cancel): ") != 0)
    return -1;
  int status =
      Start(reinterpret_cast<const unsigned char *>(seed), static_cast<unsigned int>(strlen(seed)));
  vkl::Wipe(seed, sizeof seed);
  if (status != 0) {
    demo::PrintError(status, "generating DSA keys");
    return -1;
  }
  Say("DSA public key and private key are now ready to use.");
  demo::RunMenu(kMenu, kCommands);
  vkl::Wipe(PRIVATE_KEY_DATA, sizeof PRIVATE_KEY_DATA);
  return 0;
}
