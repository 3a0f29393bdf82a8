// The SQL parser of a session: the scanner that reads tokens on demand and
// raises the parse errors, the grammar framework, and the grammars.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/sql/exprtree.h"
#include "platform/system/object.h"

namespace dbengine {

// Token classes (TokenClass). A one-character token has its character code
// as class; codes 0..32 are white space and never become tokens, so they
// cannot collide with the classes below. Class 2 is not used.
constexpr uint8_t TOKEN_END = 0;                // end of the text
constexpr uint8_t TOKEN_IDENTIFIER = 1;         // as written
constexpr uint8_t TOKEN_STRING = 3;             // 'text'
constexpr uint8_t TOKEN_QUOTED_IDENTIFIER = 4;  // "name"
constexpr uint8_t TOKEN_CHARACTER_CODE = 5;     // #digits
constexpr uint8_t TOKEN_INTEGER = 6;            // digits
constexpr uint8_t TOKEN_NUMBER = 7;             // decimal or exponent number
constexpr uint8_t TOKEN_HEX_STRING = 8;         // X'0A1B'

// Permission flags: the set every grammar routine receives by value. A
// construct whose bit is missing is refused; ppNoUserFunctions, ppNoRange and
// ppNoCollate refuse their construct when set.
using ParsePermissions = uint32_t;
constexpr ParsePermissions ppAggregates = 0x1;
constexpr ParsePermissions ppWildcard = 0x2;
constexpr ParsePermissions ppDynamicParameters = 0x4;
constexpr ParsePermissions ppOutputParameters = 0x8;
constexpr ParsePermissions ppNoParameterList = 0x10;
constexpr ParsePermissions ppSelectList = 0x20;
constexpr ParsePermissions ppQueries = 0x40;
constexpr ParsePermissions ppDatabaseOperations = 0x80;
constexpr ParsePermissions ppExceptionHandling = 0x100;
constexpr ParsePermissions ppDatabaseQualifier = 0x200;
constexpr ParsePermissions ppSchemaQualifier = 0x400;
constexpr ParsePermissions ppTableQualifier = 0x800;
constexpr ParsePermissions ppResultCursors = 0x1000;
constexpr ParsePermissions ppColumnListRequired = 0x2000;
constexpr ParsePermissions ppNoColumnList = 0x4000;
constexpr ParsePermissions ppSortDirection = 0x8000;
constexpr ParsePermissions ppDeclarations = 0x10000;
constexpr ParsePermissions ppTerminatorRequired = 0x20000;
constexpr ParsePermissions ppReturn = 0x40000;
constexpr ParsePermissions ppNoUserFunctions = 0x80000;
constexpr ParsePermissions ppSetOperation = 0x100000;
constexpr ParsePermissions ppBeginBlock = 0x200000;
constexpr ParsePermissions ppNoCollate = 0x400000;
constexpr ParsePermissions ppContains = 0x800000;
constexpr ParsePermissions ppEndOfText = 0x1000000;
constexpr ParsePermissions ppRetry = 0x2000000;
constexpr ParsePermissions ppInto = 0x4000000;
constexpr ParsePermissions ppNotNullFollows = 0x8000000;
constexpr ParsePermissions ppNoRange = 0x10000000;
constexpr ParsePermissions ppRowValues = 0x20000000;
constexpr ParsePermissions ppForceRowValue = 0x40000000;
constexpr ParsePermissions ppNamesAsText = 0x80000000;

// Owns a partial tree while a grammar routine builds it: an error passing
// through the routine frees it (FreeExprTree); release() hands it on.
struct TBVXExprTreeFree {
    void operator()(TBVXExprToken* Tree) const { FreeExprTree(Tree); }
};
using TBVXExprTokenPtr = std::unique_ptr<TBVXExprToken, TBVXExprTreeFree>;

class TBVXExprParser;

// A built-in function grammar: called while the function name is the current
// token, it consumes the name and answers the call token (owned by the caller).
using TBVXFunctionHandler = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions Flags);

// A statement grammar: called while the statement's first word is the current
// token (for the codes no first word has, see the table's notes in the
// parser); it consumes its words and answers the root it built (owned by the
// caller).
using TBVXStatementHandler = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions Flags);

// A procedural statement grammar: called while the statement's first word is
// the current token, with the label read in front of the statement (empty
// when none); it consumes the first word and answers the tkProceduralStatement token.
using TBVXProceduralHandler = TBVXExprToken* (TBVXExprParser::*)(ParsePermissions Flags,
                                                                 const std::string& Label);

// A CREATE or ALTER tail: called after the object words, with the statement
// token (tkStatement; Code scCreate or scAlter, SubCode the object type)
// already made; it appends the statement's items. The statement token stays
// owned by the caller.
using TBVXDefinitionTail = void (TBVXExprParser::*)(TBVXExprToken* Statement,
                                                    ParsePermissions Flags);

// The object types of the definition tail table; the code ranges of the
// other handler tables are the families' ranges (vocabulary.h).
constexpr int32_t FirstObjectType = static_cast<int32_t>(StatementObjectType::otDatabase);
constexpr int32_t LastObjectType = static_cast<int32_t>(StatementObjectType::otModule);

// The deepest nesting of parentheses, subqueries and calls a text may have;
// deeper text is refused with a compile error instead of exhausting the stack.
constexpr int32_t MaxParseNesting = 200;

// The parser of a session, reused for every text the session compiles.
//
// Positions are 1-based character offsets into the source text; lines count
// from 1. Scanning works in place: the text handed to BeginScan must stay
// alive and unchanged while it is scanned.
// Threading: one parser per session, used by that session's thread only.
// Failures: the error routines raise through the holder's RaiseError; they
// never return (a holder whose RaiseError returns gets the positioned compile
// error 700 raised here instead).
//
// Grammar routines answer the tree they built, owned by the caller from then
// on; an error passing through a routine frees what it built, so that no
// partial tree is left behind. Nesting deeper than MaxParseNesting is refused
// with the positioned compile error at the token where it happens.
class TBVXExprParser : public platform::TObject {
  public:
    // Create: fills the code tables and the function handler table.
    TBVXExprParser();
    TBVXExprParser(const TBVXExprParser&) = delete;
    TBVXExprParser& operator=(const TBVXExprParser&) = delete;

    // ---- scanner state ----
    TBVXExpr* Source = nullptr;   // the holder being parsed; errors go to it
    std::string_view SourceText;  // the holder's source text
    uint8_t TokenClass = TOKEN_END;
    int32_t Position = 1;        // next character to scan
    int32_t TokenStart = 1;      // first character of the current token
    int32_t TokenLineStart = 1;  // offset at which the current token's line starts
    int32_t TokenLine = 1;       // line of the current token's first character
    int32_t Line = 1;            // line of the scan position
    int32_t LineStart = 1;       // offset at which the scan position's line starts
    int32_t StatementLine = 0;   // set by MarkStatementLine
    // The character that ends a statement for the statement grammars; the
    // compiled expression being parsed sets its own before parsing.
    uint8_t StatementTerminator = ';';

    // ---- virtual operations, in slot order ----
    // Scans the next token, sets TokenClass and the token's position fields,
    // and answers the class.
    virtual uint8_t NextToken();

    // Binds the scanner to Holder and its Text, resets every position to 1
    // and TokenClass to 0 (StatementLine keeps its value), then reads the
    // first token, so that there is always a current token.
    void BeginScan(TBVXExpr* Holder, std::string_view Text);

    // ---- scanning steps ----
    // Moves over one character; CR, LF and CR LF each count as one line break.
    void Advance();
    // Line + 1 and LineStart := Position.
    void NewLine();
    void SkipWhitespace();
    // Skips blanks, -- comments and /* */ comments; raises "Missing /" for a
    // block comment without its end.
    void SkipBlanksAndComments();
    void MarkTokenStart();

    // ---- the current token ----
    // The raw source text of the current token.
    std::string GetTokenText() const;
    // Quotes removed and doubled quotes collapsed, by class.
    std::string GetTokenValue() const;
    // The column of the current token's first character; at the end of the
    // text the column of the last character (1 on an empty last line).
    int32_t TokenColumn() const;

    // One token of look-ahead: a single saved copy of the scanner fields
    // (not a stack).
    void SaveScanState();
    void RestoreScanState();
    void MarkStatementLine();

    // ---- error routines; all raise ----
    // "Expected <Ch> but instead found <token>", or "Missing <Ch>" at the end
    // of the text or at a line end.
    [[noreturn]] void ErrorExpectedChar(char Ch);
    // "Missing <What>" at the end of the text, else "Expected <What> but
    // instead found <token>".
    [[noreturn]] void ErrorExpected(const std::string& What);
    // "Invalid expression <token> found, <Reason>".
    [[noreturn]] void ErrorInvalid(const std::string& Reason);
    // Hands the message and position to the holder's RaiseError.
    [[noreturn]] void RaiseParseError(const std::string& Message, int32_t ALine, int32_t AColumn);

    // ======================================================================
    // Framework (exprgrammar.cpp)
    // ======================================================================

    // ---- tables ----
    std::array<uint8_t, 86> FunctionCodes{};    // code of each function name
    std::array<uint8_t, 30> StatementCodes{};   // code of each statement first word
    std::array<uint8_t, 27> ProceduralCodes{};  // code of each procedural word
    // Indexed by code - FirstFunctionCode; nil for codes without a grammar.
    std::array<TBVXFunctionHandler, LastFunctionCode - FirstFunctionCode + 1> FunctionHandlers{};
    // Indexed by code - FirstStatementCode; nil for codes without a grammar.
    std::array<TBVXStatementHandler, LastStatementCode - FirstStatementCode + 1>
        StatementHandlers{};
    // Indexed by code - FirstProceduralCode; nil for codes without a grammar.
    std::array<TBVXProceduralHandler, LastProceduralCode - FirstProceduralCode + 1>
        ProceduralHandlers{};
    // The CREATE and ALTER tail of each object type, indexed by type -
    // FirstObjectType.
    std::array<TBVXDefinitionTail, LastObjectType - FirstObjectType + 1> DefinitionTails{};

    void InitFunctionCodes();
    void InitStatementCodes();
    void InitProceduralCodes();
    // Binds each built-in function code to its grammar (funcgrammar.cpp).
    void InitFunctionHandlers();
    // The handler of a function code; nil outside FirstFunctionCode to
    // LastFunctionCode or without one.
    TBVXFunctionHandler FunctionHandler(uint8_t Code) const;
    void SetFunctionHandler(uint8_t Code, TBVXFunctionHandler Handler);

    // Statement, procedural and definition tables. The constructor calls
    // InitStatementHandlers and InitProceduralHandlers; InitStatementHandlers
    // calls the Init...Handlers member of every statement grammar file, and
    // each of those registers only the grammars its own file implements.
    // The getters answer nil outside their range or where nothing is
    // registered; the setters raise outside their range.
    void InitStatementHandlers();   // stmtgrammar.cpp
    void InitProceduralHandlers();  // procgrammar.cpp
    void InitDmlHandlers();         // dmlgrammar.cpp
    void InitDdlHandlers();         // ddlgrammar.cpp
    void InitRoutineHandlers();     // routinegrammar.cpp
    void InitConfigHandlers();      // configgrammar.cpp
    void InitAdminHandlers();       // admingrammar.cpp
    TBVXStatementHandler StatementHandler(uint8_t Code) const;
    void SetStatementHandler(uint8_t Code, TBVXStatementHandler Handler);
    TBVXProceduralHandler ProceduralHandler(uint8_t Code) const;
    void SetProceduralHandler(uint8_t Code, TBVXProceduralHandler Handler);
    TBVXDefinitionTail DefinitionTail(int32_t ObjectType) const;
    void SetDefinitionTail(int32_t ObjectType, TBVXDefinitionTail Tail);

    // ---- text marks ----
    int32_t TextMark = 1;                // start offset of the text being captured
    std::vector<int32_t> TextMarkStack;  // saved outer marks; grown in steps of 16
    int32_t TextMarkDepth = 0;

    // ---- nesting ----
    int32_t NestingDepth = 0;

    // ---- entry ----
    // Binds the parser to Holder and its source text: resets the scanner,
    // empties the text mark stack and the nesting depth, reads the first token.
    void BeginParse(TBVXExpr* Holder, std::string_view Text);
    // A whole-text expression: ParseOr, then the end of the text must follow
    // ("end of expression" expected).
    TBVXExprToken* ParseExpression(ParsePermissions Flags);

    // ---- token tests and consumption ----
    bool IsIdentifier() const;
    bool IsString() const;
    bool IsKeyword(std::string_view Word) const;
    bool IsChar(uint8_t C) const;
    // The same tests on the token after the current one; the scanner is left
    // as it was.
    bool PeekChar(uint8_t C);
    bool PeekKeyword(std::string_view Word);
    void CheckChar(uint8_t C);
    void CheckKeyword(std::string_view Word);
    bool SkipChar(uint8_t C);
    bool SkipKeyword(std::string_view Word);
    void ExpectChar(uint8_t C);
    void ExpectKeyword(std::string_view Word);
    uint8_t LookupFunctionCode() const;
    uint8_t LookupStatementCode() const;
    uint8_t LookupProceduralCode() const;

    // ---- text marks ----
    void PushTextMark();
    // The source from the mark up to the current token's start; pops the mark.
    std::string PopTextMark();

    // ---- tokens ----
    // A node of Kind and Code at the current token's position.
    TBVXExprToken* NewToken(TokenKind Kind, uint8_t Code);
    // A clause (tkClause) of Code at the current token's position.
    TBVXExprToken* NewClause(uint8_t Code);
    // Refuses a column reference named "*" ("columns wildcard (*) not allowed").
    void CheckNoWildcard(TBVXExprToken* Token);
    static void AppendToList(std::string& List, const std::string& Word);
    // Appends the COLLATE item (nil under ppNoCollate or without COLLATE)
    // and, under ppSortDirection only, the direction item.
    void ParseCollateAndDirection(TBVXExprToken* Token, ParsePermissions Flags);
    TBVXExprToken* ParseCollationToken();

    // Counts one level of nesting for the life of the guard; refuses the
    // current token when the level passes MaxParseNesting.
    class NestingGuard {
      public:
        explicit NestingGuard(TBVXExprParser& Parser);
        ~NestingGuard();
        NestingGuard(const NestingGuard&) = delete;
        NestingGuard& operator=(const NestingGuard&) = delete;

      private:
        TBVXExprParser& FParser;
    };

    // ======================================================================
    // Expression grammar (exprgrammar.cpp), loosest level first
    // ======================================================================
    TBVXExprToken* ParseOr(ParsePermissions Flags);
    TBVXExprToken* ParseAnd(ParsePermissions Flags);
    TBVXExprToken* ParseNot(ParsePermissions Flags);
    TBVXExprToken* ParseComparison(ParsePermissions Flags);
    TBVXExprToken* ParseAdditive(ParsePermissions Flags);
    TBVXExprToken* ParseMultiplicative(ParsePermissions Flags);
    TBVXExprToken* ParseSigned(ParsePermissions Flags);
    TBVXExprToken* ParsePrimary(ParsePermissions Flags);
    TBVXExprToken* ParseColumnReference(ParsePermissions Flags);
    TBVXExprToken* ParseUserFunctionOrColumn(ParsePermissions Flags);
    TBVXExprToken* ParseProcedureCall(ParsePermissions Flags);
    // Reads an interval qualifier when one follows and gives Token its
    // interval type and subtype; answers whether one was read. With Required
    // a missing qualifier is refused.
    bool ParseIntervalQualifier(TBVXExprToken* Token, bool Required);

    // ======================================================================
    // Query expression grammar (querygrammar.cpp)
    // ======================================================================
    TBVXExprToken* ParseQueryExpression(ParsePermissions Flags);
    void ParseSelectItem(TBVXExprToken* Item, ParsePermissions Flags);
    TBVXExprToken* ParseTableReferenceName(ParsePermissions Flags);
    void ParseCorrelationName(TBVXExprToken* Token, bool Required);
    TBVXExprToken* ParseTableReference(ParsePermissions Flags);
    TBVXExprToken* ParseJoinCondition(ParsePermissions Flags);
    TBVXExprToken* ParseWhereCondition(ParsePermissions Flags);
    TBVXExprToken* ParseGroupByItem();
    TBVXExprToken* ParseHavingCondition(ParsePermissions Flags);
    TBVXExprToken* ParseSetOperation(ParsePermissions Flags);
    TBVXExprToken* ParseSetOperand(ParsePermissions Flags, uint8_t Code);
    TBVXExprToken* ParseOrderByItem();
    TBVXExprToken* ParseRangeClause(ParsePermissions Flags);

    // ======================================================================
    // Built-in function and data type grammars (funcgrammar.cpp)
    // ======================================================================
    // Each is a function handler: the function name is the current token.
    // SUM, RUNSUM, AVG, STDDEV, MIN, MAX, COUNT, LIST.
    TBVXExprToken* ParseAggregateFunction(ParsePermissions Flags);
    // ( term ): ABS, ACOS .. TAN, CEIL, CEILING, FLOOR, SIGN, LOWER, LCASE,
    // UPPER, UCASE, LENGTH, CHAR_LENGTH, CHARACTER_LENGTH.
    TBVXExprToken* ParseTermFunction(ParsePermissions Flags);
    // ( term sep term ): ATAN2, POWER, LEFT, RIGHT, REPEAT, CONCAT,
    // POSITION, POS, OCCURS.
    TBVXExprToken* ParseTwoTermFunction(ParsePermissions Flags);
    // ROUND, TRUNC, TRUNCATE.
    TBVXExprToken* ParseRoundFunction(ParsePermissions Flags);
    // Optional ( ): PI, OPERATION, ABORTED, LOADINGUPDATES, ERRORCODE,
    // ERRORMSG, CURRENT_COMPUTER, CURRENT_DATABASE, CURRENT_USER,
    // CURRENT_GUID, CURRENT_VERSION.
    TBVXExprToken* ParseNoArgumentFunction(ParsePermissions Flags);
    TBVXExprToken* ParseRandFunction(ParsePermissions Flags);
    TBVXExprToken* ParseSubstringFunction(ParsePermissions Flags);
    TBVXExprToken* ParseReplaceFunction(ParsePermissions Flags);
    TBVXExprToken* ParseQuotedStrFunction(ParsePermissions Flags);
    TBVXExprToken* ParseTrimFunction(ParsePermissions Flags);
    // ALLTRIM, LTRIM, RTRIM.
    TBVXExprToken* ParseAllTrimFunction(ParsePermissions Flags);
    TBVXExprToken* ParseExtractFunction(ParsePermissions Flags);
    TBVXExprToken* ParseCardinalityFunction(ParsePermissions Flags);
    TBVXExprToken* ParseCastFunction(ParsePermissions Flags);
    // IF, IFNULL.
    TBVXExprToken* ParseIfFunction(ParsePermissions Flags);
    TBVXExprToken* ParseNullIfFunction(ParsePermissions Flags);
    TBVXExprToken* ParseCoalesceFunction(ParsePermissions Flags);
    TBVXExprToken* ParseExistsFunction(ParsePermissions Flags);
    TBVXExprToken* ParseCaseFunction(ParsePermissions Flags);
    TBVXExprToken* ParseInTransactionFunction(ParsePermissions Flags);
    // CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP.
    TBVXExprToken* ParseCurrentDateTimeFunction(ParsePermissions Flags);
    // BOF, EOF, SENSITIVE, ROWCOUNT, COLUMNCOUNT.
    TBVXExprToken* ParseCursorFunction(ParsePermissions Flags);
    TBVXExprToken* ParseColumnNameFunction(ParsePermissions Flags);
    TBVXExprToken* ParseRowsAffectedFunction(ParsePermissions Flags);
    // Fills a data type token (tkDataType) from the type words.
    void ParseDataType(TBVXExprToken* Token, bool LengthRequired);
    // Appends the four format option items to Token.
    void ParseFormatOptions(TBVXExprToken* Token);

    // ======================================================================
    // Statement dispatch, entry points and shared readers (stmtgrammar.cpp)
    // ======================================================================
    // Entry points: the caller has called BeginParse; each answers the root of
    // a new tree owned by the caller.
    // One SQL statement, an optional terminator, the end of the text.
    TBVXExprToken* ParseStatement(ParsePermissions Flags);
    // Stored texts: FUNCTION name ..., PROCEDURE name ..., SCRIPT ..., JOB
    // name body, TRIGGER name body. Each checks and consumes its first word
    // and hands the rest to the routine reader below.
    TBVXExprToken* ParseFunctionDefinition(ParsePermissions Flags);
    TBVXExprToken* ParseProcedureDefinition(ParsePermissions Flags);
    TBVXExprToken* ParseScriptDefinition(ParsePermissions Flags);
    TBVXExprToken* ParseJobDefinition(ParsePermissions Flags);
    TBVXExprToken* ParseTriggerDefinition(ParsePermissions Flags);

    // Statement handlers of CREATE (scCreate), ALTER (scAlter), DROP (scDrop)
    // and RENAME (scRename): object words, statement token, then the tail.
    TBVXExprToken* ParseCreateStatement(ParsePermissions Flags);
    TBVXExprToken* ParseAlterStatement(ParsePermissions Flags);
    TBVXExprToken* ParseDropStatement(ParsePermissions Flags);
    TBVXExprToken* ParseRenameStatement(ParsePermissions Flags);

    // A name token of Kind (the kinds of names: tkAuthorizationName,
    // tkBackupName, tkColumn, tkConstraint, tkCursorReference, tkDatabase,
    // tkFile, tkFunction, tkIndex, tkJob, tkMigrator, tkModule, tkParameter,
    // tkProcedure, tkRole, tkStatementDeclaration, tkStatementReference,
    // tkStore, tkTextFilter, tkTrigger, tkUpdates, tkUser, tkVariable,
    // tkVariableReference, tkView, tkWordGenerator): Name = the current
    // identifier's value, then advance; otherwise the expected-word error with
    // the kind's noun ("column name", ...).
    TBVXExprToken* ParseObjectName(TokenKind Kind);
    // A table name token (tkTable), qualifiers as Flags allow
    // (ppSchemaQualifier, ppDatabaseQualifier); DatabaseName starts as
    // DefaultDatabase.
    TBVXExprToken* ParseTableName(ParsePermissions Flags, const std::string& DefaultDatabase);
    // Optional clause: when the current word is Word, consume it and append
    // the next primary to Token; otherwise append nil.
    void ParseOptionalClause(TBVXExprToken* Token, std::string_view Word);
    // A constant (tkConstant) with Text "TRUE" or "FALSE" and DataType Boolean.
    TBVXExprToken* NewBooleanConstant(bool Value);
    // A marker: clause (tkClause) of code 0 with no items.
    TBVXExprToken* NewMarker();

    // ======================================================================
    // Data manipulation statements (dmlgrammar.cpp)
    // ======================================================================
    TBVXExprToken* ParseInsertStatement(ParsePermissions Flags);  // scInsert
    TBVXExprToken* ParseUpdateStatement(ParsePermissions Flags);  // scUpdate
    // scDelete; on DELETE FILE it hands over to the handler of scDeleteFile
    // with FILE the current token.
    TBVXExprToken* ParseDeleteStatement(ParsePermissions Flags);
    TBVXExprToken* ParseSelectStatement(ParsePermissions Flags);  // scSelect: SELECT and TABLE

    // ======================================================================
    // Table, index and view definitions (ddlgrammar.cpp)
    // ======================================================================
    // Definition tails (otTable, otIndex, otTextIndex, otView).
    void ParseTableTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseIndexTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseTextIndexTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseViewTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseTableElements(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseAlterTableActions(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseTableAttributes(TBVXExprToken* Statement);
    // A column definition after its name; Alter adds kColumnPosition and
    // kColumnRestartWith
    // (AtClause: the AT primary of ADD, else nil).
    void ParseColumnDefinition(TBVXExprToken* Column, ParsePermissions Flags, bool Alter,
                               bool AtClause);
    // A constraint token with its five body items (ERROR and DESCRIPTION are
    // the caller's).
    TBVXExprToken* ParseConstraint(ParsePermissions Flags);
    void ParseConstraintBody(TBVXExprToken* Constraint, ParsePermissions Flags);

    // ======================================================================
    // Procedural-language grammar (procgrammar.cpp)
    // ======================================================================
    TBVXExprToken* ParseRoutineBody(ParsePermissions Flags);
    TBVXExprToken* ParseBlock(ParsePermissions Flags, const std::string& Label);
    TBVXExprToken* ParseProceduralStatement(ParsePermissions Flags, const std::string& Label);
    std::string ParseLabel();
    // Procedural handlers, one per procedural word.
    TBVXExprToken* ParseAbortStatement(ParsePermissions Flags,
                                       const std::string& Label);                         // psAbort
    TBVXExprToken* ParseCallStatement(ParsePermissions Flags, const std::string& Label);  // psCall
    TBVXExprToken* ParseCaseStatement(ParsePermissions Flags, const std::string& Label);  // psCase
    TBVXExprToken* ParseCloseStatement(ParsePermissions Flags,
                                       const std::string& Label);  // psClose
    TBVXExprToken* ParseCommitStatement(ParsePermissions Flags,
                                        const std::string& Label);  // psCommit
    TBVXExprToken* ParseDeclareStatement(ParsePermissions Flags,
                                         const std::string& Label);  // psDeclare
    TBVXExprToken* ParseCursorDeleteStatement(ParsePermissions Flags,
                                              const std::string& Label);  // psDelete
    TBVXExprToken* ParseExecuteStatement(
        ParsePermissions Flags,
        const std::string& Label);  // psExecute, psExecuteImmediate
    TBVXExprToken* ParseFetchStatement(ParsePermissions Flags,
                                       const std::string& Label);                       // psFetch
    TBVXExprToken* ParseIfStatement(ParsePermissions Flags, const std::string& Label);  // psIf
    TBVXExprToken* ParseCursorInsertStatement(ParsePermissions Flags,
                                              const std::string& Label);  // psInsert
    TBVXExprToken* ParseIterateStatement(ParsePermissions Flags,
                                         const std::string& Label);  // psIterate
    TBVXExprToken* ParseLeaveStatement(ParsePermissions Flags,
                                       const std::string& Label);                         // psLeave
    TBVXExprToken* ParseLoopStatement(ParsePermissions Flags, const std::string& Label);  // psLoop
    TBVXExprToken* ParseOpenStatement(ParsePermissions Flags, const std::string& Label);  // psOpen
    TBVXExprToken* ParsePrepareStatement(ParsePermissions Flags,
                                         const std::string& Label);  // psPrepare
    TBVXExprToken* ParseRaiseStatement(ParsePermissions Flags,
                                       const std::string& Label);  // psRaise
    TBVXExprToken* ParseRefreshStatement(ParsePermissions Flags,
                                         const std::string& Label);  // psRefresh
    TBVXExprToken* ParseRepeatStatement(ParsePermissions Flags,
                                        const std::string& Label);  // psRepeat
    TBVXExprToken* ParseRetryStatement(ParsePermissions Flags,
                                       const std::string& Label);  // psRetry
    TBVXExprToken* ParseRollbackStatement(ParsePermissions Flags,
                                          const std::string& Label);  // psRollback
    TBVXExprToken* ParseSetStatement(ParsePermissions Flags,
                                     const std::string& Label);  // psSet to psSetStatusMessage
    TBVXExprToken* ParseStartStatement(ParsePermissions Flags,
                                       const std::string& Label);  // psStart
    TBVXExprToken* ParseUnprepareStatement(ParsePermissions Flags,
                                           const std::string& Label);  // psUnprepare
    TBVXExprToken* ParseCursorUpdateStatement(ParsePermissions Flags,
                                              const std::string& Label);                 // psUpdate
    TBVXExprToken* ParseUseStatement(ParsePermissions Flags, const std::string& Label);  // psUse
    TBVXExprToken* ParseWhileStatement(ParsePermissions Flags,
                                       const std::string& Label);  // psWhile

    // ======================================================================
    // Routine and trigger definitions (routinegrammar.cpp)
    // ======================================================================
    TBVXExprToken* ParseParameterList(ParsePermissions Flags);
    // Routine readers shared by the CREATE/ALTER tails and the stored-text
    // entry points: called after the first word (FUNCTION, PROCEDURE,
    // SCRIPT, TRIGGER) is consumed; each answers the routine token.
    // StoredText, when given, receives the routine's stored source text.
    TBVXExprToken* ParseFunctionRoutine(ParsePermissions Flags, std::string* StoredText);
    TBVXExprToken* ParseProcedureRoutine(ParsePermissions Flags, std::string* StoredText);
    TBVXExprToken* ParseScriptRoutine(ParsePermissions Flags);
    // The stored trigger form: name and body (no timing, table or WHEN).
    TBVXExprToken* ParseTriggerRoutine(ParsePermissions Flags);
    // Definition tails (otFunction, otProcedure, otTrigger).
    void ParseFunctionTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseProcedureTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseTriggerTail(TBVXExprToken* Statement, ParsePermissions Flags);
    // Statement handlers: ENABLE TRIGGER (scEnableTrigger), DISABLE TRIGGER
    // (scDisableTrigger).
    TBVXExprToken* ParseEnableTriggerStatement(ParsePermissions Flags);
    TBVXExprToken* ParseDisableTriggerStatement(ParsePermissions Flags);

    // ======================================================================
    // Configuration object, job and privilege statements (configgrammar.cpp)
    // ======================================================================
    // The stored job form: called after JOB is consumed; name and body.
    TBVXExprToken* ParseJobRoutine(ParsePermissions Flags);
    // Definition tails (otDatabase, otUser, otRole, otModule, otTextFilter,
    // otWordGenerator, otMigrator, otStore, otJob); each
    // tells CREATE from ALTER by the statement token's Code.
    void ParseDatabaseTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseUserTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseRoleTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseModuleTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseTextFilterTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseWordGeneratorTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseMigratorTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseStoreTail(TBVXExprToken* Statement, ParsePermissions Flags);
    void ParseJobTail(TBVXExprToken* Statement, ParsePermissions Flags);
    // Statement handlers: GRANT (scGrant), REVOKE (scRevoke).
    TBVXExprToken* ParseGrantStatement(ParsePermissions Flags);
    TBVXExprToken* ParseRevokeStatement(ParsePermissions Flags);

    // ======================================================================
    // Administration statements (admingrammar.cpp)
    // ======================================================================
    TBVXExprToken* ParseBackupStatement(ParsePermissions Flags);       // scBackupDatabase
    TBVXExprToken* ParseRestoreStatement(ParsePermissions Flags);      // scRestoreDatabase
    TBVXExprToken* ParseSaveUpdatesStatement(ParsePermissions Flags);  // scSaveUpdates
    TBVXExprToken* ParseLoadUpdatesStatement(ParsePermissions Flags);  // scLoadUpdates
    TBVXExprToken* ParsePublishStatement(ParsePermissions Flags);      // scPublishDatabase
    TBVXExprToken* ParseUnpublishStatement(ParsePermissions Flags);    // scUnpublishDatabase
    TBVXExprToken* ParseMigrateStatement(ParsePermissions Flags);      // scMigrateDatabase
    // SQL SET (scSet): BACKUPS, FILES, UPDATES STORE and MIGRATOR.
    TBVXExprToken* ParseSetStoreStatement(ParsePermissions Flags);
    TBVXExprToken* ParseImportStatement(ParsePermissions Flags);    // scImportTable
    TBVXExprToken* ParseExportStatement(ParsePermissions Flags);    // scExportTable
    TBVXExprToken* ParseCopyFileStatement(ParsePermissions Flags);  // scCopyFile
    // Registered at scRenameFile and scDeleteFile: called by RENAME and DELETE
    // with their first
    // word consumed and FILE the current token.
    TBVXExprToken* ParseRenameFileStatement(ParsePermissions Flags);
    TBVXExprToken* ParseDeleteFileStatement(ParsePermissions Flags);
    TBVXExprToken* ParseEmptyTableStatement(ParsePermissions Flags);     // scEmptyTable
    TBVXExprToken* ParseRepairTableStatement(ParsePermissions Flags);    // scRepairTable
    TBVXExprToken* ParseVerifyTableStatement(ParsePermissions Flags);    // scVerifyTable
    TBVXExprToken* ParseOptimizeTableStatement(ParsePermissions Flags);  // scOptimizeTable
    TBVXExprToken* ParseDisconnectStatement(ParsePermissions Flags);  // scDisconnectServerSession
    TBVXExprToken* ParseRemoveStatement(ParsePermissions Flags);      // scRemoveServerSession

    // ======================================================================
    // Stored source texts of routines, triggers and jobs (routinegrammar.cpp)
    // ======================================================================
    // The head of a stored text: Word, a blank, the name in double quotes
    // (inner quotes doubled), then Separator (a blank or CR LF).
    static std::string StoredTextHead(std::string_view Word, const std::string& Name,
                                      std::string_view Separator);

  private:
    struct ScanState {
        uint8_t TokenClass = TOKEN_END;
        int32_t Position = 1;
        int32_t TokenStart = 1;
        int32_t TokenLineStart = 1;
        int32_t TokenLine = 1;
        int32_t Line = 1;
        int32_t LineStart = 1;
    };

    int32_t TextLength() const { return static_cast<int32_t>(SourceText.size()); }
    // The character at a 1-based offset; 0 beyond the text.
    uint8_t CharAt(int32_t Offset) const;
    bool AtEnd() const { return Position > TextLength(); }

    ScanState FSaved;
};

}  // namespace dbengine
