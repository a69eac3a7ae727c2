/*
 * Runs the console side of the demos: a loop reads a letter and calls the matching entry of the
 * caller's command table, and the helpers below serve those commands. The Ask functions fill a
 * struct of answers prompt by prompt and stop at the first cancelled one. Generating pair 3 takes
 * two calls in order, Pair3Wanted and then GeneratePair3, which share the lengths in the caller's
 * Pair3 as the mark that a pair exists.
 */
#include "demo_menu.h"

#include <ctype.h>
#include <string.h>

#include "vkl_support.h"

namespace demo {

namespace {

constexpr int kMenuLineSize = 100;

}  // namespace

// These lines are only shown; the letters that work come from the Command table passed alongside,
// so the two must be kept in step.
const char *const kEnvelopeMenu[] = {
    "S - Sign a file",
    "E - Envelope a file",
    "V - Verify a signed file",
    "O - Open an enveloped file",
    "G - Generate a keypair (may take a long time)",
    "Q - Quit",
    nullptr,
};

void RunMenu(const char *const *menu, const Command *commands) {
  char line[kMenuLineSize];
  for (;;) {
    Say("");
    for (const char *const *l = menu; *l != nullptr; ++l) Say(*l);
    Say("  Enter choice: ");
    if (!ReadLine(line, sizeof line)) return;
    // A bare line end is left uncut so that it reaches the error message below; cut, it would
    // become '\0' and be skipped silently.
    if (line[0] != '\n' && line[0] != '\r') CutLineEnd(line);
    const int letter = toupper(static_cast<unsigned char>(line[0]));
    if (letter == 'Q') return;
    if (letter == '#' || letter == '\0') continue;
    // The search ends on a null run, not on a letter, so the closing entry needs run set to null.
    const Command *c = commands;
    while (c->run != nullptr && c->letter != letter) ++c;
    if (c->run != nullptr)
      c->run();
    else
      Announce("ERROR: Unrecognized command.  Try again.");
  }
}

// Success goes through Say and vanishes in silent mode, while errors are printed regardless.
void Report(int status, const char *activity, const char *success) {
  if (status != 0)
    PrintError(status, activity);
  else
    Say(success);
}

bool AskSign(SignAnswers *a) {
  if (GetAnswer(a->content, kNameSize, "  Enter filename of content to sign (blank to cancel): ") !=
      0)
    return false;
  if (GetAnswer(a->signature, kNameSize,
                "  Enter filename to save the signature (blank to cancel): ") != 0)
    return false;
  return a->content[0] != '\0' && a->signature[0] != '\0';
}

bool AskVerify(VerifyAnswers *a) {
  if (GetAnswer(a->content, kNameSize, "  Enter name of file to verify (blank to cancel): ") != 0)
    return false;
  if (GetAnswer(a->signature, kNameSize, "  Enter filename of signature (blank to cancel): ") != 0)
    return false;
  return a->content[0] != '\0' && a->signature[0] != '\0';
}

SealAnswers::~SealAnswers() { vkl::Wipe(seed, sizeof seed); }

// Needs a seed filled by AskSeal, since the default constructor leaves the arrays unset; "abc"
// gives 3, without the terminator.
unsigned int SealAnswers::SeedLen() const { return static_cast<unsigned int>(strlen(seed)); }

bool AskSeal(SealAnswers *a) {
  // The && chain keeps the prompts in order, and a cancelled one leaves the later fields unset.
  return GetAnswer(a->content, kNameSize,
                   "  Enter filename of content to seal (blank to cancel): ") == 0 &&
         GetAnswer(a->encryptedKey, kNameSize,
                   "  Enter filename to save the encrypted key (blank to cancel): ") == 0 &&
         GetAnswer(a->iv, kNameSize, "  Enter filename to save the key's IV (blank to cancel): ") ==
             0 &&
         GetAnswer(a->sealed, kNameSize,
                   "  Enter filename to save the encrypted content (blank to cancel): ") == 0 &&
         GetAnswer(a->seed, kNameSize,
                   "  Enter seed to generate random DES key and IV (blank to cancel): ") == 0;
}

bool AskOpen(OpenAnswers *a) {
  return GetAnswer(a->sealed, kNameSize,
                   "  Enter filename of content to open (blank to cancel): ") == 0 &&
         GetAnswer(a->encryptedKey, kNameSize,
                   "  Enter filename of the encrypted key (blank to cancel): ") == 0 &&
         GetAnswer(a->iv, kNameSize, "  Enter filename of the key's IV (blank to cancel): ") == 0 &&
         GetAnswer(a->opened, kNameSize,
                   "  Enter filename to save the decrypted content (blank to cancel): ") == 0;
}

bool Pair3Wanted(const Pair3 &pair) {
  if (pair.privateLen != 0) Say("Public key 3 and private key 3 have already been generated.");
  return pair.privateLen == 0;
}

void GeneratePair3(Pair3 *pair, const char *seedPrompt, const char *notice, const MakePair &make) {
  char seed[kNameSize];
  if (GetAnswer(seed, sizeof seed, seedPrompt) != 0) return;
  Announce(notice);
  unsigned int publicLen = 0, privateLen = 0;
  // The lengths go to locals first, so a failed make leaves the pair's own lengths at 0.
  int status = make(reinterpret_cast<const unsigned char *>(seed),
                    static_cast<unsigned int>(strlen(seed)), &publicLen, &privateLen);
  vkl::Wipe(seed, sizeof seed);
  if (status != 0) {
    // Pair 3 stays unmade: nothing of a failed attempt is kept.
    vkl::Wipe(pair->privateKey, pair->privateRoom);
  } else {
    pair->publicLen = publicLen;
    // A non-zero privateLen is what makes Pair3Wanted refuse a second run.
    pair->privateLen = privateLen;
  }
  Report(status, "generating keys", "Public key 3 and private key 3 are now ready to use.");
}

}  // namespace demo
