// Results of key-pair generation that carry both halves in one record.
#ifndef VESKA_INFO_KEY_PAIR_H
#define VESKA_INFO_KEY_PAIR_H

#include "veska/info.h"

// A DSA key pair: the public record, then the private one.
struct DSAKeyPair {
  DSAKeyInfo publicKey;   // {y, p, q, g}
  DSAKeyInfo privateKey;  // {x, p, q, g}
};

#endif
