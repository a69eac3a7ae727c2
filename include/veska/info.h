/* Algorithm-info and key-info types: the AI_ and KI_ selectors an
 * application passes to the set and get calls, the AIT_ and KIT_ type
 * objects its own methods may name, and the records each type takes.
 *
 * Every record is copied into the object when it is set: the caller may
 * change or release its own record afterwards. A get call returns the
 * object's copy, which lives as long as the object. Integers are big-endian
 * unsigned octet strings held in ITEMs; their copies lose leading zero
 * octets. Unsigned fields are 32-bit words.
 *
 * The declarations live in one header a family: veska/info_core.h (digests,
 * the MAC, random generators, sharing, raw key bytes, device keys),
 * veska/info_symmetric.h (ciphers, feedback modes, password-based
 * encryption), veska/info_public_key.h (RSA, DSA, Diffie-Hellman) and
 * veska/info_ec.h (elliptic curves).
 *
 * Encoded (BER/DER) algorithm identifiers (the _BER types): the record is an
 * ITEM holding a complete AlgorithmIdentifier. Setting one sets the plain
 * type it names; getting one encodes what the object holds. */
#ifndef VESKA_INFO_H
#define VESKA_INFO_H

#include "veska/info_core.h"
#include "veska/info_public_key.h"
#include "veska/info_symmetric.h"

#endif
