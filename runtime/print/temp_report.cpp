#include "runtime/print/temp_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "runtime/system/system.h"
#include "runtime/text/fixed.h"

namespace rt {

Status createTempReport(TempReportFile& out, std::size_t maxName) {
    out = {};
    std::string dir(trimRight(getEnv("CLATMP").value_or("")));
    if (!dir.empty() && dir.back() != '/') dir += '/';
    for (int counter = 1; counter <= 99999; ++counter) {
        char base[16];
        std::snprintf(base, sizeof base, "RPT%05d.$$$", counter);
        std::string name = dir + base;
        if (name.size() > maxName) {
            return Status{kBadAccess,
                          "The temporary report file name is longer than " +
                              std::to_string(maxName) + " characters: " + name,
                          name};
        }
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // The mode is set again in case a umask took rights away from
            // the owner; others never get any.
            fchmod(fd, 0600);
            out.name = name;
            out.sink = adoptFdSink(fd, name);
            return {};
        }
        if (errno == EEXIST || errno == ELOOP) continue;
        int err = errno;
        int code = err == ENOENT || err == ENOTDIR                 ? kNoFile
                   : err == EACCES || err == EPERM || err == EROFS ? kAccessDenied
                                                                   : kIoError;
        // The file is made new, so a missing part of its path is the folder.
        // The text is the cause alone: the message names the file.
        std::string why = code != kNoFile  ? systemCause(err).text
                          : dir.empty()    ? std::string(cause::kNoSuchFolder)
                          : err == ENOTDIR ? std::string("CLATMP is not a folder")
                                           : std::string("the CLATMP folder does not exist");
        return Status{code, why, name};
    }
    return Status{kIoError,
                  "No free temporary report file name is left in " +
                      (dir.empty() ? std::string("the current directory") : dir),
                  dir};
}

}  // namespace rt
