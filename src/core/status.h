// Conversion of engine statuses to public codes.
#ifndef VESKA_CORE_STATUS_H
#define VESKA_CORE_STATUS_H

namespace veska {

// Engine status (the ALG_ codes, 0..20) to public code; any other value becomes
// VK_ERR_DATA.
int ConvertAlgaeError(unsigned int engineStatus);

}  // namespace veska

#endif
