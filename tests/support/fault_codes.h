// The system error codes a test hands to the fault seam, as each platform's file calls report them.
#pragma once

#ifdef _WIN32
#include <winerror.h>
#else
#include <cerrno>
#endif

namespace testsupport {

#ifdef _WIN32
constexpr int kNoHardLinks = ERROR_INVALID_FUNCTION;  // what FAT and exFAT answer to a link
constexpr int kBrokenDisk = ERROR_IO_DEVICE;
constexpr int kAccessDenied = ERROR_ACCESS_DENIED;
constexpr int kHeldElsewhere = ERROR_SHARING_VIOLATION;  // another program has the file open without sharing it
#else
constexpr int kNoHardLinks = EPERM;
constexpr int kBrokenDisk = EIO;
constexpr int kAccessDenied = EACCES;
constexpr int kHeldElsewhere = ETXTBSY;  // a program is running from the file
#endif

}  // namespace testsupport
