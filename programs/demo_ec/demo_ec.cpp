// demo_ec: signs, verifies, seals and opens files with EC-DSA, EC
// encryption and DES from a line-oriented menu, on one fixed curve, and
// generates a third key pair on request.
#include <string.h>

#include "demo_ec_keys.h"
#include "demo_menu.h"
#include "vkl_support.h"
#include "vklec.h"

namespace {

using demo::GetAnswer;
using demo::Report;
using demo::Say;

// 160 bits are 20 bytes per field element, which fixes the buffer sizes: 1 + 20 + 20 = 41 bytes
// for an uncompressed point, 20 for a private scalar. Another field size needs new arrays here and
// in demo_ec_keys.h.
constexpr unsigned int kFieldBits = 160;

// Pairs 1 and 2 are built in; pair 3 lives in memory once generated. A
// length of 0 means not generated.
unsigned char PUBLIC_KEY3_DATA[41];
unsigned char PRIVATE_KEY3_DATA[20];
demo::Pair3 pair3 = {PUBLIC_KEY3_DATA, PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA};

// Lends the bytes without copying, so they must outlive the ITEM. The cast is there because ITEM
// holds a non-const pointer; the built-in keys are const arrays, so nothing may write through it.
ITEM Item(const unsigned char *data, unsigned int len) {
  return ITEM{const_cast<unsigned char *>(data), len};
}

// The record can be returned by value because its items point to arrays of static lifetime, not to
// locals.
ECParameterRecord Curve() {
  ECParameterRecord params = {};
  params.version = 0;
  params.fieldType = FT_FP;
  params.fieldInfo = Item(FIELD_INFO, sizeof FIELD_INFO);
  params.coeffA = Item(COEFF_A, sizeof COEFF_A);
  params.coeffB = Item(COEFF_B, sizeof COEFF_B);
  params.base = Item(BASE, sizeof BASE);
  params.order = Item(ORDER, sizeof ORDER);
  params.cofactor = Item(COFACTOR, sizeof COFACTOR);
  params.compressIndicator = CI_NO_COMPRESS;
  params.fieldElementBits = kFieldBits;
  return params;
}

// Asks for a key of the store and fills its record: false when the command
// is cancelled.
bool GetKey(const char *prompt, bool privateKey, ECKeyRecord *key) {
  // The tables are rebuilt on each call to pick up the current lengths of pair 3, which change
  // when a pair is generated during the run.
  const ITEM publicKeys[] = {Item(PUBLIC_KEY1_DATA, sizeof PUBLIC_KEY1_DATA),
                             Item(PUBLIC_KEY2_DATA, sizeof PUBLIC_KEY2_DATA),
                             Item(PUBLIC_KEY3_DATA, pair3.publicLen)};
  const ITEM privateKeys[] = {Item(PRIVATE_KEY1_DATA, sizeof PRIVATE_KEY1_DATA),
                              Item(PRIVATE_KEY2_DATA, sizeof PRIVATE_KEY2_DATA),
                              Item(PRIVATE_KEY3_DATA, pair3.privateLen)};
  const ITEM *keys = privateKey ? privateKeys : publicKeys;
  // A zero length in the third slot tells GetKeyNumber that pair 3 does not exist yet. The answer
  // 2 selects keys[1]; 0 means cancelled, and *key is then left untouched.
  int number = demo::GetKeyNumber(prompt, privateKey, keys[2].len != 0);
  if (number == 0) return false;
  key->params = Curve();
  key->component = keys[number - 1];
  return true;
}

bool GetPublicKey(const char *prompt, ECKeyRecord *key) { return GetKey(prompt, false, key); }
bool GetPrivateKey(const char *prompt, ECKeyRecord *key) { return GetKey(prompt, true, key); }

void DoSign() {
  demo::SignAnswers names;
  if (!demo::AskSign(&names)) return;
  ECKeyRecord key;
  if (!GetPrivateKey("  Sign as user with private key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  char seed[demo::kNameSize];
  if (GetAnswer(seed, sizeof seed, "  Enter seed for EC DSA signing (blank to cancel): ") != 0)
    return;
  // The seed is the typed text without its zero byte, so a six-letter answer gives 6 bytes.
  int status = VKL_ECDSAWithSHA1SignFile(names.signature, names.content, &key, nullptr, 0, nullptr,
                                         0, reinterpret_cast<const unsigned char *>(seed),
                                         static_cast<unsigned int>(strlen(seed)));
  // Wiped on failure as well: in ECDSA, whoever can reproduce the secret number behind a signature
  // can compute the private key from it.
  vkl::Wipe(seed, sizeof seed);
  Report(status, "signing file", "File Signed.");
}

// Seals to the recipient's public key, so DoOpen needs the private key of the same number and the
// three files written here: encrypted key, IV and sealed content.
void DoSeal() {
  demo::SealAnswers answers;
  if (!demo::AskSeal(&answers)) return;
  ECKeyRecord key;
  if (!GetPublicKey("  Seal for user with public key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  int status = VKL_SealFileDESWithECESEnvelope(answers.encryptedKey, answers.iv, answers.sealed,
                                               answers.content, answers.SeedBytes(),
                                               answers.SeedLen(), &key);
  Report(status, "sealing file", "Envelope Sealed.");
}

void DoVerify() {
  demo::VerifyAnswers names;
  if (!demo::AskVerify(&names)) return;
  ECKeyRecord key;
  if (!GetPublicKey("  Verify signature from user with public key 1, 2, or 3? (blank to cancel): ",
                    &key))
    return;
  int status = VKL_ECDSAWithSHA1VerifyFile(names.signature, names.content, &key);
  Report(status, "verifying file", "Signature verified.");
}

void DoOpen() {
  demo::OpenAnswers names;
  if (!demo::AskOpen(&names)) return;
  ECKeyRecord key;
  if (!GetPrivateKey("  Open for user with private key 1, 2, or 3? (blank to cancel): ", &key))
    return;
  int status = VKL_OpenFileDESWithECESEnvelope(names.opened, names.encryptedKey, names.iv,
                                               names.sealed, &key, nullptr, 0, nullptr, 0);
  Report(status, "opening enveloped file", "Envelope opened.");
}

// No key-size question: pair 3 is on the demo's curve.
void DoGenerateKeys() {
  if (!demo::Pair3Wanted(pair3)) return;
  // The callback puts the key bytes straight into the global arrays and hands back their lengths
  // through the two pointers; a non-zero length is what makes GetKey offer the pair.
  demo::GeneratePair3(
      &pair3,
      "  Enter seed to generate the EC keypair (blank to cancel): ", "  Generating EC keypair...",
      [](const unsigned char *seed, unsigned int seedLen, unsigned int *publicLen,
         unsigned int *privateLen) {
        const ECParameterRecord params = Curve();
        return VKL_MakeECKeyPairFromSeed(PUBLIC_KEY3_DATA, publicLen, PRIVATE_KEY3_DATA, privateLen,
                                         &params, nullptr, nullptr, seed, seedLen, nullptr, 0);
      });
}

// The '\0' entry marks the end of the table and must stay last.
const demo::Command kCommands[] = {
    {'S', DoSign}, {'E', DoSeal},         {'V', DoVerify},
    {'O', DoOpen}, {'G', DoGenerateKeys}, {'\0', nullptr},
};

}  // namespace

int main(int argc, char **argv) {
  if (!demo::CheckArguments(argc, argv, "Usage: demo_ec [-s]\n  -s silent prompts")) return 0;
  Say("Command-line Demo for VESKA version " VESKA_VERSION);
  Say("NOTE: When saving to a file, a filename of \"-\" will output to the screen.");
  demo::RunMenu(demo::kEnvelopeMenu, kCommands);
  // Pairs 1 and 2 are constants in the program, so the generated private key is the one to clear.
  // If none was generated, the array is still zero.
  vkl::Wipe(PRIVATE_KEY3_DATA, sizeof PRIVATE_KEY3_DATA);
  return 0;
}
