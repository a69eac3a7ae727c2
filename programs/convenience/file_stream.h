// Streams of the convenience file operations: content read in 1024-byte
// chunks, output targets where "-" is standard output, and the two loops
// every family runs (feeding a digesting object, and passing a file through
// a padded block cipher).
#ifndef VESKA_PROGRAMS_FILE_STREAM_H
#define VESKA_PROGRAMS_FILE_STREAM_H

#include <stdio.h>

#include <functional>

#include "veska.h"

namespace vkl {

constexpr unsigned int kChunkLen = 1024;

// A content file open for reading, closed when the holder goes.
class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile &) = delete;
  InputFile &operator=(const InputFile &) = delete;
  ~InputFile();
  int Open(const char *name);  // 520 when it cannot be opened
  FILE *get() const { return file_; }

 private:
  FILE *file_ = nullptr;
};

// An output target: a file opened (created or truncated) for writing, or
// standard output for "-", which is flushed but never closed.
class OutputFile {
 public:
  OutputFile() = default;
  OutputFile(const OutputFile &) = delete;
  OutputFile &operator=(const OutputFile &) = delete;
  ~OutputFile() { Close(); }
  int Open(const char *name);  // 520 when it cannot be opened
  // As Open, but 520 without touching anything when the target is one of
  // the named inputs: opening it for writing would empty it before it is
  // read.
  int OpenApartFrom(const char *name, const char *const *inputs, int inputCount);
  int Write(const unsigned char *data, unsigned int len);  // 520 on a short write
  // 520 when buffered bytes cannot be written out.
  int Close();

 private:
  FILE *file_ = nullptr;
  bool standardOutput_ = false;
};

// Reads the next chunk; 520 when the read failed rather than ended.
int ReadChunk(FILE *in, unsigned char *chunk, unsigned int *len);

// Passes the content to update in chunks of 1024 bytes, the last one
// shorter (0 bytes for an empty file or one of whole chunks). When mix (a
// random object) is given, each chunk also updates it, beside its update.
using UpdateCall = int (*)(VK_ALGORITHM_OBJ *handle, const unsigned char *data, unsigned int len);
int FeedFile(FILE *in, VK_ALGORITHM_OBJ *handle, UpdateCall update, VK_ALGORITHM_OBJ mix = nullptr);

// Runs the content through a padded block-cipher object in chunks, then
// its final block, writing everything produced to out. The step is
// VKL_BlockEncrypt or VKL_BlockDecrypt: it destroys the object on failure
// and after the final; a read or write failure destroys it here.
using BlockCall = int (*)(VK_ALGORITHM_OBJ *handle, unsigned char *out, unsigned int *outLen,
                          const unsigned char *in, unsigned int inLen);
int CipherFile(FILE *in, OutputFile &out, VK_ALGORITHM_OBJ *handle, BlockCall step);

// The file operations every family runs, around its own recipes. Each
// closes what it opens on every path; the recipes destroy their objects.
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
// content, the IV and the encrypted key are written in this order.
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
