// The file error: code, text and file of the last record-file operation. Every
// operation returns its outcome as a Status and also leaves it as the pending
// error, which ReportError and CheckOpen read.
#pragma once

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

}  // namespace rt
