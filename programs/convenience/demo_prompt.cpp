#include "demo_prompt.h"

#include <stdio.h>
#include <string.h>

#include "veska.h"
#include "vkl_support.h"

namespace demo {

bool SILENT_PROMPT = false;

namespace {

constexpr int kKeyLineSize = 80;

// Console messages: a console that fails has nowhere to be told, so their
// results are dropped on purpose here and below.
void PrintLine(const char *line) {
  (void)fputs(line, stdout);
  (void)fputc('\n', stdout);
  (void)fflush(stdout);
}

}  // namespace

bool CheckArguments(int argc, char **argv, const char *usage) {
  for (int i = 1; i < argc; ++i) {
    if (strncmp(argv[i], "-s", 2) != 0) {
      PrintLine(usage);
      return false;
    }
    SILENT_PROMPT = true;
  }
  return true;
}

void Say(const char *line) {
  if (!SILENT_PROMPT) PrintLine(line);
}

void Announce(const char *line) { PrintLine(line); }

void PrintError(int status, const char *activity) {
  const char *text = VESKA2_ErrorString(status);
  if (text != nullptr)
    printf("ERROR: %s while %s\n", text, activity);
  else
    printf("ERROR: Code 0x%04x while %s\n", static_cast<unsigned int>(status), activity);
  (void)fflush(stdout);
}

bool ReadLine(char *buffer, int size) { return fgets(buffer, size, stdin) != nullptr; }

void CutLineEnd(char *buffer) { buffer[strcspn(buffer, "\r\n")] = '\0'; }

int GetCommand(char *buffer, int size, const char *prompt) {
  Say(prompt);
  if (!ReadLine(buffer, size)) return -1;
  if (buffer[0] == '\n' || buffer[0] == '\r') return -1;
  CutLineEnd(buffer);
  return 0;
}

int GetAnswer(char *buffer, int size, const char *prompt) {
  for (;;) {
    Say(prompt);
    if (!ReadLine(buffer, size)) return -1;
    // A line that filled the buffer without its newline goes on in the
    // input: the rest is read here, so none of it answers the next prompt.
    // The answer fits when its end (a line end, or the end of input) came
    // within the buffer or right after it.
    const size_t len = strlen(buffer);
    bool fits = true;
    if (len + 1 == static_cast<size_t>(size) && buffer[len - 1] != '\n') {
      int c = getchar();
      fits = strchr(buffer, '\r') != nullptr || c == EOF || c == '\n' || c == '\r';
      while (c != EOF && c != '\n') c = getchar();
    }
    if (buffer[0] == '\n' || buffer[0] == '\r') return -1;
    if (fits) {
      CutLineEnd(buffer);
      return 0;
    }
    vkl::Wipe(buffer, static_cast<unsigned int>(size));
    (void)fprintf(stderr, "ERROR: The answer is longer than %d characters.  Try again.\n",
                  size - 1);
    (void)fflush(stderr);
  }
}

int GetKeyNumber(const char *prompt, bool privateKey, bool pair3Ready) {
  char line[kKeyLineSize];
  for (;;) {
    Say(prompt);
    if (!ReadLine(line, sizeof line)) return 0;
    switch (line[0]) {
      case '\0':
      case '\n':
      case '\r':
        return 0;
      case '1':
        return 1;
      case '2':
        return 2;
      case '3':
        if (pair3Ready) return 3;
        Announce(privateKey ? "ERROR: Private key 3 has not been generated yet.  Try Again."
                            : "ERROR: Public key 3 has not been generated yet.  Try Again.");
        break;
      default:
        Announce(pair3Ready ? "ERROR: Please enter 1, 2 or 3.  Try again."
                            : "ERROR: Please enter 1 or 2.  Try again.");
        break;
    }
  }
}

}  // namespace demo

// The library's texts are the demos' table: codes 512 to 542 but 528 and
// 534, which have none.
extern "C" const char *VESKA2_ErrorString(int status) { return VK_StatusText(status); }
