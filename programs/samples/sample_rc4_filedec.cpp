// RC4 decryption of "encrfile" (written by sample_rc4_fileenc) into
// "decrfile", 64 bytes an update.
#include "rc4_file.h"

int main() {
  // The script holds only the direction, the file names and the texts; RunRC4File does the work
  // for both file samples. inputName has to equal the outputName of sample_rc4_fileenc, whose
  // output is what gets decrypted here.
  const samples::RC4FileScript script = {
      .encrypt = false,
      .inputName = "encrfile",
      .outputName = "decrfile",
      .usage =
          "\n Usage: sample_rc4_filedec < encrfile\n"
          "\n(\"encrfile\" is the output file created by running"
          " \"sample_rc4_fileenc.exe\" first.)\n",
      .rule = "================================ \n",
      .phase = "... Decryption phase (calling Update multiple times) \n",
      .chunkLabel = "dataToDecryptLen = %i \n",
      .totalLabel = "  Total length of decrypted data = %i ",
  };
  return samples::RunRC4File(script);
}
