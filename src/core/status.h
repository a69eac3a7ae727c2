// Conversion of engine statuses to public codes.
#ifndef VESKA_CORE_STATUS_H
#define VESKA_CORE_STATUS_H

namespace veska {

// Engine status (0..20) to public code; any other value becomes 520.
int ConvertAlgaeError(unsigned int engineStatus);

}  // namespace veska

#endif
