// ReportError: the pending file error shown in the stop box. The text is at
// most 180 characters of up to three lines, each ended by a line feed and a
// carriage return:
//   Cause: <the caller's message>     when one is given
//   File : <the file of the error>    when the error names a file
//   Error: <code> - <text>
#include <string>

#include "app/frame.h"
#include "runtime/files/file_error.h"
#include "runtime/screen/stop_box.h"
#include "runtime/text/fixed.h"
#include "runtime/text/strings.h"

namespace {

constexpr std::size_t kTextLength = 180;
constexpr const char* kLineEnd = "\n\r";

}  // namespace

bool ReportError(const std::string& cause) {
    if (rt::errorCode() == rt::kNoError) return false;

    std::string text;
    if (!cause.empty()) text = "Cause: " + cause + kLineEnd;
    if (const std::string& file = rt::errorFile(); !file.empty())
        text = std::string(rt::trimRight(text)) + "File : " + file + kLineEnd;
    text = std::string(rt::trimRight(text)) + "Error: " + rt::decimal(rt::errorCode()) + " - " +
           rt::errorText() + kLineEnd;

    rt::stopBox(rt::padCut(text, kTextLength));
    return true;
}
