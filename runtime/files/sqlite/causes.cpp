// The causes behind SQLite's result codes. The code is the one the
// procedures test (32 for a lock, 40 for a duplicate key); the text tells
// the user what went wrong, a full disk apart from a damaged file.
#include <sqlite3.h>

#include "runtime/files/file_error.h"

namespace rt {

Cause sqliteCause(int rc, int systemErrno) {
    switch (rc) {
        case SQLITE_IOERR_NOMEM:
            return {kIoError, cause::kOutOfMemory};
        case SQLITE_IOERR_SHORT_READ:
        case SQLITE_CORRUPT_VTAB:
        case SQLITE_CORRUPT_SEQUENCE:
        case SQLITE_CORRUPT_INDEX:
            return {kIoError, cause::kDamaged};
        case SQLITE_READONLY_DBMOVED:
            return {kAccessDenied, cause::kNoSuchFile};
        case SQLITE_CANTOPEN_ISDIR:
            return {kAccessDenied, cause::kIsFolder};
        default:
            break;
    }
    switch (rc & 0xFF) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return {kLocked, cause::kLockedByProgram};
        case SQLITE_CONSTRAINT:
            return {kDuplicateKey, defaultErrorText(kDuplicateKey)};
        case SQLITE_FULL:
            return {kIoError, cause::kDiskFull};
        case SQLITE_READONLY:
            return {kAccessDenied, cause::kReadOnlyFile};
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return {kAccessDenied, cause::kAccessDenied};
        case SQLITE_CANTOPEN:
            return {kAccessDenied,
                    systemErrno ? systemCause(systemErrno).text : cause::kAccessDenied};
        case SQLITE_CORRUPT:
            return {kIoError, cause::kDamaged};
        case SQLITE_NOTADB:
            return {kIoError, cause::kNotDataFile};
        case SQLITE_NOMEM:
            return {kIoError, cause::kOutOfMemory};
        case SQLITE_IOERR:
            return {kIoError, cause::kIoError};
        default:
            return {kIoError, sqlite3_errstr(rc)};
    }
}

}  // namespace rt
