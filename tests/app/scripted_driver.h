// A record-file driver whose open, create, build and close answer with codes
// a test scripts, and which logs every call. It reaches the outcomes of
// CheckOpen that a real file cannot be brought to on demand (a creation that
// fails while the open after it succeeds, a rebuild followed by a failing
// open). Everything else fails with kNotOpen.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "runtime/files/driver.h"
#include "runtime/files/file_error.h"

namespace kemtest {

class ScriptedDriver : public rt::Driver {
  public:
    std::string fileName = "KEMBATIN";
    std::deque<int> openCodes;  // one per open, in order; 0 once they run out
    int createCode = 0;
    int buildCode = 0;
    std::vector<std::string> calls;  // "open 0x22", "create", "build", "close"

    rt::Status open(const rt::FileDecl&, int mode) override {
        calls.push_back(mode == rt::kOpenExclusive ? "open 0x12" : "open 0x22");
        int code = 0;
        if (!openCodes.empty()) {
            code = openCodes.front();
            openCodes.pop_front();
        }
        return answer(code);
    }
    rt::Status create(const rt::FileDecl&) override {
        calls.push_back("create");
        return answer(createCode);
    }
    rt::Status close(const rt::FileDecl&) override {
        calls.push_back("close");
        return answer(0);
    }
    rt::Status build(const rt::FileDecl&) override {
        calls.push_back("build");
        return answer(buildCode);
    }
    rt::Status check(const rt::FileDecl&) override { return notOpen(); }
    bool isOpen(const rt::FileDecl&) const override { return false; }
    std::string name(const rt::FileDecl&) const override { return fileName; }
    std::string path(const rt::FileDecl&) const override { return fileName + ".db"; }
    std::vector<std::string> dataSetPaths(std::span<const rt::FileDecl* const>) const override {
        return {fileName + ".db"};
    }
    std::uint32_t records(const rt::FileDecl&) override { return 0; }
    rt::Status get(const rt::FileDecl&, const rt::KeyDecl&) override { return notOpen(); }
    rt::Status getByPointer(const rt::FileDecl&, std::uint32_t) override { return notOpen(); }
    std::uint32_t pointer(const rt::FileDecl&) const override { return 0; }
    rt::Status set(const rt::FileDecl&, const rt::KeyDecl&) override { return notOpen(); }
    rt::Status setAtValue(const rt::FileDecl&, const rt::KeyDecl&) override { return notOpen(); }
    rt::Status setAtValue(const rt::FileDecl&, const rt::KeyDecl&, std::uint32_t) override {
        return notOpen();
    }
    rt::Status reset(const rt::FileDecl&, const rt::KeyDecl&, const std::string&) override {
        return notOpen();
    }
    rt::Status next(const rt::FileDecl&) override { return notOpen(); }
    rt::Status previous(const rt::FileDecl&) override { return notOpen(); }
    rt::Status add(const rt::FileDecl&) override { return notOpen(); }
    rt::Status put(const rt::FileDecl&) override { return notOpen(); }
    rt::Status remove(const rt::FileDecl&) override { return notOpen(); }
    rt::Status readDetails(const rt::FileDecl&) override { return notOpen(); }
    std::string position(const rt::FileDecl&) const override { return {}; }
    std::string position(const rt::FileDecl&, const rt::KeyDecl&) const override { return {}; }
    bool duplicate(const rt::FileDecl&, const rt::KeyDecl&) override { return false; }
    std::string sortKey(const rt::FileDecl&, const rt::KeyDecl&) const override { return {}; }
    void endOfRange(const rt::FileDecl&) override {}
    rt::Status begin(std::span<const rt::FileDecl* const>, int) override { return notOpen(); }
    rt::Status commit() override { return notOpen(); }
    rt::Status rollback() override { return notOpen(); }
    bool inTransaction() const override { return false; }

    // The text the driver gives for a scripted code.
    static std::string textOf(int code) { return "scripted error " + std::to_string(code); }

  private:
    rt::Status answer(int code) {
        if (code == 0) return rt::setError(0);
        return rt::setError(code, textOf(code), fileName);
    }
    rt::Status notOpen() { return rt::setError(rt::kNotOpen, "not open", fileName); }
};

}  // namespace kemtest
