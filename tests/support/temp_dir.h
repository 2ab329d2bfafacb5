// A fresh temporary directory that becomes the current directory for the
// life of the object, and is removed with everything in it afterwards.
#pragma once

#include <string>

namespace kemtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
    std::string previous_;
};

// Writes `content` to `path` (binary), replacing it.
void writeFile(const std::string& path, const std::string& content);
std::string readFile(const std::string& path);

}  // namespace kemtest
