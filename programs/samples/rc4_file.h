// The script the two RC4 file samples share: one file through an RC4
// object in 64-byte updates into another, with the file key.
#ifndef VESKA_PROGRAMS_SAMPLES_RC4_FILE_H
#define VESKA_PROGRAMS_SAMPLES_RC4_FILE_H

namespace samples {

struct RC4FileScript {
  bool encrypt;
  const char *inputName;
  const char *outputName;
  const char *usage;       // printed when the input cannot be opened
  const char *rule;        // under the title
  const char *phase;       // the phase line
  const char *chunkLabel;  // "%i" is the chunk's length
  const char *totalLabel;  // "%i" is the total written
};

// The program's exit status.
int RunRC4File(const RC4FileScript &script);

}  // namespace samples

#endif
