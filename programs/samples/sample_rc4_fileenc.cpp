// RC4 encryption of the file "infile" into "encrfile", 64 bytes an update.
#include "rc4_file.h"

int main() {
  // sample_rc4_filedec opens this outputName as its input, so a new name has to be set in both
  // programs. chunkLabel and totalLabel are formats with a single %i each, for an int length.
  const samples::RC4FileScript script = {
      .encrypt = true,
      .inputName = "infile",
      .outputName = "encrfile",
      .usage =
          "\n Usage:  sample_rc4_fileenc < infile \n"
          "\n (\"infile\" is a hard-coded input file."
          "  Please create one as needed.)\n",
      .rule = "============================================== \n",
      .phase = "... Encryption phase (calling Update multiple times) \n",
      .chunkLabel = "dataToEncryptLen = %i \n",
      .totalLabel = "  Total length of encrypted data = %i ",
  };
  return samples::RunRC4File(script);
}
