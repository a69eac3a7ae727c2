// Digests on 16 KiB and 64-byte messages: veska's engines and its public
// calls (one VK_DigestInit, Update and Final a message, as a caller hashing
// short records runs them) beside OpenSSL's SHA1_* / MD5_* and Nettle's
// sha1_* / md5_* / md2_* (Debian's OpenSSL has no MD2).
#include <benchmark/benchmark.h>
#include <openssl/md5.h>
#include <openssl/sha.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/md2.h>
#include <nettle/md5.h>
#include <nettle/sha1.h>
#endif

#include <vector>

#include "engines/md.h"
#include "engines/md2.h"
#include "engines/md5.h"
#include "engines/sha1.h"
#include "veska.h"

using namespace veska;

namespace {

// Measures whole messages: each iteration starts a digest, feeds it the message and finishes it,
// so start and padding costs are part of the time and show most at kShort. The functions read one
// constant buffer and differ in the library they call. Register composes the row names and binds
// function and length in lambdas, and the initialiser of registered runs it before main. Rows that
// differ only on veska's side list the same peer functions again, so each row can be read by
// itself.
constexpr std::size_t kLong = 16 * 1024, kShort = 64;

// Filled once on first use and read-only afterwards. A function given len hashes the first len
// bytes, so len must not exceed kLong.
const std::vector<unsigned char> &Message() {
  static const std::vector<unsigned char> msg = [] {
    std::vector<unsigned char> m(kLong);
    for (std::size_t i = 0; i < kLong; i++) m[i] = (unsigned char)(i * 131 + 7);
    return m;
  }();
  return msg;
}

// Each iteration counts as len message bytes; the padding a digest adds is left out of the rate.
void Done(benchmark::State &state, std::size_t len) {
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
}

void MD5_veska(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    // The context is made anew in each iteration, so every digest starts from the initial state
    // and Init is timed.
    A_MD5_CTX ctx;
    A_MD5Init(&ctx);
    A_MD5Update(&ctx, m.data(), (unsigned)len);
    A_MD5Final(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

void MD5_openssl(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    MD5_CTX ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, m.data(), len);
    MD5_Final(d, &ctx);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

// Chooses at compile time which processor features SHA-1 may use: none beyond portable code for
// true, those the processor reports for false. The digest is the same either way.
template <bool Portable>
void SHA1_veska(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[20];
  for (auto _ : state) {
    A_SHA_CTX ctx;
    // The features are handed over at Init, inside the timed part, as the rest of each message's
    // set-up is.
    A_SHAInitWith(&ctx, Portable ? kPortableOnly : CpuFeaturesOfProcessor());
    A_SHAUpdate(&ctx, m.data(), (unsigned)len);
    A_SHAFinal(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

void SHA1_openssl(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[20];
  for (auto _ : state) {
    SHA_CTX ctx;
    SHA1_Init(&ctx);
    SHA1_Update(&ctx, m.data(), len);
    SHA1_Final(d, &ctx);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

// One algorithm object, bound once; each message is Init, Update, Final.
void Public_veska(benchmark::State &state, VK_ALGORITHM_INFO_SELECTOR selector, std::size_t len) {
  // One list, ended by nullptr, covers both selectors this function is registered with.
  static const AlgorithmMethod *const chooser[] = {&AM_MD5, &AM_SHA, nullptr};
  const auto &m = Message();
  VK_ALGORITHM_OBJ alg = nullptr;
  // SkipWithError does not return. The loop below then makes no iterations, and control still
  // reaches the destroy call.
  if (VK_CreateAlgorithmObject(&alg) != 0 || VK_SetAlgorithmInfo(alg, selector, nullptr) != 0)
    state.SkipWithError("set-up failed");
  // Sized for the larger digest: SHA-1 writes 20 bytes and MD5 16. sizeof d is passed as the room
  // available, and n receives the length.
  unsigned char d[20];
  unsigned int n = 0;
  for (auto _ : state) {
    if (VK_DigestInit(alg, nullptr, chooser, nullptr) != 0 ||
        VK_DigestUpdate(alg, m.data(), (unsigned)len, nullptr) != 0 ||
        VK_DigestFinal(alg, d, &n, sizeof d, nullptr) != 0) {
      // The break is needed, as SkipWithError marks the run as failed but does not leave a loop
      // that has started.
      state.SkipWithError("digest failed");
      break;
    }
    benchmark::DoNotOptimize(d);
  }
  VK_DestroyAlgorithmObject(&alg);
  Done(state, len);
}

#ifdef VESKA_BENCH_NETTLE
void MD5_nettle(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    md5_ctx ctx;
    md5_init(&ctx);
    md5_update(&ctx, len, m.data());
    // Nettle takes the digest length as an argument; 16 asks for the full MD5 value.
    md5_digest(&ctx, 16, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

void SHA1_nettle(benchmark::State &state, std::size_t len) {
  const auto &m = Message();
  unsigned char d[20];
  for (auto _ : state) {
    sha1_ctx ctx;
    sha1_init(&ctx);
    sha1_update(&ctx, len, m.data());
    sha1_digest(&ctx, 20, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, len);
}

// No length parameter: the MD2 and MD functions are registered with the 16 KiB message only, so
// kLong is written in.
void MD2_nettle(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    md2_ctx ctx;
    md2_init(&ctx);
    md2_update(&ctx, kLong, m.data());
    md2_digest(&ctx, 16, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, kLong);
}
#endif

void MD2_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    A_MD2_CTX ctx;
    A_MD2Init(&ctx);
    A_MD2Update(&ctx, m.data(), kLong);
    A_MD2Final(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, kLong);
}

// The same shape as MD2_veska, so the two engines can be compared on the same message.
void MD_veska(benchmark::State &state) {
  const auto &m = Message();
  unsigned char d[16];
  for (auto _ : state) {
    A_MD_CTX ctx;
    A_MDInit(&ctx);
    A_MDUpdate(&ctx, m.data(), kLong);
    A_MDFinal(&ctx, d);
    benchmark::DoNotOptimize(d);
  }
  Done(state, kLong);
}

// Rows Digest/<digest> <length>[, public calls | , portable]/<implementation>.
int Register() {
  struct Length {
    const char *name;
    std::size_t len;
  };
  // These names carry no leading space, as the prefix strings below already end in one.
  for (Length l : {Length{"16 KiB", kLong}, Length{"64 B", kShort}}) {
    std::string md5 = std::string("Digest/MD5 ") + l.name,
                sha = std::string("Digest/SHA-1 ") + l.name;
    std::size_t len = l.len;
    // Two rows from one body. pub is true for the second, and just the veska entry looks at it;
    // the peers run the same function in both.
    for (const std::string &row : {md5, md5 + ", public calls"}) {
      bool pub = row != md5;
      benchmark::RegisterBenchmark((row + "/veska").c_str(), [=](benchmark::State &s) {
        pub ? Public_veska(s, AI_MD5, len) : MD5_veska(s, len);
      });
      benchmark::RegisterBenchmark((row + "/openssl").c_str(),
                                   [=](benchmark::State &s) { MD5_openssl(s, len); });
#ifdef VESKA_BENCH_NETTLE
      benchmark::RegisterBenchmark((row + "/nettle").c_str(),
                                   [=](benchmark::State &s) { MD5_nettle(s, len); });
#endif
    }
    for (const std::string &row : {sha, sha + ", public calls", sha + ", portable"}) {
      // 0 is the engine with the processor's features, 1 the public calls, 2 the portable engine.
      // "Digest/SHA-1 64 B, portable/veska" gives 2 and runs SHA1_veska<true>.
      int kind = row == sha ? 0 : row == sha + ", public calls" ? 1 : 2;
      benchmark::RegisterBenchmark((row + "/veska").c_str(), [=](benchmark::State &s) {
        // A run-time test is needed here because the template argument has to be a constant; kind
        // is captured by value and tested once per run, outside the timed loop.
        if (kind == 1)
          Public_veska(s, AI_SHA1, len);
        else if (kind == 2)
          SHA1_veska<true>(s, len);
        else
          SHA1_veska<false>(s, len);
      });
      benchmark::RegisterBenchmark((row + "/openssl").c_str(),
                                   [=](benchmark::State &s) { SHA1_openssl(s, len); });
#ifdef VESKA_BENCH_NETTLE
      benchmark::RegisterBenchmark((row + "/nettle").c_str(),
                                   [=](benchmark::State &s) { SHA1_nettle(s, len); });
#endif
    }
  }
  benchmark::RegisterBenchmark("Digest/MD2 16 KiB/veska", MD2_veska);
#ifdef VESKA_BENCH_NETTLE
  benchmark::RegisterBenchmark("Digest/MD2 16 KiB/nettle", MD2_nettle);
#endif
  benchmark::RegisterBenchmark("Digest/MD 16 KiB/veska", MD_veska);
  return 0;
}
// Its initialiser calls Register before main, so the rows exist when the library selects what to
// run.
const int registered = Register();

}  // namespace
