// Statement dispatch: the statement and stored-routine entry points, the
// handler tables, CREATE/ALTER/DROP/RENAME by object type, and the name,
// table-name and option readers every statement grammar shares.
#include <string>
#include <string_view>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"
#include "platform/system/object.h"

namespace dbengine {
namespace {

using OT = StatementObjectType;

// Turns statement text into a token tree by table lookup. ParseStatement maps the leading word to
// a code, calls the handler registered for it, and then checks the terminator and the end of the
// text. CREATE and ALTER read the object words and pass a new statement token to the tail
// registered for that object type, while DROP and RENAME read names and add the items themselves.
// InitStatementHandlers has to run before the first parse, because dispatch finds handlers only
// through those tables. Trees under construction sit in owning pointers until they are complete,
// so a syntax error frees them.
constexpr const char* kStatementWords =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, GRANT, REVOKE, BACKUP, RESTORE, "
    "SET BACKUPS, MIGRATE, REPAIR, VERIFY, OPTIMIZE, IMPORT, EXPORT, DISCONNECT, REMOVE, "
    "PUBLISH, UNPUBLISH, SAVE, LOAD, SET UPDATES, COPY FILE, RENAME FILE, DELETE FILE";
// Shown both when no object word matches and when a matched type has no registered tail.
constexpr const char* kCreateObjects =
    "DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, JOB, TABLE, TEMPORARY, VIEW, "
    "INDEX, TEXT INDEX, TRIGGER, FUNCTION, PROCEDURE, STORE";
constexpr const char* kAlterObjects =
    "DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, JOB, TABLE, VIEW, INDEX, "
    "TRIGGER, FUNCTION, PROCEDURE, STORE";
constexpr const char* kRenameObjects =
    "DATABASE, USER, ROLE, MODULE, TEXT FILTER, WORD GENERATOR, JOB, TABLE, VIEW, INDEX, "
    "TRIGGER, FUNCTION, PROCEDURE, STORE, FILE";

// Selects which object words ReadObjectWords accepts, the order in which it tests them, and the
// list it reports on failure.
enum class DefinitionVerb { dvCreate, dvAlter, dvDrop, dvRename };

// What the object words of a definition statement named.
struct ObjectWords {
    // The StatementObjectType as a number. RENAME FILE leaves it at 0, so File has to be tested
    // before Type is used.
    int32_t Type = 0;
    bool Temporary = false;  // CREATE TEMPORARY TABLE
    bool File = false;       // RENAME FILE: FILE is still the current token
};

int32_t TypeNumber(OT Type) {
    return static_cast<int32_t>(Type);
}

// The kind of an object type's name token.
TokenKind ObjectNameKind(int32_t Type) {
    // Works on the raw number, so a value outside the enumeration, including the initial 0 if no
    // type uses it, ends at tkNone after the switch.
    switch (static_cast<OT>(Type)) {
        case OT::otDatabase:
            return TokenKind::tkDatabase;
        case OT::otFunction:
            return TokenKind::tkFunction;
        case OT::otIndex:
            return TokenKind::tkIndex;
        case OT::otJob:
            return TokenKind::tkJob;
        case OT::otStore:
            return TokenKind::tkStore;
        case OT::otMigrator:
            return TokenKind::tkMigrator;
        case OT::otProcedure:
            return TokenKind::tkProcedure;
        case OT::otRole:
            return TokenKind::tkRole;
        case OT::otTable:
            return TokenKind::tkTable;
        case OT::otTextFilter:
            return TokenKind::tkTextFilter;
        // Text indexes share the name kind of plain indexes; the two are told apart by the object
        // type in the statement's SubCode, not by the name token.
        case OT::otTextIndex:
            return TokenKind::tkIndex;
        case OT::otTrigger:
            return TokenKind::tkTrigger;
        case OT::otUser:
            return TokenKind::tkUser;
        case OT::otView:
            return TokenKind::tkView;
        case OT::otWordGenerator:
            return TokenKind::tkWordGenerator;
        case OT::otModule:
            return TokenKind::tkModule;
    }
    return TokenKind::tkNone;
}

// The noun the expected-word error uses for a kind of name; empty for kinds
// that are not names.
const char* NameNoun(TokenKind Kind) {
    // Tables have no entry because ParseTableName words its own error. A new kind that
    // ParseObjectName is to read needs a noun here, or its error names nothing.
    switch (Kind) {
        case TokenKind::tkAuthorizationName:
            return "user or role name";
        case TokenKind::tkBackupName:
            return "backup name";
        case TokenKind::tkColumn:
            return "column name";
        case TokenKind::tkConstraint:
            return "constraint name";
        case TokenKind::tkCursorReference:
            return "cursor name";
        case TokenKind::tkDatabase:
            return "database name";
        case TokenKind::tkFile:
            return "file name";
        case TokenKind::tkFunction:
            return "function name";
        case TokenKind::tkIndex:
            return "index name";
        case TokenKind::tkJob:
            return "job name";
        case TokenKind::tkMigrator:
            return "migrator name";
        case TokenKind::tkModule:
            return "module name";
        case TokenKind::tkParameter:
            return "parameter name";
        case TokenKind::tkProcedure:
            return "procedure name";
        case TokenKind::tkRole:
            return "role name";
        case TokenKind::tkStatementDeclaration:
            return "statement name";
        case TokenKind::tkStatementReference:
            return "statement name";
        case TokenKind::tkStore:
            return "store name";
        case TokenKind::tkTextFilter:
            return "text filter name";
        case TokenKind::tkTrigger:
            return "trigger name";
        case TokenKind::tkUpdates:
            return "updates name";
        case TokenKind::tkUser:
            return "user name";
        case TokenKind::tkVariable:
            return "variable name";
        case TokenKind::tkVariableReference:
            return "variable name";
        case TokenKind::tkView:
            return "view name";
        case TokenKind::tkWordGenerator:
            return "word generator name";
        default:
            return "";
    }
}

// Reads the object words after CREATE, ALTER, DROP or RENAME in the order
// each statement tests them; raises the statement's object-word list when
// none matches.
ObjectWords ReadObjectWords(TBVXExprParser& P, DefinitionVerb Verb) {
    ObjectWords w;
    const bool create = Verb == DefinitionVerb::dvCreate;
    const bool alter = Verb == DefinitionVerb::dvAlter;
    const bool rename = Verb == DefinitionVerb::dvRename;
    struct Simple {
        const char* Word;
        OT Type;
    };
    // The words before TEXT and WORD, common to every verb.
    static const Simple kLeading[] = {
        {"DATABASE", OT::otDatabase}, {"USER", OT::otUser},     {"ROLE", OT::otRole},
        {"JOB", OT::otJob},           {"MODULE", OT::otModule},
    };
    // The words after TEXT, WORD and MIGRATOR (and CREATE's TEMPORARY).
    static const Simple kTrailing[] = {
        {"TABLE", OT::otTable},     {"VIEW", OT::otView},         {"INDEX", OT::otIndex},
        {"TRIGGER", OT::otTrigger}, {"FUNCTION", OT::otFunction}, {"PROCEDURE", OT::otProcedure},
        {"STORE", OT::otStore},
    };
    // SkipKeyword steps past the word only when it matches, so a failed test leaves the token for
    // the next one, and after a match the parser stands behind the object word.
    for (const Simple& s : kLeading) {
        if (P.SkipKeyword(s.Word)) {
            w.Type = TypeNumber(s.Type);
            return w;
        }
    }
    // This branch returns or raises in every case, so the code after it serves only ALTER, DROP
    // and RENAME.
    if (create) {
        // CREATE tests WORD before MIGRATOR and TEMPORARY, then TEXT after INDEX.
        if (P.SkipKeyword("WORD")) {
            P.ExpectKeyword("GENERATOR");
            w.Type = TypeNumber(OT::otWordGenerator);
            return w;
        }
        if (P.SkipKeyword("MIGRATOR")) {
            w.Type = TypeNumber(OT::otMigrator);
            return w;
        }
        // TEMPORARY is valid only before TABLE. The type is the ordinary table type, and the flag
        // carries the difference to ParseDefinition.
        if (P.SkipKeyword("TEMPORARY")) {
            P.ExpectKeyword("TABLE");
            w.Type = TypeNumber(OT::otTable);
            w.Temporary = true;
            return w;
        }
        // The entries are picked by position: 0 to 2 are TABLE, VIEW and INDEX. Reordering
        // kTrailing changes which words are tested before TEXT.
        for (const Simple& s : {kTrailing[0], kTrailing[1], kTrailing[2]}) {
            if (P.SkipKeyword(s.Word)) {
                w.Type = TypeNumber(s.Type);
                return w;
            }
        }
        if (P.SkipKeyword("TEXT")) {
            if (P.SkipKeyword("INDEX"))
                w.Type = TypeNumber(OT::otTextIndex);
            else if (P.SkipKeyword("FILTER"))
                w.Type = TypeNumber(OT::otTextFilter);
            else
                P.ErrorExpected("INDEX, FILTER");
            return w;
        }
        // Positions 3 to 6 are TRIGGER, FUNCTION, PROCEDURE and STORE. A word appended to
        // kTrailing is picked up by the loop for the other verbs but not here.
        for (const Simple& s : {kTrailing[3], kTrailing[4], kTrailing[5], kTrailing[6]}) {
            if (P.SkipKeyword(s.Word)) {
                w.Type = TypeNumber(s.Type);
                return w;
            }
        }
        // ErrorExpected raises and does not come back, which is why no return follows.
        P.ErrorExpected(kCreateObjects);
    }
    if (P.SkipKeyword("TEXT")) {
        // TEXT INDEX is read only for ALTER. After DROP TEXT or RENAME TEXT the one accepted word
        // is FILTER, and the error lists differ to match.
        if (alter && P.SkipKeyword("INDEX"))
            w.Type = TypeNumber(OT::otTextIndex);
        else if (P.SkipKeyword("FILTER"))
            w.Type = TypeNumber(OT::otTextFilter);
        else if (alter)
            P.ErrorExpected("INDEX, FILTER");
        else
            P.ErrorExpected("FILTER");
        return w;
    }
    if (P.SkipKeyword("WORD")) {
        P.ExpectKeyword("GENERATOR");
        w.Type = TypeNumber(OT::otWordGenerator);
        return w;
    }
    if (P.SkipKeyword("MIGRATOR")) {
        w.Type = TypeNumber(OT::otMigrator);
        return w;
    }
    for (const Simple& s : kTrailing) {
        if (P.SkipKeyword(s.Word)) {
            w.Type = TypeNumber(s.Type);
            return w;
        }
    }
    // IsKeyword only looks, so FILE stays current for the handler that ParseRenameStatement calls.
    if (rename && P.IsKeyword("FILE")) {
        w.File = true;
        return w;
    }
    // DROP has no list of its own and reports the one for ALTER.
    P.ErrorExpected(rename ? kRenameObjects : kAlterObjects);
}

// The name of an object of Type for DROP and RENAME; tables without a
// schema qualifier.
TBVXExprToken* ReadObjectName(TBVXExprParser& P, int32_t Type, ParsePermissions Flags) {
    // With the schema flag cleared, a dot after the table name raises an error instead of starting
    // a qualified name.
    if (Type == TypeNumber(OT::otTable)) return P.ParseTableName(Flags & ~ppSchemaQualifier, "");
    return P.ParseObjectName(ObjectNameKind(Type));
}

}  // namespace

// ---------------------------------------------------------------------------
// Handler tables
// ---------------------------------------------------------------------------

void TBVXExprParser::InitStatementHandlers() {
    // Only the four definition verbs are registered here; the Init calls below add the handlers of
    // the other grammars. A statement whose code has no handler is reported as an unknown
    // statement word.
    SetStatementHandler(CodeByte(StatementCode::scCreate), &TBVXExprParser::ParseCreateStatement);
    SetStatementHandler(CodeByte(StatementCode::scAlter), &TBVXExprParser::ParseAlterStatement);
    SetStatementHandler(CodeByte(StatementCode::scDrop), &TBVXExprParser::ParseDropStatement);
    SetStatementHandler(CodeByte(StatementCode::scRename), &TBVXExprParser::ParseRenameStatement);
    InitDmlHandlers();
    InitDdlHandlers();
    InitRoutineHandlers();
    InitConfigHandlers();
    InitAdminHandlers();
}

TBVXStatementHandler TBVXExprParser::StatementHandler(uint8_t Code) const {
    // The table begins at FirstStatementCode, so that code uses slot 0. Codes outside the range
    // give null, which callers turn into a syntax error.
    if (Code < FirstStatementCode || Code > LastStatementCode) return nullptr;
    return StatementHandlers[Code - FirstStatementCode];
}

void TBVXExprParser::SetStatementHandler(uint8_t Code, TBVXStatementHandler Handler) {
    // Lookup answers a bad code with null, but registration throws, so a handler cannot be lost
    // unnoticed or written outside the array.
    if (Code < FirstStatementCode || Code > LastStatementCode)
        throw platform::Exception("SetStatementHandler: code outside the statement codes");
    StatementHandlers[Code - FirstStatementCode] = Handler;
}

TBVXProceduralHandler TBVXExprParser::ProceduralHandler(uint8_t Code) const {
    // Same scheme as StatementHandler, with the procedural codes and a table of their own.
    if (Code < FirstProceduralCode || Code > LastProceduralCode) return nullptr;
    return ProceduralHandlers[Code - FirstProceduralCode];
}

void TBVXExprParser::SetProceduralHandler(uint8_t Code, TBVXProceduralHandler Handler) {
    if (Code < FirstProceduralCode || Code > LastProceduralCode)
        throw platform::Exception("SetProceduralHandler: code outside the procedural codes");
    ProceduralHandlers[Code - FirstProceduralCode] = Handler;
}

TBVXDefinitionTail TBVXExprParser::DefinitionTail(int32_t ObjectType) const {
    // The check comes before the cast to size_t; a type below FirstObjectType would otherwise
    // become a huge index.
    if (ObjectType < FirstObjectType || ObjectType > LastObjectType) return nullptr;
    return DefinitionTails[static_cast<size_t>(ObjectType - FirstObjectType)];
}

void TBVXExprParser::SetDefinitionTail(int32_t ObjectType, TBVXDefinitionTail Tail) {
    // Types outside the range throw here, whereas DefinitionTail returns null for them and
    // ParseDefinition reports the object list.
    if (ObjectType < FirstObjectType || ObjectType > LastObjectType)
        throw platform::Exception("SetDefinitionTail: not an object type");
    DefinitionTails[static_cast<size_t>(ObjectType - FirstObjectType)] = Tail;
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseStatement(ParsePermissions Flags) {
    // The lookup is tried only on an identifier; any other token gets code 0, the value for no
    // statement word. The handlers for the definition verbs step past their own word, so it is
    // still current when they start.
    const uint8_t code = TokenClass == TOKEN_IDENTIFIER ? LookupStatementCode() : 0;
    const TBVXStatementHandler handler = StatementHandler(code);
    if (!handler) ErrorExpected(kStatementWords);
    // The tree is owned here while the checks below can still raise, and is handed to the caller
    // only by release.
    TBVXExprTokenPtr root((this->*handler)(Flags));
    // The terminator is mandatory with ppTerminatorRequired and otherwise skipped if present.
    if (Flags & ppTerminatorRequired)
        ExpectChar(StatementTerminator);
    else
        SkipChar(StatementTerminator);
    // Exactly one statement is accepted: text after the terminator, such as a second SELECT,
    // raises an error.
    if (!IsChar(TOKEN_END)) ErrorExpected("end of expression");
    return root.release();
}

TBVXExprToken* TBVXExprParser::ParseFunctionDefinition(ParsePermissions Flags) {
    // Unlike ParseStatement, the definition entry points name the leading word they demand and do
    // not themselves check for a terminator or the end of the text.
    ExpectKeyword("FUNCTION");
    return ParseFunctionRoutine(Flags, nullptr);
}

TBVXExprToken* TBVXExprParser::ParseProcedureDefinition(ParsePermissions Flags) {
    ExpectKeyword("PROCEDURE");
    return ParseProcedureRoutine(Flags, nullptr);
}

TBVXExprToken* TBVXExprParser::ParseScriptDefinition(ParsePermissions Flags) {
    // Scripts are reached through this entry point; SCRIPT is not among the object words that
    // CREATE and ALTER read.
    ExpectKeyword("SCRIPT");
    return ParseScriptRoutine(Flags);
}

TBVXExprToken* TBVXExprParser::ParseJobDefinition(ParsePermissions Flags) {
    ExpectKeyword("JOB");
    return ParseJobRoutine(Flags);
}

TBVXExprToken* TBVXExprParser::ParseTriggerDefinition(ParsePermissions Flags) {
    ExpectKeyword("TRIGGER");
    return ParseTriggerRoutine(Flags);
}

// ---------------------------------------------------------------------------
// CREATE, ALTER, DROP, RENAME
// ---------------------------------------------------------------------------

namespace {

// CREATE and ALTER: the statement token, then the object type's tail.
TBVXExprToken* ParseDefinition(TBVXExprParser& P, ParsePermissions Flags, DefinitionVerb Verb,
                               StatementCode Code) {
    // Steps past CREATE or ALTER, which ParseStatement left as the current token.
    P.NextToken();
    const ObjectWords w = ReadObjectWords(P, Verb);
    const TBVXDefinitionTail tail = P.DefinitionTail(w.Type);
    // A type can be read successfully and still have no tail, so this check is needed before the
    // member pointer is called.
    if (!tail) P.ErrorExpected(Verb == DefinitionVerb::dvCreate ? kCreateObjects : kAlterObjects);
    TBVXExprTokenPtr statement(P.NewToken(TokenKind::tkStatement, CodeByte(Code)));
    // Set before the tail runs, so the tail receives a statement that already carries its object
    // type.
    statement->SubCode = w.Type;
    (P.*tail)(statement.get(), Flags);
    // The table token exists only after the tail has added it, so the temporary mark is applied
    // last. The null test covers a tail that left this item empty.
    if (TBVXExprToken* table = ItemAt(statement.get(), kDefinitionObject); w.Temporary && table)
        table->SubCode = TemporaryTable;
    return statement.release();
}

}  // namespace

TBVXExprToken* TBVXExprParser::ParseCreateStatement(ParsePermissions Flags) {
    return ParseDefinition(*this, Flags, DefinitionVerb::dvCreate, StatementCode::scCreate);
}

TBVXExprToken* TBVXExprParser::ParseAlterStatement(ParsePermissions Flags) {
    return ParseDefinition(*this, Flags, DefinitionVerb::dvAlter, StatementCode::scAlter);
}

TBVXExprToken* TBVXExprParser::ParseDropStatement(ParsePermissions Flags) {
    // Steps past DROP so that the object words come next.
    NextToken();
    const ObjectWords w = ReadObjectWords(*this, DefinitionVerb::dvDrop);
    TBVXExprTokenPtr statement(NewToken(TokenKind::tkStatement, CodeByte(StatementCode::scDrop)));
    statement->SubCode = w.Type;
    // The object's name is item 0 for every type; what follows depends on the type and is added in
    // the switch.
    statement->AddItem(ReadObjectName(*this, w.Type, Flags));
    switch (static_cast<OT>(w.Type)) {
        case OT::otDatabase:
        case OT::otStore:
            // Item 1 is a marker when KEEP CONTENTS was given and null when it was not, so the
            // item is present either way.
            if (SkipKeyword("KEEP")) {
                // CheckKeyword tests the word without moving on, so the NextToken below is what
                // steps past CONTENTS.
                CheckKeyword("CONTENTS");
                statement->AddItem(NewMarker());
                NextToken();
            } else {
                statement->AddItem(nullptr);
            }
            break;
        case OT::otIndex:
            // An index is named together with its table: DROP INDEX a FROM b gives item 0 a and
            // item 1 b.
            ExpectKeyword("FROM");
            statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
            break;
        case OT::otTrigger:
            ExpectKeyword("FROM");
            // The null holds position 1, so the table of a trigger is item 2. Leaving it out would
            // shift the table to where an index keeps it.
            statement->AddItem(nullptr);
            statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
            break;
        default:
            break;
    }
    return statement.release();
}

TBVXExprToken* TBVXExprParser::ParseRenameStatement(ParsePermissions Flags) {
    // Steps past RENAME; the next token is an object word or FILE.
    NextToken();
    const ObjectWords w = ReadObjectWords(*this, DefinitionVerb::dvRename);
    // File is tested first because Type is not set in this case. The handler of the RENAME FILE
    // statement takes over with FILE as the current token and builds the whole result.
    if (w.File) {
        const TBVXStatementHandler file = StatementHandler(CodeByte(StatementCode::scRenameFile));
        if (!file) ErrorExpected(kRenameObjects);
        return (this->*file)(Flags);
    }
    TBVXExprTokenPtr statement(NewToken(TokenKind::tkStatement, CodeByte(StatementCode::scRename)));
    statement->SubCode = w.Type;
    statement->AddItem(ReadObjectName(*this, w.Type, Flags));
    // Only indexes and triggers name their table, here after ON where DROP uses FROM.
    if (w.Type == TypeNumber(OT::otIndex) || w.Type == TypeNumber(OT::otTrigger)) {
        ExpectKeyword("ON");
        // The same empty position 1 as in DROP, so a trigger's table is item 2 in both statements.
        if (w.Type == TypeNumber(OT::otTrigger)) statement->AddItem(nullptr);
        statement->AddItem(ParseTableName(Flags & ~ppSchemaQualifier, ""));
    }
    ExpectKeyword("TO");
    // The new name is the last item, but its position varies: item 3 for a trigger, 2 for an index
    // and 1 for the other types. For a table it takes no schema qualifier either, so it cannot
    // name another schema.
    statement->AddItem(ReadObjectName(*this, w.Type, Flags));
    return statement.release();
}

// ---------------------------------------------------------------------------
// Shared readers
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXExprParser::ParseObjectName(TokenKind Kind) {
    // Only an identifier is accepted, and the noun for Kind completes the error text.
    if (!IsIdentifier()) ErrorExpected(NameNoun(Kind));
    TBVXExprTokenPtr t(NewToken(Kind, 0));
    // The name has to be copied before NextToken, which replaces the current token.
    t->Name = GetTokenValue();
    NextToken();
    return t.release();
}

TBVXExprToken* TBVXExprParser::ParseTableName(ParsePermissions Flags,
                                              const std::string& DefaultDatabase) {
    if (!IsIdentifier()) ErrorExpected("table name");
    TBVXExprTokenPtr t(NewToken(TokenKind::tkTable, 0));
    // The default database stays in place unless the text itself names a database.
    t->DatabaseName = DefaultDatabase;
    t->Name = GetTokenValue();
    NextToken();
    if (!IsChar('.')) return t.release();
    // The flag is checked at the first dot, before the next part is read, so the error concerns
    // the qualifier and not a missing name.
    if (!(Flags & ppSchemaQualifier)) ErrorInvalid("schema qualifier not allowed");
    // What was read as the table name turns out to be a qualifier, so it moves up and the next
    // part becomes the name.
    t->QualifierName = t->Name;
    NextToken();
    if (!IsIdentifier()) ErrorExpected("table name");
    t->Name = GetTokenValue();
    NextToken();
    if (IsChar('.')) {
        if (!(Flags & ppDatabaseQualifier)) ErrorInvalid("database qualifier not allowed");
        // The order of these moves matters, as each value must be passed on before it is
        // overwritten. For a.b.c, after two parts the qualifier is a and the name b; then a
        // becomes the database, b the qualifier and c the name.
        t->DatabaseName = t->QualifierName;
        t->QualifierName = t->Name;
        NextToken();
        if (!IsIdentifier()) ErrorExpected("table name");
        t->Name = GetTokenValue();
        NextToken();
        return t.release();
    }
    // Two parts: only the two schemas qualify; anything else is a database.
    if (!SameTextCI(t->QualifierName, "Information") && !SameTextCI(t->QualifierName, "Default")) {
        // Sales.Orders ends with database Sales and no qualifier, while Information.Tables keeps
        // its qualifier and the default database. With three parts this test is not reached, so
        // the middle part is kept whatever it is.
        t->DatabaseName = t->QualifierName;
        t->QualifierName.clear();
    }
    return t.release();
}

void TBVXExprParser::ParseOptionalClause(TBVXExprToken* Token, std::string_view Word) {
    // Exactly one item is added whether or not the clause is present, so the items after it keep
    // fixed positions. Null means the word was absent; otherwise the item is the value after it.
    if (!SkipKeyword(Word)) {
        Token->AddItem(nullptr);
        return;
    }
    Token->AddItem(ParsePrimary(0));
}

TBVXExprToken* TBVXExprParser::NewBooleanConstant(bool Value) {
    TBVXExprTokenPtr t(NewToken(TokenKind::tkConstant, 0));
    // The value is stored as text and the type is set explicitly beside it, so the token is a
    // typed constant although no literal was read.
    t->Text = Value ? "TRUE" : "FALSE";
    t->SetDataType(static_cast<int32_t>(DATATYPE_BOOLEAN));
    return t.release();
}

TBVXExprToken* TBVXExprParser::NewMarker() {
    // A marker says something by being there: a reader compares the item with null, as with KEEP
    // CONTENTS in DROP.
    return NewClause(0);
}

}  // namespace dbengine
