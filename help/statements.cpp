// The statement texts of the help windows.
#include "help/statements.h"

#include "help/helpdatabase.h"

namespace help {

namespace {

// Lines joined by the built statements' line break.
std::string Joined(const TStatementLines& Lines) {
    std::string Text;
    for (size_t i = 0; i < Lines.size(); ++i) {
        // The break goes between lines only: {"a", "b"} ends with b, whereas LinesText would add a
        // further break.
        if (i > 0) Text += STATEMENT_LINE_BREAK;
        Text += Lines[i];
    }
    return Text;
}

// The select list of the organise dialog's queries with its code column.
TStatementLines OrganiseLines(const char* CodeColumn, const TStatementLines& Condition) {
    // CodeColumn is pasted in as it stands, so it must bring its own alias and trailing comma, as
    // "_Book AS _Code," does. The shared alias gives the three organise queries the same columns.
    TStatementLines Lines = {"SELECT",
                             "_ID,",
                             CodeColumn,
                             "_Title,",
                             "IF(_Developer,'Y','N') AS _Fixed,",
                             "IFNULL(_Sort,0,_Sort) AS _Sequence",
                             "FROM Contents",
                             "WHERE"};
    Lines.insert(Lines.end(), Condition.begin(), Condition.end());
    return Lines;
}

}  // namespace

// For book B, chapter C and page P this finds (B, '', ''), (B, C, '') and (B, C, P). With an empty
// page the last two tests pick the same row, which still comes back once.
const TStatementLines& ContextQueryLines() {
    // Built on the first call and kept to the program's end, so callers may hold on to the
    // reference.
    static const TStatementLines kLines = {"SELECT * from Contents",
                                           "WHERE",
                                           "_Book = :_Book",
                                           " AND",
                                           "(",
                                           "(_Chapter = '' AND _Page = '')",
                                           "OR",
                                           "(_Chapter = :_Chapter AND _Page = '')",
                                           "OR",
                                           "(_Chapter = :_Chapter AND _Page = :_Page)",
                                           ")"};
    return kLines;
}

// The brackets are needed because AND binds tighter than OR: without them the '!' and '&' rows of
// every entry would come back, not just those of DocID.
const TStatementLines& DocumentQueryLines() {
    static const TStatementLines kLines = {"SELECT * FROM Documents",
                                           "WHERE",
                                           " _fkContents = :DocID",
                                           " AND",
                                           " (",
                                           "  _fkUser = :UserID",
                                           "  OR",
                                           "  _fkUser = '!'",
                                           "  OR",
                                           "  _fkUser = '&'",
                                           " )"};
    return kLines;
}

// Y is the entry found; X and Z fetch the titles of its book and chapter by their codes. Ordering
// by Page first puts book and chapter hits, whose Page is empty, ahead of pages. The join gives a
// row for each matching document, so an entry with two matching layers appears twice.
const TStatementLines& WordSearchTemplateLines() {
    static const TStatementLines kLines = {
        "SELECT",
        "CAST(",
        "(SELECT _Title FROM Contents X WHERE X._Book = Y._Book AND X._Chapter = '' AND "
        "X._Page = '')",
        "AS VARCHAR(50)) AS Book,",
        "CAST(",
        "IF(",
        "_Chapter<>'' OR _Page<>''",
        "THEN",
        "(SELECT _Title FROM Contents Z WHERE Z._Book = Y._Book AND Z._Chapter = Y._Chapter "
        "AND Z._Page = '')",
        "ELSE ''",
        ") AS VARCHAR(50)) AS Chapter,",
        "CAST(",
        "IF(_Page<>'' THEN _Title ELSE '')",
        "AS VARCHAR(50)) AS Page,",
        "_Book,",
        "_Chapter,",
        "_Page",
        "FROM",
        "Contents Y",
        "JOIN Documents D ON _ID = _fkContents",
        "WHERE",
        "$$$",
        "ORDER BY Page, Book, Chapter"};
    return kLines;
}

// Filter is joined straight on to the table name, so it is either empty, which takes in the whole
// table, or starts with a blank.
std::string FullTreeRangeSQL(const std::string& Filter) {
    return "SELECT MIN(_ID), MAX(_ID) FROM Contents" + Filter;
}

// Min must come from FullTreeRangeSQL with the same Filter, so that tmpID counts from 0. With Min
// 5, entry 6 under entry 5 gets tmpID 1 and tmpLINK 0, and a book with _Link 0 gets tmpLINK -5,
// below every tmpID.
std::string FullTreeRowsSQL(int32_t Min, const std::string& Filter) {
    const std::string M = std::to_string(Min);
    return Joined({"SELECT _ID, (_ID-" + M + ") AS tmpID,", "(_Link-" + M + ") AS tmpLINK,",
                   "_Title,", "_Sort,", "_Developer,",
                   "IF(_Book <> '' AND _Chapter = '' AND _Page = '', 0,IF(_Chapter<>'' AND "
                   "_Page = '',2,4)) AS ImgIdx",
                   "FROM Contents" + Filter});
}

std::string ChildrenSQL(int32_t ID) {
    return "SELECT * FROM Contents WHERE _Link = " + std::to_string(ID);
}

std::string SiblingsSQL(int32_t Link, int32_t ID) {
    return "SELECT _ID, _Title, _Sort, _Developer FROM Contents WHERE _Link = " +
           std::to_string(Link) + " AND _ID <> " + std::to_string(ID);
}

// Both bounds are included. An ID in the span that is missing from the result has no children,
// which saves running ChildrenSQL for each entry.
std::string ParentsWithinSQL(int32_t From, int32_t To) {
    return "SELECT DISTINCT _Link FROM Contents WHERE _Link >= " + std::to_string(From) +
           " AND _Link <= " + std::to_string(To);
}

std::string OtherBooksSQL(int32_t BookID, const std::string& Filter) {
    std::string Condition = Filter;
    const size_t Where = Condition.find("WHERE");
    // A filter " WHERE X" becomes "  AND ( X", closed where the lines are joined. The brackets
    // keep an OR in the filter from loosening the tests on _Link and _ID.
    if (Where != std::string::npos) Condition.replace(Where, 5, " AND (");
    return Joined(
        {"SELECT _ID, _Title, _Sort, _Developer FROM Contents WHERE _Link = 0 AND _ID <> " +
             std::to_string(BookID),
         Condition + ")"});
}

// Names this one row only: entries linked to it keep their _Link, so removing a branch takes a
// statement for each entry.
std::string DeleteEntrySQL(int32_t ID) {
    return "DELETE FROM Contents WHERE _ID = " + std::to_string(ID);
}

std::string DeleteEntryDocumentsSQL(int32_t ID) {
    return "DELETE FROM Documents WHERE _fkContents  = " + std::to_string(ID);
}

std::string ChangeTitleSQL(const std::string& Title, int32_t ID) {
    return "UPDATE Contents SET _Title = " + QuotedStr(Title) +
           " WHERE _ID = " + std::to_string(ID);
}

// Level becomes part of a column name, unquoted, so pass only the fixed words. For "Book" the
// chapter and page rows change too, since they carry the book's code.
std::string AmendCodeSQL(const std::string& Level, const std::string& OldCode,
                         const std::string& NewCode) {
    return "UPDATE Contents SET _" + Level + " = " + QuotedStr(NewCode) + " WHERE _" + Level +
           " = " + QuotedStr(OldCode);
}

std::string WordSearchSQL(const std::string& TemplateText, const std::string& Condition) {
    std::string Text;
    size_t From = 0;
    // The search moves on in the template, not in the built text, so a "$$$" inside Condition is
    // left alone. "a$$$b$$$" with X gives "aXbX", From going from 0 to 4 and then 8.
    for (size_t At; (At = TemplateText.find("$$$", From)) != std::string::npos; From = At + 3)
        Text += TemplateText.substr(From, At - From) + Condition;
    return Text + TemplateText.substr(From);
}

// LIST folds the documents of all matching rows into one value with a form feed, character 12,
// between them. Condition must not be empty, as it follows WHERE directly.
std::string MergeSQL(const std::string& Condition) {
    return "SELECT LIST(_Document,#12) AS _Merged FROM Contents JOIN Documents D ON _ID = "
           "_fkContents WHERE " +
           Condition;
}

std::string LayersPresentSQL() {
    return "SELECT DISTINCT _fkUser FROM Documents";
}

// The inner DISTINCT is needed because LIST alone would repeat a user for every document. The ids
// are parted by character 13, and Ticks 1234 makes the alias XX1234.
std::string PersonalContributorsSQL(uint32_t Ticks) {
    return "SELECT LIST(_fkUser ,#13) AS PC FROM (SELECT DISTINCT _fkUser FROM Documents WHERE "
           "NOT _fkUser IN ('!','&')) XX" +
           std::to_string(Ticks);
}

std::string RemoveContributorsSQL(const std::vector<std::string>& Ids) {
    std::string List;
    for (size_t i = 0; i < Ids.size(); ++i) {
        if (i > 0) List += ",";
        List += QuotedStr(Ids[i]);
    }
    return "DELETE FROM Documents WHERE _fkUser IN (" + List + ")";
}

TStatementLines JumpBooksLines(const std::string& Filter) {
    TStatementLines Lines = {"SELECT",
                             "/*",
                             "LIST(_Book ,#13) AS Books,",
                             "LIST( _Title,#13) AS Titles",
                             "*/",
                             "_Book, _Title",
                             "FROM Contents",
                             "WHERE",
                             "_Chapter = ''",
                             " AND",
                             "_Page = ''"};
    if (!Filter.empty()) {
        std::string Condition = Filter;
        // Only a leading " WHERE" is cut, six characters with its blank: " WHERE X" ends up as "
        // AND ( X)".
        if (Condition.rfind(" WHERE", 0) == 0) Condition.erase(0, 6);
        Lines.push_back(" AND (" + Condition + ")");
    }
    return Lines;
}

const TStatementLines& JumpChaptersLines() {
    static const TStatementLines kLines = {"SELECT",
                                           "/*",
                                           "LIST(_Chapter ,#13) AS Chapters,",
                                           "LIST( _Title,#13) AS Titles",
                                           "*/",
                                           "_Chapter, _Title",
                                           "FROM Contents",
                                           "WHERE",
                                           "_Book = :_Book",
                                           "AND",
                                           "_Chapter <> ''",
                                           " AND",
                                           "_Page = ''"};
    return kLines;
}

const TStatementLines& JumpPagesLines() {
    static const TStatementLines kLines = {"SELECT",
                                           "/*",
                                           "LIST(_Page ,#13) AS Pages,",
                                           "LIST( _Title,#13) AS Titles",
                                           "*/",
                                           "_Page, _Title",
                                           "FROM Contents",
                                           "WHERE",
                                           "_Book = :_Book",
                                           "AND",
                                           "_Chapter = :_Chapter",
                                           "AND",
                                           "_Page <> ''"};
    return kLines;
}

const TStatementLines& OrganiseBooksLines() {
    static const TStatementLines kLines = OrganiseLines(
        "_Book AS _Code,", {"_Chapter = ''", " AND", "_Page = ''", "AND", "_Link = :_Link"});
    return kLines;
}

// Book rows have an empty _Page too; it is _Link, naming a book here, that keeps them out, as
// theirs is 0.
const TStatementLines& OrganiseChaptersLines() {
    static const TStatementLines kLines =
        OrganiseLines("_Chapter AS _Code,", {"_Page = ''", "AND", "_Link = :_Link"});
    return kLines;
}

const TStatementLines& OrganisePagesLines() {
    static const TStatementLines kLines =
        OrganiseLines("_Page AS _Code,", {"_Page <> ''", "AND", "_Link = :_Link"});
    return kLines;
}

const TStatementLines& UpdaterLines() {
    static const TStatementLines kLines = {"UPDATE Contents", "SET _Link = :Link, _Sort = :Sort",
                                           "WHERE", "_ID = :ID"};
    return kLines;
}

// The count is taken while the moved row still has its old link: with three children under the new
// parent the entry gets 4.
const TStatementLines& UpALevelLines() {
    static const TStatementLines kLines = {
        "UPDATE Contents",
        "SET _Link = :Link, _Sort = (SELECT COUNT(*) FROM Contents WHERE _Link = :Link) + 1",
        "WHERE", "_ID = :ID"};
    return kLines;
}

std::string LinesText(const TStatementLines& Lines) {
    std::string Text;
    for (const std::string& Line : Lines) Text += Line + "\r\n";
    return Text;
}

}  // namespace help
