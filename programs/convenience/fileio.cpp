/*
 * Reads content through InputFile and writes through OutputFile, which collects the bytes in a
 * temporary file and renames it over the target. A writer calls Open, then Write or WriteWhole,
 * then Commit; leaving out Commit drops a temporary file, while standard output is flushed anyway.
 * CheckApart compares names before anything is opened, and FeedFile and CipherFile push a file
 * through an algorithm object chunk by chunk. ReadFile and WriteFile wrap the same classes for C
 * callers. Temporary names draw on one counter that has no lock.
 */
#include "fileio.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "file_stream.h"
#include "veska.h"
#include "vkl_support.h"

namespace vkl {

namespace {

// Tries at a fresh temporary name before giving up.
constexpr int kTemporaryNameTries = 100;
// Numbers the temporary names of this process.
unsigned int temporaryCount = 0;

// Only the exact name "-" counts; "./-" still reaches a file called "-".
bool IsStandardOutput(const char *name) { return strcmp(name, "-") == 0; }

// The folder that holds path: "." for a bare name.
std::string FolderOf(const std::string &path) {
  // "out/a.sig" gives "out", "/a.sig" gives "/" and "a.sig" gives ".".
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What a name stands for: the file where it exists, else the entry it
// would be in its folder, else (no such folder) the name itself.
struct FileIdentity {
  // Part of the comparison, because the device and inode of a kEntry are those of the folder, not
  // of the file.
  enum class Kind { kFile, kEntry, kName } kind;
  dev_t device = 0;
  ino_t inode = 0;
  // Empty for an existing file, so two links to one inode compare equal.
  std::string name;
};

// stat follows links, so a link and the file it leads to get one identity. If "out/a.sig" does not
// exist, the result is the inode of "out" plus "a.sig", which "./out/a.sig" gives as well.
FileIdentity IdentityOf(const char *name) {
  struct stat st;
  if (stat(name, &st) == 0) return {FileIdentity::Kind::kFile, st.st_dev, st.st_ino, ""};
  const std::string path = name;
  const size_t slash = path.rfind('/');
  const std::string entry = slash == std::string::npos ? path : path.substr(slash + 1);
  if (stat(FolderOf(path).c_str(), &st) == 0)
    return {FileIdentity::Kind::kEntry, st.st_dev, st.st_ino, entry};
  return {FileIdentity::Kind::kName, 0, 0, path};
}

bool operator==(const FileIdentity &a, const FileIdentity &b) {
  return a.kind == b.kind && a.device == b.device && a.inode == b.inode && a.name == b.name;
}

}  // namespace

void ReportFileError(const char *what, const char *name, int reason, const char *detail) {
  // A nonzero reason wins over detail.
  const char *why = reason != 0 ? strerror(reason) : detail;
  // The report itself has nowhere to report a failure.
  (void)fprintf(stderr, "%s \"%s\": %s\n", what, name, why != nullptr ? why : "unknown reason");
  (void)fflush(stderr);
}

InputFile::~InputFile() {
  if (file_ != nullptr) (void)fclose(file_);  // read only: a failed close loses nothing
}

// Keeps the pointer, not a copy: the name must outlive the holder, since Read reports with it.
int InputFile::Open(const char *name) {
  name_ = name;
  file_ = fopen(name, "rb");
  if (file_ != nullptr) return 0;
  ReportFileError("cannot open", name, errno);
  return VK_ERR_DATA;
}

int InputFile::Read(unsigned char *buffer, unsigned int room, unsigned int *len) {
  *len = static_cast<unsigned int>(fread(buffer, 1, room, file_));
  // A short count without a stream error is the end of the file and succeeds, with *len possibly
  // 0.
  if (*len == room || !ferror(file_)) return 0;
  ReportFileError("cannot read", name_, errno);
  return VK_ERR_DATA;
}

OutputFile::~OutputFile() {
  // After an explicit Commit file_ is null, so neither branch closes or flushes a second time.
  if (standardOutput_)
    Commit();
  else
    Discard();
}

// Can be called repeatedly: both fields are cleared, and after a successful Commit there is
// nothing left to close or remove.
void OutputFile::Discard() {
  if (file_ != nullptr) (void)fclose(file_);  // its bytes are being dropped anyway
  file_ = nullptr;
  if (!temporary_.empty()) unlink(temporary_.c_str());
  temporary_.clear();
}

int OutputFile::Open(const char *name) {
  name_ = name;
  if (IsStandardOutput(name)) {
    file_ = stdout;
    standardOutput_ = true;
    return 0;
  }
  struct stat st;
  const bool exists = stat(name, &st) == 0;
  // temporary_ stays empty here, which later tells Commit to skip the sync and the rename.
  if (exists && !S_ISREG(st.st_mode)) {
    file_ = fopen(name, "wb");
    if (file_ != nullptr) return 0;
    ReportFileError("cannot write", name, errno);
    return VK_ERR_DATA;
  }
  // A link is followed: the file it leads to is the one replaced.
  target_ = name;
  if (exists) {
    char *real = realpath(name, nullptr);
    if (real != nullptr) target_ = real;
    free(real);
  }
  // A new file gets the mode fopen would give it, an existing one keeps
  // its own.
  const mode_t mode = exists ? (st.st_mode & 07777) : 0666;
  // The temporary file shares the target's folder because rename cannot move a file across file
  // systems.
  const std::string folder = FolderOf(target_);
  int fd = -1;
  for (int i = 0; i < kTemporaryNameTries && fd < 0; ++i) {
    temporary_ = folder + "/.veska-" + std::to_string(getpid()) + "-" +
                 std::to_string(temporaryCount++) + ".tmp";
    // O_EXCL makes an existing name fail with EEXIST instead of being overwritten; the loop then
    // tries the next number, and any other error ends it.
    fd = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0 && exists) {
    // The mode given to open is reduced by the umask, so the old mode is set again explicitly.
    fchmod(fd, mode);
    // As writing in place would: the owner stays where it may.
    if (fchown(fd, st.st_uid, st.st_gid) != 0) {}
  }
  if (fd >= 0) file_ = fdopen(fd, "wb");
  if (file_ != nullptr) return 0;
  // Saved first, because close and unlink may change errno.
  const int reason = errno;
  if (fd >= 0) {
    close(fd);
    unlink(temporary_.c_str());
  }
  // Without this the destructor could unlink a name this object never created, such as the last
  // one that answered EEXIST.
  temporary_.clear();
  ReportFileError("cannot write", name, reason);
  return VK_ERR_DATA;
}

int OutputFile::Write(const unsigned char *data, unsigned int len) {
  // A length of 0 succeeds, as CipherFile needs when a step produces nothing.
  if (len == 0 || fwrite(data, 1, len, file_) == len) return 0;
  ReportFileError("cannot write", name_, errno);
  return VK_ERR_DATA;
}

int OutputFile::WriteWhole(const unsigned char *data, unsigned int len) {
  int status = Write(data, len);
  // The newline goes to standard output only, so a file holds exactly the given bytes.
  if (status == 0 && standardOutput_)
    status = Write(reinterpret_cast<const unsigned char *>("\n"), 1);
  return status;
}

// With no open stream this succeeds and does nothing, which makes a second call harmless.
int OutputFile::Commit() {
  if (file_ == nullptr) return 0;
  FILE *file = file_;
  // Cleared before the close, so that Discard on the failure path does not close the stream again.
  file_ = nullptr;
  if (standardOutput_) {
    if (fflush(file) == 0) return 0;
    ReportFileError("cannot write", name_, errno);
    return VK_ERR_DATA;
  }
  // The bytes reach the disk before the name moves, so a crash leaves the
  // old file or the new one.
  bool written = fflush(file) == 0 && (temporary_.empty() || fsync(fileno(file)) == 0);
  int reason = errno;
  // The close runs even after a failed flush, but its error is reported only when nothing failed
  // earlier.
  if (fclose(file) != 0 && written) {
    written = false;
    reason = errno;
  }
  if (written && !temporary_.empty() && rename(temporary_.c_str(), target_.c_str()) != 0) {
    written = false;
    reason = errno;
  }
  if (!written) {
    Discard();
    ReportFileError("cannot write", name_, reason);
    return VK_ERR_DATA;
  }
  temporary_.clear();
  return 0;
}

// Inputs are not compared with each other, so one file may serve as two inputs. With input c and
// outputs a and b, a is checked against c, then b against c and a.
int CheckApart(std::initializer_list<const char *> outputs,
               std::initializer_list<const char *> inputs) {
  std::vector<std::pair<const char *, FileIdentity>> seen;
  for (const char *name : inputs) seen.emplace_back(name, IdentityOf(name));
  for (const char *name : outputs) {
    if (IsStandardOutput(name)) continue;
    const FileIdentity identity = IdentityOf(name);
    for (const auto &[other, otherIdentity] : seen) {
      if (identity == otherIdentity) {
        (void)fprintf(stderr, "\"%s\" and \"%s\" are the same file\n", name, other);
        (void)fflush(stderr);
        return VK_ERR_DATA;
      }
    }
    seen.emplace_back(name, identity);
  }
  return 0;
}

// A chunk shorter than 1024 bytes ends the loop. A file of 2048 bytes is read as 1024, 1024 and 0,
// so update runs three times.
int FeedFile(InputFile &in, VK_ALGORITHM_OBJ *handle, UpdateCall update, VK_ALGORITHM_OBJ mix) {
  unsigned char chunk[kChunkLen];
  unsigned int len;
  int status;
  do {
    status = in.Read(chunk, kChunkLen, &len);
    if (status != 0) {
      // update never saw this chunk, so the object has to be destroyed here.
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

// Reads as FeedFile does, then calls step once more with null input to get the final block.
int CipherFile(InputFile &in, OutputFile &out, VK_ALGORITHM_OBJ *handle, BlockCall step) {
  unsigned char chunk[kChunkLen];
  // The room each step announces: a whole chunk plus two blocks.
  unsigned char produced[kChunkLen + 16];
  unsigned int len;
  unsigned int producedLen;
  int status;
  do {
    status = in.Read(chunk, kChunkLen, &len);
    if (status == 0) status = step(handle, produced, &producedLen, chunk, len);
    if (status == 0) status = out.Write(produced, producedLen);
  } while (status == 0 && len == kChunkLen);
  if (status == 0) status = step(handle, produced, &producedLen, nullptr, 0);
  if (status == 0) status = out.Write(produced, producedLen);
  // Reached on success and failure alike, which covers a failed read or write that step knows
  // nothing about.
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
  if (status == 0) status = file.Read(buffer, maxLen, len);
  // A full buffer doesn't show whether the file ended, so one more byte is tried. With maxLen 8, a
  // file of 8 bytes yields 0 extra bytes and passes, and one of 9 yields 1 and is refused.
  if (status == 0 && *len == maxLen) {
    unsigned char extra;
    unsigned int extraLen = 0;
    status = file.Read(&extra, 1, &extraLen);
    if (status == 0 && extraLen != 0) {
      char detail[48];
      (void)snprintf(detail, sizeof detail, "longer than %u bytes", maxLen);  // fits
      vkl::ReportFileError("cannot read", name, 0, detail);
      status = VK_ERR_DATA;
    }
  }
  return status;
}

// When a step fails, Commit is not reached and the holder's destructor removes the temporary file.
int WriteFile(const char *name, const unsigned char *data, unsigned int len) {
  vkl::OutputFile file;
  int status = file.Open(name);
  if (status == 0) status = file.WriteWhole(data, len);
  if (status == 0) status = file.Commit();
  return status;
}

}  // extern "C"
