// Pattern matching: LIKE and the CONTAINS word test under a collation, the
// '*' mask matcher for file and address masks, and the recognition of
// prefix patterns that an index range can serve.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dbengine {

// true when Text fits Pattern. MultiWildcard matches any run of characters,
// SingleWildcard exactly one, and a character after EscapeChar is literal;
// a wildcard or escape given as code 0 is absent. Characters compare under
// Collation, where a linguistic collation may let one character equal a pair;
// wildcards and the escape are recognised by byte. LIKE passes '%', '_' and
// its ESCAPE character; the CONTAINS word test passes '*' and two 0s.
// The work is bounded by the product of the two lengths (the latest
// multi-character wildcard is the only backtrack point); under the ANSI
// collation the pieces after the last multi-character wildcard are matched
// once, against the end of the text. Pure; any thread.
bool MatchPattern(uint32_t Collation, std::string_view Text, std::string_view Pattern,
                  char EscapeChar, char SingleWildcard, char MultiWildcard);

// true when Text fits Mask, whose only wildcard is '*'; characters compare
// exactly when CaseSensitive, else under the engine's case map. EscapeChar
// (0 for none) makes the next mask character literal.
bool MatchMask(std::string_view Text, std::string_view Mask, char EscapeChar, bool CaseSensitive);

// true when Pattern is a literal prefix followed by a run of unescaped
// Wildcard characters (a pattern of wildcards only included).
bool IsPrefixPattern(std::string_view Pattern, char Wildcard, char EscapeChar);

// Cuts Pattern to its literal prefix, escape characters removed, and returns
// the prefix length; returns 0 and leaves Pattern alone when it does not end
// with Wildcard. Meant for patterns that IsPrefixPattern accepts.
int32_t StripPrefixPattern(std::string& Pattern, char Wildcard, char EscapeChar);

}  // namespace dbengine
