/*
 * Opens a data file through the driver and puts right two conditions on the way: a missing file is
 * created, and one with an invalid key file is rebuilt, each then being opened again in the normal
 * mode. Other failures go to failed(), which words the line for the report.
 */
#include "exchange/open_data_file.h"

#include <string>

#include "app/data_files.h"
#include "runtime/files/file_error.h"

namespace exchange {

namespace {

// Returns false in every case, so that a caller can report and return in one expression. Both
// kinds of lock share the code kLocked and differ only in the text, so the program's lock must be
// tested first.
bool failed(const rt::Status& s, const std::string& name, std::ostream& report) {
    if (s.code == rt::kLocked && s.text == rt::cause::kLockedByProgram)
        report << name << ": the file is locked by another program; end it and try again\n";
    else if (s.code == rt::kLocked)
        report << name << ": the file is in use by another station (" << s.text
               << "); end Kembatin there and try again\n";
    else if (s.code == rt::kBadAccess)
        report << name << ": the file cannot be accessed as declared (" << s.code << " - " << s.text
               << ")\n";
    else
        report << name << ": the file could not be opened (" << s.code << " - " << s.text << ")\n";
    return false;
}

}  // namespace

bool OpenDataFile(rt::Driver& driver, const rt::FileDecl& file, std::ostream& report,
                  bool* created) {
    const std::string name = driver.name(file);
    if (created) *created = false;
    rt::Status s = driver.open(file, DataFileMode());
    if (s.ok() || s.code == rt::kAlreadyOpen) return true;
    if (s.code == rt::kNoFile) {
        rt::Status c = driver.create(file);
        if (!c.ok()) {
            report << name << ": the file could not be created (" << c.code << " - " << c.text
                   << ")\n";
            return false;
        }
        // Set before the second open, so it stays true when that open fails: the empty file exists
        // by then.
        if (created) *created = true;
        s = driver.open(file, DataFileMode());
        return s.ok() || failed(s, name, report);
    }
    if (s.code == rt::kInvalidKeyFile) {
        // The rebuild needs the file alone, which it is not while another
        // station has it open.
        const rt::Status held = driver.open(file, rt::kOpenExclusive);
        rt::Status b = driver.build(file);
        if (!b.ok()) {
            (void)driver.close(file);
            // The exclusive open may itself answer kInvalidKeyFile, which is the condition under
            // repair; only another failure is put down to other stations.
            const bool refused = !held.ok() && held.code != rt::kInvalidKeyFile;
            report << name << ": the key file is invalid and cannot be rebuilt"
                   << (refused ? " while other stations are using it (" : " (") << b.code << " - "
                   << b.text << ")\n";
            return false;
        }
        (void)driver.close(file);
        report << name << ": the key file was invalid and has been rebuilt\n";
        s = driver.open(file, DataFileMode());
        return s.ok() || failed(s, name, report);
    }
    return failed(s, name, report);
}

}  // namespace exchange
