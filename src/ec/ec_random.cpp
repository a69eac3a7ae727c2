// Random integer below n: one draw of 4w octets, w the words of n, read as
// little-endian words and reduced mod n (slightly biased unless n is close to
// 2^(32w)). The octets only seed public values and are freed uncleared.
#include "ec/ec_random.h"

#include "support/memory.h"

namespace veska {

int CMP_GenRandomNumber(DigestRandomContext *random, CMPInt *r, const CMPInt *n) {
  if (n->length <= 0 || (n->length == 1 && n->value[0] == 0)) return CMP_RANDOM_ZERO_MODULUS;
  int words = n->length;
  unsigned int count = 4u * (unsigned int)words;
  unsigned char *octets = (unsigned char *)T_malloc(count);
  if (octets == nullptr) return CMP_MEMORY;
  A_DigestRandomGenerateBytes(random, octets, count);
  CMPInt t;
  CMP_Constructor(&t);
  int status = CMP_reallocNoCopy(words + 1, &t);
  if (status == 0) {
    for (int i = 0; i < words; ++i) {
      const unsigned char *o = octets + 4 * i;
      t.value[i] = (CMPWord)o[0] | (CMPWord)o[1] << 8 | (CMPWord)o[2] << 16 | (CMPWord)o[3] << 24;
    }
    t.length = words;
    while (t.length > 1 && t.value[t.length - 1] == 0) --t.length;
    status = CMP_ModularReduce(&t, n, r);
  }
  CMP_Destructor(&t);
  T_free(octets);
  return status;
}

}  // namespace veska
