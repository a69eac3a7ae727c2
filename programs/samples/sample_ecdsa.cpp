// New curve parameters over a 160-bit prime field, acceleration tables for
// the base point and the public key, an EC key pair, and EC-DSA with SHA-1
// over a fixed message.
#include <stdio.h>

#include <initializer_list>

#include "tstdlib.h"
#include "veska.h"

namespace {

// The choosers name the methods for prime fields and for polynomial fields of characteristic two
// side by side, and a null pointer ends each list. The parameter request further down asks for a
// prime field only.
const AlgorithmMethod *const PARAM_GEN_CHOOSER[] = {&AM_ECFP_PARAM_GEN, &AM_ECF2POLY_PARAM_GEN,
                                                    nullptr};
const AlgorithmMethod *const BASE_TABLE_CHOOSER[] = {&AM_ECFP_BLD_ACCEL_TABLE,
                                                     &AM_ECF2POLY_BLD_ACCEL_TABLE, nullptr};
const AlgorithmMethod *const PUBLIC_TABLE_CHOOSER[] = {&AM_ECFP_BLD_PUB_KEY_ACC_TAB,
                                                       &AM_ECF2POLY_BLD_PUB_KEY_ACC_TAB, nullptr};
const AlgorithmMethod *const KEY_GEN_CHOOSER[] = {&AM_ECFP_KEY_GEN, &AM_ECF2POLY_KEY_GEN, nullptr};
// One list serves both the signer and the verifier. SHA is in it because the digest is part of the
// signature algorithm here.
const AlgorithmMethod *const EC_DSA_CHOOSER[] = {
    &AM_SHA, &AM_ECFP_DSA_SIGN, &AM_ECF2POLY_DSA_SIGN, &AM_ECFP_DSA_VERIFY, &AM_ECF2POLY_DSA_VERIFY,
    nullptr};

const char kMessage[] =
    "Don't read this.  I mean it--stop reading this!  This is the message that were going to sign "
    "to test "
    "AI_EC_DSAWithDigest--but you shouldn't read this!";
constexpr unsigned int kMessageLen = sizeof kMessage - 1;  // signed without its terminating zero

int surrenderFlag = 0;
// One context and one flag are shared by the long operations, each of which sets the flag to 0
// before it starts.
SurrenderContext surrender = {GeneralSurrenderFunction, &surrenderFlag, nullptr};

// A new block holding a copy of the item's bytes.
int CopyItem(ITEM *destination, const ITEM *source) {
  // The length stays 0 until the bytes are in place, so a failed copy leaves an empty item that
  // FreeItem can take.
  destination->len = 0;
  destination->data = static_cast<unsigned char *>(T_malloc(source->len));
  if (destination->data == nullptr) return 1;
  T_memcpy(destination->data, source->data, source->len);
  destination->len = source->len;
  return 0;
}

// Clears as many bytes as len tells, frees the block and resets the item to empty. A second call
// on the same item, or a call on one that was never filled, therefore does nothing harmful.
void FreeItem(ITEM *item) {
  if (item->data != nullptr) {
    T_memset(item->data, 0, item->len);
    T_free(item->data);
  }
  item->data = nullptr;
  item->len = 0;
}

// Releases the six blocks that CopyItem made for a record; the record itself stays with the
// caller. It must not be used on a record from GetECParameters, whose blocks this program did not
// allocate.
void FreeECParamInfo(ECParameterRecord *record) {
  for (ITEM *item : {&record->fieldInfo, &record->coeffA, &record->coeffB, &record->base,
                     &record->order, &record->cofactor})
    FreeItem(item);
}

void FreeECPubKeyInfo(ECKeyRecord *record) {
  FreeItem(&record->component);
  FreeECParamInfo(&record->params);
}

// Makes a deep copy. The destination is emptied first, so when one item fails and the || chain
// stops, the items not yet reached still have null pointers and the release of all six is valid.
// After a failure the caller has nothing to free.
int CopyECParamItems(ECParameterRecord *destination, const ECParameterRecord *source) {
  *destination = ECParameterRecord{};
  destination->version = source->version;
  destination->fieldType = source->fieldType;
  if (CopyItem(&destination->fieldInfo, &source->fieldInfo) != 0 ||
      CopyItem(&destination->coeffA, &source->coeffA) != 0 ||
      CopyItem(&destination->coeffB, &source->coeffB) != 0 ||
      CopyItem(&destination->base, &source->base) != 0 ||
      CopyItem(&destination->order, &source->order) != 0 ||
      CopyItem(&destination->cofactor, &source->cofactor) != 0) {
    FreeECParamInfo(destination);
    return 1;
  }
  destination->compressIndicator = source->compressIndicator;
  destination->fieldElementBits = source->fieldElementBits;
  return 0;
}

// Adds the failure line to CopyECParamItems. AllocAndCopyECPubKeyInfo calls the inner function
// directly and prints a line of its own, so one failure gives one such line.
int AllocAndCopyECParamInfo(ECParameterRecord *destination, const ECParameterRecord *source) {
  if (CopyECParamItems(destination, source) == 0) return 0;
  printf("AllocAndCopyECParamInfo failed with status %i\n", 1);
  return 1;
}

// Copies the public point first, then the curve. If the curve fails, CopyECParamItems has already
// released its own items, so only the point is left to free.
int AllocAndCopyECPubKeyInfo(ECKeyRecord *destination, const ECKeyRecord *source) {
  destination->params = ECParameterRecord{};
  if (CopyItem(&destination->component, &source->component) == 0) {
    if (CopyECParamItems(&destination->params, &source->params) == 0) return 0;
    FreeItem(&destination->component);
  }
  printf("AllocAndCopyECPubKeyInfo failed with status %i\n", 1);
  return 1;
}

// Prints rows of eight bytes with a comma after each byte but the last. For 20 bytes the rows hold
// 8, 8 and 4; the newline test is a single condition, so a full last row does not get two line
// ends. An empty item prints just the braces.
void PrintBufAsCArray(const char *name, const ITEM *item) {
  printf("unsigned char %s[%u] = {\n", name, item->len);
  for (unsigned int i = 0; i < item->len; ++i) {
    printf(i % 8 == 0 ? "  0x%02X" : " 0x%02X", item->data[i]);
    if (i + 1 < item->len) printf(",");
    if ((i + 1) % 8 == 0 || i + 1 == item->len) printf("\n");
  }
  printf("};\n");
}

// Nothing is copied: *record points into what the library handed out, so callers that pass the
// parameters on make their own copy first. On failure *record is left as it was.
int GetECParameters(ECParameterRecord **record, VK_ALGORITHM_OBJ params) {
  ECParamsInfo *info = nullptr;
  int status = VK_GetAlgorithmInfo(reinterpret_cast<void **>(&info), params, AI_ECParameters);
  if (status == 0) *record = &info->key.params;
  return status;
}

// Creates *params and fills it with a newly generated curve, using a generator that lasts only for
// this call. After a failure *params may already exist, so the caller has to destroy it in both
// cases.
int InitializeECParamsObj(VK_ALGORITHM_OBJ *params, VK_ALGORITHM_OBJ *random) {
  VK_ALGORITHM_OBJ generator = nullptr;
  // A prime field of 160 bits; the order's size and the cofactor bound take
  // their defaults.
  const ECParamGenInfo request = {0, FT_FP, 160, 0, 0, 0, 0};
  int status = VK_CreateAlgorithmObject(params);
  if (status == 0) status = VK_CreateAlgorithmObject(&generator);
  if (status == 0) status = VK_SetAlgorithmInfo(generator, AI_ECParamGen, &request);
  if (status == 0) status = VK_GenerateInit(generator, PARAM_GEN_CHOOSER, nullptr);
  if (status == 0) {
    printf("\nGenerating new EC Parameters ");
    printf("(this could take some time)...\n");
    surrenderFlag = 0;
    status = VK_GenerateParameters(generator, *params, *random, &surrender);
  }
  if (status != 0) printf("Failed to generate new EC parameters.  Status = %i\n", status);
  VK_DestroyAlgorithmObject(&generator);
  return status;
}

int PrintECParamInfo(VK_ALGORITHM_OBJ params) {
  ECParameterRecord *record = nullptr;
  int status = GetECParameters(&record, params);
  if (status != 0) return status;
  printf("\n***EC Parameters Generated:\nversion:  %u\n", record->version);
  printf("compress indicator:  ");
  if (record->compressIndicator == CI_NO_COMPRESS)
    printf("CI_NO_COMPRESS\n");
  else
    printf("Unrecognized compression indicator value:  %i\n",
           static_cast<int>(record->compressIndicator));
  printf("field type:  ");
  switch (record->fieldType) {
    case FT_FP:
      printf("FT_FP\n");
      break;
    case FT_F2_ONB:
      printf("FT_F2_ONB\n");
      break;
    case FT_F2_POLYNOMIAL:
      printf("FT_F2_POLYNOMIAL\n");
      break;
    default:
      printf("Unrecognized field type:  %i\n", static_cast<int>(record->fieldType));
      break;
  }
  printf("field element length:  %u bits\n", record->fieldElementBits);
  PrintBufAsCArray("fieldInfo", &record->fieldInfo);
  PrintBufAsCArray("coeffA", &record->coeffA);
  PrintBufAsCArray("coeffB", &record->coeffB);
  PrintBufAsCArray("base", &record->base);
  PrintBufAsCArray("order", &record->order);
  PrintBufAsCArray("cofactor", &record->cofactor);
  printf("EC Parameters:  Order length = %u bytes\n", record->order.len);
  return 0;
}

// Builds a table on an object whose info is set, into a new block (table).
int FinishTable(VK_ALGORITHM_OBJ builder, const AlgorithmMethod *const *chooser, ITEM *table,
                const char *maxLine, const char *lengthLine) {
  unsigned int size = 0;
  int status = VK_BuildTableInit(builder, chooser, nullptr);
  // The size is known only after the init call. It is an upper bound used for the allocation; the
  // final call reports how many bytes the table really takes.
  if (status == 0) status = VK_BuildTableGetBufSize(builder, &size, nullptr);
  if (status != 0) return status;
  printf(maxLine, size);
  table->data = static_cast<unsigned char *>(T_malloc(size));
  if (table->data == nullptr) return VK_ERR_MEMORY;
  // Set to the full size before the build, so that after a failed build the caller's FreeItem
  // clears the whole block. On success it shrinks to the length written, which is what the
  // algorithm objects are later given. The block belongs to the caller either way.
  table->len = size;
  unsigned int length = 0;
  surrenderFlag = 0;
  status = VK_BuildTableFinal(builder, table->data, &length, size, &surrender);
  if (status == 0) {
    table->len = length;
    printf(lengthLine, length);
  }
  return status;
}

// Builds the table for the curve's base point, which serves key generation and then signing. The
// builder is set up here from a copy of the parameters; sizing, allocation and the build itself
// are left to FinishTable.
int BuildAccelTable(ITEM *table, VK_ALGORITHM_OBJ params) {
  VK_ALGORITHM_OBJ builder = nullptr;
  ECParameterRecord *record = nullptr, copy{};
  printf("\nGenerating Acceleration Table (this may take a while)...\n");
  int status = GetECParameters(&record, params);
  if (status == 0) status = AllocAndCopyECParamInfo(&copy, record);
  if (status == 0) {
    const InfoTypeAndInfo info = {AI_ECParameters, &copy};
    status = VK_CreateAlgorithmObject(&builder);
    if (status == 0) status = VK_SetAlgorithmInfo(builder, AI_ECBuildAcceleratorTable, &info);
    // Released as soon as the info has been passed on, whether or not that worked, so the builder
    // must not depend on these blocks afterwards.
    FreeECParamInfo(&copy);
  }
  if (status == 0)
    status = FinishTable(builder, BASE_TABLE_CHOOSER, table,
                         "Max Len of Acceleration Table = %u bytes\n",
                         "\nAcceleration Table Length = %u bytes\n");
  if (status != 0) printf("Failed to generate acceleration table.  Status = %i\n", status);
  VK_DestroyAlgorithmObject(&builder);
  return status;
}

// Creates both key objects and fills them with a new pair on the curve in params. They belong to
// the caller, who must destroy them even after a failure, since the first may exist without the
// second. The table must have been built from the same parameters, because it holds values for
// their base point.
int GenerateECKeys(VK_KEY_OBJ *publicKey, VK_KEY_OBJ *privateKey, VK_ALGORITHM_OBJ params,
                   VK_ALGORITHM_OBJ random, ITEM *table) {
  VK_ALGORITHM_OBJ generator = nullptr;
  ECParameterRecord *record = nullptr, copy{};
  printf("\nGenerating an EC Key Pair...\n");
  int status = GetECParameters(&record, params);
  if (status == 0) status = AllocAndCopyECParamInfo(&copy, record);
  if (status == 0) {
    const InfoTypeAndInfo info = {AI_ECParameters, &copy};
    status = VK_CreateAlgorithmObject(&generator);
    if (status == 0) status = VK_SetAlgorithmInfo(generator, AI_ECKeyGen, &info);
    FreeECParamInfo(&copy);
  }
  // The curve was set on the generator above; the table is added to the same object as a second
  // piece of info before the init call.
  if (status == 0) status = VK_SetAlgorithmInfo(generator, AI_ECAcceleratorTable, table);
  if (status == 0) status = VK_GenerateInit(generator, KEY_GEN_CHOOSER, nullptr);
  if (status == 0) status = VK_CreateKeyObject(publicKey);
  if (status == 0) status = VK_CreateKeyObject(privateKey);
  if (status == 0) status = VK_GenerateKeypair(generator, *publicKey, *privateKey, random, nullptr);
  VK_DestroyAlgorithmObject(&generator);
  return status;
}

// Works like BuildAccelTable, but for the public point: the record read from the key carries the
// point together with its curve, and both are copied. The result is used by the verifier, so the
// key pair must exist before this runs.
int BuildPubKeyAccelTable(ITEM *table, VK_KEY_OBJ publicKey) {
  VK_ALGORITHM_OBJ builder = nullptr;
  ECKeyRecord *record = nullptr, copy{};
  printf("\nGenerating Public Key Acceleration Table ");
  printf("(this may take a while)...\n");
  int status = VK_GetKeyInfo(reinterpret_cast<void **>(&record), publicKey, KI_ECPublic);
  if (status == 0) status = AllocAndCopyECPubKeyInfo(&copy, record);
  if (status == 0) {
    const InfoTypeAndInfo info = {AI_ECPubKey, &copy};
    status = VK_CreateAlgorithmObject(&builder);
    if (status == 0) status = VK_SetAlgorithmInfo(builder, AI_ECBuildPubKeyAccelTable, &info);
    FreeECPubKeyInfo(&copy);
  }
  if (status == 0)
    status = FinishTable(builder, PUBLIC_TABLE_CHOOSER, table,
                         "Max Len of Public Key Acceleration Table = %u bytes\n",
                         "\nPublic Key Acceleration Table = %u bytes\n");
  if (status != 0) {
    printf("Failed to generate public key acceleration table.  ");
    printf("Status = %i\n", status);
  }
  VK_DestroyAlgorithmObject(&builder);
  return status;
}

// The selector decides which part of the key is read, so the same code prints the public and the
// private component. It prints from a copy, which FreeItem clears before freeing; this matters for
// the private one.
int PrintECKeyInfo(const char *name, VK_KEY_INFO_SELECTOR selector, VK_KEY_OBJ key, bool asCArray) {
  ITEM *component = nullptr, copy{};
  int status = VK_GetKeyInfo(reinterpret_cast<void **>(&component), key, selector);
  // CopyItem reports a failed allocation as 1, which is turned into the library's own code here.
  if (status == 0 && CopyItem(&copy, component) != 0) status = VK_ERR_MEMORY;
  if (status != 0) {
    printf("Print EC Key Info failed with status %u\n", static_cast<unsigned int>(status));
    return status;
  }
  if (asCArray) {
    PrintBufAsCArray(name, &copy);
  } else {
    printf("\n%s (%u bytes):\n", name, copy.len);
    PrintBuf(copy.data, copy.len);
  }
  FreeItem(&copy);
  return 0;
}

// Room for the signature: a DER SEQUENCE of two INTEGERs below an order of
// b bits, each at most floor(b / 8) + 1 octets (a leading zero only when b
// is a multiple of 8) with 2 header bytes, the SEQUENCE 2 more:
// 2 floor(b / 8) + 8 bytes.
unsigned int MaxSignatureLen(const ITEM *order) {
  // Leading zero bytes do not count towards b. For a 160-bit order stored in 21 bytes with a zero
  // in front, i is 1, the bytes below the top one give 8 * 19 = 152 bits and the top byte adds 8,
  // so b is 160. The result is 2 * 20 + 8 = 48 bytes.
  unsigned int i = 0;
  while (i < order->len && order->data[i] == 0) ++i;
  unsigned int bits = 0;
  if (i < order->len) {
    bits = 8 * (order->len - i - 1);
    for (unsigned int top = order->data[i]; top != 0; top >>= 1) ++bits;
  }
  return 2 * (bits / 8) + 8;
}

// Sets the EC-DSA with SHA-1 info and the table on a new object; the
// program's table bytes are cleared once the object holds its copy.
int NewECDSAObject(VK_ALGORITHM_OBJ *object, ITEM *table) {
  // The digest is named as nested info; SHA-1 takes no parameters, hence the null pointer.
  const InfoTypeAndInfo digest = {AI_SHA1, nullptr};
  int status = VK_CreateAlgorithmObject(object);
  if (status == 0) status = VK_SetAlgorithmInfo(*object, AI_EC_DSAWithDigest, &digest);
  if (status == 0) status = VK_SetAlgorithmInfo(*object, AI_ECAcceleratorTable, table);
  // Happens even when a step above failed. The block stays allocated with its old length until
  // main frees it, but its contents are gone, so a table has to serve its other uses before it
  // comes here.
  if (table->data != nullptr) T_memset(table->data, 0, table->len);
  return status;
}

}  // namespace

int main() {
  VK_ALGORITHM_OBJ random = nullptr, params = nullptr, signer = nullptr, verifier = nullptr;
  VK_KEY_OBJ publicKey = nullptr, privateKey = nullptr;
  ITEM baseTable = {nullptr, 0}, publicTable = {nullptr, 0};
  unsigned char *signature = nullptr;
  unsigned int signatureLen = 0;
  // Has no room for the terminating zero, so it must be used with its length and not as a C
  // string.
  unsigned char message[kMessageLen];
  int status = 0;

  T_memcpy(message, kMessage, kMessageLen);
  printf("\nEC DSA Signing with SHA1 Example\n");
  printf("================================\n");
  do {
    // The order of these steps is fixed by what they consume: the random source feeds the
    // parameters, the parameters the base table, both the key pair, and the public key its own
    // table.
    if ((status = InitializeRandomAlgorithm(&random)) != 0) break;
    if ((status = InitializeECParamsObj(&params, &random)) != 0) break;
    if ((status = PrintECParamInfo(params)) != 0) break;
    if ((status = BuildAccelTable(&baseTable, params)) != 0) break;
    if ((status = GenerateECKeys(&publicKey, &privateKey, params, random, &baseTable)) != 0) break;
    if ((status = BuildPubKeyAccelTable(&publicTable, publicKey)) != 0) break;
    if ((status = PrintECKeyInfo("Public Key", KI_ECPublicComponent, publicKey, false)) != 0) break;
    if ((status = PrintECKeyInfo("Private Key", KI_ECPrivateComponent, privateKey, false)) != 0)
      break;

    // Clears baseTable, so GenerateECKeys, which also needs it, has to run before this.
    if ((status = NewECDSAObject(&signer, &baseTable)) != 0) break;
    if ((status = VK_SignInit(signer, privateKey, EC_DSA_CHOOSER, nullptr)) != 0) break;
    printf("\nData to sign (%u bytes):\n", kMessageLen);
    PrintBuf(message, kMessageLen);
    if ((status = VK_SignUpdate(signer, message, kMessageLen, nullptr)) != 0) break;
    ECParameterRecord *record = nullptr;
    if ((status = GetECParameters(&record, params)) != 0) break;
    // The buffer size follows from the order of the curve just generated, not from a constant.
    const unsigned int maxSignatureLen = MaxSignatureLen(&record->order);
    printf("Maximum signature length = %u bytes\n", maxSignatureLen);
    if ((signature = static_cast<unsigned char *>(T_malloc(maxSignatureLen))) == nullptr) {
      status = VK_ERR_MEMORY;
      break;
    }
    // signatureLen receives the real length. It can be below the maximum, because a DER INTEGER
    // drops leading zero bytes it does not need; from here on only signatureLen counts.
    if ((status =
             VK_SignFinal(signer, signature, &signatureLen, maxSignatureLen, random, nullptr)) != 0)
      break;
    printf("Signature (%u bytes):\n", signatureLen);
    PrintBuf(signature, signatureLen);

    printf("Verifying Signature...");
    // The verifier gets the table of the public key, where the signer got the one of the base
    // point. The algorithm info is the same, as it must be for the digests to agree.
    if ((status = NewECDSAObject(&verifier, &publicTable)) != 0) break;
    if ((status = VK_VerifyInit(verifier, publicKey, EC_DSA_CHOOSER, nullptr)) != 0) break;
    if ((status = VK_VerifyUpdate(verifier, message, kMessageLen, nullptr)) != 0) break;
    // A non-zero status leaves the block here, so the success line appears only after a zero
    // result.
    if ((status = VK_VerifyFinal(verifier, signature, signatureLen, random, nullptr)) != 0) break;
    printf("The signature verified.\n");
  } while (false);

  if (status != 0) printf("EC DSA example failed.  Status = %i\n", status);
  // Valid wherever the block was left: a table that was never built still has the null pointer it
  // started with.
  FreeItem(&baseTable);
  FreeItem(&publicTable);
  T_free(signature);
  VK_DestroyAlgorithmObject(&verifier);
  VK_DestroyAlgorithmObject(&signer);
  VK_DestroyAlgorithmObject(&params);
  VK_DestroyAlgorithmObject(&random);
  VK_DestroyKeyObject(&privateKey);
  VK_DestroyKeyObject(&publicKey);
  return SampleExitStatus(status);
}
