// RSA with 1024- and 2048-bit OpenSSL keys, one modulus-length block without
// padding: the CRT private operation (without and with blinding) and the
// public operation (e = 65537), veska's engines and its public calls (one
// Update and Final a block on an object bound once) against OpenSSL's
// RSA_private_decrypt / RSA_public_encrypt with RSA_NO_PADDING, its fastest
// path (the low-level calls pick its ADX and AVX-512 code as EVP does, minus
// EVP's dispatch); and 2048-bit key generation against RSA_generate_key_ex and
// Nettle's rsa_generate_keypair.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/rsa.h>
#ifdef VESKA_BENCH_NETTLE
#include <nettle/knuth-lfib.h>
#include <nettle/rsa.h>
#endif

#include <string>
#include <vector>

#include "engines/rsa.h"
#include "engines/status.h"
#include "veska.h"

using namespace veska;

namespace {

using Bytes = std::vector<unsigned char>;

// One OpenSSL key held in two forms, so both libraries work on the same numbers. The ITEMs in key
// point into parts, so parts must not be resized after construction and a Key must not be copied.
struct Key {
  RSA *rsa = RSA_new();
  Bytes parts[8];  // n e d p q dP dQ qInv, as OpenSSL hands them out
  RSAPrivateKeyInfo key;
  Bytes block;
  explicit Key(int bits) {
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, 65537);
    // The generator copies the exponent into the key, so f4 can be freed straight after.
    RSA_generate_key_ex(rsa, bits, f4, nullptr);
    BN_free(f4);
    // The get0 calls lend pointers that rsa still owns, so nothing here is freed. Their order
    // fixes the index of each number in parts.
    const BIGNUM *b[8];
    RSA_get0_key(rsa, &b[0], &b[1], &b[2]);
    RSA_get0_factors(rsa, &b[3], &b[4]);
    RSA_get0_crt_params(rsa, &b[5], &b[6], &b[7]);
    for (int i = 0; i < 8; ++i) {
      // BN_num_bytes gives the shortest big-endian form without leading zeros: 256 bytes for a
      // 2048-bit modulus, 3 for the exponent 65537. A CRT value may come out shorter than its
      // prime.
      parts[i].resize(BN_num_bytes(b[i]));
      BN_bn2bin(b[i], parts[i].data());
    }
    // The vector is taken by reference because the ITEM keeps its data pointer; a copy would leave
    // that pointer dangling.
    auto item = [](Bytes &b) { return ITEM{b.data(), (unsigned)b.size()}; };
    key = {.modulus = item(parts[0]),
           .publicExponent = item(parts[1]),
           .privateExponent = item(parts[2]),
           .prime1 = item(parts[3]),
           .prime2 = item(parts[4]),
           .exponent1 = item(parts[5]),
           .exponent2 = item(parts[6]),
           .coefficient = item(parts[7])};
    block.resize(parts[0].size());
    for (size_t i = 0; i < block.size(); ++i) block[i] = (unsigned char)(i * 37 + 11);
    // Raw RSA needs an input smaller than n. Both have the same length, so a smaller first byte
    // settles it whatever follows: if n starts with 0xC5, the block starts with 0xC4. The top bit
    // of n is set, so the subtraction can't wrap.
    block[0] = parts[0][0] - 1;  // below n
  }
};

// The first call generates both keys, whichever size it asks for. The runners call this before
// their timing loop, so that cost stays out of the results. Any value other than 1024 selects the
// 2048-bit key.
Key &TheKey(int bits = 2048) {
  static Key key2048(2048), key1024(1024);
  return bits == 1024 ? key1024 : key2048;
}

void VeskaPrivate(benchmark::State &state, unsigned blinding, int bits = 2048) {
  Key &key = TheKey(bits);
  A_RSA_CRT_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (ALG_RSA_CRTInit(&ctx, &key.key, blinding) != 0) state.SkipWithError("init failed");
  Bytes out(key.block.size());
  unsigned len;
  for (auto _ : state) {
    if (ALG_RSA_CRTUpdate(&ctx, out.data(), &len, (unsigned)out.size(), key.block.data(),
                          (unsigned)key.block.size(), nullptr) != 0)
      state.SkipWithError("update failed");
    benchmark::DoNotOptimize(out.data());
  }
  ALG_RSA_CRTContextDestroy(&ctx);
}

void OpenSSLPrivate(benchmark::State &state, bool blinding, int bits = 2048) {
  Key &key = TheKey(bits);
  // The RSA object is shared by all rows of its size and keeps its blinding state, so each run
  // sets it explicitly instead of inheriting what the previous row left.
  if (blinding)
    RSA_blinding_on(key.rsa, nullptr);
  else
    RSA_blinding_off(key.rsa);
  Bytes out(key.block.size());
  for (auto _ : state) {
    // With RSA_NO_PADDING the input must be a full modulus-length block and the result has the
    // same length. Failure is reported as -1, hence the test for a negative value.
    if (RSA_private_decrypt((int)key.block.size(), key.block.data(), out.data(), key.rsa,
                            RSA_NO_PADDING) < 0)
      state.SkipWithError("decrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
}

void VeskaPublic(benchmark::State &state, int bits = 2048) {
  Key &key = TheKey(bits);
  A_RSA_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  // The engine takes the public key as two items in this order, modulus first. They still point at
  // the bytes held by the shared Key.
  const ITEM pub[2] = {key.key.modulus, key.key.publicExponent};
  if (ALG_RSAInit(&ctx, pub) != 0) state.SkipWithError("init failed");
  Bytes out(key.block.size());
  unsigned len;
  for (auto _ : state) {
    if (ALG_RSAUpdate(&ctx, out.data(), &len, (unsigned)out.size(), key.block.data(),
                      (unsigned)key.block.size(), nullptr) != 0)
      state.SkipWithError("update failed");
    benchmark::DoNotOptimize(out.data());
  }
  ALG_RSAContextDestroy(&ctx);
}

void OpenSSLPublic(benchmark::State &state, int bits = 2048) {
  Key &key = TheKey(bits);
  Bytes out(key.block.size());
  for (auto _ : state) {
    if (RSA_public_encrypt((int)key.block.size(), key.block.data(), out.data(), key.rsa,
                           RSA_NO_PADDING) < 0)
      state.SkipWithError("encrypt failed");
    benchmark::DoNotOptimize(out.data());
  }
}

// The same blocks through the public calls: an object bound once, one
// Update and one Final a block.
void PublicCall(benchmark::State &state, int bits, int kind) {
  Key &key = TheKey(bits);
  // Each list holds a single method, so the list alone decides what runs. Plain and blinded
  // decryption share the same algorithm info and differ only in which list goes to Init.
  static const AlgorithmMethod *const plain[] = {&AM_RSA_CRT_DECRYPT, nullptr};
  static const AlgorithmMethod *const blind[] = {&AM_RSA_CRT_DECRYPT_BLIND, nullptr};
  static const AlgorithmMethod *const pub[] = {&AM_RSA_ENCRYPT, nullptr};
  VK_ALGORITHM_OBJ alg = nullptr;
  VK_KEY_OBJ k = nullptr;
  RSAPrivateKeyInfo priv = key.key;
  RSAPublicKeyInfo pubInfo = {key.key.modulus, key.key.publicExponent};
  bool encrypt = kind == 2;
  // Each step runs only if the ones before it succeeded, so status keeps the first error and Init
  // never sees a half-prepared object.
  int status = VK_CreateAlgorithmObject(&alg);
  if (status == 0) status = VK_CreateKeyObject(&k);
  if (status == 0)
    status = encrypt ? VK_SetKeyInfo(k, KI_RSAPublic, &pubInfo)
                     : VK_SetKeyInfo(k, KI_PKCS_RSAPrivate, &priv);
  if (status == 0)
    status = VK_SetAlgorithmInfo(alg, encrypt ? AI_RSAPublic : AI_RSAPrivate, nullptr);
  if (status == 0)
    status = encrypt ? VK_EncryptInit(alg, k, pub, nullptr)
                     : VK_DecryptInit(alg, k, kind == 1 ? blind : plain, nullptr);
  // A state marked as skipped makes the loop below run zero times, so control falls through to the
  // destroy calls.
  if (status != 0) state.SkipWithError("set-up failed");
  // The direction is settled once, outside the loop, so both directions are timed through the same
  // indirect calls.
  auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
  auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
  Bytes out(key.block.size());
  unsigned len = 0, tail = 0;
  for (auto _ : state) {
    // Final is offered no output room. The row relies on Update having delivered the whole block
    // already.
    if (update(alg, out.data(), &len, (unsigned)out.size(), key.block.data(),
               (unsigned)key.block.size(), nullptr, nullptr) != 0 ||
        final(alg, out.data() + len, &tail, 0, nullptr, nullptr) != 0) {
      state.SkipWithError("operation failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  VK_DestroyKeyObject(&k);
  VK_DestroyAlgorithmObject(&alg);
}

// Key generation draws a fresh random block each time from one seeded
// sequence, so every run times the same keys.
void VeskaKeyGen(benchmark::State &state) {
  unsigned char e[3] = {0x01, 0x00, 0x01};
  RSAKeyGenParams params = {2048, {e, 3}};
  // The engine takes all its randomness from one block and says how large that must be for a
  // 2048-bit key.
  Bytes random(ALG_RSAKeyGenRandomLen(2048));
  // Set outside the loop, so the sequence restarts with each run but moves on between keys within
  // a run.
  std::uint64_t seed = 0x9e3779b97f4a7c15u;
  for (auto _ : state) {
    int status;
    // A random block that yields no key gives ALG_ERR_RETRY; the next pass draws new bytes and
    // starts over with a new context. Those retries are part of the measured time.
    do {
      for (auto &b : random) {
        seed = seed * 6364136223846793005u + 1442695040888963407u;
        // The top byte is used because the low bits of a generator modulo a power of two repeat
        // quickly; the lowest one merely alternates.
        b = (unsigned char)(seed >> 56);
      }
      A_RSA_KEYGEN_CTX ctx;
      if (ALG_RSAKeyGenInit(&ctx, 0, &params) != 0) state.SkipWithError("init failed");
      RSAPrivateKeyInfo *result = nullptr;
      status = ALG_RSAKeyGen(&ctx, &result, random.data(), nullptr);
      ALG_RSAKeyGenContextDestroy(&ctx);
    } while (status == ALG_ERR_RETRY);
    if (status != 0) state.SkipWithError("key generation failed");
  }
}

void OpenSSLKeyGen(benchmark::State &state) {
  BIGNUM *f4 = BN_new();
  BN_set_word(f4, 65537);
  for (auto _ : state) {
    RSA *rsa = RSA_new();
    // OpenSSL draws from its own random source, so unlike the seeded rows its keys differ from run
    // to run. Success is exactly 1.
    if (RSA_generate_key_ex(rsa, 2048, f4, nullptr) != 1) state.SkipWithError("generation failed");
    RSA_free(rsa);
  }
  BN_free(f4);
}

#ifdef VESKA_BENCH_NETTLE
void NettleKeyGen(benchmark::State &state) {
  knuth_lfib_ctx rnd;
  knuth_lfib_init(&rnd, 29);
  for (auto _ : state) {
    rsa_public_key pub;
    rsa_private_key key;
    rsa_public_key_init(&pub);
    rsa_private_key_init(&key);
    // The exponent must be in place before the call: the final argument, 0, tells Nettle to use
    // pub.e instead of choosing one at random.
    mpz_set_ui(pub.e, 65537);
    if (!rsa_generate_keypair(&pub, &key, &rnd, (nettle_random_func *)knuth_lfib_random, nullptr,
                              nullptr, 2048, 0))
      state.SkipWithError("generation failed");
    rsa_private_key_clear(&key);
    rsa_public_key_clear(&pub);
  }
}
#endif

// Rows RSA/RSA-<bits> <operation>[, public calls]/<implementation>.
int Register() {
  for (int bits : {1024, 2048}) {
    std::string n = "RSA/RSA-" + std::to_string(bits);
    struct Op {
      const char *name;
      int kind;  // 0 private, 1 private blinded, 2 public
    };
    for (Op op : {Op{" private", 0}, Op{" private, blinded", 1}, Op{" public", 2}}) {
      int kind = op.kind;
      std::string row = n + op.name;
      // The lambdas run long after Register has returned, so they capture by value. Kinds 0 and 1
      // double as the blinding flag.
      auto veska = [=](benchmark::State &s) {
        if (kind == 2)
          VeskaPublic(s, bits);
        else
          VeskaPrivate(s, (unsigned)kind, bits);
      };
      auto openssl = [=](benchmark::State &s) {
        if (kind == 2)
          OpenSSLPublic(s, bits);
        else
          OpenSSLPrivate(s, kind == 1, bits);
      };
      benchmark::RegisterBenchmark((row + "/veska").c_str(), veska)->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((row + "/openssl").c_str(), openssl)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark((row + ", public calls/veska").c_str(),
                                   [=](benchmark::State &s) { PublicCall(s, bits, kind); })
          ->Unit(benchmark::kMicrosecond);
      // The same OpenSSL code is registered again under the public-calls name, so "RSA/RSA-1024
      // private, public calls/veska" has a peer to be compared with.
      benchmark::RegisterBenchmark((row + ", public calls/openssl").c_str(), openssl)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::RegisterBenchmark("RSA key generation/RSA-2048/veska", VeskaKeyGen)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("RSA key generation/RSA-2048/openssl", OpenSSLKeyGen)
      ->Unit(benchmark::kMillisecond);
#ifdef VESKA_BENCH_NETTLE
  benchmark::RegisterBenchmark("RSA key generation/RSA-2048/nettle", NettleKeyGen)
      ->Unit(benchmark::kMillisecond);
#endif
  return 0;
}
// Initialising this constant runs Register before main, so the rows exist by the time the
// benchmark runner looks for them.
const int registered = Register();

}  // namespace
