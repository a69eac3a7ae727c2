// OpenSSL curves rebuilt from explicit parameters, with their parameter
// record here: the oracle side of the EC tests.
#ifndef VESKA_TESTS_SUPPORT_EC_ORACLE_H
#define VESKA_TESTS_SUPPORT_EC_ORACLE_H

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/objects.h>

#include <random>
#include <vector>

#include "veska/info_ec.h"

namespace ectest {

using Bytes = std::vector<unsigned char>;

// The ITEM borrows b's storage without copying, so b must outlive it and must not be resized
// meanwhile.
inline ITEM Item(Bytes &b) { return ITEM{b.data(), (unsigned int)b.size()}; }

// Owns one BIGNUM, zero at first, and converts to the pointer OpenSSL calls take; hand it on by
// that pointer, since the destructor frees it.
struct Bn {
  BIGNUM *b = BN_new();
  ~Bn() { BN_free(b); }
  operator BIGNUM *() const { return b; }
};

// A negative len asks for the shortest form, which is empty for zero; otherwise the value is
// left-padded with zeros to len octets and must fit in them.
inline Bytes BnBytes(const BIGNUM *b, int len = -1) {
  if (len < 0) len = BN_num_bytes(b);
  Bytes o((std::size_t)len);
  BN_bn2binpad(b, o.data(), len);
  return o;
}

// An OpenSSL curve rebuilt from explicit parameters, and its record here.
struct Curve {
  int nid;
  bool binary = false;
  EC_GROUP *group = nullptr;
  BN_CTX *ctx = BN_CTX_new();
  // These vectors hold the octets that the ITEMs in info point to, so they must keep their size
  // and place once the constructor has run.
  Bytes field, a, b, base, order, cofactor;
  ECParamsInfo info{};
  // Octets in a field element and in a scalar. They can differ: a 160-bit field whose order has
  // 161 bits gives 20 and 21.
  unsigned int L = 0, Ln = 0;
  int orderBits = 0;

  explicit Curve(int id) : nid(id) {
    EC_GROUP *named = EC_GROUP_new_by_curve_name(nid);
    Bn p, ca, cb, n, h;
    binary = EC_GROUP_get_field_type(named) == NID_X9_62_characteristic_two_field;
    EC_GROUP_get_curve(named, p, ca, cb, ctx);
    EC_GROUP_get_order(named, n, ctx);
    EC_GROUP_get_cofactor(named, h, ctx);
    group =
        binary ? EC_GROUP_new_curve_GF2m(p, ca, cb, ctx) : EC_GROUP_new_curve_GFp(p, ca, cb, ctx);
    // The generator by its coordinates: points do not cross group methods.
    Bn gx, gy;
    EC_POINT_get_affine_coordinates(named, EC_GROUP_get0_generator(named), gx, gy, ctx);
    EC_POINT *gen = EC_POINT_new(group);
    EC_POINT_set_affine_coordinates(group, gen, gx, gy, ctx);
    // Sets order and cofactor along with the generator; RandomScalar later reads n back from this
    // group.
    EC_GROUP_set_generator(group, gen, n, h);
    EC_POINT_free(gen);
    EC_GROUP_free(named);
    // A field polynomial of degree m has m + 1 bits, so one is taken off: degree 163 comes from
    // 164 bits and gives L = 21.
    int bits = binary ? BN_num_bits(p) - 1 : BN_num_bits(p);
    L = ((unsigned)bits + 7) / 8;
    orderBits = BN_num_bits(n);
    Ln = ((unsigned)orderBits + 7) / 8;
    field = BnBytes(p);
    a = binary ? BnBytes(ca, (int)L) : BnBytes(ca);
    b = binary ? BnBytes(cb, (int)L) : BnBytes(cb);
    // A zero coefficient on a prime curve comes out of BnBytes empty; the record gets one zero
    // octet instead.
    if (a.empty()) a.push_back(0);
    // Oct sizes its buffer by L and encodes with group, so both must be set by now.
    base = Oct(EC_GROUP_get0_generator(group));
    order = BnBytes(n);
    cofactor = BnBytes(h);
    // The record is filled last, because a later change to one of the vectors could leave its ITEM
    // pointing at freed storage.
    ECParameterRecord &r = info.key.params;
    r.fieldType = binary ? 2 : 0;
    r.fieldInfo = Item(field);
    r.coeffA = Item(a);
    r.coeffB = Item(b);
    r.base = Item(base);
    r.order = Item(order);
    r.cofactor = Item(cofactor);
    r.fieldElementBits = (unsigned)bits;
  }
  ~Curve() {
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
  // A copy would free group and ctx a second time, and its info would still point into the first
  // object's vectors.
  Curve(const Curve &) = delete;
  // 04 || x || y in 2 L + 1 octets; the resize cuts the buffer to what was written, which is a
  // single octet for the point at infinity.
  Bytes Oct(const EC_POINT *q) {
    Bytes o(2 * L + 1);
    o.resize(EC_POINT_point2oct(group, q, POINT_CONVERSION_UNCOMPRESSED, o.data(), o.size(), ctx));
    return o;
  }
  // d G in OpenSSL, encoded.
  Bytes Multiple(const BIGNUM *d) {
    EC_POINT *q = EC_POINT_new(group);
    EC_POINT_mul(group, q, d, nullptr, nullptr, ctx);
    Bytes o = Oct(q);
    EC_POINT_free(q);
    return o;
  }
  // The caller frees the key with EC_KEY_free. The setters copy the group, scalar and point, which
  // is why q can be freed here.
  EC_KEY *Key(const BIGNUM *d) {
    EC_KEY *key = EC_KEY_new();
    EC_KEY_set_group(key, group);
    EC_KEY_set_private_key(key, d);
    EC_POINT *q = EC_POINT_new(group);
    EC_POINT_mul(group, q, d, nullptr, nullptr, ctx);
    EC_KEY_set_public_key(key, q);
    EC_POINT_free(q);
    return key;
  }
  // A random scalar in 1..n-1 (from a seeded generator: runs repeat).
  std::mt19937 rng{11};
  void RandomScalar(BIGNUM *k) {
    const BIGNUM *n = EC_GROUP_get0_order(group);
    // Eight octets more than n needs make the bias of the reduction mod n negligible; a zero
    // result is drawn again.
    Bytes r(Ln + 8);
    do {
      for (auto &x : r) x = (unsigned char)rng();
      BN_bin2bn(r.data(), (int)r.size(), k);
      BN_nnmod(k, k, n, ctx);
    } while (BN_is_zero(k));
  }
  // Random octets the engines read for the scalar k: 8 zero octets, then k.
  Bytes RandomFor(const BIGNUM *k) {
    Bytes r(8, 0);
    // Padding to Ln keeps the total at Ln + 8 octets, the length RandomScalar draws, and the
    // leading zeros leave the value k, already below n.
    Bytes kb = BnBytes(k, (int)Ln);
    r.insert(r.end(), kb.begin(), kb.end());
    return r;
  }
  const char *name() const { return OBJ_nid2sn(nid); }
};

}  // namespace ectest

#endif
