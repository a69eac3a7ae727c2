// Runs a program end to end: its standard input read from a file, its
// standard output read through a pipe (not a terminal), its standard error
// kept apart, in a chosen working directory.
#ifndef VESKA_TESTS_PROGRAMS_RUN_PROGRAM_H
#define VESKA_TESTS_PROGRAMS_RUN_PROGRAM_H

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vktest {

struct ProgramRun {
  int exitCode = -1;  // -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// input is written to dir/.in first; standard error goes to dir/.err. Both
// are removed before the run is returned.
inline ProgramRun RunProgram(const char *path, const std::string &dir, const std::string &input,
                             std::vector<std::string> args = {}) {
  const std::string inPath = dir + "/.in", errPath = dir + "/.err";
  std::ofstream(inPath, std::ios::binary) << input;
  ProgramRun run;
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    int in = open(inPath.c_str(), O_RDONLY);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (in < 0 || err < 0 || dup2(in, 0) < 0 || dup2(pipeFds[1], 1) < 0 || dup2(err, 2) < 0 ||
        chdir(dir.c_str()) != 0)
      _exit(127);
    close(pipeFds[0]);
    close(pipeFds[1]);
    std::vector<char *> argv = {const_cast<char *>(path)};
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(path, argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  char chunk[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0)
    run.out.append(chunk, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  unlink(inPath.c_str());
  std::ifstream errFile(errPath, std::ios::binary);
  run.err.assign(std::istreambuf_iterator<char>(errFile), std::istreambuf_iterator<char>());
  unlink(errPath.c_str());
  return run;
}

}  // namespace vktest

#endif
