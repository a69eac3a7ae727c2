// Runs the secret-exponent paths with the secret marked undefined for
// valgrind's memcheck (the ctgrind technique): memcheck then reports every
// conditional branch and every memory address computed from the secret.
// Run through tests/ctgrind/run, not as a test; it prints nothing itself.
//
//   exp   CMP_ModExpSecret with a secret 1024-bit exponent
//   rsa   the CRT private operation with dP and dQ secret
//   dsa   pre-signing and signing with the 20-byte k seed and x secret
#include <openssl/bn.h>
#include <openssl/dsa.h>
#include <openssl/rsa.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <vector>

#include "cmp/cmp.h"
#include "engines/dsa.h"
#include "engines/rsa.h"

namespace {

using namespace veska;

using Bytes = std::vector<unsigned char>;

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
  RSA *rsa = RSA_new();
  BIGNUM *f4 = BN_new();
  BN_set_word(f4, 65537);
  RSA_generate_key_ex(rsa, 2048, f4, nullptr);
  BN_free(f4);
  const BIGNUM *k[8];
  RSA_get0_key(rsa, &k[0], &k[1], &k[2]);
  RSA_get0_factors(rsa, &k[3], &k[4]);
  RSA_get0_crt_params(rsa, &k[5], &k[6], &k[7]);
  Bytes parts[8];
  ITEM items[8];
  for (int i = 0; i < 8; ++i) {
    parts[i] = Of(k[i]);
    items[i] = {parts[i].data(), (unsigned int)parts[i].size()};
  }
  A_RSA_CRT_CTX ctx;
  A_SetModularOperations(&ctx.operations, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  int status = ALG_RSA_CRTInit(&ctx, items, 0);
  Bytes x(parts[0].size(), 0x42), y(x.size());
  unsigned int len = 0;
  if (status == 0) {
    MarkSecret(&ctx.dP);
    MarkSecret(&ctx.dQ);
    status = ALG_RSA_CRTUpdate(&ctx, y.data(), &len, (unsigned int)y.size(), x.data(),
                               (unsigned int)x.size(), nullptr);
    Public(&status, sizeof status);
  }
  ALG_RSA_CRTContextDestroy(&ctx);
  RSA_free(rsa);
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
  DSAKeyInfo key = {{x.data(), 20}, {p.data(), (unsigned)p.size()}, {q.data(), (unsigned)q.size()},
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

}  // namespace

int main(int argc, char **argv) {
  const char *what = argc > 1 ? argv[1] : "";
  if (std::strcmp(what, "exp") == 0) return Exp() == 0 ? 0 : 2;
  if (std::strcmp(what, "rsa") == 0) return Rsa() == 0 ? 0 : 2;
  if (std::strcmp(what, "dsa") == 0) return Dsa() == 0 ? 0 : 2;
  return 3;
}
