// The file error: code, text and file of the last record-file operation. Every
// operation returns its outcome as a Status and also leaves it as the pending
// error, which ReportError and CheckOpen read.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

namespace rt {

// File error codes tested by value.
enum FileErrorCode : int {
    kNoError = 0,
    kNoFile = 2,            // the file does not exist
    kLocked = 32,           // a file is locked by another station
    kDuplicateKey = 40,     // the record would duplicate a unique key value
    kInvalidKeyFile = 46,   // the key file is invalid
    kBadAccess = 47,        // the file cannot be accessed as declared
    kAlreadyOpen = 52,      // the file is open already
    // Codes of our own, beyond those the procedures test.
    kRecordNotFound = 35,   // no record at that key or record number
    kEndOfFile = 33,        // read next / previous ran off the end
    kNotOpen = 37,          // the file is not open
    kNoCurrentRecord = 30,  // change or delete without a record read
    kAccessDenied = 5,      // refused by the operating system or a share mode
    kFileExists = 80,       // create() found a file of that name: it is left alone
    kChangedByOther = 81,   // another station changed the record since it was read
    kUnsafeCommit = 82,     // no commit anchor: a commit over several files is refused
    kReadOnly = 83,         // opened for writing, the file or its folder cannot be written
    kIoError = 90,          // anything else from the operating system or SQLite
};

struct [[nodiscard]] Status {
    int code = 0;
    std::string text;  // readable, never empty when code != 0
    std::string file;  // the file's name, empty when the error is no file's
    bool ok() const { return code == 0; }
    explicit operator bool() const { return ok(); }
};

// The pending error.
int errorCode();
const std::string& errorText();
const std::string& errorFile();
// Sets the pending error and returns it (for `return setError(...)`).
Status setError(int code, std::string text = {}, std::string file = {});
void clearError();

// A readable text for one of our codes ("" for 0).
std::string defaultErrorText(int code);

// Causes: the plain words a failure's text starts with, each short enough to
// stand whole after "Code:NN: " on a 45-character message line. Messages
// name the file on a line of their own where they have one free, so a text
// that is only the cause says all the line has room for.
namespace cause {
inline constexpr const char* kDiskFull = "disk full";
inline constexpr const char* kReadOnlyFile = "read-only file";
inline constexpr const char* kReadOnlyDisk = "read-only disk";
inline constexpr const char* kReadOnlyFolder = "read-only folder";
inline constexpr const char* kAccessDenied = "access denied";
inline constexpr const char* kLockedByProgram = "locked by another program";
inline constexpr const char* kLockedByStation = "locked by another station";
inline constexpr const char* kChangedByStation = "changed by another station";
inline constexpr const char* kDeletedByStation = "deleted by another station";
inline constexpr const char* kDamaged = "damaged file";
inline constexpr const char* kNotDataFile = "not a data file";
inline constexpr const char* kIoError = "I/O error";
inline constexpr const char* kOutOfMemory = "out of memory";
inline constexpr const char* kNoSuchFile = "no such file or folder";
inline constexpr const char* kNoSuchFolder = "no such folder";
inline constexpr const char* kIsFolder = "is a folder";
inline constexpr const char* kNoDevice = "no such device";
inline constexpr const char* kDeviceBusy = "device busy";
}  // namespace cause

// A failure as one of our codes and the cause its text starts with.
struct Cause {
    int code = kIoError;
    std::string text;
};

// What an error number of the system means: ENOSPC is a full disk, EROFS a
// read-only disk, and so on; a number without a cause here keeps the
// system's own words. Inline, so that the print services, which share the
// Status of these services but not their library, use the same words.
inline Cause systemCause(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return {kIoError, cause::kDiskFull};
        case EROFS:
            return {kAccessDenied, cause::kReadOnlyDisk};
        case EACCES:
        case EPERM:
            return {kAccessDenied, cause::kAccessDenied};
        case ENOENT:
            return {kNoFile, cause::kNoSuchFile};
        case ENOTDIR:
            return {kNoFile, cause::kNoSuchFolder};
        case EISDIR:
            return {kAccessDenied, cause::kIsFolder};
        case ENXIO:
        case ENODEV:
            return {kIoError, cause::kNoDevice};
        case EBUSY:
            return {kIoError, cause::kDeviceBusy};
        case EIO:
            return {kIoError, cause::kIoError};
        case ENOMEM:
            return {kIoError, cause::kOutOfMemory};
        default:
            return {kIoError, err ? std::strerror(err) : cause::kIoError};
    }
}

// What a result code of SQLite means (extended codes are told apart where
// they differ, a full disk from a damaged file). `systemErrno` is the
// system's error number behind a file that could not be opened, 0 when
// unknown.
Cause sqliteCause(int rc, int systemErrno = 0);

}  // namespace rt
