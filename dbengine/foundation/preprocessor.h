// SQL text pre-processor: scanners that read SQL without parsing it, to turn
// named parameters into positional markers and to read the first words of a
// stored routine definition one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/system/object.h"

namespace dbengine {

// Called once per parameter name, in text order, with the name and the
// parameter list the caller passed along (which may be nullptr).
using TBVXPreprocessParamEvent =
    std::function<void(const std::string& Name, platform::TObject* Params)>;

// What a scan step hands on: in rewrite mode every character read reaches
// the output unless a rule says otherwise; in word mode only the characters
// of the one word being read.
enum class TBVXScanSQLMode : uint8_t {
    smRewrite = 0,
    smWord = 1,
};

// Positions are 1-based offsets into SQL; a scan never reads past its end
// and stops with Position at most SQL.size() + 1. Text that ends inside a
// string, quoted name or comment is taken to its end without error. Nothing
// here raises.

// The rewritten text of SQL from Position to its end, with every parameter
// :name or :"name" outside strings, quoted names and comments replaced by
// '?'; OnParam (when set) sees each name. A ':' not followed by a name stays.
// Position ends past the text.
std::string PreprocessSQL(std::string_view SQL, int32_t& Position, platform::TObject* Params,
                          const TBVXPreprocessParamEvent& OnParam);

// The next word of SQL from Position, blanks and comments skipped: an
// identifier run, a string or quoted name with its quotes, or one other
// character; empty at the end of the text. Position ends just past the word.
// Parameters met on the way are passed over.
std::string PreprocessSQLText(std::string_view SQL, int32_t& Position);

// ---- the scan steps both share ----
// Passes over the character at Position (CR LF as one), appending it to
// Output when Copy is set.
void ScanSQLCopyChar(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy);
// Passes over blank characters; answers whether any was there.
bool ScanSQLSkipBlanks(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy);
// Passes over one -- or /* */ comment; answers whether one was there.
bool ScanSQLSkipComments(std::string_view SQL, int32_t& Position, std::string& Output, bool Copy);
// The main loop: scans to the end of the text in rewrite mode, or up to the
// end of one word in word mode.
void ScanSQLStatement(std::string_view SQL, int32_t& Position, std::string& Output,
                      TBVXScanSQLMode Mode, platform::TObject* Params,
                      const TBVXPreprocessParamEvent& OnParam);

}  // namespace dbengine
