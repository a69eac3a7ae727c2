/*
 * Translates engine statuses into the library's public codes, and public codes into English text.
 * Each direction rests on a constant table: the first is indexed directly by the engine status,
 * the second is searched by code. A converted status can be handed on to the text lookup, but
 * neither function calls the other. Nothing here is written at run time, so the calls need no
 * set-up and no order.
 */
#include "core/status.h"

#include "veska/status.h"

namespace veska {

namespace {

// Public code for each engine status (engines/status.h), in order.
constexpr int kEngineToPublic[] = {
    0,                       // ALG_OK
    VK_ERR_CANCELLED,        // ALG_ERR_CANCEL
    VK_ERR_DATA,             // ALG_ERR_FAILURE
    VK_ERR_EXPONENT_EVEN,    // ALG_ERR_EXPONENT_EVEN
    VK_ERR_EXPONENT_LEN,     // ALG_ERR_EXPONENT_LEN
    VK_ERR_INPUT_FORMAT,     // ALG_ERR_DATA
    VK_ERR_INPUT_LEN,        // ALG_ERR_LEN
    VK_ERR_MODULUS_LEN,      // ALG_ERR_MODULUS_LEN
    VK_ERR_DATA,             // ALG_ERR_RETRY
    VK_ERR_NOT_SUPPORTED,    // ALG_ERR_NOT_SUPPORTED
    VK_ERR_OUTPUT_LEN,       // ALG_ERR_OUTPUT_LEN
    VK_ERR_ENGINE_STATE,     // ALG_ERR_NOT_INITIALIZED
    VK_ERR_KEY_LEN,          // ALG_ERR_KEY_LEN
    VK_ERR_KEY_INFO_FORMAT,  // ALG_ERR_BAD_KEY
    VK_ERR_DATA,             // ALG_ERR_ORDER
    VK_ERR_ALG_INFO_FORMAT,  // ALG_ERR_INFO
    VK_ERR_MEMORY,           // ALG_ERR_MEMORY
    VK_ERR_EXPONENT_ONE,     // ALG_ERR_EXPONENT_ONE
    VK_ERR_HARDWARE,         // ALG_ERR_HARDWARE
    VK_ERR_RESERVED_550,     // ALG_ERR_RESERVED_19
    VK_ERR_RESERVED_551,     // ALG_ERR_RESERVED_20
};

// The text is a string literal with static lifetime, so callers of VK_StatusText may keep the
// pointer and must not free it.
struct StatusText {
  int code;
  const char *text;
};

// Looked up by value, so the order is free and gaps are harmless: 528 and 534 have no entry and
// yield null.
constexpr StatusText kTexts[] = {
    {512, "Algorithm object has already been set with algorithm info"},
    {513, "Invalid algorithm info format"},
    {514, "Algorithm object has not been initialized"},
    {515, "Algorithm object has not been set with algorithm info"},
    {516, "Invalid algorithm object"},
    {517, "Unknown operation for an algorithm or algorithm info type"},
    {518, "Insufficient memory"},
    {519, "Operation was cancelled by the surrender function"},
    {520, "Generic data error"},
    {521, "Invalid even value for public exponent in keypair generation"},
    {522, "Invalid exponent length for public exponent in keypair generation"},
    {523, "Cryptographic hardware error"},
    {524, "Invalid format for input data"},
    {525, "Invalid length for input data"},
    {526, "Key object has already been set with key info"},
    {527, "Invalid key info format"},
    {529, "Key object has not been set with key info"},
    {530, "Invalid key object"},
    {531, "Unknown operation for a key info type"},
    {532, "Invalid internal memory object"},
    {533, "Invalid modulus length in public or private key"},
    {535, "Unsupported operation requested"},
    {536, "Output data is larger than supplied buffer"},
    {537, "Data block exceeds 32,767 bytes"},
    {538, "Random algorithm has not been initialized"},
    {539, "Invalid algorithm object for the random algorithm"},
    {540, "Invalid signature"},
    {541, "Wrong type of algorithm info"},
    {542, "Wrong type of key info"},
};

}  // namespace

// The table has 21 entries, so its order must match the engine numbering exactly; an entry
// inserted in the middle would shift the meaning of those after it. Status 16 gives VK_ERR_MEMORY,
// and 21 is past the end and gives VK_ERR_DATA. A negative status arrives as a large unsigned
// value and ends the same way. Statuses 2, 8 and 14 share one public code, so the conversion
// cannot be reversed.
int ConvertAlgaeError(unsigned int engineStatus) {
  if (engineStatus < sizeof kEngineToPublic / sizeof kEngineToPublic[0])
    return kEngineToPublic[engineStatus];
  return VK_ERR_DATA;
}

extern "C" const char *VK_StatusText(int status) {
  for (const StatusText &t : kTexts)
    if (t.code == status) return t.text;
  // Callers must expect null: success (0) has no text either.
  return nullptr;
}

}  // namespace veska
