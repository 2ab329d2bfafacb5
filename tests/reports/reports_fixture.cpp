/*
 * Cuts printed text into pages at the form feeds and each page into lines at the line feeds, so
 * tests can compare output by page and line.
 */
#include "tests/reports/reports_fixture.h"

namespace kemtest {

std::vector<std::vector<std::string>> pagesOf(const std::string& text) {
    std::vector<std::vector<std::string>> pages;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t ff = text.find('\f', at);
        // With no form feed left, npos as the count takes the rest, so output that stops mid-page
        // still gives a page.
        std::string page = text.substr(at, ff == std::string::npos ? ff : ff - at);
        std::vector<std::string> lines;
        std::size_t p = 0;
        while (p < page.size()) {
            std::size_t nl = page.find('\n', p);
            std::string line = page.substr(p, nl == std::string::npos ? nl : nl - p);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(line);
            if (nl == std::string::npos) break;
            p = nl + 1;
        }
        pages.push_back(lines);
        if (ff == std::string::npos) break;
        at = ff + 1;
    }
    return pages;
}

}  // namespace kemtest
