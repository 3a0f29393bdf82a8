// Statements acting on whole databases, stores, files, tables and server
// sessions: backups, updates, publishing, migration, store choices, import
// and export, file operations, table maintenance and session control.
#include <string>
#include <string_view>

#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using SC = StatementCode;

// Consumes the leading words of a statement and makes its token at the
// token that follows them.
TBVXExprTokenPtr BeginStatement(TBVXExprParser& P, SC Code,
                                std::initializer_list<std::string_view> Words) {
    // The statement's first word is current on entry and is skipped unchecked. For BACKUP DATABASE
    // sales, BACKUP is skipped, DATABASE is checked and the statement token is made at sales. With
    // an empty list one word is skipped and the token is made at the next.
    P.NextToken();
    for (std::string_view w : Words) P.ExpectKeyword(w);
    return TBVXExprTokenPtr(P.NewToken(TokenKind::tkStatement, CodeByte(Code)));
}

// A switch clause that is on: a constant TRUE whose type the validator sets.
TBVXExprToken* NewFlagConstant(TBVXExprParser& P) {
    // The result is a bare pointer that nothing owns yet, so callers pass it straight to AddItem.
    // They call this before moving on, while the word that switches the clause on is current.
    TBVXExprToken* constant = P.NewToken(TokenKind::tkConstant, 0);
    constant->Text = "TRUE";
    return constant;
}

// A clause of fixed words that carries no value: a marker when the first
// word is current (the others must follow), else nil.
void ParseMarkerClause(TBVXExprParser& P, TBVXExprToken* Statement,
                       std::initializer_list<std::string_view> Words) {
    // The first word decides whether the clause is there, so the list must hold at least one word.
    const std::string_view* w = Words.begin();
    if (!P.IsKeyword(*w)) {
        // A clause that was not written still takes its place in the item list; otherwise the
        // items after it would move up and be taken for others.
        Statement->AddItem(nullptr);
        return;
    }
    // The marker is made before moving on, while the first word of the clause is current.
    Statement->AddItem(P.NewMarker());
    P.NextToken();
    // Once the first word has matched there is no way back: IF NOT without EMPTY is an error and
    // not a missing clause.
    for (++w; w != Words.end(); ++w) P.ExpectKeyword(*w);
}

// As ParseMarkerClause, but the clause is stored as a flag constant.
void ParseFlagClause(TBVXExprParser& P, TBVXExprToken* Statement,
                     std::initializer_list<std::string_view> Words) {
    const std::string_view* w = Words.begin();
    if (!P.IsKeyword(*w)) {
        Statement->AddItem(nullptr);
        return;
    }
    // Differs from the marker clause in the item alone: a constant can be handled as a value in
    // later steps, where a marker just says that the clause is there.
    Statement->AddItem(NewFlagConstant(P));
    P.NextToken();
    for (++w; w != Words.end(); ++w) P.ExpectKeyword(*w);
}

// TABLES table {, table}: names without qualifiers, each in Database.
// Answers whether the clause was written.
bool ParseTableList(TBVXExprParser& P, TBVXExprToken* Statement, const std::string& Database) {
    if (!P.IsKeyword("TABLES")) {
        Statement->AddItem(nullptr);
        return false;
    }
    TBVXExprToken* list = P.NewClause(0);
    // The list joins the statement before its names are read, so that the statement owns it if a
    // name fails to parse.
    Statement->AddItem(list);
    P.NextToken();
    do {
        // Permissions of 0 allow no qualifier, so the database named earlier in the statement is
        // passed in for each table.
        list->AddItem(P.ParseTableName(0, Database));
    } while (P.SkipChar(','));
    return true;
}

// The database name item; answers the name for the table list.
std::string ParseDatabaseItem(TBVXExprParser& P, TBVXExprToken* Statement) {
    TBVXExprToken* database = P.ParseObjectName(TokenKind::tkDatabase);
    Statement->AddItem(database);
    // The name is returned as a copy, since the token itself now belongs to the statement.
    return database->Name;
}

// IN STORE store, or FROM STORE / TO STORE as Word says.
void ParseStoreItem(TBVXExprParser& P, TBVXExprToken* Statement, std::string_view Word) {
    // The first word differs by statement: backups go TO a store, restores read IN one and files
    // are deleted FROM one. All give the same kind of item.
    P.ExpectKeyword(Word);
    P.ExpectKeyword("STORE");
    Statement->AddItem(P.ParseObjectName(TokenKind::tkStore));
}

// INCLUDE CATALOG [ONLY]: with a table list ONLY is refused.
void ParseIncludeCatalog(TBVXExprParser& P, TBVXExprToken* Statement, bool HasTables,
                         bool AllowReset) {
    if (!P.IsKeyword("INCLUDE")) {
        // The number of items is the same on every path: two, or three when the reset clause is
        // allowed. Without INCLUDE all of them are nil, which keeps the places of later items.
        Statement->AddItem(nullptr);
        Statement->AddItem(nullptr);
        if (AllowReset) Statement->AddItem(nullptr);
        return;
    }
    Statement->AddItem(NewFlagConstant(P));
    P.NextToken();
    P.ExpectKeyword("CATALOG");
    if (P.IsKeyword("ONLY")) {
        // Refused because a catalog without table contents contradicts a list of tables. The check
        // stands before the flag is made, while ONLY is the current word.
        if (HasTables)
            P.ErrorInvalid(
                "the ONLY clause can only be specified when the TABLES clause is not specified");
        Statement->AddItem(NewFlagConstant(P));
        P.NextToken();
    } else {
        Statement->AddItem(nullptr);
    }
    // The reset clause can be written just after INCLUDE CATALOG, with or without ONLY; on its own
    // it is not recognized here.
    if (AllowReset) ParseFlagClause(P, Statement, {"RESET", "PUBLISHED", "TABLES"});
}

// USING parameter = primary {, ...}: the list is made even without USING.
void ParseMigratorParameters(TBVXExprParser& P, TBVXExprToken* Statement) {
    TBVXExprToken* list = P.NewClause(0);
    Statement->AddItem(list);
    // Without USING the list stays empty and not nil, so its reader needs no separate check for a
    // missing clause.
    if (!P.SkipKeyword("USING")) return;
    do {
        TBVXExprToken* pair = P.NewClause(0);
        // One pair for each parameter: the name on the left, the value on the right. The pair is
        // put in the list before both are read, so it has an owner if either fails.
        list->AddItem(pair);
        pair->SetLeft(P.ParseObjectName(TokenKind::tkParameter));
        P.ExpectChar('=');
        pair->SetRight(P.ParsePrimary(0));
    } while (P.SkipChar(','));
}

// IMPORT and EXPORT: table, FROM (TO) file, IN STORE store, then the column
// list and the format options in their fixed places.
TBVXExprToken* ParseTransfer(TBVXExprParser& P, ParsePermissions Flags, bool Import) {
    // Items are added in the order table, file, store, columns, encoding, delimiter, quote, then
    // after the format options the headers marker and the row limit. Code that reads them by place
    // depends on this order, so a new clause cannot simply go in between.
    TBVXExprTokenPtr statement =
        BeginStatement(P, Import ? SC::scImportTable : SC::scExportTable, {"TABLE"});
    // The permissions pass through unchanged, so a schema qualifier is allowed here if the caller
    // allows it; the table maintenance statements take that away.
    statement->AddItem(P.ParseTableName(Flags, std::string()));
    P.ExpectKeyword(Import ? "FROM" : "TO");
    statement->AddItem(P.ParseObjectName(TokenKind::tkFile));
    ParseStoreItem(P, statement.get(), "IN");

    if (P.IsChar('(')) {
        TBVXExprToken* columns = P.NewClause(0);
        statement->AddItem(columns);
        P.NextToken();
        do {
            columns->AddItem(P.ParseObjectName(TokenKind::tkColumn));
        } while (P.SkipChar(','));
        P.ExpectChar(')');
    } else {
        statement->AddItem(nullptr);
    }

    // FORMAT: 0 DELIMITED (also when not written), 1 XML.
    if (P.SkipKeyword("FORMAT")) {
        if (P.IsKeyword("XML"))
            statement->SubCode = 1;
        else if (!P.IsKeyword("DELIMITED"))
            P.ErrorExpected("DELIMITED, XML");
        // Moves past the format name, which the tests above looked at without consuming.
        P.NextToken();
    }
    // Taken once the format is settled, since the format decides whether a delimiter may follow.
    const bool delimited = statement->SubCode == 0;

    // ENCODING: -1 AUTO (also when not written), 0 ANSI, 1 UNICODE.
    TBVXExprToken* encoding = P.NewClause(0);
    // This item is present even without an ENCODING clause; its subcode of -1 then says AUTO, so a
    // reader need not test for nil.
    statement->AddItem(encoding);
    encoding->SubCode = -1;
    if (P.SkipKeyword("ENCODING")) {
        if (P.IsKeyword("ANSI"))
            encoding->SubCode = 0;
        else if (P.IsKeyword("UNICODE"))
            encoding->SubCode = 1;
        else if (!P.IsKeyword("AUTO"))
            P.ErrorExpected("AUTO, ANSI, UNICODE");
        P.NextToken();
    }

    // With XML the word DELIMITER is not consumed. A nil item is added and the word is left for
    // the clauses after it, none of which here begins with it.
    if (delimited && P.SkipKeyword("DELIMITER")) {
        P.ExpectKeyword("CHAR");
        statement->AddItem(P.ParsePrimary(0));
    } else {
        statement->AddItem(nullptr);
    }
    // Unlike the delimiter, the quote character is read for both formats.
    if (P.SkipKeyword("QUOTE")) {
        P.ExpectKeyword("CHAR");
        statement->AddItem(P.ParsePrimary(0));
    } else {
        statement->AddItem(nullptr);
    }
    P.ParseFormatOptions(statement.get());
    // The same place in the item list serves both directions, although the words differ: USE
    // HEADERS on import, INCLUDE HEADERS on export.
    ParseMarkerClause(P, statement.get(), {Import ? "USE" : "INCLUDE", "HEADERS"});
    // The row limit comes last, and without MAX its place is filled with nil.
    if (P.SkipKeyword("MAX")) {
        P.ExpectKeyword("ROWS");
        statement->AddItem(P.ParseSigned(0));
    } else {
        statement->AddItem(nullptr);
    }
    // Ownership passes to the caller at this point. Had an error been thrown earlier, the smart
    // pointer would have freed the statement with the items added so far.
    return statement.release();
}

// EMPTY, REPAIR, VERIFY, OPTIMIZE: TABLE and a table without schema.
TBVXExprTokenPtr BeginTableStatement(TBVXExprParser& P, ParsePermissions Flags, SC Code) {
    TBVXExprTokenPtr statement = BeginStatement(P, Code, {"TABLE"});
    // Clears the one permission bit for schemas and keeps the others that the caller passed.
    statement->AddItem(P.ParseTableName(Flags & ~ppSchemaQualifier, std::string()));
    return statement;
}

// DISCONNECT and REMOVE SERVER SESSION primary.
TBVXExprToken* ParseSessionStatement(TBVXExprParser& P, SC Code) {
    // The session is given as a primary expression: in DISCONNECT SERVER SESSION 42 the words
    // SERVER and SESSION are checked and 42 becomes the single item.
    TBVXExprTokenPtr statement = BeginStatement(P, Code, {"SERVER", "SESSION"});
    statement->AddItem(P.ParsePrimary(0));
    return statement.release();
}

}  // namespace

// Ties the statement codes to the methods below. A new administrative statement needs its handler
// and an entry here; without the entry its handler is not installed.
void TBVXExprParser::InitAdminHandlers() {
    struct Entry {
        SC code;
        TBVXStatementHandler handler;
    };
    // SET has one entry although it leads to four statements: the words after it pick the final
    // code in the handler. Import and export have two entries whose handlers share one function.
    static constexpr Entry kEntries[] = {
        {SC::scBackupDatabase, &TBVXExprParser::ParseBackupStatement},
        {SC::scRestoreDatabase, &TBVXExprParser::ParseRestoreStatement},
        {SC::scSaveUpdates, &TBVXExprParser::ParseSaveUpdatesStatement},
        {SC::scLoadUpdates, &TBVXExprParser::ParseLoadUpdatesStatement},
        {SC::scPublishDatabase, &TBVXExprParser::ParsePublishStatement},
        {SC::scUnpublishDatabase, &TBVXExprParser::ParseUnpublishStatement},
        {SC::scMigrateDatabase, &TBVXExprParser::ParseMigrateStatement},
        {SC::scSet, &TBVXExprParser::ParseSetStoreStatement},
        {SC::scImportTable, &TBVXExprParser::ParseImportStatement},
        {SC::scExportTable, &TBVXExprParser::ParseExportStatement},
        {SC::scCopyFile, &TBVXExprParser::ParseCopyFileStatement},
        {SC::scRenameFile, &TBVXExprParser::ParseRenameFileStatement},
        {SC::scDeleteFile, &TBVXExprParser::ParseDeleteFileStatement},
        {SC::scEmptyTable, &TBVXExprParser::ParseEmptyTableStatement},
        {SC::scRepairTable, &TBVXExprParser::ParseRepairTableStatement},
        {SC::scVerifyTable, &TBVXExprParser::ParseVerifyTableStatement},
        {SC::scOptimizeTable, &TBVXExprParser::ParseOptimizeTableStatement},
        {SC::scDisconnectServerSession, &TBVXExprParser::ParseDisconnectStatement},
        {SC::scRemoveServerSession, &TBVXExprParser::ParseRemoveStatement},
    };
    for (const Entry& e : kEntries) SetStatementHandler(CodeByte(e.code), e.handler);
}

TBVXExprToken* TBVXExprParser::ParseBackupStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scBackupDatabase, {"DATABASE"});
    // The name is kept because the table list, which comes later, places its tables in this
    // database.
    const std::string database = ParseDatabaseItem(*this, s.get());
    ExpectKeyword("AS");
    s->AddItem(ParseObjectName(TokenKind::tkBackupName));
    ParseStoreItem(*this, s.get(), "TO");
    // Whether tables were named is passed on to the catalog clause, which refuses ONLY in that
    // case.
    const bool tables = ParseTableList(*this, s.get(), database);
    // The clauses are tried in this fixed order, so COMPRESSION written before DESCRIPTION is not
    // taken as this statement's description or compression in reverse.
    ParseOptionalClause(s.get(), "DESCRIPTION");
    ParseOptionalClause(s.get(), "COMPRESSION");
    // No reset clause for a backup, so this adds two items where a restore gets three.
    ParseIncludeCatalog(*this, s.get(), tables, false);
    ParseFlagClause(*this, s.get(), {"EXCLUDE", "PUBLISHED", "UPDATES"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRestoreStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scRestoreDatabase, {"DATABASE"});
    const std::string database = ParseDatabaseItem(*this, s.get());
    ExpectKeyword("FROM");
    s->AddItem(ParseObjectName(TokenKind::tkBackupName));
    ParseStoreItem(*this, s.get(), "IN");
    const bool tables = ParseTableList(*this, s.get(), database);
    // Here the reset clause is allowed: INCLUDE CATALOG RESET PUBLISHED TABLES gives a flag, nil
    // for ONLY and a second flag.
    ParseIncludeCatalog(*this, s.get(), tables, true);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseSaveUpdatesStatement(ParsePermissions) {
    // UPDATES is consumed as part of the statement's start, so the statement token is made at FOR.
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scSaveUpdates, {"UPDATES"});
    ExpectKeyword("FOR");
    ExpectKeyword("DATABASE");
    const std::string database = ParseDatabaseItem(*this, s.get());
    ExpectKeyword("AS");
    s->AddItem(ParseObjectName(TokenKind::tkUpdates));
    ParseStoreItem(*this, s.get(), "TO");
    // The answer of the table list is not needed, as no catalog clause follows whose ONLY would
    // depend on it.
    ParseTableList(*this, s.get(), database);
    ParseOptionalClause(s.get(), "DESCRIPTION");
    ParseOptionalClause(s.get(), "COMPRESSION");
    ParseMarkerClause(*this, s.get(), {"IF", "NOT", "EMPTY"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseLoadUpdatesStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scLoadUpdates, {"UPDATES"});
    ExpectKeyword("FOR");
    ExpectKeyword("DATABASE");
    const std::string database = ParseDatabaseItem(*this, s.get());
    ExpectKeyword("FROM");
    s->AddItem(ParseObjectName(TokenKind::tkUpdates));
    // Loading reads the updates IN a store, where saving writes them TO one; the item is the same.
    ParseStoreItem(*this, s.get(), "IN");
    ParseTableList(*this, s.get(), database);
    ParseMarkerClause(*this, s.get(), {"IGNORE", "MISSING", "UPDATES"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParsePublishStatement(ParsePermissions) {
    // No words are passed, so the statement token is made at DATABASE and the word is checked
    // afterwards. A backup, which passes DATABASE, has its token at the name.
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scPublishDatabase, {});
    ExpectKeyword("DATABASE");
    const std::string database = ParseDatabaseItem(*this, s.get());
    ParseTableList(*this, s.get(), database);
    if (SkipKeyword("BY")) {
        // 0 COLUMN, 1 ROW.
        if (!IsKeyword("COLUMN") && !IsKeyword("ROW")) ErrorExpected("COLUMN, ROW");
        // Both the clause and its subcode are set while COLUMN or ROW is still current; moving on
        // first would lose the choice.
        TBVXExprToken* by = NewClause(0);
        by->SubCode = IsKeyword("ROW") ? 1 : 0;
        s->AddItem(by);
        NextToken();
    } else {
        // Nil for a missing BY is distinct from an item with subcode 0, so a reader can tell the
        // unwritten clause from BY COLUMN.
        s->AddItem(nullptr);
    }
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseUnpublishStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scUnpublishDatabase, {});
    ExpectKeyword("DATABASE");
    const std::string database = ParseDatabaseItem(*this, s.get());
    // Same shape as publishing without the BY clause: the items are the database and the table
    // list or nil.
    ParseTableList(*this, s.get(), database);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseMigrateStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scMigrateDatabase, {"DATABASE"});
    ExpectKeyword("FROM");
    s->AddItem(ParseObjectName(TokenKind::tkMigrator));
    // Adds one item whether or not USING is written, so the item for the data clause keeps its
    // place.
    ParseMigratorParameters(*this, s.get());
    // WITH DATA is a marker; WITH NO DATA and no clause are nil.
    if (SkipKeyword("WITH")) {
        if (SkipKeyword("NO")) {
            ExpectKeyword("DATA");
            s->AddItem(nullptr);
        } else {
            // Checks the word without moving past it, so that the marker is made at DATA; the step
            // forward follows.
            CheckKeyword("DATA");
            s->AddItem(NewMarker());
            NextToken();
        }
    } else {
        s->AddItem(nullptr);
    }
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseSetStoreStatement(ParsePermissions) {
    NextToken();
    SC code;
    // Setting a migrator has its own shape, a name with parameters, and is dealt with before the
    // three stores, which differ in their code alone.
    if (SkipKeyword("MIGRATOR")) {
        ExpectKeyword("TO");
        // The statement token is made after TO, because the code is known only once the words
        // after SET have been read.
        TBVXExprTokenPtr s(NewToken(TokenKind::tkStatement, CodeByte(SC::scSetMigrator)));
        s->AddItem(ParseObjectName(TokenKind::tkMigrator));
        ParseMigratorParameters(*this, s.get());
        return s.release();
    }
    if (IsKeyword("BACKUPS"))
        code = SC::scSetBackupsStore;
    else if (IsKeyword("FILES"))
        code = SC::scSetFilesStore;
    else if (IsKeyword("UPDATES"))
        code = SC::scSetUpdatesStore;
    else
        ErrorExpected("BACKUPS, FILES, UPDATES");
    // Reached just when one of the three words matched: the error in the last branch does not
    // return, which is why the code has a value from here on.
    NextToken();
    ExpectKeyword("STORE");
    ExpectKeyword("TO");
    TBVXExprTokenPtr s(NewToken(TokenKind::tkStatement, CodeByte(code)));
    s->AddItem(ParseObjectName(TokenKind::tkStore));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseImportStatement(ParsePermissions Flags) {
    // The flag picks the statement code, the word before the file and the word before HEADERS; all
    // other clauses are read alike for both directions.
    return ParseTransfer(*this, Flags, true);
}

TBVXExprToken* TBVXExprParser::ParseExportStatement(ParsePermissions Flags) {
    return ParseTransfer(*this, Flags, false);
}

TBVXExprToken* TBVXExprParser::ParseCopyFileStatement(ParsePermissions) {
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scCopyFile, {"FILE"});
    // For COPY FILE a IN STORE s1 TO b IN STORE s2 the items are a, s1, b, s2. Without the second
    // store the last one is nil.
    s->AddItem(ParseObjectName(TokenKind::tkFile));
    ParseStoreItem(*this, s.get(), "IN");
    ExpectKeyword("TO");
    s->AddItem(ParseObjectName(TokenKind::tkFile));
    if (IsKeyword("IN"))
        ParseStoreItem(*this, s.get(), "IN");
    else
        s->AddItem(nullptr);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRenameFileStatement(ParsePermissions) {
    // RENAME has been consumed; FILE is the current word.
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scRenameFile, {});
    s->AddItem(ParseObjectName(TokenKind::tkFile));
    ParseStoreItem(*this, s.get(), "IN");
    ExpectKeyword("TO");
    // The new name takes no store of its own, so the statement has three items where a copy has
    // four.
    s->AddItem(ParseObjectName(TokenKind::tkFile));
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseDeleteFileStatement(ParsePermissions) {
    // DELETE has been consumed; FILE is the current word.
    TBVXExprTokenPtr s = BeginStatement(*this, SC::scDeleteFile, {});
    s->AddItem(ParseObjectName(TokenKind::tkFile));
    ParseStoreItem(*this, s.get(), "FROM");
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseEmptyTableStatement(ParsePermissions Flags) {
    TBVXExprTokenPtr s = BeginTableStatement(*this, Flags, SC::scEmptyTable);
    // IGNORE CONSTRAINTS becomes the item after the table, or nil when it is not written.
    ParseMarkerClause(*this, s.get(), {"IGNORE", "CONSTRAINTS"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseRepairTableStatement(ParsePermissions Flags) {
    TBVXExprTokenPtr s = BeginTableStatement(*this, Flags, SC::scRepairTable);
    // Two separate markers in a fixed order: REPAIR TABLE t STATISTICS gives nil for the first and
    // a marker for the second.
    ParseMarkerClause(*this, s.get(), {"STRUCTURE", "ONLY"});
    ParseMarkerClause(*this, s.get(), {"STATISTICS"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseVerifyTableStatement(ParsePermissions Flags) {
    TBVXExprTokenPtr s = BeginTableStatement(*this, Flags, SC::scVerifyTable);
    ParseMarkerClause(*this, s.get(), {"STRUCTURE", "ONLY"});
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseOptimizeTableStatement(ParsePermissions Flags) {
    TBVXExprTokenPtr s = BeginTableStatement(*this, Flags, SC::scOptimizeTable);
    // The index is optional; nil in its place says that none was named and leaves the choice to
    // the code that runs the statement.
    if (SkipKeyword("USING"))
        s->AddItem(ParseObjectName(TokenKind::tkIndex));
    else
        s->AddItem(nullptr);
    return s.release();
}

TBVXExprToken* TBVXExprParser::ParseDisconnectStatement(ParsePermissions) {
    return ParseSessionStatement(*this, SC::scDisconnectServerSession);
}

TBVXExprToken* TBVXExprParser::ParseRemoveStatement(ParsePermissions) {
    return ParseSessionStatement(*this, SC::scRemoveServerSession);
}

}  // namespace dbengine
