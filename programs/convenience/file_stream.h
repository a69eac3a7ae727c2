// Streams of the convenience file operations: content read in 1024-byte
// chunks, output targets where "-" is standard output, and the two loops
// every family runs (feeding a digesting object, and passing a file through
// a padded block cipher).
#ifndef VESKA_PROGRAMS_FILE_STREAM_H
#define VESKA_PROGRAMS_FILE_STREAM_H

#include <stdio.h>

#include <functional>
#include <initializer_list>
#include <string>

#include "veska.h"

namespace vkl {

constexpr unsigned int kChunkLen = 1024;

// One line on standard error for a file that cannot be used: which file
// and why (reason is an errno value, or 0 with detail saying it). The
// operation's status line on standard output stays as it is.
void ReportFileError(const char *what, const char *name, int reason, const char *detail = nullptr);

// A content file open for reading, closed when the holder goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  ~InputFile();
  int Open(const char *name);  // 520 when it cannot be opened
  // Reads up to room bytes; 520 when the read failed rather than ended.
  int Read(unsigned char *buffer, unsigned int room, unsigned int *len);
  FILE *get() const { return file_; }
  const char *name() const { return name_; }

 private:
  FILE *file_ = nullptr;
  const char *name_ = "";
};

// An output target. A file is written to a new temporary file in the
// target's folder and takes the target's name only at Commit: until then an
// existing target keeps its bytes and a new one does not appear, and the
// temporary file is removed when the holder goes uncommitted. The name "-"
// is standard output, written as it comes (flushed, never closed). A target
// that exists and is no regular file (a device, a pipe) has no bytes to
// keep and is written in place.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile();
  int Open(const char *name);                              // 520 when it cannot be opened
  int Write(const unsigned char *data, unsigned int len);  // 520 on a short write
  // Writes data as the whole file; on standard output a newline follows.
  int WriteWhole(const unsigned char *data, unsigned int len);
  // Writes everything out and puts the file in the target's place; 520
  // (and the target as it was) when that fails.
  int Commit();
  // The stream being written, for writers of their own; null before Open.
  FILE *get() const { return file_; }

 private:
  void Discard();

  FILE *file_ = nullptr;
  const char *name_ = "";
  bool standardOutput_ = false;
  std::string temporary_;  // empty when written in place
  std::string target_;
};

// The names one file operation writes and reads. Before anything is opened,
// each output is compared with every input and every other output: the same
// file (device and inode) where it exists, the same entry of the same
// folder where it does not. A clash answers 520. "-" as an output is
// standard output and clashes with nothing.
int CheckApart(std::initializer_list<const char *> outputs,
               std::initializer_list<const char *> inputs);

// Passes the content to update in chunks of 1024 bytes, the last one
// shorter (0 bytes for an empty file or one of whole chunks). When mix (a
// random object) is given, each chunk also updates it, beside its update.
using UpdateCall = int (*)(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int FeedFile(InputFile &in, VK_ALGORITHM_OBJ *handle, UpdateCall update,
             VK_ALGORITHM_OBJ mix = nullptr);

// Runs the content through a padded block-cipher object in chunks, then
// its final block, writing everything produced to out. The step is
// VKL_BlockEncrypt or VKL_BlockDecrypt: it destroys the object on failure
// and after the final; a read or write failure destroys it here.
using BlockCall = int (*)(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                          const unsigned char *in, unsigned int inLen);
int CipherFile(InputFile &in, OutputFile &out, VK_ALGORITHM_OBJ *handle, BlockCall step);

// The file operations every family runs, around its own recipes. Each
// checks its names apart before it opens anything, closes what it opens on
// every path and puts its output files in place only when the whole
// operation succeeded; the recipes destroy their objects.
using InitCall = std::function<int(VK_ALGORITHM_OBJ *handle)>;
using SignFinalCall = std::function<int(VK_ALGORITHM_OBJ *handle, unsigned char *signature,
                                        unsigned int *signatureLen)>;
using VerifyFinalCall = int (*)(VK_ALGORITHM_OBJ *handle, const unsigned char *signature,
                                unsigned int signatureLen);

// Signs the content file into signature (room for the largest signature
// final can write), then writes it as the signature file once the content
// file is closed. mix as in FeedFile.
int SignFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
             const InitCall &init, UpdateCall update, const SignFinalCall &final,
             VK_ALGORITHM_OBJ mix = nullptr);

// Reads the signature file whole (at most room bytes, else 520), then
// verifies the content file against it.
int VerifyFile(const char *signatureFile, const char *contentFile, unsigned char *signature,
               unsigned int room, const InitCall &init, UpdateCall update, VerifyFinalCall final);

// Seals the content file: setup leaves a padded DES-CBC encrypting object
// and fills the encrypted key and the 8-byte IV; then the encrypted
// content, the IV and the encrypted key are written in this order (so they
// reach standard output) and, once all three are written, the files take
// their names in the same order.
using SealSetupCall = std::function<int(VK_ALGORITHM_OBJ *handle, unsigned char *encryptedKey,
                                        unsigned int *encryptedKeyLen, unsigned char *iv)>;
int SealFile(const char *encryptedKeyFile, const char *ivFile, const char *encryptedContentFile,
             const char *contentFile, unsigned char *encryptedKey, const SealSetupCall &setup);

// Opens an envelope: the encrypted key file is read whole into encryptedKey
// (at most room bytes), the IV file must hold exactly 8 bytes; setup
// leaves the decrypting object.
using OpenSetupCall = std::function<int(VK_ALGORITHM_OBJ *handle, const unsigned char *encryptedKey,
                                        unsigned int encryptedKeyLen, const unsigned char *iv)>;
int OpenFile(const char *decryptedContentFile, const char *encryptedKeyFile, const char *ivFile,
             const char *encryptedContentFile, unsigned char *encryptedKey, unsigned int room,
             const OpenSetupCall &setup);

}  // namespace vkl

#endif
