// The text of every statement the help windows run on the help database:
// the statements their queries hold (as lines, which the query joins with a
// line break after each) and those built with ids and quoted values (as one
// text; several lines are joined by a carriage return and a line feed).
// Ids, links and bounds are written as decimal integers; string values
// quoted (QuotedStr). A parameter name that occurs twice in a statement
// stands for one value: the windows assign every parameter of that name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace help {

using TStatementLines = std::vector<std::string>;

// The line break of the built statements of several lines.
constexpr const char* STATEMENT_LINE_BREAK = "\r\n";

// ---- queries of the viewer ----
// `Wanted` (parameters _Book, _Chapter twice, _Page): the book, chapter and
// page rows of a context, in that order, as far as they exist.
const TStatementLines& ContextQueryLines();
// `DocQry` (parameters DocID, UserID): the developer, company and the
// user's own personal row of one entry.
const TStatementLines& DocumentQueryLines();
// The word-search template (the string bank `wsSQL`): "$$$" stands for the
// search condition.
const TStatementLines& WordSearchTemplateLines();

// ---- built by the viewer ----
// Min and max `_ID` of the entries the book filter shows.
std::string FullTreeRangeSQL(const std::string& Filter);
// Each filtered entry with tmpID and tmpLINK relative to Min and ImgIdx (0
// book, 2 chapter, 4 page).
std::string FullTreeRowsSQL(int32_t Min, const std::string& Filter);
std::string ChildrenSQL(int32_t ID);
std::string SiblingsSQL(int32_t Link, int32_t ID);
// The distinct parents (`_Link`) from From to To of the entries: which of
// the entries with IDs in that span have children.
std::string ParentsWithinSQL(int32_t From, int32_t To);
// The books other than BookID; the filter on its own line, made a further
// condition.
std::string OtherBooksSQL(int32_t BookID, const std::string& Filter);
// Deleting an entry: its `Contents` row, then its `Documents` rows.
std::string DeleteEntrySQL(int32_t ID);
std::string DeleteEntryDocumentsSQL(int32_t ID);
std::string ChangeTitleSQL(const std::string& Title, int32_t ID);
// Every row carrying OldCode at Level ("Book", "Chapter" or "Page") gets
// NewCode.
std::string AmendCodeSQL(const std::string& Level, const std::string& OldCode,
                         const std::string& NewCode);
// The word search: the template's text with "$$$" replaced by Condition.
std::string WordSearchSQL(const std::string& TemplateText, const std::string& Condition);
std::string MergeSQL(const std::string& Condition);
std::string LayersPresentSQL();
// The personal layers' user ids as one list; Ticks (the system tick count)
// makes the derived table's alias XX followed by digits.
std::string PersonalContributorsSQL(uint32_t Ticks);
// Deleting the rows of the users Ids (quoted, joined by ",").
std::string RemoveContributorsSQL(const std::vector<std::string>& Ids);

// ---- the jump-link dialog ----
// `bkInfo`: the books; with a filter, the filter without its leading
// " WHERE" as a further condition on a line of its own.
TStatementLines JumpBooksLines(const std::string& Filter);
// `chInfo` (parameter _Book) and `pgInfo` (parameters _Book, _Chapter).
const TStatementLines& JumpChaptersLines();
const TStatementLines& JumpPagesLines();

// ---- the organise-tree dialog (parameter _Link) ----
const TStatementLines& OrganiseBooksLines();
const TStatementLines& OrganiseChaptersLines();
const TStatementLines& OrganisePagesLines();
// `Updater` (parameters Link, Sort, ID) and `UpALevel` (parameters Link
// twice, ID): the entry becomes the last child of its new parent.
const TStatementLines& UpdaterLines();
const TStatementLines& UpALevelLines();

// Lines as a query holds them: each followed by a carriage return and a line
// feed.
std::string LinesText(const TStatementLines& Lines);

}  // namespace help
