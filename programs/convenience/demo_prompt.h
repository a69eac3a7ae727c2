// What the interactive demos share: the silent flag, the argument check,
// the line readers with their cancel rule, the key-number prompts and the
// error line. Prompts and messages end with a newline, and standard output
// is flushed after each.
#ifndef VESKA_PROGRAMS_DEMO_PROMPT_H
#define VESKA_PROGRAMS_DEMO_PROMPT_H

namespace demo {

// Set by -s: no banner, menu, prompts or success messages. Error lines,
// "Try again" messages and progress notices are still printed.
extern bool SILENT_PROMPT;

// Every argument must begin with "-s". Otherwise prints the usage text and
// answers false: the program then ends with status 0.
bool CheckArguments(int argc, char **argv, const char *usage);

// A message line, unless silent.
void Say(const char *line);
// A line printed whatever the silent flag says.
void Announce(const char *line);

// "ERROR: <text> while <activity>", with "Code 0x%04x" for a code that has
// no text.
void PrintError(int status, const char *activity);

// Reads one line of at most size - 1 characters (what is longer stays for
// the next read); false at the end of input.
bool ReadLine(char *buffer, int size);

// Removes the line end: the text stops at the first newline or carriage
// return.
void CutLineEnd(char *buffer);

// Prints the prompt unless silent and reads an answer: -1 for a blank line
// (one that starts with its line end) or the end of input, else 0 with the
// line end removed.
int GetCommand(char *buffer, int size, const char *prompt);

// As GetCommand, for file names and seeds, which are taken whole or not at
// all: a line whose answer is longer than size - 1 characters is read to its
// end and dropped, one line on standard error says so, and the prompt is
// asked again.
int GetAnswer(char *buffer, int size, const char *prompt);

// Asks for key 1, 2 or 3 until one can be used: answers the number, or 0
// when the command is cancelled (a blank line or the end of input). Key 3
// is offered once pair3Ready.
int GetKeyNumber(const char *prompt, bool privateKey, bool pair3Ready);

}  // namespace demo

extern "C" {
// The demos' text for a status code, or NULL for a code without one.
const char *VESKA2_ErrorString(int status);
}

#endif
