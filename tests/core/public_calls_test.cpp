// Every output-producing public call of every algorithm family, through
// veska.h alone, in one table: a buffer one octet short answers 536 and the
// retry with room gives what a first call with room gives (random objects
// seeded alike, so a 536 that drew random bytes shows); a null length
// pointer answers 548 and moves nothing; a null (destroyed) or foreign
// handle answers 516. Nothing leaks.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "support/dsa_fips_example.h"
#include "support/p192_curve.h"
#include "support/public_chooser.h"
#include "support/t_counting.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Drives a table of output calls through two tests. World builds the keys, ciphertexts and peer
// values once; Rows turns them into entries that split a call in two: prepare brings a new object
// up to the point of output, and call asks for that output and can be repeated on the same object.
// The first test compares a clean run with one that was refused several times before it succeeded.
// The second repeats prepare and call while one allocation after another fails. Rows refer to
// World's data by reference, so a World must outlive its table.
const auto &kChooser = vktest::kPublicChooser;

// Borrows the octets without copying them, so p must outlive the ITEM. The cast only satisfies the
// record's non-const pointer; the inputs are meant to be read.
ITEM Item(const unsigned char *p, unsigned int n) {
  return ITEM{const_cast<unsigned char *>(p), n};
}

// 17 octets, one more than two DES blocks, so padding makes 24 and both the update and the final
// call of a padded cipher have something to put out.
const Bytes kMessage = {'t', 'h', 'i', 'r', 't', 'e', 'e', 'n', ' ',
                        'b', 'y', 't', 'e', 's', ' ', '+', '3'};
const Bytes kOAEPMessage(39, 'o');  // SET OAEP under a 512-bit modulus takes 39 octets
// An X9.31 block for a 512-bit modulus: 6B, 40 octets BB, BA, a SHA-1 hash, 33 CC.
const Bytes kX931Block = [] {
  // Starts as 64 octets of BB; the writes below leave BB at 1 to 40, which gives 1 + 40 + 1 + 20 +
  // 2 = 64. The leading 6B keeps the block, read as a number, below a modulus whose top bit is
  // set.
  Bytes b(64, 0xBB);
  b[0] = 0x6B;
  b[41] = 0xBA;
  // Counting values 42 to 61 stand in for the hash; the raw operation does not look at them.
  for (int i = 42; i < 62; ++i) b[i] = static_cast<unsigned char>(i);
  b[62] = 0x33;
  b[63] = 0xCC;
  return b;
}();
unsigned char kIV[8] = {8, 7, 6, 5, 4, 3, 2, 1};
unsigned char kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const unsigned char kDESKey[8] = {0x13, 0x34, 0x57, 0x79, 0x9b, 0xbc, 0xdf, 0xf1};
// Big-endian 65537.
const unsigned char kExponent[] = {1, 0, 1};
unsigned int kMACLen = 5;
ECParameterRecord kCurve = vktest::p192::Curve();
// Points at kCurve and does not hold it; such records live at file scope so that the pointers stay
// good for as long as the rows use them.
InfoTypeAndInfo kOnCurve = {AI_ECParameters, &kCurve};
InfoTypeAndInfo kWithSHA1 = {AI_SHA1, nullptr};
PBEParams kPBE = {kSalt, 5};
ITEM kIVItem = Item(kIV, 8);
FeedbackCipherParams kDESCBCPad = {"des", nullptr, "cbc", &kIVItem, "pad", nullptr};
SecretSharingParams kThreeShares = {3};
DHKeyAgreeParams kDH = {Item(vktest::fips186::kP, 64), Item(vktest::fips186::kG, 64), 160};

// Keys, and what the decrypting and agreeing rows take as input.
struct World {
  // The two lists own the handles. The named members below and the values returned by Alg and Key
  // are plain copies, which must not be destroyed separately.
  std::vector<VK_ALGORITHM_OBJ> algs;
  std::vector<VK_KEY_OBJ> keys;
  // While allocations are made to fail, a set-up call may fail too: the
  // row's call then answers for it.
  bool failing = false;
  VK_KEY_OBJ des = nullptr, rc4 = nullptr, password = nullptr, rsaPub = nullptr, rsaPriv = nullptr,
             dsaPriv = nullptr, ecPub = nullptr, ecPriv = nullptr;
  // Filled once by the constructor and not changed afterwards, since rows hold references to some
  // of them.
  Bytes desCipher, pbeCipher, rsaCipher, oaepCipher, ecesCipher, dhPeer, ecdhPeer;

  void Expect(int status) {
    if (!failing) {
      EXPECT_EQ(status, 0);
    }
  }
  VK_ALGORITHM_OBJ Alg(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ a = nullptr;
    Expect(VK_CreateAlgorithmObject(&a));
    // Recorded even when creation failed, so that Release sees one entry per call and a handle
    // made before a failing set-up step is still destroyed.
    algs.push_back(a);
    // A null type leaves the object without info.
    if (type != nullptr) Expect(VK_SetAlgorithmInfo(a, type, info));
    return a;
  }
  VK_KEY_OBJ Key() {
    VK_KEY_OBJ k = nullptr;
    Expect(VK_CreateKeyObject(&k));
    keys.push_back(k);
    return k;
  }
  // Destroys the algorithm objects made after the first `keep`.
  void Release(std::size_t keep) {
    // Works by position: with 5 objects and keep = 3, entries 3 and 4 are destroyed and the first
    // three stay valid.
    for (std::size_t i = keep; i < algs.size(); ++i) VK_DestroyAlgorithmObject(&algs[i]);
    algs.resize(keep);
  }
  ~World() {
    // Algorithm objects go before the keys they were initialised with.
    Release(0);
    for (auto &k : keys) VK_DestroyKeyObject(&k);
  }
  // A fresh random object, seeded the same way every time.
  VK_ALGORITHM_OBJ Random() {
    VK_ALGORITHM_OBJ r = Alg(AI_SHA1Random, nullptr);
    const unsigned char seed[] = "public calls";
    Expect(VK_RandomInit(r, kChooser, nullptr));
    // The length includes the closing zero, 13 octets in all. Two objects from here yield the same
    // stream as long as they are asked for the same bytes, and that makes randomised outputs
    // comparable.
    Expect(VK_RandomUpdate(r, seed, sizeof seed, nullptr));
    return r;
  }
  VK_KEY_OBJ Key(VK_KEY_INFO_SELECTOR type, const void *info) {
    VK_KEY_OBJ k = Key();
    Expect(VK_SetKeyInfo(k, type, const_cast<void *>(info)));
    return k;
  }
  // Returns the keys through pointers because ASSERT_ macros need a void function. A failed
  // assertion leaves only this helper, so the constructor carries on with whatever keys were set.
  void KeyPair(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ *pub,
               VK_KEY_OBJ *priv) {
    VK_ALGORITHM_OBJ gen = Alg(type, info);
    ASSERT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
    *pub = Key();
    *priv = Key();
    ASSERT_EQ(VK_GenerateKeypair(gen, *pub, *priv, Random(), nullptr), 0);
  }
  // The whole message through a cipher object.
  Bytes Crypt(VK_ALGORITHM_INFO_SELECTOR type, const void *info, VK_KEY_OBJ key, const Bytes &in) {
    VK_ALGORITHM_OBJ a = Alg(type, info), random = Random();
    // The slack of 256 covers padding and whole-block outputs: the 17-octet message becomes 64
    // octets under the 512-bit RSA key.
    Bytes out(in.size() + 256);
    unsigned int len = 0, last = 0;
    EXPECT_EQ(VK_EncryptInit(a, key, kChooser, nullptr), 0);
    EXPECT_EQ(VK_EncryptUpdate(a, out.data(), &len, (unsigned)out.size(), in.data(),
                               (unsigned)in.size(), random, nullptr),
              0);
    // Final writes behind what the update produced and gets only the room that is left, so the two
    // lengths add up to the ciphertext.
    EXPECT_EQ(
        VK_EncryptFinal(a, out.data() + len, &last, (unsigned)out.size() - len, random, nullptr),
        0);
    out.resize(len + last);
    return out;
  }
  // Plays the other party of an agreement. Only its public value is kept, so the phase 2 rows
  // check that two runs agree with each other, not that both parties reach the same secret.
  Bytes Phase1(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ a = Alg(type, info);
    Bytes out(256);
    unsigned int len = 0;
    EXPECT_EQ(VK_KeyAgreeInit(a, nullptr, kChooser, nullptr), 0);
    EXPECT_EQ(VK_KeyAgreePhase1(a, out.data(), &len, 256, Random(), nullptr), 0);
    out.resize(len);
    return out;
  }

  // Order matters: keys come first, because the ciphertexts below are made with them. failing is
  // still false here, so a set-up error is reported at once.
  World() {
    des = Key(KI_8Byte, kDESKey);
    // The password is the first six octets of the message.
    ITEM rc4Key = Item(kDESKey, 8), pw = Item(kMessage.data(), 6);
    rc4 = Key(KI_Item, &rc4Key);
    password = Key(KI_Item, &pw);
    RSAKeyGenParams rsa = {512, Item(kExponent, 3)};
    KeyPair(AI_RSAKeyGen, &rsa, &rsaPub, &rsaPriv);
    KeyPair(AI_ECKeyGen, &kOnCurve, &ecPub, &ecPriv);
    using namespace vktest::fips186;
    DSAKeyInfo dsa = {Item(kX, 20), Item(kP, 64), Item(kQ, 20), Item(kG, 64)};
    dsaPriv = Key(KI_DSAPrivate, &dsa);
    // Input for the decrypt rows, made with the same IV that those rows set, without which the
    // first block would not decrypt to the message.
    desCipher = Crypt(AI_DES_CBCPadIV8, kIV, des, kMessage);
    pbeCipher = Crypt(AI_MD5WithDES_CBCPad, &kPBE, password, kMessage);
    rsaCipher = Crypt(AI_PKCS_RSAPublic, nullptr, rsaPub, kMessage);
    oaepCipher = Crypt(AI_SET_OAEP_RSAPublic, nullptr, rsaPub, kOAEPMessage);
    ecesCipher = Crypt(AI_EC_ES, nullptr, ecPub, kMessage);
    dhPeer = Phase1(AI_DHKeyAgree, &kDH);
    ecdhPeer = Phase1(AI_EC_DHKeyAgree, &kOnCurve);
  }
};

using Output = std::function<int(VK_ALGORITHM_OBJ, unsigned char *, unsigned int *, unsigned int,
                                 VK_ALGORITHM_OBJ)>;

// One output call under test. Two objects prepared from equally seeded random objects must give
// equal output, and a refused call must leave the object able to answer the next one.
struct Row {
  const char *name;
  // An object ready for the call: info set, Init run, input fed.
  std::function<VK_ALGORITHM_OBJ(World &, VK_ALGORITHM_OBJ random)> prepare;
  // The unsigned int is the room offered; the last argument is the random object that prepare also
  // received.
  Output call;
  // The answer to a room one octet short: 536, but for the table builder,
  // whose engine ends a short build with its data code.
  int shortCode = VK_ERR_OUTPUT_LEN;
};

// Takes the Init call as a pointer, since the encrypt, decrypt, digest, sign and key agreement
// Inits share one signature. The object is returned even if Init failed during an allocation
// failure run, and the output call then has to report it.
VK_ALGORITHM_OBJ Ready(World &w, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
                       int (*init)(VK_ALGORITHM_OBJ, VK_KEY_OBJ, AlgorithmChooser,
                                   SurrenderContext *),
                       VK_KEY_OBJ key) {
  VK_ALGORITHM_OBJ a = w.Alg(type, info);
  w.Expect(init(a, key, kChooser, nullptr));
  return a;
}
// Ready, then the input through the family's collecting update.
VK_ALGORITHM_OBJ Fed(World &w, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
                     int (*init)(VK_ALGORITHM_OBJ, VK_KEY_OBJ, AlgorithmChooser,
                                 SurrenderContext *),
                     VK_KEY_OBJ key, const Bytes &in, VK_ALGORITHM_OBJ random) {
  VK_ALGORITHM_OBJ a = Ready(w, type, info, init, key);
  // What the update puts out is thrown away; the row compares only what the final call adds. Of
  // the 17-octet message under DES-CBC, 16 octets pass here and the last one waits for the final
  // block.
  unsigned char out[256];
  unsigned int len = 0;
  const unsigned int n = static_cast<unsigned int>(in.size());
  // Picks the update that matches the Init by comparing function pointers. Whatever is not digest,
  // sign or encrypt falls through to decrypt, so a key agreement Init must not be passed in.
  int status = init == VK_DigestInit ? VK_DigestUpdate(a, in.data(), n, nullptr)
               : init == VK_SignInit ? VK_SignUpdate(a, in.data(), n, nullptr)
               : init == VK_EncryptInit
                   ? VK_EncryptUpdate(a, out, &len, sizeof out, in.data(), n, random, nullptr)
                   : VK_DecryptUpdate(a, out, &len, sizeof out, in.data(), n, random, nullptr);
  w.Expect(status);
  return a;
}

// The wrappers from here on give the library's calls the one shape of Output; this one drops the
// random object, which a digest has no use for.
int DigestFinal(VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
                VK_ALGORITHM_OBJ) {
  return VK_DigestFinal(a, o, l, m, nullptr);
}
int EncryptFinal(VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
                 VK_ALGORITHM_OBJ r) {
  return VK_EncryptFinal(a, o, l, m, r, nullptr);
}
int DecryptFinal(VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
                 VK_ALGORITHM_OBJ r) {
  return VK_DecryptFinal(a, o, l, m, r, nullptr);
}
int SignFinal(VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
              VK_ALGORITHM_OBJ r) {
  return VK_SignFinal(a, o, l, m, r, nullptr);
}
int Phase1(VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
           VK_ALGORITHM_OBJ r) {
  return VK_KeyAgreePhase1(a, o, l, m, r, nullptr);
}
// Takes a pointer to member and looks the peer value up at call time in the captured World, so
// nothing is copied.
Output Phase2(Bytes World::*peer, World &w) {
  return [&w, peer](VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
                    VK_ALGORITHM_OBJ) {
    const Bytes &p = w.*peer;
    return VK_KeyAgreePhase2(a, o, l, m, p.data(), static_cast<unsigned int>(p.size()), nullptr);
  };
}
// Captures the input by reference: pass something that outlives the row, such as a file-scope
// constant, a static or a member of World, never a temporary.
Output EncryptUpdate(const Bytes &in) {
  return [&in](VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
               VK_ALGORITHM_OBJ r) {
    return VK_EncryptUpdate(a, o, l, m, in.data(), static_cast<unsigned int>(in.size()), r,
                            nullptr);
  };
}

// An agreement object past its phase 1, ready for phase 2.
std::function<VK_ALGORITHM_OBJ(World &, VK_ALGORITHM_OBJ)> AfterPhase1(
    VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
  return [type, info](World &w, VK_ALGORITHM_OBJ random) {
    VK_ALGORITHM_OBJ a = Ready(w, type, info, VK_KeyAgreeInit, nullptr);
    unsigned char mine[256];
    unsigned int len = 0;
    // The public value is dropped, but the call has to run, as it settles the private value that
    // phase 2 uses. Equal seeds give equal private values, so repeated runs reach the same secret.
    w.Expect(VK_KeyAgreePhase1(a, mine, &len, sizeof mine, random, nullptr));
    return a;
  };
}

Output DecryptUpdate(const Bytes &in) {
  return [&in](VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m,
               VK_ALGORITHM_OBJ r) {
    return VK_DecryptUpdate(a, o, l, m, in.data(), static_cast<unsigned int>(in.size()), r,
                            nullptr);
  };
}

std::vector<Row> Rows(World &w) {
  // Static for two reasons: the capture-free lambdas below can name hash only if it is static, and
  // EncryptUpdate keeps a reference to secret after this function returns. hash has the 20 octets
  // of a SHA-1 result.
  static const Bytes hash(20, 0x5a), secret(kMessage.begin(), kMessage.begin() + 10);
  return {
      {"SHA-1",
       [](World &w, auto) {
         return Fed(w, AI_SHA1, nullptr, VK_DigestInit, nullptr, kMessage, nullptr);
       },
       DigestFinal},
      {"MAC",
       [](World &w, auto) {
         return Fed(w, AI_MAC, &kMACLen, VK_DigestInit, nullptr, kMessage, nullptr);
       },
       DigestFinal},
      {"RC4 update",
       [](World &w, auto) { return Ready(w, AI_RC4, nullptr, VK_EncryptInit, w.rc4); },
       EncryptUpdate(kMessage)},
      {"sharing update",
       [](World &w, auto) {
         return Ready(w, AI_VSSecretSharing, &kThreeShares, VK_EncryptInit, nullptr);
       },
       EncryptUpdate(secret)},
      {"DES-CBC pad encrypt update",
       [](World &w, auto) { return Ready(w, AI_DES_CBCPadIV8, kIV, VK_EncryptInit, w.des); },
       EncryptUpdate(kMessage)},
      {"DES-CBC pad decrypt update",
       [](World &w, auto) { return Ready(w, AI_DES_CBCPadIV8, kIV, VK_DecryptInit, w.des); },
       DecryptUpdate(w.desCipher)},
      {"feedback cipher update",
       [](World &w, auto) {
         return Ready(w, AI_FeedbackCipher, &kDESCBCPad, VK_EncryptInit, w.des);
       },
       EncryptUpdate(kMessage)},
      {"DES-CBC pad encrypt",
       [](World &w, auto r) {
         // The same cipher also has an update row above; here the update is mere preparation and
         // the final padded block, 8 octets, is the output under test.
         return Fed(w, AI_DES_CBCPadIV8, kIV, VK_EncryptInit, w.des, kMessage, r);
       },
       EncryptFinal},
      {"DES-CBC pad decrypt",
       [](World &w, auto r) {
         // Of 24 ciphertext octets the last block is held back until final, since it may be
         // padding, and yields a single octet. One octet short then means a room of 0.
         return Fed(w, AI_DES_CBCPadIV8, kIV, VK_DecryptInit, w.des, w.desCipher, r);
       },
       DecryptFinal},
      {"feedback cipher pad",
       [](World &w, auto r) {
         return Fed(w, AI_FeedbackCipher, &kDESCBCPad, VK_EncryptInit, w.des, kMessage, r);
       },
       EncryptFinal},
      {"PBE encrypt",
       [](World &w, auto r) {
         return Fed(w, AI_MD5WithDES_CBCPad, &kPBE, VK_EncryptInit, w.password, kMessage, r);
       },
       EncryptFinal},
      {"PBE decrypt",
       [](World &w, auto r) {
         return Fed(w, AI_MD5WithDES_CBCPad, &kPBE, VK_DecryptInit, w.password, w.pbeCipher, r);
       },
       DecryptFinal},
      {"PKCS #1 encrypt",
       [](World &w, auto r) {
         // PKCS #1 fills the 64-octet block with 64 - 3 - 17 = 44 random octets, so the retry
         // matches only if the refused calls left the random stream where it was.
         return Fed(w, AI_PKCS_RSAPublic, nullptr, VK_EncryptInit, w.rsaPub, kMessage, r);
       },
       EncryptFinal},
      {"PKCS #1 decrypt",
       [](World &w, auto r) {
         return Fed(w, AI_PKCS_RSAPrivate, nullptr, VK_DecryptInit, w.rsaPriv, w.rsaCipher, r);
       },
       DecryptFinal},
      {"raw RSA public",
       [](World &w, auto) { return Ready(w, AI_RSAPublic, nullptr, VK_EncryptInit, w.rsaPub); },
       EncryptUpdate(w.rsaCipher)},
      {"raw RSA private",
       [](World &w, auto) { return Ready(w, AI_RSAPrivate, nullptr, VK_DecryptInit, w.rsaPriv); },
       DecryptUpdate(w.rsaCipher)},
      {"X9.31 signature",
       [](World &w, auto) { return Ready(w, AI_RSASignX931, nullptr, VK_EncryptInit, w.rsaPriv); },
       EncryptUpdate(kX931Block)},
      {"SET OAEP encrypt",
       [](World &w, auto r) {
         return Fed(w, AI_SET_OAEP_RSAPublic, nullptr, VK_EncryptInit, w.rsaPub, kOAEPMessage, r);
       },
       EncryptFinal},
      {"SET OAEP decrypt",
       [](World &w, auto r) {
         return Fed(w, AI_SET_OAEP_RSAPrivate, nullptr, VK_DecryptInit, w.rsaPriv, w.oaepCipher, r);
       },
       DecryptFinal},
      {"EC encryption",
       [](World &w, auto r) {
         return Fed(w, AI_EC_ES, nullptr, VK_EncryptInit, w.ecPub, kMessage, r);
       },
       EncryptFinal},
      {"EC decryption",
       [](World &w, auto r) {
         return Fed(w, AI_EC_ES, nullptr, VK_DecryptInit, w.ecPriv, w.ecesCipher, r);
       },
       DecryptFinal},
      {"MD5 with RSA",
       [](World &w, auto) {
         return Fed(w, AI_MD5WithRSAEncryption, nullptr, VK_SignInit, w.rsaPriv, kMessage, nullptr);
       },
       SignFinal},
      {"DSA with SHA-1",
       [](World &w, auto) {
         // A DSA signature depends on a fresh random number, drawn here from the random object
         // given to SignFinal; equal seeds are what make two signatures comparable.
         return Fed(w, AI_DSAWithSHA1, nullptr, VK_SignInit, w.dsaPriv, kMessage, nullptr);
       },
       SignFinal},
      {"raw DSA",
       [](World &w, auto) {
         // Raw DSA signs a ready-made hash, so the 20 octets go in instead of the message.
         return Fed(w, AI_DSA, nullptr, VK_SignInit, w.dsaPriv, hash, nullptr);
       },
       SignFinal},
      {"raw EC-DSA",
       [](World &w, auto) {
         return Fed(w, AI_EC_DSA, nullptr, VK_SignInit, w.ecPriv, hash, nullptr);
       },
       SignFinal},
      {"EC-DSA with SHA-1",
       [](World &w, auto) {
         // The info names the digest to combine with EC-DSA; the curve comes with the key.
         return Fed(w, AI_EC_DSAWithDigest, &kWithSHA1, VK_SignInit, w.ecPriv, kMessage, nullptr);
       },
       SignFinal},
      {"DH phase 1",
       [](World &w, auto) { return Ready(w, AI_DHKeyAgree, &kDH, VK_KeyAgreeInit, nullptr); },
       Phase1},
      {"DH phase 2", AfterPhase1(AI_DHKeyAgree, &kDH), Phase2(&World::dhPeer, w)},
      {"EC DH phase 1",
       [](World &w, auto) {
         return Ready(w, AI_EC_DHKeyAgree, &kOnCurve, VK_KeyAgreeInit, nullptr);
       },
       Phase1},
      {"EC DH phase 2", AfterPhase1(AI_EC_DHKeyAgree, &kOnCurve), Phase2(&World::ecdhPeer, w)},
      {"EC table",
       [](World &w, auto) {
         VK_ALGORITHM_OBJ a = w.Alg(AI_ECBuildAcceleratorTable, &kOnCurve);
         unsigned int size = 0;
         w.Expect(VK_BuildTableInit(a, kChooser, nullptr));
         // The answer is dropped: the test offers its own room of 65536 octets and learns the
         // length from the build itself.
         w.Expect(VK_BuildTableGetBufSize(a, &size, nullptr));
         return a;
       },
       [](VK_ALGORITHM_OBJ a, unsigned char *o, unsigned int *l, unsigned int m, VK_ALGORITHM_OBJ) {
         return VK_BuildTableFinal(a, o, l, m, nullptr);
       },
       VK_ERR_INPUT_FORMAT},
  };
}

}  // namespace

TEST(PublicCalls, ShortBuffersNullLengthsAndBadHandles) {
  const long baseline = vktest::LiveBlocks();
  {
    // Lives in an inner block so that its destructor has run before the live blocks are counted.
    World w;
    VK_KEY_OBJ foreignKey = w.Key();
    // A live object of the wrong kind: the call must tell it from an algorithm object by looking
    // at it, as the pointer itself is neither null nor stale.
    auto foreign = reinterpret_cast<VK_ALGORITHM_OBJ>(foreignKey);
    for (const Row &row : Rows(w)) {
      SCOPED_TRACE(row.name);
      constexpr unsigned int kRoom = 1 << 16;  // an EC table is the longest output
      std::vector<unsigned char> first(kRoom), retry(kRoom);
      unsigned int firstLen = 0, len = 0;
      VK_ALGORITHM_OBJ random = w.Random();
      ASSERT_EQ(row.call(row.prepare(w, random), first.data(), &firstLen, kRoom, random), 0);
      // Also guards the subtraction below: with a length of 0, firstLen - 1 would wrap round to a
      // huge room.
      ASSERT_GT(firstLen, 0u);
      first.resize(firstLen);

      // Starts the stream over; reusing the first random object would continue behind the bytes
      // already drawn and change randomised outputs.
      random = w.Random();
      VK_ALGORITHM_OBJ a = row.prepare(w, random);
      // This refusal and the ones after it hit the same object, and no Init or input is repeated
      // before the successful call, so a refusal that consumed state would show in the comparison.
      EXPECT_EQ(row.call(a, retry.data(), nullptr, kRoom, random), VK_ERR_NULL_DATA);
      // A null output with room is refused (EC-DSA with a digest takes it as
      // a buffer too small) and moves nothing either.
      int nullOut = row.call(a, nullptr, &len, kRoom, random);
      EXPECT_TRUE(nullOut == VK_ERR_NULL_DATA || nullOut == VK_ERR_OUTPUT_LEN) << nullOut;
      EXPECT_EQ(row.call(a, retry.data(), &len, firstLen - 1, random), row.shortCode);
      ASSERT_EQ(row.call(a, retry.data(), &len, kRoom, random), 0);
      retry.resize(len);
      EXPECT_EQ(retry, first);

      VK_ALGORITHM_OBJ destroyed = nullptr;  // what VK_DestroyAlgorithmObject leaves
      EXPECT_EQ(row.call(destroyed, retry.data(), &len, kRoom, random), VK_ERR_ALGORITHM_OBJ);
      EXPECT_EQ(row.call(foreign, retry.data(), &len, kRoom, random), VK_ERR_ALGORITHM_OBJ);
    }
  }
  EXPECT_EQ(vktest::LiveBlocks(), baseline);
}

// A failed allocation anywhere on the way, from making the object to its
// output, ends in a public code and leaves no block behind. (The table
// builder allocates thousands of times: its first 300 are tried.)
TEST(PublicCalls, FailedAllocationsLeaveNothingBehind) {
  constexpr long kMaxFailures = 300;
  // Built before failures start, so its keys and ciphertexts are sound and serve every row.
  World w;
  for (const Row &row : Rows(w)) {
    SCOPED_TRACE(row.name);
    std::vector<unsigned char> out(1 << 16);
    long failures = vktest::ForEachFailingAllocation(
        [&](long k) {
          // Marks where this pass begins; Release then destroys only the objects the pass made and
          // leaves World's own.
          const std::size_t keep = w.algs.size();
          // Both counts are taken with World alive, so its blocks belong to the baseline.
          const long live = vktest::LiveBlocks(), before = vktest::Allocations();
          w.failing = true;
          VK_ALGORITHM_OBJ random = w.Random();
          unsigned int len = 0;
          // prepare may hand over an object whose set-up failed, or a null handle; the output call
          // must turn either into a public code.
          int status = row.call(row.prepare(w, random), out.data(), &len, 1 << 16, random);
          w.failing = false;
          w.Release(keep);
          EXPECT_TRUE(status == 0 || status >= 512) << "allocation " << k << ": " << status;
          EXPECT_EQ(vktest::LiveBlocks(), live) << "allocation " << k;
          // k counts from zero. If the road takes 5 allocations, passes 0 to 4 each lose one, and
          // pass 5 finds 5 >= 5, must succeed and ends the loop.
          if (k >= vktest::Allocations() - before) {  // nothing failed: the whole road is covered
            EXPECT_EQ(status, 0);
            return true;
          }
          return false;
        },
        kMaxFailures);
    // Catches a row that never came to a failing allocation and so would have tested nothing.
    EXPECT_GT(failures, 0);
  }
}

TEST(PublicCalls, DigestInfoEncoding) {
  const unsigned char md5Id[] = {0x30, 0x0c, 0x06, 0x08, 0x2a, 0x86, 0x48,
                                 0x86, 0xf7, 0x0d, 0x02, 0x05, 0x05, 0x00};
  const ITEM id = Item(md5Id, sizeof md5Id);
  unsigned char digest[16] = {}, out[64], again[64];
  unsigned int len = 0, needed = 0;
  // Sets the reference length: 14 octets of identifier, 2 + 16 for the digest and 2 for the outer
  // header make 34, so the short call below offers 33.
  ASSERT_EQ(VK_EncodeDigestInfo(out, &needed, sizeof out, &id, digest, 16), 0);
  EXPECT_EQ(VK_EncodeDigestInfo(again, nullptr, sizeof again, &id, digest, 16), VK_ERR_NULL_DATA);
  EXPECT_EQ(VK_EncodeDigestInfo(again, &len, needed - 1, &id, digest, 16), VK_ERR_OUTPUT_LEN);
  ASSERT_EQ(VK_EncodeDigestInfo(again, &len, sizeof again, &id, digest, 16), 0);
  // Compares only the written octets; the rest of both arrays is uninitialised.
  EXPECT_EQ(Bytes(again, again + len), Bytes(out, out + needed));
}
