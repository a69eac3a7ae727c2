// Per-field marker types of the EC info: the EC methods are registered
// under these, and the EC info types pick the one of their field kind. The
// binary-field markers serve both bases. None can be set.
#include "core/info_type.h"

namespace veska {
namespace {

// A key holds these forms only when KI_ECPrivate or KI_ECPublic cached them;
// nothing else can make them.
int KIT_ECPrivateMakeInfoError(void **, VK_KEY_OBJ) { return VK_ERR_NO_METHOD; }
int KIT_ECPublicMakeInfoError(void **, VK_KEY_OBJ) { return VK_ERR_NO_METHOD; }

}  // namespace
}  // namespace veska

#define VK_DEFINE_AIT_MARKER(typeName) \
  extern "C" const AlgorithmInfoType typeName = {nullptr, #typeName, 0, nullptr}

VK_DEFINE_AIT_MARKER(AIT_ECFPKeyGen);
VK_DEFINE_AIT_MARKER(AIT_ECF2PolyKeyGen);
VK_DEFINE_AIT_MARKER(AIT_ECFP_DHKeyAgree);
VK_DEFINE_AIT_MARKER(AIT_ECF2PolyDHKeyAgree);
VK_DEFINE_AIT_MARKER(AIT_ECFPParamGen);
VK_DEFINE_AIT_MARKER(AIT_ECF2PolyParamGen);
VK_DEFINE_AIT_MARKER(AIT_ECFPBldAccelTable);
VK_DEFINE_AIT_MARKER(AIT_ECF2PolyBldAccelTable);
VK_DEFINE_AIT_MARKER(AIT_ECFPBldPubKeyAccelTable);
VK_DEFINE_AIT_MARKER(AIT_ECF2PolyBldPubKeyAccelTab);
VK_DEFINE_AIT_MARKER(AIT_ECAcceleratorTablePointer);

#undef VK_DEFINE_AIT_MARKER

extern "C" {
const KeyInfoType KIT_ECFPPrivate = {nullptr, veska::KIT_ECPrivateMakeInfoError, "KIT_ECFPPrivate"};
const KeyInfoType KIT_ECF2PolyPrivate = {nullptr, veska::KIT_ECPrivateMakeInfoError,
                                         "KIT_ECF2PolyPrivate"};
const KeyInfoType KIT_ECFPPublic = {nullptr, veska::KIT_ECPublicMakeInfoError, "KIT_ECFPPublic"};
const KeyInfoType KIT_ECF2PolyPublic = {nullptr, veska::KIT_ECPublicMakeInfoError,
                                        "KIT_ECF2PolyPublic"};
}
