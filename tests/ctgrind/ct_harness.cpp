// Runs the secret-exponent and secret-scalar paths with the secret marked
// undefined for valgrind's memcheck (the ctgrind technique): memcheck then
// reports every conditional branch and every memory address computed from
// the secret.
// Run through tests/ctgrind/run, not as a test; it prints nothing itself.
//
//   exp   CMP_ModExpSecret with a secret 1024-bit exponent
//   rsa   the CRT private operation with dP and dQ secret
//   dsa   pre-signing and signing with the 20-byte k seed and x secret
//   ecdsa-<curve>[-table][-general]
//         EC-DSA pre-signing and signing with the private key and the
//         random octets of k secret (P-192, P-224, P-256 and P-384 over
//         their built-in tables; P-256 with the built-in table set aside
//         (general), without or with the application's base-point table;
//         B-163, K-163, and c2pnb163v1 whose pentanomial has no fixed
//         kernel)
//   ecdh-<curve>[-general]
//         EC Diffie-Hellman phases 1 and 2 with the private value secret
//         in phase 2 (P-256, P-384, B-163, c2pnb163v1)
//   keygen-<curve>[-table][-general]
//         EC key-pair generation with the random octets of d secret
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/obj_mac.h>
#include <openssl/rsa.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmp/cmp.h"
#include "ec/ec_protocols.h"
#include "engines/dsa.h"
#include "engines/rsa.h"
#include "engines/rsa_keys.h"
#include "support/ec_oracle.h"

namespace {

using namespace veska;

using Bytes = std::vector<unsigned char>;
using ectest::Bn;

Bytes Of(const BIGNUM *b) {
  Bytes out(BN_num_bytes(b));
  BN_bn2bin(b, out.data());
  return out;
}

// Every word but the top one: the bit length is public (the count of
// surrender polls shows it).
void MarkSecret(const CMPInt *x) {
  if (x->length > 1) VALGRIND_MAKE_MEM_UNDEFINED(x->value, (x->length - 1) * sizeof(CMPWord));
}

void Public(const void *p, std::size_t len) { VALGRIND_MAKE_MEM_DEFINED(p, len); }

int Exp() {
  CMPInt n, b, e, r;
  for (CMPInt *x : {&n, &b, &e, &r}) CMP_Constructor(x);
  Bytes bytes(128);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = (unsigned char)(i * 73 + 19);
  bytes[0] |= 0x80;
  bytes[127] |= 1;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &n);
  bytes[0] = 0x55;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &b);
  bytes[0] = 0xc3;
  CMP_OctetStringToCMPInt(bytes.data(), 128, &e);
  MarkSecret(&e);
  int status = CMP_ModExpSecret(&b, &e, &n, &r, nullptr);
  Public(&r.length, sizeof r.length);
  for (CMPInt *x : {&n, &b, &e, &r}) CMP_Destructor(x);
  return status;
}

int Rsa() {
  const engtest::RsaKey key(2048, 65537);
  A_RSA_CRT_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int status = ALG_RSA_CRTInit(&ctx, &key.full, 0);
  Bytes x(key.k(), 0x42), y(x.size());
  unsigned int len = 0;
  if (status == 0) {
    MarkSecret(&ctx.dP);
    MarkSecret(&ctx.dQ);
    status = ALG_RSA_CRTUpdate(&ctx, y.data(), &len, (unsigned int)y.size(), x.data(),
                               (unsigned int)x.size(), nullptr);
    Public(&status, sizeof status);
  }
  ALG_RSA_CRTContextDestroy(&ctx);
  return status;
}

int Dsa() {
  DSA *dsa = DSA_new();
  DSA_generate_parameters_ex(dsa, 1024, nullptr, 0, nullptr, nullptr, nullptr);
  const BIGNUM *P, *Q, *G;
  DSA_get0_pqg(dsa, &P, &Q, &G);
  Bytes p = Of(P), q = Of(Q), g = Of(G), x(20, 0x17);
  ALG_DSASignContext ctx;
  A_SetModularOperations(&ctx.modOps, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  DSAKeyInfo key = {{x.data(), 20},
                    {p.data(), (unsigned)p.size()},
                    {q.data(), (unsigned)q.size()},
                    {g.data(), (unsigned)g.size()}};
  int status = ALG_DSASignInit(&ctx, &key);
  unsigned char kkey[20], hash[20], sig[40];
  std::memset(kkey, 0x6b, sizeof kkey);
  std::memset(hash, 0x33, sizeof hash);
  if (status == 0) {
    MarkSecret(&ctx.x);
    VALGRIND_MAKE_MEM_UNDEFINED(kkey, sizeof kkey);
    status = ALG_DSAPresign(&ctx, kkey, nullptr);
    Public(&status, sizeof status);
  }
  if (status == 0) {
    status = ALG_DSASign(&ctx, sig, hash);
    Public(&status, sizeof status);
  }
  ALG_DSASignContextDestroy(&ctx);
  DSA_free(dsa);
  return status;
}

int CurveOf(const std::string &name) {
  // p192, p224, p256, p384, b163, k163, c163 (c2pnb163v1)
  if (name == "p192") return NID_X9_62_prime192v1;
  if (name == "p224") return NID_secp224r1;
  if (name == "p256") return NID_X9_62_prime256v1;
  if (name == "p384") return NID_secp384r1;
  if (name == "b163") return NID_sect163r2;
  if (name == "k163") return NID_sect163k1;
  if (name == "c163") return NID_X9_62_c2pnb163v1;
  return 0;
}

// The private key d (fixed octets), its record and, when asked, the
// base-point table.
struct EcKey {
  ectest::Curve cv;
  Bytes d, table;
  ECKeyRecord record{};
  EcKey(int nid, bool withTable) : cv(nid) {
    d.assign(cv.Ln, 0);
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = (unsigned char)(i * 29 + 7);
    d[0] = 1;
    record.params = cv.info.key.params;
    record.component = ectest::Item(d);
    if (!withTable) return;
    ECTableContext t;
    ECTableConstructor(&t);
    unsigned int len = 0, written = 0;
    if (ECTableBaseInit(&t, &record.params) == 0 && ECTableGetOutputLen(&t, &len) == 0) {
      table.resize(len);
      ECTableBuild(&t, table.data(), &written, len);
    }
    ECTableDestroy(&t);
  }
};

// general: the built-in table of a standard curve set aside after Init.
int EcdsaSign(int nid, bool withTable, bool general) {
  EcKey key(nid, withTable);
  ITEM tableItem = ectest::Item(key.table);
  ECDSASignContext ctx;
  ECDSASignConstructor(&ctx);
  int status = ECDSASignInit(&ctx, &key.record, withTable ? &tableItem : nullptr);
  if (general) ctx.group.comb = nullptr;
  Bytes random(ECScalarRandomLength(key.cv.orderBits)), digest(32, 0x5a), sig(2 * key.cv.Ln);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = (unsigned char)(i * 101 + 3);
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(ctx.d, sizeof ctx.d);
    VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
    status = ECDSAPresign(&ctx, random.data(), nullptr);
    Public(&status, sizeof status);
  }
  unsigned int len = 0;
  if (status == 0) {
    status = ECDSASign(&ctx, sig.data(), &len, (unsigned int)sig.size(), digest.data(),
                       (unsigned int)digest.size());
    Public(&status, sizeof status);
  }
  ECDSASignDestroy(&ctx);
  return status;
}

int EcdhPhase2(int nid, bool general) {
  EcKey key(nid, false);
  ECDHContext ctx;
  ECDHConstructor(&ctx);
  int status = ECDHInit(&ctx, &key.cv.info);
  if (general) ctx.group.comb = nullptr;
  Bytes random(ECScalarRandomLength(key.cv.orderBits)), mine(2 * key.cv.L + 1), shared(key.cv.L);
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = (unsigned char)(i * 59 + 11);
  unsigned int len = 0;
  if (status == 0)
    status = ECDHPhase1(&ctx, mine.data(), &len, (unsigned int)mine.size(), random.data(), nullptr);
  // The peer's point: d G for the fixed d.
  Bn peerD;
  BN_bin2bn(key.d.data(), (int)key.d.size(), peerD);
  Bytes peer = key.cv.Multiple(peerD);
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(ctx.x.value, (std::size_t)ctx.x.length * sizeof(CMPWord));
    status = ECDHPhase2(&ctx, shared.data(), &len, (unsigned int)shared.size(), peer.data(),
                        (unsigned int)peer.size(), nullptr);
    Public(&status, sizeof status);
  }
  ECDHDestroy(&ctx);
  return status;
}

int KeyGen(int nid, bool withTable, bool general) {
  EcKey key(nid, withTable);
  ECParamsInfo info = key.cv.info;
  ITEM tableItem = ectest::Item(key.table);
  if (withTable) info.accelTable = &tableItem;
  ECKeyGenContext ctx;
  ECKeyGenConstructor(&ctx);
  int status = ECKeyGenInit(&ctx, &info);
  if (general) ctx.group.comb = nullptr;
  Bytes random(ECScalarRandomLength(key.cv.orderBits));
  for (std::size_t i = 0; i < random.size(); ++i) random[i] = (unsigned char)(i * 37 + 5);
  ECKeyPairRecords *keys = nullptr;
  if (status == 0) {
    VALGRIND_MAKE_MEM_UNDEFINED(random.data(), random.size());
    status = ECKeyGen(&ctx, &keys, random.data(), nullptr);
    Public(&status, sizeof status);
  }
  ECKeyGenDestroy(&ctx);
  return status;
}

}  // namespace

int main(int argc, char **argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "exp") return Exp() == 0 ? 0 : 2;
  if (what == "rsa") return Rsa() == 0 ? 0 : 2;
  if (what == "dsa") return Dsa() == 0 ? 0 : 2;
  // ecdsa-<curve>[-table][-general], keygen-<curve>[-table][-general],
  // ecdh-<curve>[-general]
  auto suffix = [](std::string &name, const std::string &end) {
    bool has =
        name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    if (has) name.resize(name.size() - end.size());
    return has;
  };
  std::string rest = what;
  const bool general = suffix(rest, "-general");
  const bool withTable = suffix(rest, "-table");
  if (rest.rfind("ecdsa-", 0) == 0 && CurveOf(rest.substr(6)) != 0)
    return EcdsaSign(CurveOf(rest.substr(6)), withTable, general) == 0 ? 0 : 2;
  if (rest.rfind("keygen-", 0) == 0 && CurveOf(rest.substr(7)) != 0)
    return KeyGen(CurveOf(rest.substr(7)), withTable, general) == 0 ? 0 : 2;
  if (!withTable && rest.rfind("ecdh-", 0) == 0 && CurveOf(rest.substr(5)) != 0)
    return EcdhPhase2(CurveOf(rest.substr(5)), general) == 0 ? 0 : 2;
  return 3;
}
