// The demos' menu loop and the prompt sequences their file commands share.
#ifndef VESKA_PROGRAMS_DEMO_MENU_H
#define VESKA_PROGRAMS_DEMO_MENU_H

#include <functional>

#include "demo_prompt.h"

namespace demo {

constexpr int kNameSize = 256;

// A menu command: its letter (upper case) and what it runs.
struct Command {
  char letter;
  void (*run)();
};

// Until Q or the end of input: unless silent, an empty line, the menu
// lines and "  Enter choice: "; then a line of up to 99 characters, whose
// first character, in either case, picks the command. Lines that begin
// with "#" and lines with no characters are ignored; anything else,
// an empty line (just its end) included, is an unrecognized command. Both
// arrays end with a null entry.
void RunMenu(const char *const *menu, const Command *commands);

// The menu lines of the signing and envelope demos.
extern const char *const kEnvelopeMenu[];

// The error line for a failure, the success message otherwise.
void Report(int status, const char *activity, const char *success);

// The answers of the file commands. Each Ask runs the command's prompts in
// order and answers false when one is cancelled or a needed name is empty.
// Seeds are wiped when the answers go.
struct SignAnswers {
  char content[kNameSize];
  char signature[kNameSize];
};
bool AskSign(SignAnswers *answers);

struct VerifyAnswers {
  char content[kNameSize];
  char signature[kNameSize];
};
bool AskVerify(VerifyAnswers *answers);

struct SealAnswers {
  SealAnswers() = default;
  SealAnswers(const SealAnswers &) = delete;
  SealAnswers &operator=(const SealAnswers &) = delete;
  ~SealAnswers();
  const unsigned char *SeedBytes() const { return reinterpret_cast<const unsigned char *>(seed); }
  unsigned int SeedLen() const;
  char content[kNameSize];
  char encryptedKey[kNameSize];
  char iv[kNameSize];
  char sealed[kNameSize];
  char seed[kNameSize];
};
bool AskSeal(SealAnswers *answers);

struct OpenAnswers {
  char sealed[kNameSize];
  char encryptedKey[kNameSize];
  char iv[kNameSize];
  char opened[kNameSize];
};
bool AskOpen(OpenAnswers *answers);

// Pair 3 of a demo's key store: made once per run into the demo's buffers.
// A length of 0 means not made.
struct Pair3 {
  unsigned char *publicKey;
  unsigned char *privateKey;
  unsigned int privateRoom;
  unsigned int publicLen = 0;
  unsigned int privateLen = 0;
};

// The start of the generate command: false, after saying so unless silent,
// when pair 3 already exists.
bool Pair3Wanted(const Pair3 &pair);

// The rest of it: asks for the seed, prints the notice (also when silent),
// runs make into the pair's buffers and keeps the pair only when make
// succeeds; then the error line or the success message.
using MakePair = std::function<int(const unsigned char *seed, unsigned int seedLen,
                                   unsigned int *publicLen, unsigned int *privateLen)>;
void GeneratePair3(Pair3 *pair, const char *seedPrompt, const char *notice, const MakePair &make);

}  // namespace demo

#endif
