// Several threads, each on objects of its own, run every algorithm family
// through the public calls for a fixed number of rounds and check each
// result against OpenSSL. Built with ThreadSanitizer (the tsan preset), a
// report means state the library shares behind the caller's back. Worker
// threads only record what went wrong; the main thread asserts.
#include <gtest/gtest.h>
#include <openssl/des.h>
#include <openssl/dsa.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/md5.h>
#include <openssl/objects.h>
#include <openssl/rc4.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/ec_oracle.h"
#include "veska.h"

namespace {

using Bytes = std::vector<unsigned char>;
using ectest::BnBytes;
using ectest::Item;

constexpr int kThreads = 4;
constexpr int kRounds = 3;

// clang-format off
const AlgorithmMethod *const kChooser[] = {
    &AM_MD5, &AM_SHA, &AM_SHA_RANDOM, &AM_RC4_ENCRYPT, &AM_DES_CBC_ENCRYPT, &AM_DES_CBC_DECRYPT,
    &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT, &AM_RSA_CRT_ENCRYPT, &AM_RSA_CRT_DECRYPT,
    &AM_DSA_SIGN, &AM_DSA_VERIFY,
    &AM_ECFP_DSA_SIGN, &AM_ECF2POLY_DSA_SIGN, &AM_ECFP_DSA_VERIFY, &AM_ECF2POLY_DSA_VERIFY,
    &AM_ECFP_DH_KEY_AGREE, &AM_ECF2POLY_DH_KEY_AGREE, nullptr};
// clang-format on

// The keys every thread sets into key objects of its own, made once by
// OpenSSL before the threads start and only read after.
struct Shared {
  // Owned here and freed in the destructor. The OpenSSL objects stay beside the extracted numbers
  // because the workers verify and decrypt with them.
  RSA *rsa = RSA_new();
  DSA *dsa = DSA_new();
  Bytes n, e, d, p, q, dp, dq, qinv;
  Bytes dsaP, dsaQ, dsaG, dsaX;
  Shared() {
    BIGNUM *f4 = BN_new();
    BN_set_word(f4, RSA_F4);
    // A 1024-bit modulus makes signatures and encrypted blocks 128 bytes, the size of the buffers
    // in Worker::Rsa; change both together.
    RSA_generate_key_ex(rsa, 1024, f4, nullptr);
    BN_free(f4);
    n = BnBytes(RSA_get0_n(rsa));
    e = BnBytes(RSA_get0_e(rsa));
    d = BnBytes(RSA_get0_d(rsa));
    p = BnBytes(RSA_get0_p(rsa));
    q = BnBytes(RSA_get0_q(rsa));
    dp = BnBytes(RSA_get0_dmp1(rsa));
    dq = BnBytes(RSA_get0_dmq1(rsa));
    qinv = BnBytes(RSA_get0_iqmp(rsa));
    DSA_generate_parameters_ex(dsa, 1024, nullptr, 0, nullptr, nullptr, nullptr);
    DSA_generate_key(dsa);
    dsaP = BnBytes(DSA_get0_p(dsa));
    dsaQ = BnBytes(DSA_get0_q(dsa));
    dsaG = BnBytes(DSA_get0_g(dsa));
    dsaX = BnBytes(DSA_get0_priv_key(dsa));
  }
  ~Shared() {
    RSA_free(rsa);
    DSA_free(dsa);
  }
};

// One thread's work: its own objects for every call, its own failures.
class Worker {
 public:
  // Keeps references only, so the Shared keys and both curves must outlive the thread that runs
  // this worker.
  Worker(Shared &shared, ectest::Curve &prime, ectest::Curve &binary, int id)
      : s_(shared), prime_(prime), binary_(binary), id_(id) {}

  void Run() {
    for (int round = 0; round < kRounds; ++round) {
      std::string text = "thread " + std::to_string(id_) + " round " + std::to_string(round);
      Bytes message(text.begin(), text.end());
      // Makes the length vary with thread and round. Thread 2 in round 1 starts from 16 bytes of
      // text and gains 14 + 13, giving 43 bytes; over all threads and rounds the length runs from
      // 16 to 63, so the DES padding and the digest padding meet different cases.
      message.resize(message.size() + (unsigned)(id_ * 7 + round * 13), (unsigned char)id_);
      Digests(message);
      Ciphers(message);
      Rsa(message);
      Dsa(message);
      Ec(prime_, message);
      Ec(binary_, message);
    }
  }
  // Written by the worker's own thread without a lock; the main thread may read it only after
  // joining that thread.
  std::vector<std::string> failures;

 private:
  void Fail(const std::string &what, int status = 0) {
    failures.push_back(what + " (status " + std::to_string(status) + ")");
  }
  // Runs call and records a failure unless it answers 0.
  bool Ok(const char *what, int status) {
    // The result lets callers chain steps with &&, so the first failing call is recorded and the
    // steps that depend on it are skipped.
    if (status != 0) Fail(what, status);
    return status == 0;
  }

  // The caller destroys the returned object, also when a step here failed, as the handle is handed
  // back either way.
  VK_ALGORITHM_OBJ Random() {
    VK_ALGORITHM_OBJ r = nullptr;
    unsigned char seed[32];
    // Each thread seeds with a byte of its own: thread 0 uses thirty-two bytes of 1, thread 3
    // thirty-two bytes of 4.
    std::memset(seed, id_ + 1, sizeof seed);
    if (Ok("random create", VK_CreateAlgorithmObject(&r)) &&
        Ok("random info", VK_SetAlgorithmInfo(r, AI_SHA1Random, nullptr)) &&
        Ok("random init", VK_RandomInit(r, kChooser, nullptr)))
      Ok("random seed", VK_RandomUpdate(r, seed, sizeof seed, nullptr));
    return r;
  }

  Bytes Digest(VK_ALGORITHM_INFO_SELECTOR type, const Bytes &m) {
    VK_ALGORITHM_OBJ a = nullptr;
    // Twenty bytes hold the longer of the two digests, SHA-1; MD5 fills 16 of them.
    Bytes out(20);
    unsigned int len = 0;
    if (Ok("digest create", VK_CreateAlgorithmObject(&a)) &&
        Ok("digest info", VK_SetAlgorithmInfo(a, type, nullptr)) &&
        Ok("digest init", VK_DigestInit(a, nullptr, kChooser, nullptr)) &&
        Ok("digest update", VK_DigestUpdate(a, m.data(), (unsigned)m.size(), nullptr)))
      Ok("digest final", VK_DigestFinal(a, out.data(), &len, (unsigned)out.size(), nullptr));
    VK_DestroyAlgorithmObject(&a);
    // Cutting to the reported length makes the caller's vector comparison check the length as well
    // as the bytes. If a step before the final one fails, len is still 0 and the empty result is
    // reported as a mismatch too.
    out.resize(len);
    return out;
  }

  void Digests(const Bytes &m) {
    Bytes md5(MD5_DIGEST_LENGTH), sha1(SHA_DIGEST_LENGTH);
    MD5(m.data(), m.size(), md5.data());
    SHA1(m.data(), m.size(), sha1.data());
    if (Digest(AI_MD5, m) != md5) Fail("MD5 differs from OpenSSL");
    if (Digest(AI_SHA1, m) != sha1) Fail("SHA-1 differs from OpenSSL");
  }

  void Ciphers(const Bytes &m) {
    // RC4 against OpenSSL's.
    unsigned char rc4Key[16];
    std::memset(rc4Key, 0x40 + id_, sizeof rc4Key);
    ITEM keyItem = {rc4Key, sizeof rc4Key};
    Bytes ours(m.size()), theirs(m.size());
    RC4_KEY rk;
    RC4_set_key(&rk, sizeof rc4Key, rc4Key);
    RC4(&rk, m.size(), m.data(), theirs.data());
    VK_ALGORITHM_OBJ a = nullptr;
    VK_KEY_OBJ k = nullptr;
    unsigned int len = 0, last = 0;
    // The comparison comes last in the chain, so a mismatch is reported only when every call
    // succeeded. RC4 is a stream cipher with no partial block to hold back, which is why the final
    // call gets no output room.
    if (Ok("rc4 create", VK_CreateAlgorithmObject(&a)) && Ok("rc4 key", VK_CreateKeyObject(&k)) &&
        Ok("rc4 key info", VK_SetKeyInfo(k, KI_Item, &keyItem)) &&
        Ok("rc4 info", VK_SetAlgorithmInfo(a, AI_RC4, nullptr)) &&
        Ok("rc4 init", VK_EncryptInit(a, k, kChooser, nullptr)) &&
        Ok("rc4 update", VK_EncryptUpdate(a, ours.data(), &len, (unsigned)ours.size(), m.data(),
                                          (unsigned)m.size(), nullptr, nullptr)) &&
        Ok("rc4 final", VK_EncryptFinal(a, nullptr, &last, 0, nullptr, nullptr)) && ours != theirs)
      Fail("RC4 differs from OpenSSL");
    VK_DestroyAlgorithmObject(&a);
    VK_DestroyKeyObject(&k);

    // DES-CBC with padding against OpenSSL's DES-CBC over the padded text.
    DES_cblock desKey = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    // The last octet is the thread's id, so equal text would still encrypt differently from thread
    // to thread.
    unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, (unsigned char)id_};
    Bytes padded = m;
    // Padding always adds 1 to 8 bytes, each holding the number added. A 43-byte message grows to
    // (43 / 8 + 1) * 8 = 48 bytes with five bytes of 5; a 16-byte one gains a whole block of
    // eights.
    padded.resize((m.size() / 8 + 1) * 8, (unsigned char)(8 - m.size() % 8));
    theirs.assign(padded.size(), 0);
    DES_key_schedule ks;
    DES_set_key_unchecked(&desKey, &ks);
    DES_cblock chain;
    // DES_ncbc_encrypt overwrites the chaining value it is given, so it works on a copy and iv
    // stays intact for the library's run below.
    std::memcpy(chain, iv, 8);
    DES_ncbc_encrypt(padded.data(), theirs.data(), (long)padded.size(), &ks, &chain, DES_ENCRYPT);
    // One block more than the padded text needs; the surplus is cut off once the real length is
    // known.
    ours.assign(padded.size() + 8, 0);
    if (Ok("des create", VK_CreateAlgorithmObject(&a)) && Ok("des key", VK_CreateKeyObject(&k)) &&
        Ok("des key info", VK_SetKeyInfo(k, KI_DES8, desKey)) &&
        Ok("des info", VK_SetAlgorithmInfo(a, AI_DES_CBCPadIV8, iv)) &&
        Ok("des init", VK_EncryptInit(a, k, kChooser, nullptr)) &&
        Ok("des update", VK_EncryptUpdate(a, ours.data(), &len, (unsigned)ours.size(), m.data(),
                                          (unsigned)m.size(), nullptr, nullptr)) &&
        Ok("des final", VK_EncryptFinal(a, ours.data() + len, &last, (unsigned)ours.size() - len,
                                        nullptr, nullptr))) {
      // The update call may keep back an incomplete block, which the final call pads and writes
      // after the first len bytes. Only the sum of both lengths is the size of the ciphertext.
      ours.resize(len + last);
      if (ours != theirs) Fail("DES-CBC differs from OpenSSL");
    }
    VK_DestroyAlgorithmObject(&a);
    VK_DestroyKeyObject(&k);
  }

  // MD5 with RSA signed here and verified by OpenSSL; PKCS #1 encryption
  // here, decryption by OpenSSL.
  void Rsa(const Bytes &m) {
    RSAPrivateKeyInfo priv = {Item(s_.n), Item(s_.e),  Item(s_.d),  Item(s_.p),
                              Item(s_.q), Item(s_.dp), Item(s_.dq), Item(s_.qinv)};
    RSAPublicKeyInfo pub = {Item(s_.n), Item(s_.e)};
    VK_ALGORITHM_OBJ random = Random(), a = nullptr, b = nullptr;
    VK_KEY_OBJ privateKey = nullptr, publicKey = nullptr;
    Bytes sig(128), block(128), plain(128), in = m;
    // Brings each message to exactly 40 bytes: a 16-byte one gains 24 filler bytes, a 43-byte one
    // loses its last 3. PKCS #1 encryption padding takes at least 11 bytes, so a 128-byte block
    // has room for at most 117.
    in.resize(40, 0x2A);
    unsigned int len = 0, last = 0;
    if (Ok("rsa key", VK_CreateKeyObject(&privateKey)) &&
        Ok("rsa key info", VK_SetKeyInfo(privateKey, KI_PKCS_RSAPrivate, &priv)) &&
        Ok("rsa sign create", VK_CreateAlgorithmObject(&a)) &&
        Ok("rsa sign info", VK_SetAlgorithmInfo(a, AI_MD5WithRSAEncryption, nullptr)) &&
        Ok("rsa sign init", VK_SignInit(a, privateKey, kChooser, nullptr)) &&
        Ok("rsa sign update", VK_SignUpdate(a, m.data(), (unsigned)m.size(), nullptr)) &&
        Ok("rsa sign final",
           VK_SignFinal(a, sig.data(), &len, (unsigned)sig.size(), random, nullptr))) {
      unsigned char md5[MD5_DIGEST_LENGTH];
      MD5(m.data(), m.size(), md5);
      // RSA_verify expects the digest, not the message, and only a result of 1 means the signature
      // holds.
      if (RSA_verify(NID_md5, md5, sizeof md5, sig.data(), len, s_.rsa) != 1)
        Fail("OpenSSL rejects the MD5 with RSA signature");
    }
    // Runs even when signing failed, since it uses objects of its own; len and last are reused for
    // the two parts of the encrypted block.
    if (Ok("rsa public key", VK_CreateKeyObject(&publicKey)) &&
        Ok("rsa public key info", VK_SetKeyInfo(publicKey, KI_RSAPublic, &pub)) &&
        Ok("rsa encrypt create", VK_CreateAlgorithmObject(&b)) &&
        Ok("rsa encrypt info", VK_SetAlgorithmInfo(b, AI_PKCS_RSAPublic, nullptr)) &&
        Ok("rsa encrypt init", VK_EncryptInit(b, publicKey, kChooser, nullptr)) &&
        Ok("rsa encrypt update",
           VK_EncryptUpdate(b, block.data(), &len, (unsigned)block.size(), in.data(),
                            (unsigned)in.size(), random, nullptr)) &&
        Ok("rsa encrypt final", VK_EncryptFinal(b, block.data() + len, &last,
                                                (unsigned)block.size() - len, random, nullptr))) {
      // The encryption padding is random, so the block cannot be compared with one made by
      // OpenSSL; decrypting it is what proves it right.
      int n = RSA_private_decrypt((int)(len + last), block.data(), plain.data(), s_.rsa,
                                  RSA_PKCS1_PADDING);
      // A failed decryption returns -1, so the length test must come before the byte comparison.
      if (n != (int)in.size() || std::memcmp(plain.data(), in.data(), in.size()) != 0)
        Fail("OpenSSL does not decrypt the PKCS #1 block");
    }
    // Cleanup stands outside the chains above and so runs whichever step failed; handles whose
    // creation was never reached are still null here.
    VK_DestroyAlgorithmObject(&b);
    VK_DestroyAlgorithmObject(&a);
    VK_DestroyAlgorithmObject(&random);
    VK_DestroyKeyObject(&publicKey);
    VK_DestroyKeyObject(&privateKey);
  }

  // DSA with SHA-1 signed here, verified by OpenSSL.
  void Dsa(const Bytes &m) {
    DSAKeyInfo priv = {Item(s_.dsaX), Item(s_.dsaP), Item(s_.dsaQ), Item(s_.dsaG)};
    VK_ALGORITHM_OBJ random = Random(), a = nullptr;
    VK_KEY_OBJ key = nullptr;
    // A 1024-bit p comes with a 160-bit q, so the DER signature is at most 48 bytes: two integers
    // of up to 21 bytes, each with a 2-byte header, inside a 2-byte sequence header.
    Bytes sig(64);
    unsigned int len = 0;
    if (Ok("dsa key", VK_CreateKeyObject(&key)) &&
        Ok("dsa key info", VK_SetKeyInfo(key, KI_DSAPrivate, &priv)) &&
        Ok("dsa create", VK_CreateAlgorithmObject(&a)) &&
        Ok("dsa info", VK_SetAlgorithmInfo(a, AI_DSAWithSHA1, nullptr)) &&
        Ok("dsa init", VK_SignInit(a, key, kChooser, nullptr)) &&
        Ok("dsa update", VK_SignUpdate(a, m.data(), (unsigned)m.size(), nullptr)) &&
        Ok("dsa final", VK_SignFinal(a, sig.data(), &len, (unsigned)sig.size(), random, nullptr))) {
      unsigned char sha1[SHA_DIGEST_LENGTH];
      SHA1(m.data(), m.size(), sha1);
      // Each signature depends on a random value, so it is verified and not compared byte for
      // byte. DSA_verify can also return -1 on error, hence the test against 1.
      if (DSA_verify(0, sha1, sizeof sha1, sig.data(), (int)len, s_.dsa) != 1)
        Fail("OpenSSL rejects the DSA signature");
    }
    VK_DestroyAlgorithmObject(&a);
    VK_DestroyAlgorithmObject(&random);
    VK_DestroyKeyObject(&key);
  }

  // EC-DSA with SHA-1 signed here and verified by OpenSSL; EC Diffie-Hellman
  // with an OpenSSL peer, both sides' secrets compared.
  void Ec(ectest::Curve &curve, const Bytes &m) {
    ectest::Bn d, peerD;
    // Both scalars depend on thread and message length, so they change from round to round. For
    // thread 2 with 43 bytes d is 3000052 and peerD is 39638; d starts above a million while peerD
    // stays below 50000, so the two sides never share a key.
    BN_set_word(d, 1000003u * (unsigned)(id_ + 1) + m.size());
    BN_set_word(peerD, 7919u * (unsigned)(id_ + 3) + m.size());
    Bytes scalar = BnBytes(d);
    // Works on a copy of the curve's key record, so putting in this round's scalar leaves the
    // curve's own record unchanged.
    ECKeyRecord record = curve.info.key;
    record.component = Item(scalar);
    EC_KEY *ours = curve.Key(d), *peer = curve.Key(peerD);
    VK_ALGORITHM_OBJ random = Random(), a = nullptr, agree = nullptr;
    VK_KEY_OBJ key = nullptr;
    InfoTypeAndInfo sha1Info = {AI_SHA1, nullptr};
    Bytes sig(2 * curve.Ln + 16);
    unsigned int len = 0;
    if (Ok("ecdsa key", VK_CreateKeyObject(&key)) &&
        Ok("ecdsa key info", VK_SetKeyInfo(key, KI_ECPrivate, &record)) &&
        Ok("ecdsa create", VK_CreateAlgorithmObject(&a)) &&
        Ok("ecdsa info", VK_SetAlgorithmInfo(a, AI_EC_DSAWithDigest, &sha1Info)) &&
        Ok("ecdsa init", VK_SignInit(a, key, kChooser, nullptr)) &&
        Ok("ecdsa update", VK_SignUpdate(a, m.data(), (unsigned)m.size(), nullptr)) &&
        Ok("ecdsa final",
           VK_SignFinal(a, sig.data(), &len, (unsigned)sig.size(), random, nullptr))) {
      unsigned char sha1[SHA_DIGEST_LENGTH];
      SHA1(m.data(), m.size(), sha1);
      if (ECDSA_verify(0, sha1, sizeof sha1, sig.data(), (int)len, ours) != 1)
        Fail(std::string("OpenSSL rejects the EC-DSA signature on ") + curve.name());
    }

    InfoTypeAndInfo named = {AI_ECParameters, &curve.info.key.params};
    Bytes mine(2 * curve.L + 1), secret(curve.L + 1), theirs(curve.L);
    // The peer's public point in encoded form is all that phase 2 learns about the other side.
    Bytes peerPublic = curve.Oct(EC_KEY_get0_public_key(peer));
    unsigned int mineLen = 0, secretLen = 0;
    // No key object is passed to the init call, so d plays no part here: phase 1 draws on the
    // random object and writes our public value to mine, and phase 2 combines the peer's point
    // with it into the secret.
    if (Ok("ecdh create", VK_CreateAlgorithmObject(&agree)) &&
        Ok("ecdh info", VK_SetAlgorithmInfo(agree, AI_EC_DHKeyAgree, &named)) &&
        Ok("ecdh init", VK_KeyAgreeInit(agree, nullptr, kChooser, nullptr)) &&
        Ok("ecdh phase 1", VK_KeyAgreePhase1(agree, mine.data(), &mineLen, (unsigned)mine.size(),
                                             random, nullptr)) &&
        Ok("ecdh phase 2",
           VK_KeyAgreePhase2(agree, secret.data(), &secretLen, (unsigned)secret.size(),
                             peerPublic.data(), (unsigned)peerPublic.size(), nullptr))) {
      // The other direction of the exchange: our encoded public value becomes an OpenSSL point,
      // which is multiplied by the peer's private scalar.
      EC_POINT *point = EC_POINT_new(curve.group);
      EC_POINT_oct2point(curve.group, point, mine.data(), mineLen, curve.ctx);
      // Without a key derivation function the result is the plain x coordinate of the shared
      // point, and n is its length in bytes.
      int n = ECDH_compute_key(theirs.data(), theirs.size(), point, peer, nullptr);
      EC_POINT_free(point);
      secret.resize(secretLen);
      // n must be tested first, because a negative one would give an invalid range for the vector
      // built next to it.
      if (n <= 0 || Bytes(theirs.begin(), theirs.begin() + n) != secret)
        Fail(std::string("EC Diffie-Hellman differs from OpenSSL on ") + curve.name());
    }
    VK_DestroyAlgorithmObject(&agree);
    VK_DestroyAlgorithmObject(&a);
    VK_DestroyAlgorithmObject(&random);
    VK_DestroyKeyObject(&key);
    EC_KEY_free(ours);
    EC_KEY_free(peer);
  }

  Shared &s_;
  ectest::Curve &prime_, &binary_;
  int id_;
};

TEST(Threads, FamiliesOnOwnObjectsAgreeWithOpenSSL) {
  // Declared before the workers that refer to it, so it is destroyed after them.
  Shared shared;
  std::vector<std::thread> threads;
  std::vector<Worker> workers;
  // Held through pointers so that a Curve keeps its address while this vector grows; the workers
  // store references to them.
  std::vector<std::unique_ptr<ectest::Curve>> curves;
  workers.reserve(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    // Each thread its own OpenSSL groups too: their BN_CTX is not shared.
    curves.push_back(std::make_unique<ectest::Curve>(NID_X9_62_prime256v1));
    curves.push_back(std::make_unique<ectest::Curve>(NID_sect163r2));
    // Curves lie in pairs, prime then binary: thread 2 gets entries 4 and 5.
    workers.emplace_back(shared, *curves[2 * i], *curves[2 * i + 1], i);
  }
  // Threads start only after the last worker is in place, because each one captures the address of
  // its vector element.
  for (auto &w : workers) threads.emplace_back([&w] { w.Run(); });
  // Joining all threads first makes their failure lists complete and readable without a lock.
  for (auto &t : threads) t.join();
  for (int i = 0; i < kThreads; ++i) {
    // The streamed message is evaluated only when the expectation fails, so failures[0] is never
    // read from an empty list.
    EXPECT_TRUE(workers[i].failures.empty()) << "thread " << i << ": " << workers[i].failures[0];
  }
}

}  // namespace
