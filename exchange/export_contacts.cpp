// ExportContacts: `kembatin export`. Reads the company file in the order of
// KEM.COMPANY, or one category's companies from KEM.VENDORS, and writes each
// with its details through the chosen writer to a file or standard output.
// A writer that lays its columns out by the details (CSV) has the range read
// once before for their labels, so that no more than one company is held.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/data_files.h"
#include "exchange/exchange.h"
#include "exchange/open_data_file.h"
#include "exchange/text_util.h"
#include "exchange/writer.h"
#include "runtime/files/driver.h"
#include "runtime/print/replace_sink.h"

namespace exchange {

namespace {

constexpr std::size_t kFlushBytes = 64 * 1024;

// Where the export goes: a file, replaced only once the export is whole, or
// standard output.
class Output {
  public:
    bool open(const std::string& path, std::ostream& report) {
        if (path.empty() || path == "-") return true;
        // A folder is no file to write: said as the export's own refusal.
        if (struct stat st; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            report << "kembatin export: " << printable(path)
                   << " is a folder: nothing was exported, choose a file\n";
            return false;
        }
        rt::Status s = rt::openReplacingFileSink(path, path, sink_);
        if (!s.ok()) report << "kembatin export: " << printable(s.text) << "\n";
        return s.ok();
    }
    bool write(std::string_view bytes, std::ostream& report) {
        if (sink_) {
            rt::Status s = sink_->write(bytes);
            if (!s.ok()) report << "kembatin export: " << printable(s.text) << "\n";
            return s.ok();
        }
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) {
            report << "kembatin export: standard output cannot be written\n";
            return false;
        }
        return true;
    }
    bool close(std::ostream& report) {
        if (sink_) {
            rt::Status s = sink_->close();
            if (!s.ok()) report << "kembatin export: " << printable(s.text) << "\n";
            return s.ok();
        }
        if (std::fflush(stdout) != 0) {
            report << "kembatin export: standard output cannot be written\n";
            return false;
        }
        return true;
    }

    bool toFile() const { return sink_ != nullptr; }

  private:
    std::unique_ptr<rt::Sink> sink_;
};

}  // namespace

int ExportContacts(const ExportOptions& o, std::ostream& report) {
    rt::Driver& driver = FileDriver();
    if (!OpenDataFile(driver, KEMBATIN, report)) return 1;
    if (const std::string held =
            o.output.empty() || o.output == "-" ? "" : DataSetFileAt(o.output);
        !held.empty()) {
        report << "kembatin export: " << printable(o.output) << " is the data folder's " << held
               << ": nothing was exported, choose another file\n";
        return 1;
    }
    Output out;
    if (!out.open(o.output, report)) return 1;
    auto writer = o.format == ExportFormat::kVcard ? makeVcardWriter() : makeCsvWriter();

    // Each company of the range with its details, in order, to `each`;
    // false when it says stop or the file cannot be read.
    auto forEach = [&](auto each) {
        rt::Status s;
        std::string range;  // the sort key of the category
        if (o.category) {
            rt::clear(KEMBATIN);
            KEM.VENDORTYPE = *o.category;
            range = driver.sortKey(KEMBATIN, KEM_VENDORS);
            s = driver.setAtValue(KEMBATIN, KEM_VENDORS);
        } else {
            s = driver.set(KEMBATIN, KEM_COMPANY);
        }
        if (s.ok()) {
            while ((s = driver.next(KEMBATIN)).ok()) {
                // One category's companies stand together in its key, as the
                // category list shows them.
                if (o.category && driver.sortKey(KEMBATIN, KEM_VENDORS) != range) break;
                if (!(s = driver.readDetails(KEMBATIN)).ok()) break;
                if (!each()) return false;
            }
        }
        if (!s.ok() && s.code != rt::kEndOfFile) {
            report << "kembatin export: " << driver.name(KEMBATIN) << " could not be read ("
                   << s.code << " - " << s.text << ")\n";
            return false;
        }
        return true;
    };
    // The columns the details were laid out in; a company whose lines no
    // longer fit them (another station changed them since the first pass)
    // would lose the lines that do not.
    std::vector<DetailColumn> fitted;
    if (writer->needsDetailColumns()) {
        std::vector<DetailColumn> columns;
        const bool read = forEach([&] {
            addDetailColumns(columns, KEM_DETAILS);
            return true;
        });
        if (!read) return 1;
        writer->detailColumns(columns);
        fitted = std::move(columns);
    }

    std::string buffer;
    writer->begin(buffer);
    long count = 0;
    bool changed = false;
    const bool written = forEach([&] {
        if (writer->needsDetailColumns() && !fitsDetailColumns(fitted, KEM_DETAILS)) {
            report << "kembatin export: the details of " << printable(KEM.COMPANYNAME.trimmed())
                   << " changed while the export ran (another station)";
            changed = true;
            return false;
        }
        writer->write(KEM, KEM_COMMENTS, KEM_DETAILS, driver.pointer(KEMBATIN), buffer);
        ++count;
        if (buffer.size() >= kFlushBytes) {
            if (!out.write(buffer, report)) return false;
            buffer.clear();
        }
        return true;
    });
    if (changed) {
        report << (out.toFile() ? ": nothing was exported" : ": the output is incomplete")
               << ", export again\n";
        return 1;
    }
    if (!written) return 1;
    if (!out.write(buffer, report) || !out.close(report)) return 1;
    report << "kembatin export: " << count << (count == 1 ? " company" : " companies")
           << " exported\n";
    return 0;
}

}  // namespace exchange
