// T_ traffic of the public calls: an application that links its own T_
// routines sees every call the library makes to them and its size. This
// binary links tracing routines, runs a table of public calls on fixed
// inputs (keys made by the library from seeded generators, curves by their
// published parameters) and compares each case's sequence of T_ calls with
// the one recorded in core/data/traffic.txt (core/traffic_record makes that
// file from a given commit). Set-up outside a case's traced part (seeded
// generators, key objects) is not recorded; every case has objects of its
// own, so each runs alone (--gtest_filter) with the same sequence.
//
// Run with --record=FILE to write the sequences of the cases run instead
// of comparing them.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "veska.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace {

using Bytes = std::vector<unsigned char>;

// ---- Tracing T_ routines -------------------------------------------------------

// One T_ call: its routine's letter and size (T_free: the block's size;
// T_strcmp: 0).
struct Call {
  // The letters are s memset, c memcpy, v memmove, p memcmp, m malloc, r realloc, f free, l
  // strlen, y strcpy and q strcmp. They are written into the data files, so changing one
  // invalidates every recorded sequence.
  char routine;
  unsigned int size;
  bool operator==(const Call &o) const { return routine == o.routine && size == o.size; }
};

// The one piece of state the T_ routines share with the test. The routines append to calls while
// on is set; the test clears the list, runs a case and takes the list away.
struct Tracer {
  bool on = false;
  std::vector<Call> calls;
  // Kept up to date even while on is false: a block allocated during untraced set-up may be freed
  // in the traced part, and its free must then be recorded with its real size.
  std::unordered_map<void *, unsigned int> sizes;  // live blocks
  void Add(char routine, unsigned int size) {
    // Only the recording depends on on; the routines do their work either way.
    if (on) calls.push_back({routine, size});
  }
};

Tracer &T() {
  static Tracer *t = new Tracer;  // never destroyed: T_free may run at exit
  return *t;
}

}  // namespace

extern "C" {

void T_memset(void *p, int value, unsigned int len) {
  // The length is recorded even when it is 0, since a call with no bytes is still traffic. The
  // standard function is skipped then, because it may not be given a null pointer even for zero
  // bytes. T_memcpy, T_memmove and T_memcmp follow the same pattern.
  T().Add('s', len);
  if (len != 0) std::memset(p, value, len);
}
void T_memcpy(void *dst, const void *src, unsigned int len) {
  T().Add('c', len);
  if (len != 0) std::memcpy(dst, src, len);
}
void T_memmove(void *dst, const void *src, unsigned int len) {
  T().Add('v', len);
  if (len != 0) std::memmove(dst, src, len);
}
int T_memcmp(const void *a, const void *b, unsigned int len) {
  T().Add('p', len);
  // Two empty ranges compare equal, without touching either pointer.
  return len == 0 ? 0 : std::memcmp(a, b, len);
}
void *T_malloc(unsigned int size) {
  T().Add('m', size);
  // A request for 0 bytes is recorded as m0 but asks for one byte, so that the result is non-null
  // on every platform unless memory has run out.
  void *p = std::malloc(size == 0 ? 1 : size);
  if (p != nullptr) T().sizes[p] = size;
  return p;
}
void *T_realloc(void *p, unsigned int size) {
  // Records the new size only; the old one does not appear in the trace. A resize from 16 to 40
  // bytes is r40, with no separate malloc or free.
  T().Add('r', size);
  // The old address is dropped before the block may move, because the pointer must not be used
  // once realloc has succeeded.
  if (p != nullptr) T().sizes.erase(p);
  // One byte in place of 0 avoids realloc with size 0, which on some platforms frees the block and
  // returns null.
  void *q = std::realloc(p, size == 0 ? 1 : size);
  if (q != nullptr) T().sizes[q] = size;
  return q;
}
void T_free(void *p) {
  // Freeing null is recorded as f0, so a change in how often the library does it still shows.
  if (p == nullptr) {
    T().Add('f', 0);
    return;
  }
  // The size has to be looked up before the block goes. A pointer the map does not know is also
  // recorded with size 0.
  auto it = T().sizes.find(p);
  T().Add('f', it == T().sizes.end() ? 0 : it->second);
  // The entry is erased before the memory is released, since malloc may hand out the same address
  // again for a block of another size.
  if (it != T().sizes.end()) T().sizes.erase(it);
  std::free(p);
}
unsigned int T_strlen(const char *s) {
  unsigned int n = static_cast<unsigned int>(std::strlen(s));
  // The size recorded is the result, without the terminator: a three-letter string gives l3.
  T().Add('l', n);
  return n;
}
void T_strcpy(char *dst, const char *src) {
  // Counts the characters without the terminator, though the copy below writes one byte more.
  T().Add('y', static_cast<unsigned int>(std::strlen(src)));
  std::strcpy(dst, src);
}
int T_strcmp(const char *a, const char *b) {
  T().Add('q', 0);
  return std::strcmp(a, b);
}

}  // extern "C"

namespace {

// ---- The compact text form --------------------------------------------------------
// A call is its letter and size ("m24"); a run of one block of up to eight
// calls repeated k times is "(c8 s8)*k" ("c8*k" for one call). Lines wrap at
// 100 columns.

std::string Token(const Call &c) {
  std::string t(1, c.routine);
  t += std::to_string(c.size);
  return t;
}

std::string Compact(const std::vector<Call> &calls) {
  // Works greedily from the left: at each position it picks the repeating block that covers the
  // most calls, writes it as one word and moves past it. For c8 s8 c8 s8 c8 s8 m24, period 2
  // repeats three times and covers six calls, so the text is "(c8 s8)*3 m24".
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < calls.size()) {
    std::size_t bestPeriod = 1, bestCount = 1;
    // A period is only tried if two copies of it fit in what is left; a single copy would save
    // nothing.
    for (std::size_t period = 1; period <= 8 && i + 2 * period <= calls.size(); ++period) {
      std::size_t count = 1;
      // Compares the next block with the first one. The length test comes first and keeps
      // std::equal inside the vector.
      while (i + (count + 1) * period <= calls.size() &&
             std::equal(calls.begin() + (long)i, calls.begin() + (long)(i + period),
                        calls.begin() + (long)(i + count * period)))
        ++count;
      // Strictly greater, so on a tie the shorter period stays. Six c8 in a row are covered
      // equally by period 1 six times and period 2 three times, and come out as "c8*6".
      if (count > 1 && period * count > bestPeriod * bestCount) {
        bestPeriod = period;
        bestCount = count;
      }
    }
    std::string word;
    if (bestPeriod > 1) word += '(';
    for (std::size_t k = 0; k < bestPeriod; ++k) {
      if (k != 0) word += ' ';
      word += Token(calls[i + k]);
    }
    if (bestPeriod > 1) word += ')';
    if (bestCount > 1) word += '*' + std::to_string(bestCount);
    words.push_back(word);
    // With no repeat found both factors are 1, so the loop still moves on by one call.
    i += bestPeriod * bestCount;
  }
  std::string out, line;
  for (const auto &w : words) {
    // The extra 1 is the space before the word. A word is never split, so one longer than 100
    // columns stands on a line by itself.
    if (!line.empty() && line.size() + 1 + w.size() > 100) {
      out += line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + w;
  }
  if (!line.empty()) out += line + '\n';
  return out;
}

// The calls a compact text names, in order.
std::vector<Call> Expand(const std::string &text) {
  // The inverse of Compact: expanding its output gives back the same calls. It does not check the
  // text, so it relies on files in the form Compact writes.
  std::vector<Call> out;
  std::size_t i = 0;
  // Reads the decimal number at i and leaves i on the first character after it; "19*3" gives 19
  // with i on the star. With no digit at i the result is 0.
  auto number = [&]() {
    unsigned long v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
      v = v * 10 + (unsigned)(text[i++] - '0');
    return static_cast<unsigned int>(v);
  };
  while (i < text.size()) {
    char ch = text[i];
    // Line breaks count as spaces, so the place where lines were wrapped has no effect on the
    // calls.
    if (ch == ' ' || ch == '\n') {
      ++i;
      continue;
    }
    std::vector<Call> block;
    // A parenthesized block holds plain calls only; blocks do not nest, so the first closing
    // parenthesis ends it.
    if (ch == '(') {
      ++i;
      while (i < text.size() && text[i] != ')') {
        if (text[i] == ' ' || text[i] == '\n') {
          ++i;
          continue;
        }
        // The letter is taken in a statement of its own because number() moves the same index i.
        char r = text[i++];
        block.push_back({r, number()});
      }
      // Steps over the closing parenthesis, so that a repeat count, if there is one, is next.
      ++i;
    } else {
      char r = text[i++];
      block.push_back({r, number()});
    }
    // Without a star the block stands once.
    unsigned int count = 1;
    if (i < text.size() && text[i] == '*') {
      ++i;
      count = number();
    }
    for (unsigned int k = 0; k < count; ++k) out.insert(out.end(), block.begin(), block.end());
  }
  return out;
}

// ---- Fixtures ------------------------------------------------------------------------

ITEM Item(Bytes &b) { return ITEM{b.data(), static_cast<unsigned int>(b.size())}; }
// The opposite of Item: bytes of its own, which stay valid after the object that supplied the ITEM
// is destroyed.
Bytes Copy(const ITEM &i) { return Bytes(i.data, i.data + i.len); }

// clang-format off
const AlgorithmMethod *const kChooser[] = {
    &AM_MD2, &AM_MD5, &AM_SHA, &AM_MD, &AM_MAC,
    &AM_SHA_RANDOM, &AM_MD5_RANDOM, &AM_MD2_RANDOM,
    &AM_DES_ENCRYPT, &AM_DES_DECRYPT, &AM_DES_EDE_ENCRYPT, &AM_DES_EDE_DECRYPT,
    &AM_RC5_ENCRYPT, &AM_RC5_DECRYPT,
    &AM_DES_CBC_ENCRYPT, &AM_DES_CBC_DECRYPT, &AM_DES_EDE3_CBC_ENCRYPT, &AM_DES_EDE3_CBC_DECRYPT,
    &AM_DESX_CBC_ENCRYPT, &AM_DESX_CBC_DECRYPT, &AM_RC2_CBC_ENCRYPT, &AM_RC2_CBC_DECRYPT,
    &AM_RC5_CBC_ENCRYPT, &AM_RC5_CBC_DECRYPT, &AM_RC4_ENCRYPT, &AM_RC4_DECRYPT,
    &AM_CBC_ENCRYPT, &AM_CBC_DECRYPT, &AM_CFB_ENCRYPT, &AM_CFB_DECRYPT, &AM_OFB_ENCRYPT,
    &AM_OFB_DECRYPT,
    &AM_RSA_KEY_GEN, &AM_RSA_STRONG_KEY_GEN, &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT,
    &AM_RSA_CRT_ENCRYPT, &AM_RSA_CRT_DECRYPT, &AM_RSA_CRT_X931_ENCRYPT, &AM_RSA_X931_DECRYPT,
    &AM_DSA_PARAM_GEN, &AM_DSA_KEY_GEN, &AM_DSA_SIGN, &AM_DSA_VERIFY,
    &AM_DH_PARAM_GEN, &AM_DH_KEY_AGREE,
    &AM_ECFP_KEY_GEN, &AM_ECF2POLY_KEY_GEN, &AM_ECFP_DSA_SIGN, &AM_ECF2POLY_DSA_SIGN,
    &AM_ECFP_DSA_VERIFY, &AM_ECF2POLY_DSA_VERIFY, &AM_ECFP_DH_KEY_AGREE, &AM_ECF2POLY_DH_KEY_AGREE,
    &AM_ECFP_ENCRYPT, &AM_ECF2POLY_ENCRYPT, &AM_ECFP_DECRYPT, &AM_ECF2POLY_DECRYPT,
    &AM_ECFP_BLD_ACCEL_TABLE, &AM_ECF2POLY_BLD_ACCEL_TABLE,
    &AM_ECFP_BLD_PUB_KEY_ACC_TAB, &AM_ECF2POLY_BLD_PUB_KEY_ACC_TAB, nullptr};
// The same with the blinding RSA private methods in place of the plain ones.
const AlgorithmMethod *const kBlindChooser[] = {
    &AM_MD5, &AM_SHA, &AM_SHA_RANDOM, &AM_RSA_ENCRYPT, &AM_RSA_DECRYPT,
    &AM_RSA_CRT_ENCRYPT_BLIND, &AM_RSA_CRT_DECRYPT_BLIND, nullptr};
// clang-format on

// Objects of one case, destroyed by Done (inside the traced part) or at the
// end.
struct Objects {
  // Handles are destroyed in the order they were created, algorithm objects before key objects.
  // When Done runs inside the traced part, that order belongs to the recorded sequence.
  std::vector<VK_ALGORITHM_OBJ> algs;
  std::vector<VK_KEY_OBJ> keys;
  // With a null type the object is left without any info, ready to be filled by
  // VK_GenerateParameters. Failures use EXPECT, since gtest's ASSERT macros can't be used in a
  // function that returns a value; the test checks for them after the case.
  VK_ALGORITHM_OBJ Alg(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
    VK_ALGORITHM_OBJ a = nullptr;
    EXPECT_EQ(VK_CreateAlgorithmObject(&a), 0);
    if (type != nullptr) {
      EXPECT_EQ(VK_SetAlgorithmInfo(a, type, info), 0);
    }
    algs.push_back(a);
    return a;
  }
  // Called without arguments it makes an empty key object for key generation to fill.
  VK_KEY_OBJ Key(VK_KEY_INFO_SELECTOR type = nullptr, const void *info = nullptr) {
    VK_KEY_OBJ k = nullptr;
    EXPECT_EQ(VK_CreateKeyObject(&k), 0);
    if (type != nullptr) {
      EXPECT_EQ(VK_SetKeyInfo(k, type, info), 0);
    }
    keys.push_back(k);
    return k;
  }
  void Done() {
    for (auto &a : algs) VK_DestroyAlgorithmObject(&a);
    for (auto &k : keys) VK_DestroyKeyObject(&k);
    // Emptying the lists makes a second Done harmless, which matters because the destructor calls
    // it again.
    algs.clear();
    keys.clear();
  }
  // Takes care of cases that leave early on a failed ASSERT, and of those that never call Done
  // themselves.
  ~Objects() { Done(); }
};

// A SHA-1 generator seeded with the name.
VK_ALGORITHM_OBJ Seeded(Objects &o, const std::string &name) {
  // The same name gives the same random stream on every run, which is what makes the generated
  // keys, and the call sequences that depend on them, repeatable.
  VK_ALGORITHM_OBJ r = o.Alg(AI_SHA1Random, nullptr);
  EXPECT_EQ(VK_RandomInit(r, kChooser, nullptr), 0);
  EXPECT_EQ(VK_RandomUpdate(r, reinterpret_cast<const unsigned char *>(name.data()),
                            static_cast<unsigned int>(name.size()), nullptr),
            0);
  return r;
}

// A key record's bytes, kept apart from any key object.
struct RsaKey {
  // The order of these members is the order in which MakeRsa lists its copies; change both
  // together.
  Bytes n, e, d, p, q, dp, dq, qinv;
  // The returned record only points into the vectors above, so this RsaKey must outlive it.
  RSAPrivateKeyInfo Private() {
    return {Item(n), Item(e), Item(d), Item(p), Item(q), Item(dp), Item(dq), Item(qinv)};
  }
  RSAPublicKeyInfo Public() { return {Item(n), Item(e)}; }
};

RsaKey MakeRsa(unsigned int bits) {
  Objects o;
  VK_ALGORITHM_OBJ r = Seeded(o, "rsa key " + std::to_string(bits));
  // The public exponent as big-endian bytes: 1, 0, 1 is 65536 + 0 + 1 = 65537.
  unsigned char f4[] = {1, 0, 1};
  RSAKeyGenParams params = {bits, {f4, 3}};
  VK_ALGORITHM_OBJ g = o.Alg(AI_RSAKeyGen, &params);
  EXPECT_EQ(VK_GenerateInit(g, kChooser, nullptr), 0);
  VK_KEY_OBJ pub = o.Key(), priv = o.Key();
  EXPECT_EQ(VK_GenerateKeypair(g, pub, priv, r, nullptr), 0);
  void *info = nullptr;
  EXPECT_EQ(VK_GetKeyInfo(&info, priv, KI_PKCS_RSAPrivate), 0);
  auto *k = static_cast<RSAPrivateKeyInfo *>(info);
  // The fields are copied while the key object is alive; o destroys it when the function returns.
  return {Copy(k->modulus),   Copy(k->publicExponent), Copy(k->privateExponent),
          Copy(k->prime1),    Copy(k->prime2),         Copy(k->exponent1),
          Copy(k->exponent2), Copy(k->coefficient)};
}

RsaKey &Rsa(unsigned int bits) {
  // A key is made on first use and then shared by the cases that need that size. Cases call this
  // before Start, so the sequence is the same whether the key was made just now or earlier.
  // References into a std::map stay valid when further keys are added.
  static std::map<unsigned int, RsaKey> keys;
  auto it = keys.find(bits);
  if (it == keys.end()) it = keys.emplace(bits, MakeRsa(bits)).first;
  return it->second;
}

struct DsaKey {
  Bytes p, q, g, x, y;
  DSAParams Params() { return {Item(p), Item(q), Item(g)}; }
  // Private and Public differ only in the first item, x or y; the three parameters after it are
  // the same.
  DSAKeyInfo Private() { return {Item(x), Item(p), Item(q), Item(g)}; }
  DSAKeyInfo Public() { return {Item(y), Item(p), Item(q), Item(g)}; }
};

DsaKey MakeDsa(unsigned int bits) {
  Objects o;
  // One generator supplies both the parameters and the key pair, so the order of the two steps
  // below decides which key comes out.
  VK_ALGORITHM_OBJ r = Seeded(o, "dsa key " + std::to_string(bits));
  DSAParamGenParams pBits = {bits};
  VK_ALGORITHM_OBJ gen = o.Alg(AI_DSAParamGen, &pBits);
  EXPECT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  // Left empty on purpose: VK_GenerateParameters fills it, and the same object is then initialized
  // as the key pair generator.
  VK_ALGORITHM_OBJ params = o.Alg(nullptr, nullptr);
  EXPECT_EQ(VK_GenerateParameters(gen, params, r, nullptr), 0);
  EXPECT_EQ(VK_GenerateInit(params, kChooser, nullptr), 0);
  VK_KEY_OBJ pub = o.Key(), priv = o.Key();
  EXPECT_EQ(VK_GenerateKeypair(params, pub, priv, r, nullptr), 0);
  void *info = nullptr;
  DsaKey k;
  EXPECT_EQ(VK_GetKeyInfo(&info, priv, KI_DSAPrivate), 0);
  auto *x = static_cast<DSAKeyInfo *>(info);
  k.x = Copy(x->value);
  k.p = Copy(x->p);
  k.q = Copy(x->q);
  k.g = Copy(x->g);
  // Reuses info for the public key. Everything needed from the private record has been copied by
  // now, and p, q and g are the same for both.
  EXPECT_EQ(VK_GetKeyInfo(&info, pub, KI_DSAPublic), 0);
  k.y = Copy(static_cast<DSAKeyInfo *>(info)->value);
  return k;
}

DsaKey &Dsa() {
  // Generated once, on the first call. As with Rsa, a case must call it before Start, or the whole
  // generation would land in its trace.
  static DsaKey key = MakeDsa(1024);
  return key;
}

// A curve by its published parameters (read from OpenSSL), a key pair the
// library made on it, and its tables.
struct Curve {
  Bytes field, a, b, base, order, cofactor;
  // Its items point into the six vectors above. A copy of a Curve would therefore still refer to
  // the vectors of the original, which is why CurveFor hands out references.
  ECParameterRecord params{};
  Bytes d, Q;  // the key pair
  Bytes baseTable, keyTable;
  unsigned int L = 0, Ln = 0;
};

Bytes BnBytes(const BIGNUM *b, int len = -1) {
  // A negative len means the shortest form, which for zero is no bytes at all. With a given length
  // the number is padded with zeros in front: 1 in 21 bytes is twenty zeros and a 1.
  if (len < 0) len = BN_num_bytes(b);
  Bytes o(static_cast<std::size_t>(len));
  BN_bn2binpad(b, o.data(), len);
  return o;
}

Bytes BuildTable(VK_ALGORITHM_INFO_SELECTOR type, const void *info) {
  // Has its own Objects, so when a case calls this after Start, creating and destroying the object
  // are both part of its trace.
  Objects o;
  VK_ALGORITHM_OBJ b = o.Alg(type, info);
  EXPECT_EQ(VK_BuildTableInit(b, kChooser, nullptr), 0);
  unsigned int size = 0, len = 0;
  // Asks for the buffer size first; the build then reports the length it really wrote, and the
  // vector is cut to that.
  EXPECT_EQ(VK_BuildTableGetBufSize(b, &size, nullptr), 0);
  Bytes t(size);
  EXPECT_EQ(VK_BuildTableFinal(b, t.data(), &len, size, nullptr), 0);
  t.resize(len);
  return t;
}

void MakeCurve(int nid, Curve &c) {
  EC_GROUP *g = EC_GROUP_new_by_curve_name(nid);
  BN_CTX *ctx = BN_CTX_new();
  BIGNUM *p = BN_new(), *ca = BN_new(), *cb = BN_new(), *n = BN_new(), *h = BN_new();
  // Decides how the field is measured, how the coefficients are padded and which field type the
  // record names.
  bool binary = EC_GROUP_get_field_type(g) == NID_X9_62_characteristic_two_field;
  EC_GROUP_get_curve(g, p, ca, cb, ctx);
  EC_GROUP_get_order(g, n, ctx);
  EC_GROUP_get_cofactor(g, h, ctx);
  // For a binary field p is the reduction polynomial, which has one bit more than the degree: 164
  // bits for a field of 163. For a prime field the bit length of p is the field size.
  int bits = binary ? BN_num_bits(p) - 1 : BN_num_bits(p);
  // Whole bytes for one field element, rounded up: (163 + 7) / 8 = 21, and (256 + 7) / 8 = 32.
  c.L = (static_cast<unsigned int>(bits) + 7) / 8;
  c.Ln = (static_cast<unsigned int>(BN_num_bits(n)) + 7) / 8;
  c.field = BnBytes(p);
  // Binary coefficients are padded to the full element length; those of a prime curve stay in
  // their shortest form.
  c.a = binary ? BnBytes(ca, static_cast<int>(c.L)) : BnBytes(ca);
  c.b = binary ? BnBytes(cb, static_cast<int>(c.L)) : BnBytes(cb);
  // In its shortest form a zero coefficient has no bytes, so it is given as one zero byte instead.
  // The padded binary form is never empty.
  if (c.a.empty()) c.a.push_back(0);
  // An uncompressed point is one form byte followed by x and y at full length: 65 bytes when L is
  // 32, 43 when it is 21.
  c.base.resize(2 * c.L + 1);
  EC_POINT_point2oct(g, EC_GROUP_get0_generator(g), POINT_CONVERSION_UNCOMPRESSED, c.base.data(),
                     c.base.size(), ctx);
  c.order = BnBytes(n);
  c.cofactor = BnBytes(h);
  for (BIGNUM *x : {p, ca, cb, n, h}) BN_free(x);
  BN_CTX_free(ctx);
  EC_GROUP_free(g);
  // Filled only after all the vectors have their final contents, because the items hold raw
  // pointers into them. Resizing one of them later would leave the record pointing at freed
  // memory.
  ECParameterRecord &r = c.params;
  r.fieldType = binary ? FT_F2_POLYNOMIAL : FT_FP;
  r.fieldInfo = Item(c.field);
  r.coeffA = Item(c.a);
  r.coeffB = Item(c.b);
  r.base = Item(c.base);
  r.order = Item(c.order);
  r.cofactor = Item(c.cofactor);
  r.fieldElementBits = static_cast<unsigned int>(bits);

  // The key pair, made here from a seeded generator; then the tables.
  Objects o;
  // The curve's number is part of the seed, so each curve gets a fixed key pair of its own,
  // whichever cases run.
  VK_ALGORITHM_OBJ random = Seeded(o, "ec key " + std::to_string(nid));
  InfoTypeAndInfo named = {AI_ECParameters, &c.params};
  VK_ALGORITHM_OBJ gen = o.Alg(AI_ECKeyGen, &named);
  EXPECT_EQ(VK_GenerateInit(gen, kChooser, nullptr), 0);
  VK_KEY_OBJ pub = o.Key(), priv = o.Key();
  EXPECT_EQ(VK_GenerateKeypair(gen, pub, priv, random, nullptr), 0);
  void *info = nullptr;
  EXPECT_EQ(VK_GetKeyInfo(&info, priv, KI_ECPrivate), 0);
  c.d = Copy(static_cast<ECKeyRecord *>(info)->component);
  EXPECT_EQ(VK_GetKeyInfo(&info, pub, KI_ECPublic), 0);
  c.Q = Copy(static_cast<ECKeyRecord *>(info)->component);
  // The base point table needs only the parameters, while the one for the public key needs Q and
  // so has to come after the key pair.
  c.baseTable = BuildTable(AI_ECBuildAcceleratorTable, &named);
  ECKeyRecord pubRecord = {c.params, Item(c.Q)};
  InfoTypeAndInfo namedKey = {AI_ECPubKey, &pubRecord};
  c.keyTable = BuildTable(AI_ECBuildPubKeyAccelTable, &namedKey);
}

struct CurveName {
  const char *name;
  int nid;
};
// The standard prime curves, one other prime curve, and two binary ones.
const CurveName kCurves[] = {{"P192", NID_X9_62_prime192v1},
                             {"P224", NID_secp224r1},
                             {"P256", NID_X9_62_prime256v1},
                             {"P384", NID_secp384r1},
                             {"brainpoolP256r1", NID_brainpoolP256r1},
                             {"B163", NID_sect163r2},
                             {"K163", NID_sect163k1}};

Curve &CurveFor(int nid) {
  static std::map<int, Curve> curves;
  auto it = curves.find(nid);
  if (it == curves.end()) {
    // The empty Curve goes into the map first and is filled where it lies, so params points into
    // the vectors of the stored object. Like the RSA and DSA keys it is made on first use, and
    // cases must ask for it before Start.
    it = curves.emplace(nid, Curve{}).first;
    MakeCurve(nid, it->second);
  }
  return it->second;
}

Bytes Message(std::size_t n, unsigned char seed = 1) {
  Bytes m(n);
  // A fixed pattern that differs by seed: seed 1 gives 1, 32, 63 and so on, modulo 256. The
  // multiple of 31 alone would repeat every 256 bytes; the shifted term changes that, so byte 256
  // is 3 where byte 0 is 1.
  for (std::size_t i = 0; i < n; ++i) m[i] = static_cast<unsigned char>(seed + 31 * i + (i >> 7));
  return m;
}

// ---- Cases ------------------------------------------------------------------------------
// Each case builds its inputs untraced, then calls Start: from there every
// T_ call is recorded until the case ends.

struct Scope {
  Objects o;
  // Belongs to o like any other object, so the first Done destroys it too. Code that runs after a
  // Done must not use it, and the verifying and decrypting halves below pass null instead.
  VK_ALGORITHM_OBJ random = nullptr;
  // Runs before Start, so seeding is not recorded. The case's name is the seed.
  explicit Scope(const std::string &name) { random = Seeded(o, name); }
  // Does not clear the list, so calling it again within a case simply goes on with the same
  // sequence.
  void Start() { T().on = true; }
};

using CaseFn = std::function<void(Scope &)>;
struct Case {
  // Serves as the gtest parameter name, the key in the data files and the seed of the case's
  // generator. It must be unique and made of letters, digits and underscores. Renaming a case
  // changes its random stream, so it has to be recorded again.
  std::string name;
  CaseFn run;
  bool drawsSha1;  // draws from a SHA-1 generator while traced (see ShaInstructions)
};

// Adds cases named with the prefix; kDrawsSha1 before the body marks a case
// that draws from a SHA-1 generator.
constexpr bool kDrawsSha1 = true;
struct Adder {
  std::vector<Case> &cases;
  std::string prefix;
  // The short form, for cases that make no SHA-1 draw while traced.
  void operator()(const std::string &name, CaseFn fn) { (*this)(name, false, std::move(fn)); }
  void operator()(const std::string &name, bool drawsSha1, CaseFn fn) {
    cases.push_back({prefix + name, std::move(fn), drawsSha1});
  }
};

void Digest(Scope &r, VK_ALGORITHM_INFO_SELECTOR type, std::vector<std::size_t> parts) {
  std::size_t total = 0;
  for (auto n : parts) total += n;
  // The input is built before Start. An ASSERT that fails in this or another helper returns from
  // that helper only; the test notices it afterwards through HasFailure.
  Bytes m = Message(total);
  r.Start();
  VK_ALGORITHM_OBJ a = r.o.Alg(type, nullptr);
  ASSERT_EQ(VK_DigestInit(a, nullptr, kChooser, nullptr), 0);
  // The offset of the next part. For parts 1, 0, 130 and 869 the updates start at 0, 1, 1 and 131,
  // and the total is 1000.
  std::size_t at = 0;
  for (auto n : parts) {
    ASSERT_EQ(VK_DigestUpdate(a, m.data() + at, static_cast<unsigned int>(n), nullptr), 0);
    at += n;
  }
  unsigned char out[32];
  unsigned int len = 0;
  ASSERT_EQ(VK_DigestFinal(a, out, &len, sizeof out, nullptr), 0);
  // Destroying the objects belongs to the traffic being checked, so it happens while tracing is
  // still on.
  r.o.Done();
}

// A symmetric cipher: encryption of 100 bytes (96 without padding) in two
// parts, or decryption of what encryption made.
struct CipherSpec {
  VK_ALGORITHM_INFO_SELECTOR type;
  // Only a pointer is kept, and the case runs long after the table was built, so what it points to
  // must have static lifetime.
  const void *info;
  VK_KEY_INFO_SELECTOR keyType;
  Bytes key;
  // True for ciphers that take input of any length. That covers the padding ones, but also the rc4
  // and cfb8 entries, which work as streams. The others get 96 bytes, a whole number of 8-byte
  // blocks.
  bool padded;
};

void Cipher(Scope &r, CipherSpec spec, bool decrypt) {
  Bytes m = Message(spec.padded ? 100 : 96);
  ITEM keyItem = Item(spec.key);
  // KI_Item takes the address of an ITEM, while the fixed-length key types take the key bytes
  // themselves.
  const void *keyInfo = spec.keyType == KI_Item ? static_cast<const void *>(&keyItem)
                                                : static_cast<const void *>(spec.key.data());
  // One complete pass with new objects. A failed ASSERT in here leaves only the lambda.
  auto pass = [&](bool encrypt, const Bytes &in, Bytes *out) {
    VK_ALGORITHM_OBJ a = r.o.Alg(spec.type, spec.info);
    VK_KEY_OBJ k = r.o.Key(spec.keyType, keyInfo);
    // Leaves room for the block that padding can add to the input.
    out->assign(in.size() + 16, 0);
    // An uneven split: 100 bytes go in as 53 and 47, and 96 as 51 and 45. The first part is never
    // a multiple of 8, so a block cipher has to carry a partial block over to the second update.
    unsigned int len = 0, last = 0, half = static_cast<unsigned int>(in.size() / 2 + 3);
    auto update = encrypt ? VK_EncryptUpdate : VK_DecryptUpdate;
    auto final = encrypt ? VK_EncryptFinal : VK_DecryptFinal;
    ASSERT_EQ((encrypt ? VK_EncryptInit : VK_DecryptInit)(a, k, kChooser, nullptr), 0);
    ASSERT_EQ(update(a, out->data(), &len, static_cast<unsigned int>(out->size()), in.data(), half,
                     nullptr, nullptr),
              0);
    // An update may write fewer bytes than it was given, so the next output goes where the last
    // one really ended.
    unsigned int done = len;
    ASSERT_EQ(
        update(a, out->data() + done, &len, static_cast<unsigned int>(out->size()) - done,
               in.data() + half, static_cast<unsigned int>(in.size()) - half, nullptr, nullptr),
        0);
    done += len;
    ASSERT_EQ(final(a, out->data() + done, &last, static_cast<unsigned int>(out->size()) - done,
                    nullptr, nullptr),
              0);
    out->resize(done + last);
  };
  Bytes c, back;
  if (!decrypt) r.Start();
  pass(true, m, &c);
  if (decrypt) {
    // Clears away the objects of the encrypting pass before tracing begins, so that only the
    // decrypting pass and its own objects are recorded.
    r.o.Done();
    r.Start();
    pass(false, c, &back);
    EXPECT_EQ(back, m);
  }
  r.o.Done();
}

void Random(Scope &r, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
            const AlgorithmMethod *method) {
  // A chooser with a single method makes sure that this method is the one used. Two cases pass the
  // same AI_MD5Random type and differ only here.
  const AlgorithmMethod *chooser[] = {method, nullptr};
  Bytes seed = Message(40, 9), out(100);
  r.Start();
  VK_ALGORITHM_OBJ a = r.o.Alg(type, info);
  ASSERT_EQ(VK_RandomInit(a, chooser, nullptr), 0);
  ASSERT_EQ(VK_RandomUpdate(a, seed.data(), 40, nullptr), 0);
  // One byte first and then 99, so the longer request starts in the middle of the generator's
  // output and not at a block boundary.
  ASSERT_EQ(VK_GenerateRandomBytes(a, out.data(), 1, nullptr), 0);
  ASSERT_EQ(VK_GenerateRandomBytes(a, out.data(), 99, nullptr), 0);
  r.o.Done();
}

// Signs (or verifies what signing made) the message or digest.
void Sign(Scope &r, bool verify, VK_ALGORITHM_INFO_SELECTOR type, const void *info,
          VK_KEY_INFO_SELECTOR privType, const void *priv, VK_KEY_INFO_SELECTOR pubType,
          const void *pub, const Bytes &m, const AlgorithmMethod *const *chooser = kChooser,
          const Bytes *table = nullptr) {
  // Far more than needed: an RSA signature with a 2048-bit key is 256 bytes.
  Bytes sig(1024);
  unsigned int len = 0;
  auto withTable = [&](VK_ALGORITHM_OBJ a) {
    if (table == nullptr) return;
    // ITEM holds a non-const pointer, hence the cast.
    ITEM t = {const_cast<unsigned char *>(table->data()), static_cast<unsigned int>(table->size())};
    ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_ECAcceleratorTable, &t), 0);
  };
  // For signing the trace starts here; for verifying, the signature is made untraced and the trace
  // starts further down. Both uses run the same signing code.
  if (!verify) r.Start();
  // The key object comes before the algorithm object. Swapping the two would change the recorded
  // order of calls.
  VK_KEY_OBJ key = r.o.Key(privType, priv);
  VK_ALGORITHM_OBJ a = r.o.Alg(type, info);
  // When verifying, the table is the one for the public key, so the signing that prepares the
  // input goes without it.
  if (!verify) withTable(a);
  ASSERT_EQ(VK_SignInit(a, key, chooser, nullptr), 0);
  ASSERT_EQ(VK_SignUpdate(a, m.data(), static_cast<unsigned int>(m.size()), nullptr), 0);
  ASSERT_EQ(
      VK_SignFinal(a, sig.data(), &len, static_cast<unsigned int>(sig.size()), r.random, nullptr),
      0);
  if (verify) {
    // Also destroys r.random, which is why VK_VerifyFinal below is given no generator.
    r.o.Done();
    r.Start();
    VK_KEY_OBJ pk = r.o.Key(pubType, pub);
    VK_ALGORITHM_OBJ v = r.o.Alg(type, info);
    withTable(v);
    ASSERT_EQ(VK_VerifyInit(v, pk, chooser, nullptr), 0);
    ASSERT_EQ(VK_VerifyUpdate(v, m.data(), static_cast<unsigned int>(m.size()), nullptr), 0);
    ASSERT_EQ(VK_VerifyFinal(v, sig.data(), len, nullptr, nullptr), 0);
  }
  r.o.Done();
}

// Encrypts the message with the public key (or decrypts what that made with
// the private key).
void Crypt(Scope &r, bool decrypt, VK_ALGORITHM_INFO_SELECTOR encType,
           VK_ALGORITHM_INFO_SELECTOR decType, VK_KEY_INFO_SELECTOR pubType, const void *pub,
           VK_KEY_INFO_SELECTOR privType, const void *priv, const Bytes &m,
           const AlgorithmMethod *const *chooser = kChooser) {
  Bytes c(1024), back(1024);
  unsigned int len = 0, last = 0;
  // As in Sign, the flag decides which half is traced: encryption from here, or decryption after
  // the encrypting objects are gone.
  if (!decrypt) r.Start();
  VK_KEY_OBJ pk = r.o.Key(pubType, pub);
  VK_ALGORITHM_OBJ e = r.o.Alg(encType, nullptr);
  ASSERT_EQ(VK_EncryptInit(e, pk, chooser, nullptr), 0);
  ASSERT_EQ(VK_EncryptUpdate(e, c.data(), &len, 1024, m.data(), static_cast<unsigned int>(m.size()),
                             r.random, nullptr),
            0);
  ASSERT_EQ(VK_EncryptFinal(e, c.data() + len, &last, 1024 - len, r.random, nullptr), 0);
  // The ciphertext is what the update and the final call wrote together; decryption must be given
  // exactly that length.
  c.resize(len + last);
  if (!decrypt) {
    r.o.Done();
    return;
  }
  // This destroys the case's generator as well, so the decrypting calls pass null for it.
  r.o.Done();
  r.Start();
  VK_KEY_OBJ k = r.o.Key(privType, priv);
  VK_ALGORITHM_OBJ d = r.o.Alg(decType, nullptr);
  ASSERT_EQ(VK_DecryptInit(d, k, chooser, nullptr), 0);
  ASSERT_EQ(VK_DecryptUpdate(d, back.data(), &len, 1024, c.data(),
                             static_cast<unsigned int>(c.size()), nullptr, nullptr),
            0);
  ASSERT_EQ(VK_DecryptFinal(d, back.data() + len, &last, 1024 - len, nullptr, nullptr), 0);
  back.resize(len + last);
  // Compares the end of the output with the message, so bytes in front of it would not count as a
  // difference.
  EXPECT_EQ(Bytes(back.end() - static_cast<long>(m.size()), back.end()), m);
  r.o.Done();
}

// A key set in one form and read back in another, then set from that.
void RoundTrip(Scope &r, VK_KEY_INFO_SELECTOR plain, const void *record,
               VK_KEY_INFO_SELECTOR encoded) {
  // The values read back are not compared with the originals; a round trip is judged by its return
  // codes and its T_ calls.
  r.Start();
  VK_KEY_OBJ k = r.o.Key(plain, record);
  void *info = nullptr;
  ASSERT_EQ(VK_GetKeyInfo(&info, k, encoded), 0);
  // k is kept until Done because info was obtained from it and is still being read here.
  VK_KEY_OBJ k2 = r.o.Key(encoded, info);
  ASSERT_EQ(VK_GetKeyInfo(&info, k2, plain), 0);
  r.o.Done();
}

void AlgRoundTrip(Scope &r, VK_ALGORITHM_INFO_SELECTOR plain, const void *record,
                  VK_ALGORITHM_INFO_SELECTOR encoded, VK_ALGORITHM_INFO_SELECTOR readBack) {
  // The same path for algorithm info: set, read in encoded form, set a second object from that,
  // read again. The record may be null for types without parameters, such as the digests.
  r.Start();
  VK_ALGORITHM_OBJ a = r.o.Alg(plain, record);
  void *info = nullptr;
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, a, encoded), 0);
  VK_ALGORITHM_OBJ b = r.o.Alg(encoded, info);
  ASSERT_EQ(VK_GetAlgorithmInfo(&info, b, readBack), 0);
  r.o.Done();
}

void EcCases(std::vector<Case> &cases, const CurveName &cn) {
  // Copied out because the lambdas run much later; each of them holds the number and looks up the
  // curve when it runs.
  int nid = cn.nid;
  Adder add{cases, std::string("ec_") + cn.name + "_"};
  auto keygen = [nid](Scope &r, bool table) {
    // Looked up before Start, so making the curve's key and tables on first use stays out of the
    // trace. The other EC cases keep the same order.
    Curve &c = CurveFor(nid);
    InfoTypeAndInfo named = {AI_ECParameters, &c.params};
    r.Start();
    VK_ALGORITHM_OBJ g = r.o.Alg(AI_ECKeyGen, &named);
    if (table) {
      ITEM t = Item(c.baseTable);
      ASSERT_EQ(VK_SetAlgorithmInfo(g, AI_ECAcceleratorTable, &t), 0);
    }
    ASSERT_EQ(VK_GenerateInit(g, kChooser, nullptr), 0);
    VK_KEY_OBJ pub = r.o.Key(), priv = r.o.Key();
    ASSERT_EQ(VK_GenerateKeypair(g, pub, priv, r.random, nullptr), 0);
    r.o.Done();
  };
  add("keygen", kDrawsSha1, [=](Scope &r) { keygen(r, false); });
  add("keygen_table", kDrawsSha1, [=](Scope &r) { keygen(r, true); });
  add("table_base", [=](Scope &r) {
    Curve &c = CurveFor(nid);
    InfoTypeAndInfo named = {AI_ECParameters, &c.params};
    r.Start();
    // There is no Done here: BuildTable cleans up after itself while traced, and the case's own
    // generator is destroyed after tracing has been switched off.
    EXPECT_EQ(BuildTable(AI_ECBuildAcceleratorTable, &named), c.baseTable);
  });
  add("table_key", [=](Scope &r) {
    Curve &c = CurveFor(nid);
    ECKeyRecord pubRecord = {c.params, Item(c.Q)};
    InfoTypeAndInfo namedKey = {AI_ECPubKey, &pubRecord};
    r.Start();
    EXPECT_EQ(BuildTable(AI_ECBuildPubKeyAccelTable, &namedKey), c.keyTable);
  });
  // Signing multiplies the base point and uses its table; verifying is given the table built for
  // the public key.
  auto sign = [nid](Scope &r, bool verify, bool table) {
    Curve &c = CurveFor(nid);
    ECKeyRecord priv = {c.params, Item(c.d)}, pub = {c.params, Item(c.Q)};
    Sign(r, verify, AI_EC_DSA, nullptr, KI_ECPrivate, &priv, KI_ECPublic, &pub, Message(20, 3),
         kChooser, table ? (verify ? &c.keyTable : &c.baseTable) : nullptr);
  };
  // The signing cases draw from the generator while traced and are marked so. The verifying cases
  // draw only in their untraced half and are not.
  add("sign", kDrawsSha1, [=](Scope &r) { sign(r, false, false); });
  add("sign_table", kDrawsSha1, [=](Scope &r) { sign(r, false, true); });
  add("verify", [=](Scope &r) { sign(r, true, false); });
  add("verify_table", [=](Scope &r) { sign(r, true, true); });
  auto ecdh = [nid](Scope &r, bool table) {
    Curve &c = CurveFor(nid);
    InfoTypeAndInfo named = {AI_ECParameters, &c.params};
    // A public point takes 2L + 1 bytes and the shared secret L bytes, so 65 and 32 on P256.
    Bytes mine(2 * c.L + 1), secret(c.L);
    unsigned int len = 0;
    r.Start();
    VK_ALGORITHM_OBJ a = r.o.Alg(AI_EC_DHKeyAgree, &named);
    if (table) {
      ITEM t = Item(c.baseTable);
      ASSERT_EQ(VK_SetAlgorithmInfo(a, AI_ECAcceleratorTable, &t), 0);
    }
    ASSERT_EQ(VK_KeyAgreeInit(a, nullptr, kChooser, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase1(a, mine.data(), &len, static_cast<unsigned int>(mine.size()),
                                r.random, nullptr),
              0);
    // The curve's own public key stands in for the other party's point, so a single object can run
    // both phases.
    ASSERT_EQ(VK_KeyAgreePhase2(a, secret.data(), &len, static_cast<unsigned int>(secret.size()),
                                c.Q.data(), static_cast<unsigned int>(c.Q.size()), nullptr),
              0);
    r.o.Done();
  };
  add("ecdh", kDrawsSha1, [=](Scope &r) { ecdh(r, false); });
  add("ecdh_table", kDrawsSha1, [=](Scope &r) { ecdh(r, true); });
  auto es = [nid](Scope &r, bool decrypt) {
    Curve &c = CurveFor(nid);
    ECKeyRecord priv = {c.params, Item(c.d)}, pub = {c.params, Item(c.Q)};
    Crypt(r, decrypt, AI_EC_ES, AI_EC_ES, KI_ECPublic, &pub, KI_ECPrivate, &priv, Message(45, 5));
  };
  add("encrypt", kDrawsSha1, [=](Scope &r) { es(r, false); });
  add("decrypt", [=](Scope &r) { es(r, true); });
  // Calls Sign with verify set, so what is recorded is the verification of a 300-byte message
  // under SHA-1. The signing draws its random value untraced, and so the case carries no mark.
  add("sign_sha1", [=](Scope &r) {
    Curve &c = CurveFor(nid);
    ECKeyRecord priv = {c.params, Item(c.d)}, pub = {c.params, Item(c.Q)};
    InfoTypeAndInfo sha1 = {AI_SHA1, nullptr};
    Sign(r, true, AI_EC_DSAWithDigest, &sha1, KI_ECPrivate, &priv, KI_ECPublic, &pub,
         Message(300, 7));
  });
  // Three round trips make up one sequence. Each helper calls Start again, which changes nothing
  // after the first, and each destroys its own objects.
  add("der_round_trip", [=](Scope &r) {
    Curve &c = CurveFor(nid);
    ECKeyRecord priv = {c.params, Item(c.d)}, pub = {c.params, Item(c.Q)};
    RoundTrip(r, KI_ECPrivate, &priv, KI_ECPrivateBER);
    AlgRoundTrip(r, AI_ECPubKey, &pub, AI_ECPubKeyBER, AI_ECPubKey);
    AlgRoundTrip(r, AI_ECParameters, &c.params, AI_ECParametersBER, AI_ECParameters);
  });
}

std::vector<Case> MakeCases() {
  // Only closures are built here; no library call is made until a case runs. The position in this
  // list is the test's parameter.
  std::vector<Case> cases;
  Adder add{cases, ""};

  // Digests.
  struct DigestType {
    const char *name;
    VK_ALGORITHM_INFO_SELECTOR type;
  };
  for (DigestType d : {DigestType{"md2", AI_MD2}, DigestType{"md5", AI_MD5},
                       DigestType{"sha1", AI_SHA1}, DigestType{"md", AI_MD}}) {
    // 64 bytes are exactly one block of MD5 and SHA-1, so for these the padding needs a block of
    // its own.
    add(std::string("digest_") + d.name + "_64", [d](Scope &r) { Digest(r, d.type, {64}); });
    add(std::string("digest_") + d.name + "_parts", [d](Scope &r) {
      // Includes an empty update and a part that spans more than two 64-byte blocks.
      Digest(r, d.type, {1, 0, 130, 869});
    });
  }

  // Ciphers.
  static unsigned char iv[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // These records are static because the specs below keep pointers to them, and some point to one
  // another, down to iv. The cases run after this function has returned.
  static RC2CBCParams rc2 = {80, iv};
  static RC5CBCParams rc5 = {0x10, 12, 32, iv};
  static RC5Params rc5Block = {0x10, 12, 32};
  static ITEM ivItem = {iv, 8};
  static FeedbackIVParams cfb8 = {{iv, 8}, 8};
  static FeedbackCipherParams tdesCfb = {"des_ede", nullptr, "cfb", &cfb8, "stream", nullptr};
  static FeedbackCipherParams rc5Ofb = {"rc5", &rc5Block, "ofb", &ivItem, "nopad", nullptr};
  static FeedbackCipherParams desCbc = {"des", nullptr, "cbc", &ivItem, "pad", nullptr};
  Bytes k8 = Message(8, 0x41), k24 = Message(24, 0x43), k16 = Message(16, 0x45);
  std::vector<std::pair<std::string, CipherSpec>> ciphers = {
      {"des_cbc_pad", {AI_DES_CBCPadIV8, iv, KI_8Byte, k8, true}},
      {"des_cbc", {AI_DES_CBC_IV8, iv, KI_8Byte, k8, false}},
      {"tdes_cbc", {AI_DES_EDE3_CBC_IV8, iv, KI_24Byte, k24, false}},
      {"desx_cbc", {AI_DESX_CBC_IV8, iv, KI_24Byte, k24, false}},
      {"rc2_cbc_pad", {AI_RC2_CBCPad, &rc2, KI_Item, k16, true}},
      {"rc5_cbc", {AI_RC5_CBC, &rc5, KI_Item, k16, false}},
      {"rc4", {AI_RC4, nullptr, KI_Item, k16, true}},
      {"feedback_tdes_cfb8", {AI_FeedbackCipher, &tdesCfb, KI_24Byte, k24, true}},
      {"feedback_rc5_ofb", {AI_FeedbackCipher, &rc5Ofb, KI_Item, k16, false}},
      {"feedback_des_cbc_pad", {AI_FeedbackCipher, &desCbc, KI_8Byte, k8, true}},
  };
  for (auto &[name, spec] : ciphers) {
    // A copy for the lambdas to capture: structured bindings cannot be captured before C++20, and
    // the vector is gone by the time the cases run.
    CipherSpec s = spec;
    add("cipher_" + name + "_encrypt", [s](Scope &r) { Cipher(r, s, false); });
    add("cipher_" + name + "_decrypt", [s](Scope &r) { Cipher(r, s, true); });
  }
  add("pbe_md5_des", [](Scope &r) {
    static unsigned char salt[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    static PBEParams pbe = {salt, 5};
    Bytes password = Message(11, 0x61);
    // The password is passed as the key item. Only the decrypting half is recorded.
    Cipher(r, {AI_MD5WithDES_CBCPad, &pbe, KI_Item, password, true}, true);
  });

  // Random objects.
  static unsigned char xseed[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
  static SHARandomParams withSeed = {{nullptr, 0}, {xseed, 20}};
  add("random_sha1", kDrawsSha1,
      [](Scope &r) { Random(r, AI_SHA1Random, nullptr, &AM_SHA_RANDOM); });
  add("random_sha1_xseed", kDrawsSha1,
      [](Scope &r) { Random(r, AI_SHA1Random, &withSeed, &AM_SHA_RANDOM); });
  add("random_md5", [](Scope &r) { Random(r, AI_MD5Random, nullptr, &AM_MD5_RANDOM); });
  add("random_md5_2x", [](Scope &r) { Random(r, AI_MD5Random, nullptr, &AM_MD5_RANDOM_2X); });
  add("random_md2", [](Scope &r) { Random(r, AI_MD2Random, nullptr, &AM_MD2_RANDOM); });

  // RSA.
  for (unsigned int bits : {512u, 1024u}) {
    add("rsa_keygen_" + std::to_string(bits), kDrawsSha1, [bits](Scope &r) {
      unsigned char f4[] = {1, 0, 1};
      // Generates a new key from the case's own generator instead of using Rsa, whose key is made
      // untraced.
      RSAKeyGenParams params = {bits, {f4, 3}};
      r.Start();
      VK_ALGORITHM_OBJ g = r.o.Alg(AI_RSAKeyGen, &params);
      ASSERT_EQ(VK_GenerateInit(g, kChooser, nullptr), 0);
      VK_KEY_OBJ pub = r.o.Key(), priv = r.o.Key();
      ASSERT_EQ(VK_GenerateKeypair(g, pub, priv, r.random, nullptr), 0);
      r.o.Done();
    });
  }
  for (unsigned int bits : {1024u, 2048u}) {
    std::string b = std::to_string(bits);
    for (bool blind : {false, true}) {
      // Both lists are namespace-scope arrays, so the lambdas can safely hold the pointer. The
      // three private-key cases run once with each list.
      const AlgorithmMethod *const *chooser = blind ? kBlindChooser : kChooser;
      std::string tag = blind ? "_blind" : "";
      add("rsa" + b + "_raw_private" + tag, [bits, chooser](Scope &r) {
        RsaKey &k = Rsa(bits);
        RSAPrivateKeyInfo priv = k.Private();
        Bytes m = Message(bits / 8, 0);
        // The raw operation needs a number below the modulus. The modulus uses all of its bits, so
        // its top byte is not zero, and a zero in that place keeps the input smaller.
        m[0] = 0;
        r.Start();
        VK_KEY_OBJ key = r.o.Key(KI_PKCS_RSAPrivate, &priv);
        VK_ALGORITHM_OBJ a = r.o.Alg(AI_RSAPrivate, nullptr);
        Bytes out(bits / 8);
        unsigned int len = 0, last = 0;
        ASSERT_EQ(VK_EncryptInit(a, key, chooser, nullptr), 0);
        ASSERT_EQ(
            VK_EncryptUpdate(a, out.data(), &len, bits / 8, m.data(), bits / 8, r.random, nullptr),
            0);
        ASSERT_EQ(VK_EncryptFinal(a, out.data() + len, &last, bits / 8 - len, r.random, nullptr),
                  0);
        r.o.Done();
      });
      add("rsa" + b + "_md5_sign" + tag, [bits, chooser](Scope &r) {
        RsaKey &k = Rsa(bits);
        RSAPrivateKeyInfo priv = k.Private();
        RSAPublicKeyInfo pub = k.Public();
        Sign(r, false, AI_MD5WithRSAEncryption, nullptr, KI_PKCS_RSAPrivate, &priv, KI_RSAPublic,
             &pub, Message(200), chooser);
      });
      add("rsa" + b + "_pkcs_decrypt" + tag, [bits, chooser](Scope &r) {
        RsaKey &k = Rsa(bits);
        RSAPrivateKeyInfo priv = k.Private();
        RSAPublicKeyInfo pub = k.Public();
        Crypt(r, true, AI_PKCS_RSAPublic, AI_PKCS_RSAPrivate, KI_RSAPublic, &pub,
              KI_PKCS_RSAPrivate, &priv, Message(40), chooser);
      });
    }
    // Outside the blinding loop, as blinding concerns the private key and the traced part here
    // uses the public one.
    add("rsa" + b + "_md5_verify", [bits](Scope &r) {
      RsaKey &k = Rsa(bits);
      RSAPrivateKeyInfo priv = k.Private();
      RSAPublicKeyInfo pub = k.Public();
      Sign(r, true, AI_MD5WithRSAEncryption, nullptr, KI_PKCS_RSAPrivate, &priv, KI_RSAPublic, &pub,
           Message(200));
    });
    // Marked because the padding takes random bytes during the traced encryption; the decrypting
    // cases above do that before Start.
    add("rsa" + b + "_pkcs_encrypt", kDrawsSha1, [bits](Scope &r) {
      RsaKey &k = Rsa(bits);
      RSAPrivateKeyInfo priv = k.Private();
      RSAPublicKeyInfo pub = k.Public();
      Crypt(r, false, AI_PKCS_RSAPublic, AI_PKCS_RSAPrivate, KI_RSAPublic, &pub, KI_PKCS_RSAPrivate,
            &priv, Message(40));
    });
  }
  add("rsa_der_round_trip", [](Scope &r) {
    RsaKey &k = Rsa(1024);
    RSAPrivateKeyInfo priv = k.Private();
    RSAPublicKeyInfo pub = k.Public();
    RoundTrip(r, KI_PKCS_RSAPrivate, &priv, KI_PKCS_RSAPrivateBER);
    RoundTrip(r, KI_RSAPublic, &pub, KI_RSAPublicBER);
  });

  // DSA and Diffie-Hellman.
  add("dsa_paramgen_512", kDrawsSha1, [](Scope &r) {
    DSAParamGenParams bits = {512};
    r.Start();
    VK_ALGORITHM_OBJ g = r.o.Alg(AI_DSAParamGen, &bits);
    ASSERT_EQ(VK_GenerateInit(g, kChooser, nullptr), 0);
    // The empty target object is created after the trace has begun, so its allocation is part of
    // the sequence.
    VK_ALGORITHM_OBJ params = r.o.Alg(nullptr, nullptr);
    ASSERT_EQ(VK_GenerateParameters(g, params, r.random, nullptr), 0);
    r.o.Done();
  });
  add("dsa_keygen", kDrawsSha1, [](Scope &r) {
    DSAParams params = Dsa().Params();
    r.Start();
    VK_ALGORITHM_OBJ g = r.o.Alg(AI_DSAKeyGen, &params);
    ASSERT_EQ(VK_GenerateInit(g, kChooser, nullptr), 0);
    VK_KEY_OBJ pub = r.o.Key(), priv = r.o.Key();
    ASSERT_EQ(VK_GenerateKeypair(g, pub, priv, r.random, nullptr), 0);
    r.o.Done();
  });
  for (bool verify : {false, true}) {
    // The mark is the opposite of verify: only signing draws random values while traced. This pair
    // hashes a 300-byte message, while the next pair is given 20 bytes directly as the digest.
    add(verify ? "dsa_sha1_verify" : "dsa_sha1_sign", !verify, [verify](Scope &r) {
      DSAKeyInfo priv = Dsa().Private(), pub = Dsa().Public();
      Sign(r, verify, AI_DSAWithSHA1, nullptr, KI_DSAPrivate, &priv, KI_DSAPublic, &pub,
           Message(300));
    });
    add(verify ? "dsa_verify" : "dsa_sign", !verify, [verify](Scope &r) {
      DSAKeyInfo priv = Dsa().Private(), pub = Dsa().Public();
      Sign(r, verify, AI_DSA, nullptr, KI_DSAPrivate, &priv, KI_DSAPublic, &pub, Message(20));
    });
  }
  add("dsa_der_round_trip", [](Scope &r) {
    DSAKeyInfo priv = Dsa().Private(), pub = Dsa().Public();
    RoundTrip(r, KI_DSAPrivate, &priv, KI_DSAPrivateBER);
    RoundTrip(r, KI_DSAPublic, &pub, KI_DSAPublicBER);
  });
  add("dh_phases", kDrawsSha1, [](Scope &r) {
    DsaKey &k = Dsa();
    // Borrows the prime and the generator of the DSA key, which spares the case a parameter search
    // of its own.
    DHKeyAgreeParams params = {Item(k.p), Item(k.g), 160};
    Bytes y(200), z(200);
    unsigned int len = 0;
    r.Start();
    VK_ALGORITHM_OBJ a = r.o.Alg(AI_DHKeyAgree, &params);
    ASSERT_EQ(VK_KeyAgreeInit(a, nullptr, kChooser, nullptr), 0);
    ASSERT_EQ(VK_KeyAgreePhase1(a, y.data(), &len, 200, r.random, nullptr), 0);
    // The DSA public value serves as the other party's: it was computed with the same p and g, so
    // it is valid input for the agreement.
    ASSERT_EQ(VK_KeyAgreePhase2(a, z.data(), &len, 200, k.y.data(),
                                static_cast<unsigned int>(k.y.size()), nullptr),
              0);
    void *info = nullptr;
    ASSERT_EQ(VK_GetAlgorithmInfo(&info, a, AI_DHKeyAgreeBER), 0);
    r.o.Done();
  });

  // Elliptic curves.
  for (const CurveName &cn : kCurves) EcCases(cases, cn);

  // Secret sharing.
  add("sharing", kDrawsSha1, [](Scope &r) {
    Bytes secret = Message(24, 0x55);
    std::vector<Bytes> shares;
    unsigned char out[64];
    unsigned int len = 0;
    SecretSharingParams three = {3};
    r.Start();
    VK_ALGORITHM_OBJ split = r.o.Alg(AI_VSSecretSharing, &three);
    ASSERT_EQ(VK_EncryptInit(split, nullptr, nullptr, nullptr), 0);
    // Each update takes the same secret and gives one more share, so four rounds make four shares
    // where three are needed.
    for (int i = 0; i < 4; ++i) {
      ASSERT_EQ(VK_EncryptUpdate(split, out, &len, 64, secret.data(), 24, r.random, nullptr), 0);
      shares.emplace_back(out, out + len);
    }
    ASSERT_EQ(VK_EncryptFinal(split, out, &len, 64, r.random, nullptr), 0);
    VK_ALGORITHM_OBJ join = r.o.Alg(AI_VSSecretSharing, &three);
    ASSERT_EQ(VK_DecryptInit(join, nullptr, nullptr, nullptr), 0);
    // Joins shares 3, 0 and 2: exactly the threshold, with one left out and not in the order they
    // were made. A share is passed as 25 bytes, one more than the secret.
    for (int i : {3, 0, 2})
      ASSERT_EQ(VK_DecryptUpdate(join, out, &len, 64, shares[i].data(), 25, nullptr, nullptr), 0);
    ASSERT_EQ(VK_DecryptFinal(join, out, &len, 64, nullptr, nullptr), 0);
    EXPECT_EQ(Bytes(out, out + len), secret);
    r.o.Done();
  });

  // Encoded algorithm identifiers.
  add("digest_ber_round_trip", [](Scope &r) {
    AlgRoundTrip(r, AI_SHA1, nullptr, AI_SHA1_BER, AI_SHA1);
    AlgRoundTrip(r, AI_MD5, nullptr, AI_MD5_BER, AI_MD5);
  });
  return cases;
}

const std::vector<Case> &Cases() {
  // Built once, so the indices used to set up the tests still name the same cases when they run.
  static std::vector<Case> cases = MakeCases();
  return cases;
}

// ---- Recording and comparing -----------------------------------------------------
// A case of up to kFullLimit calls is kept in full; a longer one (building a
// table runs the field's set-up many times) as its count, a digest of the
// sequence and a summary per routine. --full records every case in full,
// for reading what differs.

constexpr std::size_t kFullLimit = 4000;

struct Recorded {
  std::size_t count = 0;
  std::string digest;  // empty: the text is the full sequence
  std::string text;    // the compact form, or the summary
};

std::string Digest(const std::vector<Call> &calls) {
  // Each value is mixed in whole, not byte by byte, so a common FNV-1a tool gives other results.
  // The order of the calls matters, and the arithmetic wraps at 64 bits. The digests in the data
  // files depend on these exact steps.
  unsigned long long h = 14695981039346656037ull;  // FNV-1a over letter and size
  for (const Call &c : calls) {
    for (unsigned long long v :
         {static_cast<unsigned long long>(c.routine), static_cast<unsigned long long>(c.size)}) {
      h ^= v;
      h *= 1099511628211ull;
    }
  }
  // Sixteen digits and the terminator. The digits are padded with zeros, so the text is one word
  // of fixed length, which Load can read with a plain extraction.
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", h);
  return hex;
}

// Per routine: its letter, the number of calls and the sum of their sizes.
std::string Summary(const std::vector<Call> &calls) {
  // A sorted map, so the letters come out in the same order each time. The calls m24, c8 and m8
  // give "~ c1/8 m2/32".
  std::map<char, std::pair<unsigned long, unsigned long>> per;
  for (const Call &c : calls) {
    per[c.routine].first += 1;
    per[c.routine].second += c.size;
  }
  std::string s = "~";
  for (const auto &[routine, cs] : per) {
    s += ' ';
    s += routine;
    s += std::to_string(cs.first);
    s += '/';
    s += std::to_string(cs.second);
  }
  s += '\n';
  return s;
}

Recorded Record(const std::vector<Call> &calls, bool full) {
  // An empty digest is the sign of a full sequence, which Differs relies on. A case of exactly
  // 4000 calls is still kept in full.
  if (full || calls.size() <= kFullLimit) return {calls.size(), "", Compact(calls)};
  return {calls.size(), Digest(calls), Summary(calls)};
}

// Where today's library knowingly differs from the recorded sequences: the
// cases (by name prefix) and why. Their sequences as they are now live in
// core/data/traffic_accepted.txt and are held to that file instead; every
// other case is held to the recorded one.
struct Accepted {
  const char *prefix;
  const char *why;
};
// A reason here does not by itself excuse a case. Only a case listed in traffic_accepted.txt is
// held to that file, and the test then requires a matching entry here. If several prefixes match,
// the first one counts.
const Accepted kAccepted[] = {
    {"ec_",
     "EC contexts keep the curve prepared once at Init (the limb kernels of p and n, a, the "
     "built-in table): every EC context block is 512 bytes longer; on prime curves the scalar "
     "multiplications run on limbs without the old path's integer blocks"},
    {"rsa_keygen_",
     "the Lucas test runs its ladder on the Montgomery kernels of n: no integer is allocated, "
     "copied or cleared per step; the gcd, the divisions and the reductions of the secret values "
     "(lambda, dP, dQ, a candidate's gcd with e) each work in one block of their own; a secret "
     "candidate's sieve keeps its flags in words on the stack (no cleared 500-byte window), each "
     "Miller-Rabin round works on n - 1 itself in one block (no odd part, no chain of products), "
     "and the Lucas test takes D from its list by masks (no square test, no search integers)"},
};

const char *AcceptedWhy(const std::string &name) {
  // rfind with position 0 can match only at the start of the name. So "rsa_keygen_" covers
  // rsa_keygen_512 but not rsa_der_round_trip. An empty prefix matches nothing.
  for (const Accepted &a : kAccepted)
    if (a.prefix[0] != '\0' && name.rfind(a.prefix, 0) == 0) return a.why;
  return nullptr;
}

// Set by main before the tests run; empty means compare, anything else means record.
std::string gRecordPath;
bool gFull = false;
bool gDiffering = false;  // record only the cases that differ from traffic.txt
// Sorted by name, so the written file does not depend on the order in which the cases ran.
std::map<std::string, Recorded> gRecorded;

// The file: "= name count" and the compact text on the lines after it, or
// "= name count digest" and the summary line. A missing file is empty.
std::map<std::string, Recorded> Load(const char *file) {
  std::map<std::string, Recorded> out;
  std::ifstream in(std::string(VESKA_TEST_DATA) + "/core/data/" + file);
  // name lives outside the loop because the text lines after a header belong to the last case
  // named.
  std::string line, name;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '=') {
      std::istringstream words(line.substr(1));
      Recorded r;
      // For a full sequence there is no third word; the extraction then fails and leaves digest
      // empty, which marks the text as complete.
      words >> name >> r.count >> r.digest;
      out[name] = r;
      continue;
    }
    // Puts back the line break that getline removed, so a wrapped text is joined as it was
    // written.
    out[name].text += line + '\n';
  }
  return out;
}

const std::map<std::string, Recorded> &Reference() {
  static std::map<std::string, Recorded> r = Load("traffic.txt");
  return r;
}
const std::map<std::string, Recorded> &AcceptedNow() {
  static std::map<std::string, Recorded> r = Load("traffic_accepted.txt");
  return r;
}

std::string Context(const std::vector<Call> &calls, std::size_t at) {
  std::string s;
  // Shows up to six calls before the position and, with the call there in brackets, up to five
  // after it: position 10 gives calls 4 to 15. If the sequence ends at the position, only the
  // calls before it appear, without brackets.
  std::size_t from = at > 6 ? at - 6 : 0;
  for (std::size_t i = from; i < calls.size() && i < at + 6; ++i) {
    if (i == at) s += '[';
    s += Token(calls[i]);
    s += i == at ? "] " : " ";
  }
  return s.empty() ? "(end)" : s;
}

// Empty when calls is the recorded sequence; else what differs.
std::string Differs(const std::string &name, const Recorded &want, const std::vector<Call> &calls) {
  std::ostringstream o;
  if (!want.digest.empty()) {
    // The calls themselves were not kept for such a case, so count and digest must both agree, and
    // the message can only compare summaries.
    if (want.count == calls.size() && want.digest == Digest(calls)) return "";
    o << name << ": " << calls.size() << " T_ calls where " << want.count
      << " were recorded, or another sequence of them (--record=FILE --full writes them)"
      << "\n  recorded: " << want.text << "  now:      " << Summary(calls);
    return o.str();
  }
  // Compares calls and not text, so a file with other line breaks or another grouping of the same
  // calls still matches.
  std::vector<Call> wanted = Expand(want.text);
  if (calls == wanted) return "";
  // Stops at the first difference or at the end of the shorter sequence. If 7 calls were made
  // where 5 were recorded and the first five agree, it is 5.
  std::size_t at = 0;
  while (at < calls.size() && at < wanted.size() && calls[at] == wanted[at]) ++at;
  o << name << ": " << calls.size() << " T_ calls where " << wanted.size()
    << " were recorded; the first difference is call " << at
    << "\n  recorded: " << Context(wanted, at) << "\n  now:      " << Context(calls, at)
    << "\n  now in full:\n"
    << Compact(calls);
  return o.str();
}

// The sequences were recorded on a processor with the SHA instructions: the
// SHA-1 generator's portable compression clears its blocks through T_memset
// where the instruction path has none to clear, so every draw from it shows
// more calls without them (already so at 4a35fff). Without them the cases
// that draw from it skip; every other case runs on any processor.
bool ShaInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned int a = 0, b = 0, c = 0, d = 0;
  // Bit 29 of EBX in CPUID leaf 7, subleaf 0, reports the SHA extensions. The call returns 0 when
  // the processor has no such leaf, which counts as not having them.
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) != 0 && (b & (1u << 29)) != 0;
#else
  // On other processors the marked cases are always skipped when comparing.
  return false;
#endif
}

// The parameter is an index into Cases().
class Traffic : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Traffic, SequenceAsRecorded) {
  const Case &c = Cases()[GetParam()];
  // Drops anything left over from an earlier case before this one records.
  T().calls.clear();
  {
    Scope run(c.name);
    c.run(run);
    // Switched off before run goes out of scope, so objects that a case left to the destructor are
    // cleaned up without being recorded. This also ends the trace of a case that returned early.
    T().on = false;
  }
  std::vector<Call> calls = T().calls;
  T().calls.clear();
  // After a failed call the sequence is incomplete. Stopping here avoids a misleading comparison
  // and keeps such a sequence out of a recording.
  ASSERT_FALSE(::testing::Test::HasFailure()) << "a call of the case failed";
  auto ref = Reference().find(c.name);
  // Recording comes before the processor check, so it takes whatever this machine produces, marked
  // cases included.
  if (!gRecordPath.empty()) {
    if (!gDiffering || ref == Reference().end() || !Differs(c.name, ref->second, calls).empty())
      gRecorded[c.name] = Record(calls, gFull);
    return;
  }
  if (c.drawsSha1 && !ShaInstructions())
    GTEST_SKIP() << "draws from a SHA-1 generator, recorded with the x86 SHA instructions, which "
                    "this processor lacks";
  // The accepted file takes precedence: a case listed there is not compared with traffic.txt at
  // all.
  auto accepted = AcceptedNow().find(c.name);
  if (accepted != AcceptedNow().end()) {
    ASSERT_NE(AcceptedWhy(c.name), nullptr)
        << c.name << " is in traffic_accepted.txt without a reason in kAccepted";
    std::string d = Differs(c.name, accepted->second, calls);
    EXPECT_TRUE(d.empty()) << d;
    return;
  }
  // A case without a record fails, so a new case has to be recorded before it can pass.
  ASSERT_NE(ref, Reference().end()) << "no recorded sequence for " << c.name;
  std::string d = Differs(c.name, ref->second, calls);
  EXPECT_TRUE(d.empty()) << d;
}

INSTANTIATE_TEST_SUITE_P(Public, Traffic, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t> &info) {
                           // Uses the case's name as the test's suffix, so a filter can pick a
                           // case by name instead of by index.
                           return Cases()[info.param].name;
                         });

}  // namespace

int main(int argc, char **argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already taken its own flags out of argv. Arguments not known here are
  // ignored.
  for (int i = 1; i < argc; ++i) {
    // 9 is the length of "--record=", so the path is what follows it.
    if (std::strncmp(argv[i], "--record=", 9) == 0) gRecordPath = argv[i] + 9;
    if (std::strcmp(argv[i], "--full") == 0) gFull = true;
    if (std::strcmp(argv[i], "--differing") == 0) gDiffering = true;
  }
  int status = RUN_ALL_TESTS();
  // Written even when some cases failed; those are simply absent, because they stop before they
  // are stored.
  if (!gRecordPath.empty()) {
    std::ofstream out(gRecordPath);
    // Load skips lines that start with '#', so the header and the reasons are for readers only.
    out << "# T_ traffic of the public calls (tests/core/traffic_test.cpp). Each case is\n"
           "# \"= name calls\" and its T_ calls in order: m malloc, r realloc, f free, s memset,\n"
           "# c memcpy, v memmove, p memcmp, l strlen, y strcpy, q strcmp, each with its size\n"
           "# (T_free: the block's); (a b)*k repeats a block k times. A case of more than\n"
           "# "
        << kFullLimit
        << " calls is \"= name calls digest\" and a summary: per routine, calls/sizes summed.\n";
    if (const char *origin = std::getenv("VESKA_TRAFFIC_ORIGIN")) out << "# " << origin << "\n";
    if (gDiffering)
      out << "# The cases where the library knowingly differs from traffic.txt, as they are now,\n"
             "# each under its reason (kAccepted in the test); written by\n"
             "# core_traffic_test --differing --record=FILE.\n";
    for (const auto &[name, r] : gRecorded) {
      if (const char *why = AcceptedWhy(name)) out << "# " << why << "\n";
      // Must stay in the form Load reads: the name, the count and, for a shortened case only, the
      // digest.
      out << "= " << name << " " << r.count;
      if (!r.digest.empty()) out << " " << r.digest;
      // The text already ends with a line break, so the next header starts on a line of its own.
      out << "\n" << r.text;
    }
  }
  return status;
}
