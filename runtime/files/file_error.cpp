/*
 * Keeps one pending error for the whole process: setError() replaces it and hands the same outcome
 * back as a Status, and the three getters read it until the next setError() or clearError().
 */
#include "runtime/files/file_error.h"


namespace rt {
namespace {

struct Pending {
    int code = 0;
    std::string text;
    std::string file;
};
Pending& pending() {
    static Pending p;
    return p;
}

}  // namespace

int errorCode() { return pending().code; }
// The reference is to the live slot, so the next setError() changes what it shows; copy the text
// to keep it.
const std::string& errorText() { return pending().text; }
const std::string& errorFile() { return pending().file; }

Status setError(int code, std::string text, std::string file) {
    // setError(2) alone thus yields "File Not Found".
    if (code != 0 && text.empty()) text = defaultErrorText(code);
    if (code == 0) {
        text.clear();
        file.clear();
    }
    // Copies here, because the next line moves both strings out into the Status.
    pending() = {code, text, file};
    return Status{code, std::move(text), std::move(file)};
}

void clearError() { pending() = {}; }

std::string defaultErrorText(int code) {
    switch (code) {
        case kNoError: return "";
        case kNoFile: return "File Not Found";
        case kAccessDenied: return "Access Denied";
        case kNoCurrentRecord: return "No Current Record";
        case kEndOfFile: return "End of File";
        case kRecordNotFound: return "Record Not Found";
        case kNotOpen: return "File Not Open";
        case kLocked: return "File Is Locked";
        case kDuplicateKey: return "Creates Duplicate Key";
        case kInvalidKeyFile: return "Invalid Key File";
        case kBadAccess: return "Cannot Access File As Declared";
        case kAlreadyOpen: return "File Already Open";
        case kFileExists: return "File Already Exists";
        case kChangedByOther: return cause::kChangedByStation;
        case kUnsafeCommit: return "the commit anchor cannot be used";
        case kReadOnly: return cause::kReadOnlyFile;
        case kIoError: return "Input/Output Error";
        // Keeps the text non-empty for an unlisted code: 7 gives "Error 7".
        default: return "Error " + std::to_string(code);
    }
}

}  // namespace rt
