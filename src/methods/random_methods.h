// The older (_2X) generators over MD2 and MD5, callable on a context of the
// size their method's Query reports. Each returns the context it was given.
#ifndef VESKA_METHODS_RANDOM_METHODS_H
#define VESKA_METHODS_RANDOM_METHODS_H

namespace veska {

void *A_MD2RandomInit_2X(void *ctx);
void *A_MD2RandomUpdate_2X(void *ctx, const unsigned char *seed, unsigned int len);
void *A_MD2RandomGenerateBytes_2X(void *ctx, unsigned char *out, unsigned int len);
void *A_MD5RandomInit_2X(void *ctx);
void *A_MD5RandomUpdate_2X(void *ctx, const unsigned char *seed, unsigned int len);
void *A_MD5RandomGenerateBytes_2X(void *ctx, unsigned char *out, unsigned int len);

// The DigestOps routines the _2X generators drive their digest with.
void A_MD2RandomDigestUpdate_2X(void *ctx, const unsigned char *data, unsigned int len);
void A_MD2RandomDigestFinal_2X(void *ctx, unsigned char *out);
void A_MD5RandomDigestUpdate_2X(void *ctx, const unsigned char *data, unsigned int len);
void A_MD5RandomDigestFinal_2X(void *ctx, unsigned char *out);

}  // namespace veska

#endif
