// The CSV writer (RFC 4180, through libcsv): a header of the record's field
// names in the company form's order, then one row a company, every field
// quoted, phones and zip codes as stored (a five-digit zip code as its five
// digits, as the reports print it, not with the hyphen of its empty part),
// the comments with their line breaks inside the quotes, then the details: a
// column for each line that a company holds under a label, headed by the
// label (twice for a label some company holds twice, and so on), so that an
// e-mail address stands under "Email". Rows end in CRLF.
#include <csv.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/data_files.h"
#include "exchange/writer.h"
#include "runtime/text/picture.h"

namespace exchange {

void addDetailColumns(std::vector<DetailColumn>& columns,
                      const std::vector<rt::DetailLine>& lines) {
    std::vector<std::size_t> here(columns.size());
    for (const auto& line : lines) {
        std::size_t i = 0;
        while (i < columns.size() && columns[i].label != line.label) ++i;
        if (i == columns.size()) {
            columns.push_back({line.label, 0});
            here.push_back(0);
        }
        columns[i].lines = std::max(columns[i].lines, ++here[i]);
    }
}

bool fitsDetailColumns(const std::vector<DetailColumn>& columns,
                       const std::vector<rt::DetailLine>& lines) {
    std::vector<std::size_t> used(columns.size());
    for (const auto& line : lines) {
        std::size_t i = 0;
        while (i < columns.size() && columns[i].label != line.label) ++i;
        if (i == columns.size() || ++used[i] > columns[i].lines) return false;
    }
    return true;
}

namespace {

void field(std::string& out, const std::string& value, bool first) {
    if (!first) out += ',';
    // Every quote doubled, two more around the whole.
    std::vector<char> buf(value.size() * 2 + 2);
    std::size_t n = csv_write(buf.data(), buf.size(), value.data(), value.size());
    out.append(buf.data(), n);
}

class CsvWriter : public CompanyWriter {
  public:
    bool needsDetailColumns() const override { return true; }
    void detailColumns(std::vector<DetailColumn> columns) override { columns_ = std::move(columns); }
    void begin(std::string& out) override {
        out +=
            "VENDORTYPE,COMPANYNAME,CONTACT,ADDRESS,ADDRESS2,CITY,STATE,ZIPCODE,COMMENTS,"
            "VPHONE,EXTENSION,FPHONE,MPHONE,PAGER";
        for (const auto& c : columns_)
            for (std::size_t i = 0; i < c.lines; ++i) field(out, c.label, false);
        out += "\r\n";
    }
    void write(const CompanyRecord& r, const rt::Fixed<300>& comments,
               const std::vector<rt::DetailLine>& details, std::uint32_t,
               std::string& out) override {
        const std::string values[] = {
            r.VENDORTYPE.trimmed(), r.COMPANYNAME.trimmed(),
            r.CONTACT.trimmed(),    r.ADDRESS.trimmed(),
            r.ADDRESS2.trimmed(),   r.CITY.trimmed(),
            r.STATE.trimmed(),      rt::patternPrinted(r.ZIPCODE.str(), kZipPicture),
            comments.trimmed(),     r.VPHONE.trimmed(),
            r.EXTENSION.trimmed(),  r.FPHONE.trimmed(),
            r.MPHONE.trimmed(),     r.PAGER.trimmed(),
        };
        bool first = true;
        for (const auto& v : values) {
            field(out, v, first);
            first = false;
        }
        for (const auto& c : columns_) {
            std::size_t used = 0;
            for (const auto& d : details) {
                if (d.label != c.label || used == c.lines) continue;
                field(out, d.value, false);
                ++used;
            }
            for (; used < c.lines; ++used) field(out, "", false);
        }
        out += "\r\n";
    }

  private:
    std::vector<DetailColumn> columns_;
};

}  // namespace

std::unique_ptr<CompanyWriter> makeCsvWriter() {
    return std::make_unique<CsvWriter>();
}

}  // namespace exchange
