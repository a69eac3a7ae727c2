// Random generators and the G function: reference models over OpenSSL's
// MD5/SHA-1 and Nettle's MD2 (with GMP for the reduction modulo q), fed the
// same random script of seeds and requests as the engines; FIPS 186-2
// known answers for G.
#include <gmp.h>
#include <gtest/gtest.h>
#include <nettle/md2.h>
#include <openssl/md5.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "engines/digest_random.h"
#include "engines/digest_random_2x.h"
#include "engines/fips186_g.h"
#include "engines/md2_random.h"
#include "engines/md5_random.h"
#include "engines/sha_random.h"
#include "engines/status.h"
#include "kat.h"
#include "support/gmp.h"
#include "support/t_counting.h"

using namespace veska;

using namespace engtest;
using vktest::Mpz;
using vktest::MpzFromOctets;
using vktest::MpzToOctets;

namespace {

#ifdef VESKA_SANITIZE_BUILD
constexpr int kScripts = 40;
#else
constexpr int kScripts = 200;
#endif

// ---- Oracle digests and the G function ----

enum class Kind { kMD2, kMD5, kSHA1 };

Bytes H(Kind kind, const Bytes &m) {
  Bytes d(kind == Kind::kSHA1 ? 20 : 16);
  if (kind == Kind::kMD2) {
    md2_ctx c;
    md2_init(&c);
    md2_update(&c, m.size(), m.data());
    md2_digest(&c, 16, d.data());
  } else if (kind == Kind::kMD5) {
    MD5(m.data(), m.size(), d.data());
  } else {
    SHA1(m.data(), m.size(), d.data());
  }
  return d;
}

// G(t, c): one compression of c || zeros from the chaining value t.
Bytes OracleG(const Bytes &t, const Bytes &c) {
  SHA_CTX ctx;
  SHA1_Init(&ctx);
  unsigned int *h[5] = {&ctx.h0, &ctx.h1, &ctx.h2, &ctx.h3, &ctx.h4};
  for (int i = 0; i < 5; i++)
    *h[i] = (unsigned)t[4 * i] << 24 | (unsigned)t[4 * i + 1] << 16 | (unsigned)t[4 * i + 2] << 8 |
            t[4 * i + 3];
  unsigned char block[64] = {0};
  if (!c.empty()) std::memcpy(block, c.data(), c.size());
  SHA1_Transform(&ctx, block);
  Bytes out(20);
  for (int i = 0; i < 5; i++)
    for (int k = 0; k < 4; k++) out[4 * i + k] = (unsigned char)(*h[i] >> (24 - 8 * k));
  return out;
}

// ---- Big-endian byte-string arithmetic through GMP ----

// ---- Reference models, written from the generators' description ----

// The digest-counter generator. Pending seed bytes are kept as a message
// and digested whole.
class CounterModel {
 public:
  explicit CounterModel(Kind kind) : kind_(kind), L_(kind == Kind::kSHA1 ? 20 : 16) {
    state_.assign(L_, 0);
    out_.assign(L_, 0);
  }
  void Update(const Bytes &seed) {
    if (updatesLeft_ == 2) {
      inc_ = H(kind_, {});
      inc_[L_ - 1] |= 1;
    }
    if (updatesLeft_ > 0) updatesLeft_--;
    if (updatesLeft_ == 0 && !seeded_)
      pending_.insert(pending_.end(), state_.begin(), state_.end());
    pending_.insert(pending_.end(), seed.begin(), seed.end());
    seeded_ = true;
  }
  void FinishSeed() {
    if (!seeded_) return;
    state_ = H(kind_, pending_);
    pending_.clear();
    seeded_ = false;
    avail_ = 0;
  }
  Bytes Generate(std::size_t n) {
    FinishSeed();
    Bytes r;
    while (r.size() < n) {
      if (avail_ == 0) {
        out_ = H(kind_, state_);
        if (updatesLeft_ != 0) {
          OneStep(state_);
        } else {
          Mpz s = MpzFromOctets(state_), i = MpzFromOctets(inc_);
          mpz_add(s.v, s.v, i.v);
          mpz_tdiv_r_2exp(s.v, s.v, 8 * L_);
          state_ = MpzToOctets(s, L_);
        }
        avail_ = L_;
      }
      r.push_back(out_[L_ - avail_]);
      avail_--;
    }
    return r;
  }
  static void OneStep(Bytes &s) {
    for (std::size_t i = s.size(); i-- > 0;)
      if (s[i]++ != 0) break;
  }
  Bytes &state() { return state_; }

 private:
  Kind kind_;
  std::size_t L_;
  Bytes state_, inc_, out_, pending_;
  std::size_t avail_ = 0;
  int updatesLeft_ = 2;
  bool seeded_ = false;
};

// The older generator: each seed's digest is added into the state.
class Model2X {
 public:
  explicit Model2X(Kind kind) : kind_(kind), state_(16, 0), out_(16, 0) {}
  void Update(const Bytes &seed) {
    Mpz s = MpzFromOctets(state_), d = MpzFromOctets(H(kind_, seed));
    mpz_add(s.v, s.v, d.v);
    mpz_tdiv_r_2exp(s.v, s.v, 128);
    state_ = MpzToOctets(s, 16);
  }
  Bytes Generate(std::size_t n) {
    Bytes r;
    while (r.size() < n) {
      if (avail_ == 0) {
        out_ = H(kind_, state_);
        CounterModel::OneStep(state_);
        avail_ = 16;
      }
      r.push_back(out_[16 - avail_]);
      avail_--;
    }
    return r;
  }

 private:
  Kind kind_;
  Bytes state_, out_;
  std::size_t avail_ = 0;
};

const Bytes kT = FromHex("67452301efcdab8998badcfe10325476c3d2e1f0");

// The SHA-1 generator; seeding is the counter model's (XKEY is its state).
class ShaModel {
 public:
  ShaModel(const Bytes &q, const Bytes &xseed) : counter_(Kind::kSHA1), q_(q), xseed_(xseed) {}
  void Update(const Bytes &seed) { counter_.Update(seed); }
  // Answers false when the reduced value does not fit in n bytes.
  bool Generate(std::size_t n, Bytes &out) {
    counter_.FinishSeed();
    out.clear();
    if (n == 0) return true;
    Bytes &xkey = counter_.state();
    Bytes *xval = &xkey;
    if (!xseed_.empty()) {
      for (int i = 0; i < 20; i++) xseed_[i] ^= xkey[i];
      xval = &xseed_;
    }
    while (out.size() < n) {
      Bytes w = OracleG(kT, *xval);
      std::size_t take = std::min<std::size_t>(20, n - out.size());
      out.insert(out.end(), w.begin(), w.begin() + take);
      Mpz x = MpzFromOctets(*xval), wv = MpzFromOctets(w);
      mpz_add(x.v, x.v, wv.v);
      mpz_add_ui(x.v, x.v, 1);
      mpz_tdiv_r_2exp(x.v, x.v, 8 * xval->size());
      *xval = MpzToOctets(x, xval->size());
    }
    if (!q_.empty()) {
      Mpz x = MpzFromOctets(out), q = MpzFromOctets(q_);
      mpz_sub_ui(q.v, q.v, 1);
      mpz_mod(x.v, x.v, q.v);
      mpz_add_ui(x.v, x.v, 1);
      if (mpz_sizeinbase(x.v, 256) > n) return false;
      out = MpzToOctets(x, n);
    }
    return true;
  }

 private:
  CounterModel counter_;
  Bytes q_, xseed_;
};

// ---- Engines behind one face ----

template <Kind K>
struct CounterEngine;

template <>
struct CounterEngine<Kind::kMD2> {
  MD2RandomContext c;
  CounterEngine() { A_MD2RandomInit(&c); }
  void Update(const Bytes &s) { A_MD2RandomUpdate(&c, s.data(), (unsigned)s.size()); }
  void Generate(unsigned char *out, unsigned n) { A_MD2RandomGenerateBytes(&c, out, n); }
};

template <>
struct CounterEngine<Kind::kMD5> {
  MD5RandomContext c;
  CounterEngine() { A_MD5RandomInit(&c); }
  void Update(const Bytes &s) { A_MD5RandomUpdate(&c, s.data(), (unsigned)s.size()); }
  void Generate(unsigned char *out, unsigned n) { A_MD5RandomGenerateBytes(&c, out, n); }
};

// The digest-counter sequence of the SHA-1 generator's context, drawn as
// the EC code draws it.
template <>
struct CounterEngine<Kind::kSHA1> {
  SHARandomContext c;
  CounterEngine() { EXPECT_EQ(A_SHARandomInit(&c, nullptr), 0); }
  ~CounterEngine() { A_SHARandomContextDestroy(&c); }
  void Update(const Bytes &s) { A_SHARandomUpdate(&c, s.data(), (unsigned)s.size()); }
  void Generate(unsigned char *out, unsigned n) {
    A_DigestRandomGenerateBytes(&c.generator, out, n);
  }
};

// A _2X instance as the method files lay it out: record, three buffers,
// digest context.
template <Kind K>
struct Engine2X {
  DigestRandomContext_2X g;
  unsigned char buffers[3 * 16];
  A_MD2_CTX md2;
  A_MD5_CTX md5;

  static Engine2X *Of(void *c) { return static_cast<Engine2X *>(c); }
  static void DigestUpdate(void *c, const unsigned char *p, unsigned n) {
    if (K == Kind::kMD2)
      A_MD2Update(&Of(c)->md2, p, n);
    else
      A_MD5Update(&Of(c)->md5, p, n);
  }
  static void DigestFinal(void *c, unsigned char *d) {
    if (K == Kind::kMD2)
      A_MD2Final(&Of(c)->md2, d);
    else
      A_MD5Final(&Of(c)->md5, d);
  }
  static constexpr DigestOps kOps = {DigestUpdate, DigestFinal};

  Engine2X() {
    A_DigestRandomInit_2X(&g, 16, buffers);
    A_MD2Init(&md2);
    A_MD5Init(&md5);
    g.ops = &kOps;
  }
  void Update(const Bytes &s) { A_DigestRandomUpdate_2X(&g, s.data(), (unsigned)s.size()); }
  void Generate(unsigned char *out, unsigned n) { A_DigestRandomGenerateBytes_2X(&g, out, n); }
};

// A random script: seed updates (empty ones included) and requests of 0 to
// 70 bytes, interleaved.
template <typename Engine, typename Model>
void RunScript(Engine &engine, Model &model, std::mt19937 &rng, int steps) {
  for (int i = 0; i < steps; i++) {
    if (rng() % 3 == 0) {
      Bytes seed = RandomBytes(rng, rng() % 4 == 0 ? 0 : rng() % 100);
      engine.Update(seed);
      model.Update(seed);
    } else {
      unsigned n = rng() % 71;
      Bytes got(n + 1, 0xAB);
      engine.Generate(got.data(), n);
      ASSERT_EQ(got[n], 0xAB) << "wrote past the request";
      got.pop_back();
      ASSERT_EQ(ToHex(got), ToHex(model.Generate(n))) << "step " << i;
    }
  }
}

template <Kind K>
void CounterMatchesModel() {
  std::mt19937 rng(1000 + (int)K);
  for (int s = 0; s < kScripts; s++) {
    auto engine = std::make_unique<CounterEngine<K>>();
    CounterModel model(K);
    RunScript(*engine, model, rng, 30);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(DigestRandom, OneStepIsNotACarry) {
  const struct {
    const char *before, *after;
  } cases[] = {
      {"120000", "130101"}, {"1234ff", "123400"}, {"000000", "010101"}, {"ffff", "ff00"},
      {"00", "01"},         {"ff", "00"},         {"01ff00", "010001"},
  };
  for (const auto &c : cases) {
    Bytes s = FromHex(c.before);
    A_DigestRandomOneStep(s.data(), (unsigned)s.size());
    EXPECT_EQ(ToHex(s), c.after) << c.before;
  }
}

TEST(DigestRandom, AddModCarriesThroughEveryByte) {
  Bytes a = FromHex("00ffffff"), b = FromHex("00000001"), sum(4);
  A_DigestRandomAddMod(sum.data(), a.data(), b.data(), 4);
  EXPECT_EQ(ToHex(sum), "01000000");
  a = FromHex("ffffffff");
  A_DigestRandomAddMod(a.data(), a.data(), FromHex("00000002").data(), 4);
  EXPECT_EQ(ToHex(a), "00000001");
}

TEST(DigestRandom, MD2MatchesModel) { CounterMatchesModel<Kind::kMD2>(); }
TEST(DigestRandom, MD5MatchesModel) { CounterMatchesModel<Kind::kMD5>(); }
TEST(DigestRandom, SHA1CounterViewMatchesModel) { CounterMatchesModel<Kind::kSHA1>(); }

TEST(DigestRandom2X, MatchesModel) {
  std::mt19937 rng(2002);
  for (int s = 0; s < kScripts; s++) {
    auto md2 = std::make_unique<Engine2X<Kind::kMD2>>();
    auto md5 = std::make_unique<Engine2X<Kind::kMD5>>();
    Model2X m2(Kind::kMD2), m5(Kind::kMD5);
    RunScript(*md2, m2, rng, 30);
    RunScript(*md5, m5, rng, 30);
    if (HasFatalFailure()) return;
  }
}

// One request of 37 bytes equals requests of 1, 16 and 20, for every
// digest-counter generator.
template <typename Engine>
void SplitIndependent(const Bytes &seed) {
  auto a = std::make_unique<Engine>(), b = std::make_unique<Engine>();
  a->Update(seed);
  b->Update(seed);
  Bytes whole(37), parts(37);
  a->Generate(whole.data(), 37);
  b->Generate(parts.data(), 1);
  b->Generate(parts.data() + 1, 16);
  b->Generate(parts.data() + 17, 20);
  EXPECT_EQ(ToHex(whole), ToHex(parts));
}

TEST(DigestRandom, OutputIndependentOfSplit) {
  Bytes seed = FromHex("0123456789");
  SplitIndependent<CounterEngine<Kind::kMD2>>(seed);
  SplitIndependent<CounterEngine<Kind::kMD5>>(seed);
  SplitIndependent<Engine2X<Kind::kMD2>>(seed);
  SplitIndependent<Engine2X<Kind::kMD5>>(seed);
}

// The sequence spelled out over MD5: one-step between blocks after one
// seed, the odd increment MD5("") | 1 after two; a second seed before
// output continues the same message, after output it digests the state
// first.
TEST(DigestRandom, SeedingAndSteppingOverMD5) {
  const Bytes a = {'a', 'b'}, b = {'c'};
  Bytes inc = H(Kind::kMD5, {});
  inc[15] |= 1;

  MD5RandomContext c;
  A_MD5RandomInit(&c);
  A_MD5RandomUpdate(&c, a.data(), 2);
  Bytes got(32);
  A_MD5RandomGenerateBytes(&c, got.data(), 32);
  Bytes s = H(Kind::kMD5, a), s1 = s;
  CounterModel::OneStep(s1);
  EXPECT_EQ(ToHex(got), ToHex(H(Kind::kMD5, s)) + ToHex(H(Kind::kMD5, s1)));

  // Second seed after output: state = H(current state || seed), then the
  // increment steps it.
  Bytes s2 = s1;
  CounterModel::OneStep(s2);
  Bytes msg = s2;
  msg.insert(msg.end(), b.begin(), b.end());
  Bytes t = H(Kind::kMD5, msg);
  A_MD5RandomUpdate(&c, b.data(), 1);
  A_MD5RandomGenerateBytes(&c, got.data(), 32);
  Mpz tv = MpzFromOctets(t), iv = MpzFromOctets(inc);
  mpz_add(tv.v, tv.v, iv.v);
  mpz_tdiv_r_2exp(tv.v, tv.v, 128);
  EXPECT_EQ(ToHex(got), ToHex(H(Kind::kMD5, t)) + ToHex(H(Kind::kMD5, MpzToOctets(tv, 16))));

  // Second seed before any output: one message, state = H("abc").
  MD5RandomContext d;
  A_MD5RandomInit(&d);
  A_MD5RandomUpdate(&d, a.data(), 2);
  A_MD5RandomUpdate(&d, b.data(), 1);
  A_MD5RandomGenerateBytes(&d, got.data(), 16);
  EXPECT_EQ(ToHex(got.data(), 16), ToHex(H(Kind::kMD5, H(Kind::kMD5, {'a', 'b', 'c'}))));

  // An unseeded generator counts from the zero state.
  MD5RandomContext z;
  A_MD5RandomInit(&z);
  A_MD5RandomGenerateBytes(&z, got.data(), 16);
  EXPECT_EQ(ToHex(got.data(), 16), ToHex(H(Kind::kMD5, Bytes(16, 0))));
}

TEST(DigestRandom2X, UpdateKeepsUnreadOutput) {
  Engine2X<Kind::kMD5> e;
  Bytes first(5), rest(11), seed = {'x'};
  e.Generate(first.data(), 5);
  e.Update(seed);
  e.Generate(rest.data(), 11);
  Bytes block = H(Kind::kMD5, Bytes(16, 0));
  EXPECT_EQ(ToHex(first) + ToHex(rest), ToHex(block));
}

// ---- SHA-1 generator ----

struct ShaEngine {
  SHARandomContext c;
  int init;
  ShaEngine(const Bytes &q, const Bytes &xseed,
            const CpuFeatures &features = CpuFeaturesOfProcessor()) {
    SHARandomParams p = {{const_cast<unsigned char *>(q.data()), (unsigned)q.size()},
                         {const_cast<unsigned char *>(xseed.data()), (unsigned)xseed.size()}};
    init = A_SHARandomInitWith(&c, &p, features);
  }
  ~ShaEngine() { A_SHARandomContextDestroy(&c); }
  void Update(const Bytes &s) { A_SHARandomUpdate(&c, s.data(), (unsigned)s.size()); }
  int Generate(unsigned char *out, unsigned n) { return A_SHARandomGenerateBytes(&c, out, n); }
};

// Random scripts with and without q and XSEED, including requests shorter
// than q: there a value that does not fit is the integer code 268 with the
// output cleared. The processor's compressions and the portable ones run
// the same scripts.
TEST(SHARandom, MatchesModel) {
  std::mt19937 rng(186);
  int overflows = 0;
  for (int s = 0; s < 2 * kScripts; s++) {
    const CpuFeatures features = s < kScripts ? CpuFeaturesOfProcessor() : kPortableOnly;
    Bytes q, xseed;
    if (s % 2) {
      q = RandomBytes(rng, 1 + rng() % 24);
      q[0] |= 0x80;
    }
    if (s % 4 >= 2) xseed = RandomBytes(rng, 20 + rng() % 45);
    auto engine = std::make_unique<ShaEngine>(q, xseed, features);
    ASSERT_EQ(engine->init, 0);
    ShaModel model(q, xseed);
    for (int i = 0; i < 25; i++) {
      if (rng() % 3 == 0) {
        Bytes seed = RandomBytes(rng, rng() % 60);
        engine->Update(seed);
        model.Update(seed);
        continue;
      }
      unsigned n = (rng() % 4 == 0) ? (unsigned)q.size() : rng() % 65;
      Bytes got(n + 1, 0xAB), want;
      int status = engine->Generate(got.data(), n);
      ASSERT_EQ(got[n], 0xAB);
      got.pop_back();
      if (model.Generate(n, want)) {
        ASSERT_EQ(status, 0);
        ASSERT_EQ(ToHex(got), ToHex(want)) << "script " << s << " step " << i;
      } else {
        overflows++;
        ASSERT_EQ(status, CMP_FIXED_LENGTH);
        ASSERT_EQ(got, Bytes(n, 0));
      }
    }
  }
  RecordProperty("overflows", overflows);
}

// A one-byte request under a 20-byte q: (x mod (q - 1)) + 1 is 256 when the
// byte drawn is FF, which does not fit: 268 and a cleared byte, about once
// in 256 draws; every other draw matches the model.
TEST(SHARandom, ShortRequestThatDoesNotFit) {
  const Bytes q = FromHex("c773218c737ec8ee993b4f2ded30f48edace915f");
  ShaEngine e(q, {});
  ShaModel m(q, {});
  int overflows = 0;
  for (int i = 0; i < 5000 && overflows < 3; i++) {
    unsigned char b = 0x5C;
    Bytes want;
    int status = e.Generate(&b, 1);
    if (m.Generate(1, want)) {
      ASSERT_EQ(status, 0);
      ASSERT_EQ(b, want[0]);
    } else {
      overflows++;
      ASSERT_EQ(status, CMP_FIXED_LENGTH);
      ASSERT_EQ(b, 0);
    }
  }
  EXPECT_EQ(overflows, 3);
}

// Each request starts a new G block, so the output depends on the split.
TEST(SHARandom, OutputDependsOnSplit) {
  const Bytes seed = {1, 2, 3};
  for (bool withQ : {false, true}) {
    Bytes q = withQ ? FromHex("c773218c737ec8ee993b4f2ded30f48edace915f") : Bytes();
    ShaEngine a(q, {}), b(q, {});
    ShaModel ma(q, {}), mb(q, {});
    a.Update(seed);
    b.Update(seed);
    ma.Update(seed);
    mb.Update(seed);
    Bytes whole(37), parts(37), w1, w2, w3, w4;
    ASSERT_EQ(a.Generate(whole.data(), 37), 0);
    ASSERT_EQ(b.Generate(parts.data(), 1), 0);
    ASSERT_EQ(b.Generate(parts.data() + 1, 16), 0);
    ASSERT_EQ(b.Generate(parts.data() + 17, 20), 0);
    EXPECT_NE(whole, parts);
    ASSERT_TRUE(ma.Generate(37, w1));
    ASSERT_TRUE(mb.Generate(1, w2) && mb.Generate(16, w3) && mb.Generate(20, w4));
    EXPECT_EQ(whole, w1);
    w2.insert(w2.end(), w3.begin(), w3.end());
    w2.insert(w2.end(), w4.begin(), w4.end());
    EXPECT_EQ(parts, w2);
  }
}

// Drawn at the length of q, the output is always in 1 .. q - 1.
TEST(SHARandom, ModulusKeepsOutputInRange) {
  std::mt19937 rng(7);
  const char *qs[] = {"02", "03", "0100", "c773218c737ec8ee993b4f2ded30f48edace915f", "8001"};
  for (const char *qh : qs) {
    Bytes q = FromHex(qh);
    ShaEngine e(q, {});
    ASSERT_EQ(e.init, 0);
    Mpz qv = MpzFromOctets(q);
    for (int i = 0; i < 300; i++) {
      if (i % 50 == 0) e.Update(RandomBytes(rng, 8));
      Bytes out(q.size());
      ASSERT_EQ(e.Generate(out.data(), (unsigned)out.size()), 0);
      Mpz x = MpzFromOctets(out);
      ASSERT_GT(mpz_sgn(x.v), 0) << qh;
      ASSERT_LT(mpz_cmp(x.v, qv.v), 0) << qh;
    }
  }
}

TEST(SHARandom, ZeroRequestLeavesStateAlone) {
  const Bytes xseed(20, 0x5A);
  ShaEngine a({}, xseed), b({}, xseed);
  Bytes x(20), y(20);
  ASSERT_EQ(a.Generate(nullptr, 0), 0);
  ASSERT_EQ(a.Generate(x.data(), 20), 0);
  ASSERT_EQ(b.Generate(y.data(), 20), 0);
  EXPECT_EQ(x, y);
}

TEST(SHARandom, InitRefusesBadParameters) {
  const struct {
    const char *q;
    unsigned xseedLen;
    int want;
  } cases[] = {
      {"", 0, 0},
      {"", 20, 0},
      {"", 64, 0},
      {"02", 0, 0},
      {"", 19, ALG_ERR_INFO},
      {"", 65, ALG_ERR_INFO},
      {"", 1, ALG_ERR_INFO},
      {"01", 0, ALG_ERR_MODULUS_LEN},
      {"00", 0, ALG_ERR_MODULUS_LEN},
      {"000001", 20, ALG_ERR_MODULUS_LEN},
  };
  const long live = vktest::LiveBlocks();
  for (const auto &c : cases) {
    ShaEngine e(FromHex(c.q), Bytes(c.xseedLen, 7));
    EXPECT_EQ(e.init, c.want) << c.q << " " << c.xseedLen;
  }
  EXPECT_EQ(vktest::LiveBlocks(), live);
}

// Init fails cleanly with 16 when q or the XSEED copy cannot be allocated;
// the reduction's memory failure is the integer code 256 with the output
// cleared. Nothing leaks, and the XSEED copy and integers are cleared when
// freed.
TEST(SHARandom, MemoryFailuresAndClearing) {
  const Bytes q = FromHex("c773218c737ec8ee993b4f2ded30f48edace915f"), xseed(40, 9);
  const long live = vktest::LiveBlocks();
  long fails = vktest::ForEachFailingAllocation([&](long) {
    ShaEngine e(q, xseed);
    if (e.init != 0) {
      EXPECT_EQ(e.init, ALG_ERR_MEMORY);
      return false;
    }
    return true;
  });
  EXPECT_EQ(fails, 2);
  EXPECT_EQ(vktest::LiveBlocks(), live);

  {
    ShaEngine e(q, xseed);
    ASSERT_EQ(e.init, 0);
    Bytes out(20, 0xAB);
    vktest::FailAllocation(0);
    int status = e.Generate(out.data(), 20);
    vktest::FailAllocation(-1);
    EXPECT_EQ(status, ALG_ERR_MEMORY) << "memory exhaustion is reported as such";
    EXPECT_EQ(out, Bytes(20, 0));
    vktest::ResetCounts();
    ASSERT_EQ(e.Generate(out.data(), 20), 0);
  }
  EXPECT_GE(vktest::Freed().size(), 4u);
  for (const auto &f : vktest::Freed()) EXPECT_TRUE(f.cleared) << f.size;
  EXPECT_EQ(vktest::LiveBlocks(), live);
}

// ---- G function ----

TEST(GFunction, Fips186KnownAnswers) {
  auto lines = ReadData("g_function_fips186_2.txt");
  ASSERT_EQ(lines.size(), 2u);
  for (const auto &l : lines) {
    Bytes t = FromHex(l[1]), c = FromHex(l[2]), q = FromHex(l[3]);
    CMPInt qi, r;
    CMP_Constructor(&qi);
    CMP_Constructor(&r);
    ASSERT_EQ(CMP_OctetStringToCMPInt(q.data(), (unsigned)q.size(), &qi), 0);
    ASSERT_EQ(Alg_GFunctionModQ(t.data(), c.data(), (unsigned)c.size(), &qi, &r), 0);
    Bytes got(20);
    unsigned outLen = 0;
    ASSERT_EQ(CMP_CMPIntToFixedLenOctetStr(&r, 20, 20, &outLen, got.data()), 0);
    EXPECT_EQ(ToHex(got), l[4]) << l[0];
    // The secret-value form: the same value, with q's word count.
    CMPInt s;
    CMP_Constructor(&s);
    ASSERT_EQ(Alg_GFunctionModQSecret(t.data(), c.data(), (unsigned)c.size(), &qi, &s), 0);
    EXPECT_EQ(s.length, qi.length);
    while (s.length > 1 && s.value[s.length - 1] == 0) --s.length;
    EXPECT_EQ(CMP_Compare(&s, &r), 0) << l[0];
    Bytes longC(65, 1);
    EXPECT_EQ(Alg_GFunctionModQSecret(t.data(), longC.data(), 65, &qi, &s), ALG_ERR_LEN);
    CMP_Destructor(&s);
    CMP_Destructor(&qi);
    CMP_Destructor(&r);
  }
}

// Every length of c from 0 to 64 against one OpenSSL compression, with
// the processor's compression (the block built in registers) and the
// portable one (through the context's buffer); the context is left ready
// for an ordinary digest and holds no byte of c.
TEST(GFunction, MatchesOneCompression) {
  for (const CpuFeatures &features : {CpuFeaturesOfProcessor(), kPortableOnly}) {
    std::mt19937 rng(64);
    A_SHA_CTX ctx{};
    A_SHAInit(&ctx);
    for (unsigned len = 0; len <= 64; len++) {
      // c at the end of its allocation, so a read past it is caught.
      Bytes t = RandomBytes(rng, 20), c = RandomBytes(rng, len), got(20);
      std::unique_ptr<unsigned char[]> exact(new unsigned char[len]);
      std::copy(c.begin(), c.end(), exact.get());
      ASSERT_EQ(Alg_GFunctionWith(&ctx, t.data(), exact.get(), len, got.data(), features), 0);
      EXPECT_EQ(ToHex(got), ToHex(OracleG(t, c))) << len;
      for (unsigned i = 0; i + 4 <= len && len >= 8; i++)
        EXPECT_NE(0, std::memcmp(ctx.buffer + i, c.data() + i, 4)) << len;
      if (len == 64) {
        EXPECT_NE(got, t);
      }
    }
    Bytes abc = {'a', 'b', 'c'}, d(20);
    A_SHAUpdate(&ctx, abc.data(), 3);
    A_SHAFinal(&ctx, d.data());
    EXPECT_EQ(ToHex(d), ToHex(H(Kind::kSHA1, abc)));
  }
}

TEST(GFunction, RefusesLongInputAndBadModulus) {
  A_SHA_CTX ctx;
  Bytes c(65, 1), out(20, 0xAB);
  EXPECT_EQ(Alg_GFunction(&ctx, kT.data(), c.data(), 65, out.data()), ALG_ERR_LEN);
  EXPECT_EQ(out, Bytes(20, 0));

  CMPInt q, r;
  CMP_Constructor(&q);
  CMP_Constructor(&r);
  EXPECT_EQ(Alg_GFunctionModQ(kT.data(), c.data(), 65, &q, &r), ALG_ERR_LEN);
  ASSERT_EQ(CMP_CMPWordToCMPInt(0, &q), 0);
  EXPECT_EQ(Alg_GFunctionModQ(kT.data(), c.data(), 20, &q, &r), ALG_ERR_MODULUS_LEN);
  EXPECT_EQ(Alg_GFunctionModQSecret(kT.data(), c.data(), 20, &q, &r), ALG_ERR_MODULUS_LEN);
  CMP_Destructor(&q);
  CMP_Destructor(&r);
}

}  // namespace
