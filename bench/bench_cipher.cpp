// Symmetric-cipher throughput on 16 KiB messages and 128-byte calls (64 for
// RC4 too, where the per-call cost shows): veska's engines, and the public
// calls for RC2, RC4 and RC5, beside OpenSSL's low-level routines and Nettle's
// des/des3/arctwo under its cbc_encrypt and arcfour (RC5 has no peer). Keys
// are set up once; each iteration encrypts one message from the IV.
#include <benchmark/benchmark.h>
#include <openssl/des.h>
#include <openssl/rc2.h>
#include <openssl/rc4.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/arcfour.h>
#include <nettle/arctwo.h>
#include <nettle/cbc.h>
#include <nettle/des.h>
#endif

#include <vector>

#include "engines/des_cbc.h"
#include "engines/rc2.h"
#include "engines/rc4.h"
#include "engines/rc5.h"
#include "veska.h"

using namespace veska;

namespace {

// Times each cipher in a function that takes a message length. Add binds such a function to one
// length and a row name, and the initialiser of registered runs every Add before main. The
// functions share one input buffer, one output buffer, one key array and one IV, so the rows of a
// cipher do equal work. Contexts and key schedules are built ahead of the timed loop. Inside it
// the CBC functions must go back to the IV for each message, the engines through Final and the
// peers through a fresh copy of kIv, while RC4 lets its keystream run on.
constexpr std::size_t kLen = 16 * 1024;

// Built on the first call and then shared. It holds kLen bytes, so a registered length must not
// exceed kLen; shorter messages use the front of it.
std::vector<unsigned char> &Buffer() {
  static std::vector<unsigned char> buf = [] {
    std::vector<unsigned char> m(kLen);
    // The cast keeps the low 8 bits: 7, 138, then 269 - 256 = 13. As 131 is odd, 256 successive
    // bytes are all different before the pattern repeats.
    for (std::size_t i = 0; i < kLen; i++) m[i] = (unsigned char)(i * 131 + 7);
    return m;
  }();
  return buf;
}

// Each cipher takes a prefix: DES 8 bytes, RC2, RC4 and RC5 16, 3DES and DESX all 24. The three
// 8-byte parts differ, which 3DES needs: with equal first and second parts, encrypt-decrypt would
// cancel and leave single DES.
unsigned char kKey[24] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                          0x76, 0x54, 0x32, 0x10, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67};
unsigned char kIv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};

// Call after the loop, when iterations() is the full count. 1,000 iterations of 128 bytes report
// 128,000 bytes, from which the library works out the rate.
void Done(benchmark::State &state, std::size_t len) {
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
}

// Every function writes here from offset 0, each message over the last. Both CBC lengths are
// multiples of the 8-byte block, so the output is as long as the input and kLen bytes are enough.
std::vector<unsigned char> &Out() {
  static std::vector<unsigned char> out(kLen);
  return out;
}

void DES_CBC_veska(benchmark::State &state, std::size_t len) {
  DES_CBC_CTX ctx;
  A_DES_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DES_CBCEncryptUpdate(&ctx, Out().data(), &n, (unsigned)len, Buffer().data(), (unsigned)len);
    // Closes the message inside the timed part, so that the next Update starts from the IV instead
    // of chaining from the last ciphertext block.
    A_DES_CBCEncryptFinal(&ctx);
    // Makes the compiler treat the output as used, so the work that wrote it can't be dropped.
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void DES_CBC_openssl(benchmark::State &state, std::size_t len) {
  DES_key_schedule ks;
  // The unchecked form expands the key without testing its parity or looking for weak keys.
  DES_set_key_unchecked((const_DES_cblock *)kKey, &ks);
  for (auto _ : state) {
    // DES_ncbc_encrypt writes the last ciphertext block back into iv. Passing kIv itself would
    // chain each message to the one before and change the IV for every other function.
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_ncbc_encrypt(Buffer().data(), Out().data(), len, &ks, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void DES_EDE3_CBC_veska(benchmark::State &state, std::size_t len) {
  DES_EDE3_CBC_CTX ctx;
  // Takes all 24 bytes of kKey in one call; the OpenSSL version splits the same bytes into three
  // schedules.
  A_DES_EDE3_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DES_EDE3_CBCEncryptUpdate(&ctx, Out().data(), &n, (unsigned)len, Buffer().data(),
                                (unsigned)len);
    A_DES_EDE3_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void DES_EDE3_CBC_openssl(benchmark::State &state, std::size_t len) {
  DES_key_schedule k1, k2, k3;
  // Bytes 0-7, 8-15 and 16-23 each get a schedule. The call below encrypts with k1, decrypts with
  // k2 and encrypts with k3, so their order matters.
  DES_set_key_unchecked((const_DES_cblock *)kKey, &k1);
  DES_set_key_unchecked((const_DES_cblock *)(kKey + 8), &k2);
  DES_set_key_unchecked((const_DES_cblock *)(kKey + 16), &k3);
  for (auto _ : state) {
    DES_cblock iv;
    // DES_ede3_cbc_encrypt also updates its IV argument, hence a new copy for each message.
    std::copy(kIv, kIv + 8, iv);
    DES_ede3_cbc_encrypt(Buffer().data(), Out().data(), len, &k1, &k2, &k3, &iv, DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void DESX_CBC_veska(benchmark::State &state, std::size_t len) {
  DESX_CBC_CTX ctx;
  A_DESX_CBCEncryptInit(&ctx, kKey, kIv, 0);
  unsigned int n;
  for (auto _ : state) {
    A_DESX_CBCEncryptUpdate(&ctx, Out().data(), &n, (unsigned)len, Buffer().data(), (unsigned)len);
    A_DESX_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

// OpenSSL's DESX-CBC takes the same key layout: K, input whitening, output
// whitening.
void DESX_CBC_openssl(benchmark::State &state, std::size_t len) {
  DES_key_schedule ks;
  // Just the first 8 bytes go through a key schedule; the two whitening parts are XORed in as they
  // are and are passed raw to DES_xcbc_encrypt.
  DES_set_key_unchecked((const_DES_cblock *)kKey, &ks);
  for (auto _ : state) {
    DES_cblock iv;
    std::copy(kIv, kIv + 8, iv);
    DES_xcbc_encrypt(Buffer().data(), Out().data(), len, &ks, &iv, (const_DES_cblock *)(kKey + 8),
                     (const_DES_cblock *)(kKey + 16), DES_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC2_CBC_veska(benchmark::State &state, std::size_t len) {
  RC2_CBC_CTX ctx;
  ITEM key{kKey, 16};
  // 128 effective bits is the full strength of the 16-byte key (16 * 8). The figure enters RC2's
  // key expansion, so the peers must be given the same one to compute the same cipher.
  RC2CBCParams params{128, kIv};
  A_RC2_CBCEncryptInit(&ctx, &key, &params, 0);
  unsigned int n;
  for (auto _ : state) {
    A_RC2_CBCEncryptUpdate(&ctx, Out().data(), &n, (unsigned)len, Buffer().data(), (unsigned)len);
    A_RC2_CBCEncryptFinal(&ctx);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC2_CBC_openssl(benchmark::State &state, std::size_t len) {
  RC2_KEY key;
  // Length in bytes first, then the key, then the effective bits: the same 16 and 128 as in
  // RC2_CBC_veska.
  RC2_set_key(&key, 16, kKey, 128);
  for (auto _ : state) {
    unsigned char iv[8];
    std::copy(kIv, kIv + 8, iv);
    RC2_cbc_encrypt(Buffer().data(), Out().data(), len, &key, iv, RC2_ENCRYPT);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC4_veska(benchmark::State &state, std::size_t len) {
  A_RC4_CTX ctx;
  ITEM key{kKey, 16};
  A_RC4Init(&ctx, &key);
  unsigned int n;
  for (auto _ : state) {
    // No Final and no new Init: each iteration takes the next len bytes of keystream. RC4 does the
    // same work for each byte wherever it stands in the stream, so iterations stay comparable.
    A_RC4Update(&ctx, Out().data(), &n, (unsigned)len, Buffer().data(), (unsigned)len);
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC4_openssl(benchmark::State &state, std::size_t len) {
  RC4_KEY key;
  RC4_set_key(&key, 16, kKey);
  for (auto _ : state) {
    // The call advances the state held in key, so this stream runs on too. Input comes before
    // output here, the reverse of the veska calls.
    RC4(&key, len, Buffer().data(), Out().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC5_CBC_veska(benchmark::State &state, std::size_t len) {
  // The caller supplies the context memory. The length is divided by 4 to count 32-bit words, and
  // a vector of words gives the buffer their alignment.
  std::vector<std::uint32_t> ctx(A_RC5_CBCContextLen(12) / 4);
  ITEM key{kKey, 16};
  // The 12 must agree with the one passed to A_RC5_CBCContextLen above, since that call sized the
  // buffer this Init fills.
  RC5CBCParams params{16, 12, 32, kIv};
  A_RC5_CBCEncryptInit(ctx.data(), &key, &params, 0);
  unsigned int n;
  for (auto _ : state) {
    A_RC5_CBCEncryptUpdate(ctx.data(), Out().data(), &n, (unsigned)len, Buffer().data(),
                           (unsigned)len);
    A_RC5_CBCEncryptFinal(ctx.data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

// The same messages through the public calls: the object's handler and
// method on top of the engine. Each iteration is one Update, and for CBC one
// Final, which starts the next message from the IV.
class PublicCipher {
 public:
  // Leaves alg_ ready for Update or ok_ false. The chooser is a list ended by nullptr that names
  // the methods of all three ciphers, so one constructor serves each selector.
  PublicCipher(VK_ALGORITHM_INFO_SELECTOR selector, const void *info, unsigned int keyLen) {
    static const AlgorithmMethod *const chooser[] = {&AM_RC2_CBC_ENCRYPT, &AM_RC5_CBC_ENCRYPT,
                                                     &AM_RC4_ENCRYPT, nullptr};
    ITEM key{kKey, keyLen};
    // && stops at the first non-zero status, so no later step works on an object whose creation or
    // set-up failed. EncryptInit comes last because it joins the finished algorithm and key
    // objects.
    ok_ = VK_CreateAlgorithmObject(&alg_) == 0 && VK_SetAlgorithmInfo(alg_, selector, info) == 0 &&
          VK_CreateKeyObject(&key_) == 0 && VK_SetKeyInfo(key_, KI_Item, &key) == 0 &&
          VK_EncryptInit(alg_, key_, chooser, nullptr) == 0;
  }
  // Also runs after a set-up that stopped halfway, when a handle may still hold its initial
  // nullptr.
  ~PublicCipher() {
    VK_DestroyKeyObject(&key_);
    VK_DestroyAlgorithmObject(&alg_);
  }
  void Run(benchmark::State &state, std::size_t len, bool final) {
    // Returning before the loop reports the row as an error and times nothing.
    if (!ok_) {
      state.SkipWithError("cipher set-up failed");
      return;
    }
    unsigned int n, tail;
    for (auto _ : state) {
      VK_EncryptUpdate(alg_, Out().data(), &n, (unsigned int)len, Buffer().data(),
                       (unsigned int)len, nullptr, nullptr);
      // Out() + n puts any tail right behind Update's output. The 0 allows no tail at all, which
      // fits messages of whole 8-byte blocks: 128 bytes are 16 blocks and 16 KiB are 2048.
      if (final) VK_EncryptFinal(alg_, Out().data() + n, &tail, 0, nullptr, nullptr);
      benchmark::DoNotOptimize(Out().data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)len);
  }

 private:
  VK_ALGORITHM_OBJ alg_ = nullptr;
  VK_KEY_OBJ key_ = nullptr;
  bool ok_ = false;
};

void RC2_CBC_Public_veska(benchmark::State &state, std::size_t len) {
  RC2CBCParams params{128, kIv};
  // The temporary lives until the end of this statement: it is set up before Run starts timing and
  // destroyed after Run returns. params outlives it.
  PublicCipher(AI_RC2_CBC, &params, 16).Run(state, len, true);
}

void RC5_CBC_Public_veska(benchmark::State &state, std::size_t len) {
  // The same parameters as in RC5_CBC_veska, so the difference between the two rows is the cost of
  // the public calls.
  RC5CBCParams params{16, 12, 32, kIv};
  PublicCipher(AI_RC5_CBC, &params, 16).Run(state, len, true);
}

// RC4 runs one stream on: Final would end it.
void RC4_Public_veska(benchmark::State &state, std::size_t len) {
  // RC4 takes no parameters, so info is nullptr.
  PublicCipher(AI_RC4, nullptr, 16).Run(state, len, false);
}

#ifdef VESKA_BENCH_NETTLE
// Nettle's CBC over its block functions, as a Nettle user encrypts.
void DES_CBC_nettle(benchmark::State &state, std::size_t len) {
  des_ctx ctx;
  des_set_key(&ctx, kKey);
  for (auto _ : state) {
    unsigned char iv[8];
    std::copy(kIv, kIv + 8, iv);
    // The cast is needed because cbc_encrypt expects a function on an untyped context, while
    // des_encrypt takes a des_ctx. 8 is the block size. cbc_encrypt leaves the last ciphertext
    // block in iv, and Nettle puts the destination before the source.
    cbc_encrypt(&ctx, (nettle_cipher_func *)des_encrypt, 8, iv, len, Out().data(), Buffer().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void DES_EDE3_CBC_nettle(benchmark::State &state, std::size_t len) {
  des3_ctx ctx;
  // Reads all 24 bytes and keeps the three DES schedules in one context.
  des3_set_key(&ctx, kKey);
  for (auto _ : state) {
    unsigned char iv[8];
    std::copy(kIv, kIv + 8, iv);
    cbc_encrypt(&ctx, (nettle_cipher_func *)des3_encrypt, 8, iv, len, Out().data(),
                Buffer().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC2_CBC_nettle(benchmark::State &state, std::size_t len) {
  arctwo_ctx ctx;
  // The _ekb form takes the effective key bits as its last argument, matching the other RC2
  // functions.
  arctwo_set_key_ekb(&ctx, 16, kKey, 128);
  for (auto _ : state) {
    unsigned char iv[8];
    std::copy(kIv, kIv + 8, iv);
    cbc_encrypt(&ctx, (nettle_cipher_func *)arctwo_encrypt, 8, iv, len, Out().data(),
                Buffer().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}

void RC4_nettle(benchmark::State &state, std::size_t len) {
  arcfour_ctx ctx;
  arcfour_set_key(&ctx, 16, kKey);
  for (auto _ : state) {
    arcfour_crypt(&ctx, len, Out().data(), Buffer().data());
    benchmark::DoNotOptimize(Out().data());
  }
  Done(state, len);
}
#endif

using Bench = void (*)(benchmark::State &, std::size_t);

// f and len are captured by value, since the lambda runs long after Register has returned. A full
// name reads "Cipher/RC4 128 B, public calls/openssl".
void Add(const std::string &row, const char *impl, Bench f, std::size_t len) {
  benchmark::RegisterBenchmark(("Cipher/" + row + "/" + impl).c_str(),
                               [=](benchmark::State &s) { f(s, len); });
}

// Rows Cipher/<cipher> <length>[, public calls]/<implementation>.
int Register() {
  struct Length {
    const char *name;
    std::size_t len;
  };
  // The names start with a space because they are appended directly to the cipher: "DES-CBC" + "
  // 128 B".
  for (Length l : {Length{" 16 KiB", kLen}, Length{" 128 B", 128}}) {
    std::string n = l.name;
    std::size_t len = l.len;
    Add("DES-CBC" + n, "veska", DES_CBC_veska, len);
    Add("DES-CBC" + n, "openssl", DES_CBC_openssl, len);
    Add("3DES-CBC" + n, "veska", DES_EDE3_CBC_veska, len);
    Add("3DES-CBC" + n, "openssl", DES_EDE3_CBC_openssl, len);
    Add("DESX-CBC" + n, "veska", DESX_CBC_veska, len);
    Add("DESX-CBC" + n, "openssl", DESX_CBC_openssl, len);
    Add("RC2-CBC" + n, "veska", RC2_CBC_veska, len);
    Add("RC2-CBC" + n, "openssl", RC2_CBC_openssl, len);
    // The peers have no second layer of calls, so this row repeats their one function; that puts a
    // peer beside veska in both rows.
    Add("RC2-CBC" + n + ", public calls", "veska", RC2_CBC_Public_veska, len);
    Add("RC2-CBC" + n + ", public calls", "openssl", RC2_CBC_openssl, len);
    Add("RC4" + n, "veska", RC4_veska, len);
    Add("RC4" + n, "openssl", RC4_openssl, len);
    Add("RC4" + n + ", public calls", "veska", RC4_Public_veska, len);
    Add("RC4" + n + ", public calls", "openssl", RC4_openssl, len);
    Add("RC5-CBC" + n, "veska", RC5_CBC_veska, len);
    Add("RC5-CBC" + n + ", public calls", "veska", RC5_CBC_Public_veska, len);
#ifdef VESKA_BENCH_NETTLE
    Add("DES-CBC" + n, "nettle", DES_CBC_nettle, len);
    Add("3DES-CBC" + n, "nettle", DES_EDE3_CBC_nettle, len);
    Add("RC2-CBC" + n, "nettle", RC2_CBC_nettle, len);
    Add("RC2-CBC" + n + ", public calls", "nettle", RC2_CBC_nettle, len);
    Add("RC4" + n, "nettle", RC4_nettle, len);
    Add("RC4" + n + ", public calls", "nettle", RC4_nettle, len);
#endif
  }
  // A length for RC4 alone, hence outside the loop.
  Add("RC4 64 B", "veska", RC4_veska, 64);
  Add("RC4 64 B", "openssl", RC4_openssl, 64);
  Add("RC4 64 B, public calls", "veska", RC4_Public_veska, 64);
  Add("RC4 64 B, public calls", "openssl", RC4_openssl, 64);
#ifdef VESKA_BENCH_NETTLE
  Add("RC4 64 B", "nettle", RC4_nettle, 64);
  Add("RC4 64 B, public calls", "nettle", RC4_nettle, 64);
#endif
  return 0;
}
// Exists for its initialiser: running Register during static initialisation puts the rows in place
// before main looks for them. The 0 has no other use.
const int registered = Register();

}  // namespace
