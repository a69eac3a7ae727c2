/* Public status codes. Every public call answers 0 or one of these. */
#ifndef VESKA_STATUS_H
#define VESKA_STATUS_H

#ifdef __cplusplus
extern "C" {
#endif

enum {
  VK_OK = 0,
  VK_ERR_ALG_INFO_SET = 512,        /* object already set with algorithm info */
  VK_ERR_ALG_INFO_FORMAT = 513,     /* invalid algorithm info format */
  VK_ERR_ALG_NOT_INITIALIZED = 514, /* no successful Init yet */
  VK_ERR_ALG_NO_INFO = 515,         /* object not set with algorithm info */
  VK_ERR_ALGORITHM_OBJ = 516,       /* invalid algorithm object */
  VK_ERR_ALG_OPERATION = 517,       /* unknown operation for the info type */
  VK_ERR_MEMORY = 518,              /* insufficient memory */
  VK_ERR_CANCELLED = 519,           /* cancelled by the surrender function */
  VK_ERR_DATA = 520,                /* generic data error */
  VK_ERR_EXPONENT_EVEN = 521,       /* even public exponent in key generation */
  VK_ERR_EXPONENT_LEN = 522,        /* public exponent too long */
  VK_ERR_HARDWARE = 523,            /* cryptographic hardware error */
  VK_ERR_INPUT_FORMAT = 524,        /* invalid format for input data */
  VK_ERR_INPUT_LEN = 525,           /* invalid length for input data */
  VK_ERR_KEY_INFO_SET = 526,        /* key already set with key info */
  VK_ERR_KEY_INFO_FORMAT = 527,     /* invalid key info format */
  VK_ERR_KEY_LEN = 528,             /* key length out of range (RC4) */
  VK_ERR_KEY_NO_INFO = 529,         /* key not set with key info */
  VK_ERR_KEY_OBJ = 530,             /* invalid key object */
  VK_ERR_KEY_OPERATION = 531,       /* unknown operation for a key info type */
  VK_ERR_MEMORY_OBJ = 532,          /* invalid internal memory object (unused) */
  VK_ERR_MODULUS_LEN = 533,         /* invalid modulus length */
  VK_ERR_ENGINE_STATE = 534,        /* engine not initialised or in the wrong state */
  VK_ERR_NOT_SUPPORTED = 535,       /* unsupported operation */
  VK_ERR_OUTPUT_LEN = 536,          /* output larger than the supplied buffer */
  VK_ERR_OVER_32K = 537,            /* data block exceeds 32,767 bytes (unused) */
  VK_ERR_RANDOM_NOT_INITIALIZED = 538,
  VK_ERR_RANDOM_OBJ = 539,     /* invalid object for the random algorithm */
  VK_ERR_SIGNATURE = 540,      /* invalid signature */
  VK_ERR_WRONG_ALG_INFO = 541, /* wrong type of algorithm info */
  VK_ERR_WRONG_KEY_INFO = 542, /* wrong type of key info */
  VK_ERR_SHARE_COUNT = 543,    /* shares given to the join differ from the threshold */
  VK_ERR_SHARE_LIMIT = 544,    /* over 255 shares, or fewer than the threshold made */
  VK_ERR_NO_METHOD = 545,      /* the chooser holds no method for the info type */
  VK_ERR_WEAK_KEY = 546,       /* weak or semi-weak DES key */
  VK_ERR_EXPONENT_ONE = 547,   /* public exponent equal to 1 */
  VK_ERR_NULL_DATA = 548,      /* null data pointer */
  VK_ERR_RESERVED_549 = 549,
  VK_ERR_RESERVED_550 = 550,
  VK_ERR_RESERVED_551 = 551
};

/* The message for a public code, or NULL for a code that has none. */
const char *VK_StatusText(int status);

#ifdef __cplusplus
}
#endif

#endif
