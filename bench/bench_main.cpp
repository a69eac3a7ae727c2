// The benchmark binary's entry. Without --plan it is Google Benchmark's usual
// main (--benchmark_list_tests, --benchmark_filter...). With --plan it runs
// rows in independent rounds, as bench/table asks: every line on standard
// input is one row, "<rounds>\t<benchmark>\t<benchmark>...", and each round
// runs every benchmark of the row once, in a fresh random order, so the
// contenders of one round meet the same state of a shared machine. Every run
// prints one JSON line: {"row":i,"round":r,"name":...,"ns":time per
// iteration,"bytes":bytes per iteration,"error":...}.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Keeps the last run of a RunSpecifiedBenchmarks call.
class Collector : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context &) override { return true; }
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration) last = r;
  }
  Run last;
};

// The benchmark's name as a regular expression matching only itself.
std::string Exact(const std::string &name) {
  std::string re = "^";
  for (char c : name) {
    if (std::strchr(".^$|()[]{}*+?\\", c)) re += '\\';
    re += c;
  }
  return re + "$";
}

std::string Quoted(const std::string &s) {
  std::string q = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') q += '\\';
    q += (c == '\n' || c == '\t') ? ' ' : c;
  }
  return q + "\"";
}

int RunPlan() {
  std::string line;
  std::mt19937 shuffle(20261217);
  for (int row = 0; std::getline(std::cin, line); ++row) {
    std::istringstream fields(line);
    std::string field;
    std::getline(fields, field, '\t');
    int rounds = std::max(1, std::atoi(field.c_str()));
    std::vector<std::string> names;
    while (std::getline(fields, field, '\t'))
      if (!field.empty()) names.push_back(field);
    for (int round = 0; round < rounds; ++round) {
      std::shuffle(names.begin(), names.end(), shuffle);
      for (const std::string &name : names) {
        Collector c;
        c.last.error_occurred = true;
        c.last.error_message = "not run";
        benchmark::RunSpecifiedBenchmarks(&c, Exact(name));
        const auto &r = c.last;
        double iterations = r.iterations > 0 ? (double)r.iterations : 1.0;
        double seconds = r.cpu_accumulated_time / iterations;
        double bytes = 0;
        auto b = r.counters.find("bytes_per_second");
        if (b != r.counters.end()) bytes = b->second.value * seconds;
        std::printf(
            "{\"row\":%d,\"round\":%d,\"name\":%s,\"ns\":%.6g,\"bytes\":%.0f,\"error\":%s}\n", row,
            round, Quoted(name).c_str(), seconds * 1e9, bytes,
            Quoted(r.error_occurred ? r.error_message : "").c_str());
        std::fflush(stdout);
      }
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  bool plan = false;
  std::vector<char *> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--plan") == 0)
      plan = true;
    else
      args.push_back(argv[i]);
  }
  int n = (int)args.size();
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  if (plan) return RunPlan();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
