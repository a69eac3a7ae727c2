#include "fileio.h"

#include <string.h>
#include <sys/stat.h>

#include "file_stream.h"
#include "veska.h"
#include "vkl_support.h"

namespace vkl {

InputFile::~InputFile() {
  if (file_ != nullptr) fclose(file_);
}

int InputFile::Open(const char *name) {
  file_ = fopen(name, "rb");
  return file_ == nullptr ? VK_ERR_DATA : 0;
}

int OutputFile::Open(const char *name) {
  if (strcmp(name, "-") == 0) {
    file_ = stdout;
    standardOutput_ = true;
    return 0;
  }
  file_ = fopen(name, "wb");
  return file_ == nullptr ? VK_ERR_DATA : 0;
}

namespace {

// True when both names lead to one existing file.
bool SameFile(const char *a, const char *b) {
  struct stat sa, sb;
  return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int OutputFile::OpenApartFrom(const char *name, const char *const *inputs, int inputCount) {
  if (strcmp(name, "-") != 0)
    for (int i = 0; i < inputCount; ++i)
      if (SameFile(name, inputs[i])) return VK_ERR_DATA;
  return Open(name);
}

int OutputFile::Write(const unsigned char *data, unsigned int len) {
  if (len == 0) return 0;
  return fwrite(data, 1, len, file_) == len ? 0 : VK_ERR_DATA;
}

int OutputFile::Close() {
  if (file_ == nullptr) return 0;
  FILE *file = file_;
  file_ = nullptr;
  if (standardOutput_) return fflush(file) == 0 ? 0 : VK_ERR_DATA;
  return fclose(file) == 0 ? 0 : VK_ERR_DATA;
}

int ReadChunk(FILE *in, unsigned char *chunk, unsigned int *len) {
  *len = static_cast<unsigned int>(fread(chunk, 1, kChunkLen, in));
  return *len < kChunkLen && ferror(in) ? VK_ERR_DATA : 0;
}

int FeedFile(FILE *in, VK_ALGORITHM_OBJ *handle, UpdateCall update, VK_ALGORITHM_OBJ mix) {
  unsigned char chunk[kChunkLen];
  unsigned int len;
  int status;
  do {
    status = ReadChunk(in, chunk, &len);
    if (status != 0) {
      VK_DestroyAlgorithmObject(handle);
      break;
    }
    status = update(handle, chunk, len);
    if (status == 0 && mix != nullptr) {
      status = VK_RandomUpdate(mix, chunk, len, nullptr);
      if (status != 0) VK_DestroyAlgorithmObject(handle);
    }
  } while (status == 0 && len == kChunkLen);
  Wipe(chunk, sizeof chunk);
  return status;
}

int CipherFile(FILE *in, OutputFile &out, VK_ALGORITHM_OBJ *handle, BlockCall step) {
  unsigned char chunk[kChunkLen];
  // The room each step announces: a whole chunk plus two blocks.
  unsigned char produced[kChunkLen + 16];
  unsigned int len;
  unsigned int producedLen;
  int status;
  do {
    status = ReadChunk(in, chunk, &len);
    if (status == 0) status = step(handle, produced, &producedLen, chunk, len);
    if (status == 0) status = out.Write(produced, producedLen);
  } while (status == 0 && len == kChunkLen);
  if (status == 0) status = step(handle, produced, &producedLen, nullptr, 0);
  if (status == 0) status = out.Write(produced, producedLen);
  VK_DestroyAlgorithmObject(handle);
  Wipe(produced, sizeof produced);
  Wipe(chunk, sizeof chunk);
  return status;
}

}  // namespace vkl

extern "C" {

int ReadFile(const char *name, unsigned char *buffer, unsigned int *len, unsigned int maxLen) {
  vkl::InputFile file;
  int status = file.Open(name);
  if (status != 0) return status;
  *len = static_cast<unsigned int>(fread(buffer, 1, maxLen, file.get()));
  if (*len == maxLen) {
    unsigned char extra;
    if (fread(&extra, 1, 1, file.get()) != 0) return VK_ERR_DATA;
  }
  return feof(file.get()) ? 0 : VK_ERR_DATA;
}

int WriteFile(const char *name, const unsigned char *data, unsigned int len) {
  vkl::OutputFile file;
  int status = file.Open(name);
  if (status == 0) status = file.Write(data, len);
  if (status == 0 && strcmp(name, "-") == 0)
    status = file.Write(reinterpret_cast<const unsigned char *>("\n"), 1);
  int closed = file.Close();
  return status != 0 ? status : closed;
}

}  // extern "C"
