// Feedback modes over any block cipher given by its one-block routines: CBC,
// CFB (1-bit, 8-bit and whole-block transfer), ECB, OFB, interleaved CBC and
// pipelined CFB and OFB. The caller cuts the input into whole blocks, keeps
// partial ones and checks the output room; the modes process what they are
// given. Block lengths are those of the IV (1..255 bytes; the callers use 8
// or 16).
#ifndef VESKA_ENGINES_FEEDBACK_MODES_H
#define VESKA_ENGINES_FEEDBACK_MODES_H

#include <cstdint>

namespace veska {

// One block through the cipher; may work in place.
typedef int (*A_BLOCK_FUNCTION)(void *context, unsigned char *outBlock,
                                const unsigned char *inBlock);

// The cipher a mode drives: its two directions and its context.
struct A_BlockCipher {
  A_BLOCK_FUNCTION encrypt;
  A_BLOCK_FUNCTION decrypt;
  void *context;
};

// One chain: the IV it restarts from, the running value and a work block,
// each b bytes, allocated with T_malloc and wiped when freed.
struct A_FeedbackStream {
  unsigned char *iv;
  unsigned char *chain;
  unsigned char *work;
  std::uint32_t b;
};

struct A_CBCContext {  // CBC and OFB
  A_FeedbackStream s;
};
struct A_CFBContext {
  A_FeedbackStream s;
  std::uint32_t transferSize;  // 1 or 8 bits; anything else moves whole blocks
};
struct A_ECBContext {
  unsigned char *work;
  std::uint32_t b;
};
struct A_ThreeStreamContext {  // interleaved CBC, pipelined OFB
  A_FeedbackStream s[3];
  std::uint32_t next;  // stream of the next block
};
struct A_PipelinedCFBContext {
  A_FeedbackStream s[3];
  std::uint32_t next;
  unsigned char *reg;  // the shared register, b bytes
  std::uint32_t primed;
  std::uint32_t transferSize;
};

// Inits clear the context first, so its destructor may run after any
// failure: ALG_ERR_INFO for a null IV or one of 0 or more than 255 bytes
// (ECB: a block length of 0), ALG_ERR_MEMORY when a buffer cannot be had.
// The three-stream modes derive stream i's IV from the one given: stream 1
// inverts bits 0-9, stream 2 bits 10-19 (bit 0 the least significant bit of
// the last byte).
int A_CBCInit(A_CBCContext *c, const unsigned char *iv, unsigned int ivLen);
int A_CFBInit(A_CFBContext *c, const unsigned char *iv, unsigned int ivLen,
              unsigned int transferSize);
int A_ECBInit(A_ECBContext *c, unsigned int blockLen);
int A_ThreeStreamInit(A_ThreeStreamContext *c, const unsigned char *iv, unsigned int ivLen);
int A_PipelinedCFBInit(A_PipelinedCFBContext *c, const unsigned char *iv, unsigned int ivLen,
                       unsigned int transferSize);

// New IVs for the next restart; the chains keep running until then.
// ALG_ERR_LEN for a null IV, one of another length than the block, or an
// uninitialised context.
int A_StreamResetIV(A_FeedbackStream *s, const unsigned char *iv, unsigned int ivLen);
int A_ThreeStreamResetIV(A_FeedbackStream s[3], const unsigned char *iv, unsigned int ivLen);

// Restart from the IVs (the end of a message).
void A_StreamRestart(A_FeedbackStream *s);
void A_ThreeStreamRestart(A_ThreeStreamContext *c);
void A_PipelinedCFBRestart(A_PipelinedCFBContext *c);

// Release the buffers (wiped). Safe on a cleared or partly built context.
void A_StreamDestroy(A_FeedbackStream *s);
void A_ECBDestroy(A_ECBContext *c);
void A_ThreeStreamDestroy(A_ThreeStreamContext *c);
void A_PipelinedCFBDestroy(A_PipelinedCFBContext *c);

// Updates: the whole blocks of in (every byte for the 1- and 8-bit CFB
// forms) to out, *outLen set to the bytes written. Out may equal in.
void A_CBCUpdate(A_CBCContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen);
void A_CFBUpdate(A_CFBContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen);
void A_OFBUpdate(A_CBCContext *c, const A_BlockCipher &cipher, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen);
void A_ECBUpdate(A_ECBContext *c, const A_BlockCipher &cipher, bool encrypt, unsigned char *out,
                 unsigned int *outLen, const unsigned char *in, unsigned int inLen);
// Interleaved CBC: block n goes through stream n mod 3 (counted since Init).
void A_InterleavedCBCUpdate(A_ThreeStreamContext *c, const A_BlockCipher &cipher, bool encrypt,
                            unsigned char *out, unsigned int *outLen, const unsigned char *in,
                            unsigned int inLen);
// Pipelined OFB: three keystreams served in turn.
void A_PipelinedOFBUpdate(A_ThreeStreamContext *c, const A_BlockCipher &cipher, unsigned char *out,
                          unsigned int *outLen, const unsigned char *in, unsigned int inLen);
// Pipelined CFB: each stream's chain holds the encryption of the register
// as it stood three steps earlier; one shared register takes every
// ciphertext unit.
void A_PipelinedCFBUpdate(A_PipelinedCFBContext *c, const A_BlockCipher &cipher, bool encrypt,
                          unsigned char *out, unsigned int *outLen, const unsigned char *in,
                          unsigned int inLen);

}  // namespace veska

#endif
