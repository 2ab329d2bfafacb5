#include <cstring>

#include "runtime/files/driver.h"

namespace rt {

void clearFields(char* buffer, std::span<const FieldDecl> fields, int mode) {
    const char fill = mode == kClearBlank ? ' ' : (mode < 0 ? '\0' : '\xff');
    for (const auto& f : fields) std::memset(buffer + f.offset, fill, f.length);
}

void clear(const FileDecl& f, int mode) {
    clearFields(f.buffer, f.fields, mode);
    const char fill = mode == kClearBlank ? ' ' : (mode < 0 ? '\0' : '\xff');
    for (const auto& m : f.memos) std::memset(m.buffer, fill, m.length);
}

}  // namespace rt
