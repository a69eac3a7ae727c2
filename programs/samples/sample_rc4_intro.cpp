// RC4 encryption of a fixed sentence with a fixed key.
#include "rc4_sentence.h"
#include "tstdlib.h"

int main() {
  samples::RC4Sentence run;
  int status = samples::EncryptSentence(run, true);
  samples::ReportRC4Failure(status);
  samples::FinishRC4Sentence(run);
  return SampleExitStatus(status);
}
