// Expression token trees: the node every statement and expression compiles
// into, its tree operations, and the holder that compiled expressions extend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/stream.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/vocabulary.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

class TBVXExprToken;

// The item slots of a node: Capacity entries, the first Count in use.
using TBVXExprTokens = std::vector<TBVXExprToken*>;

// One node of a token tree.
//
// Ownership: a node owns Left, Right, every non-nil item and Value. The
// destructor frees Value only; a whole tree is freed with FreeExprTree.
// Attaching a child (SetLeft, SetRight, AddItem, InsertItem, SetItem) sets
// its Parent to the holder; detaching (DeleteItem, storing nil) neither
// clears the child's Parent nor frees it: the caller then owns it.
// Reference, Target, RunData and Source are plain links, never freed.
// Threading: a tree is used by one session's thread only.
// Failures: the node operations report nothing of their own; an item index
// outside the slots in use is a programming fault (a plain exception).
class TBVXExprToken : public platform::TObject {
  public:
    // Class descriptor; its factory is the virtual constructor Create.
    using ClassRef = platform::TClassRef<TBVXExprToken>;
    static const ClassRef& ClassType();

    // Create: every field zero or empty, except Index = -1.
    TBVXExprToken();
    TBVXExprToken(const TBVXExprToken&) = delete;
    TBVXExprToken& operator=(const TBVXExprToken&) = delete;
    ~TBVXExprToken() override;
    // Node memory: a thread keeps the memory of the nodes it freed for the
    // nodes it makes next (a bounded number), since every statement makes
    // and frees a whole tree.
    static void* operator new(size_t Size);
    static void operator delete(void* Node, size_t Size) noexcept;

    std::string Text;  // constant value, or the captured source text
    TokenKind Kind = TokenKind::tkNone;
    uint8_t Code = 0;  // its family depends on Kind
    int32_t SubCode = 0;
    int32_t DataType = 0;
    int32_t SubType = 0;
    int32_t Length = 0;
    int32_t Scale = 0;
    int32_t Collation = 0;  // locale value with the flag bits 20..23
    int32_t PartialLength = 0;
    // LIKE served by an index range on its pattern's literal prefix (whose
    // length PartialLength holds); set by a filter's analysis.
    bool PrefixSearch = false;
    int32_t ScanKind = 0;  // ScanKindRowScan, ScanKindPartlyIndexed, ScanKindIndexScan
    int32_t EstimatedRows = 0;
    int64_t EstimatedCost = 0;
    std::string ScanName;
    std::string HintColumn;
    int32_t NavigatorIndex = 0;
    int32_t ConditionDepth = 0;
    bool Parenthesized = false;
    int32_t Line = 0;      // 1-based source line
    int32_t Column = 0;    // 1-based source column
    int32_t Position = 0;  // 1-based character offset in the source
    bool Breakpoint = false;
    std::string DatabaseName;
    std::string QualifierName;
    TBVXExprToken* Reference = nullptr;  // not owned
    TBVXExprToken* Target = nullptr;     // not owned
    std::string Name;
    std::string Alias;
    int32_t Index = -1;
    bool Hidden = false;
    TBVXExprToken* Parent = nullptr;  // not owned
    TBVXExprToken* Left = nullptr;    // owned
    TBVXExprToken* Right = nullptr;   // owned
    int32_t Count = 0;
    int32_t Capacity = 0;                   // always a multiple of 8
    TBVXExprTokens Items;                   // owned; slots from Count on are not read
    std::unique_ptr<TBVXValue> Value;       // the evaluator's run-time value
    void* RunData = nullptr;                // not owned
    const TBVXExprToken* Source = nullptr;  // the node this one was copied from

    // ---- virtual operations, in slot order ----
    // Instance size plus the texts, the subtrees, four bytes per item slot of
    // Capacity, and the memory of a contained Value.
    virtual int32_t MemorySize() const;
    // Copies every scalar and string field and the links Parent, Reference,
    // Target and RunData from Other, and sets Source to Other. Left, Right,
    // the items and Value are not touched.
    virtual void Assign(const TBVXExprToken& Other);
    // Equal kind, codes, typing and PartialLength, and names equal under
    // SameTextCI; a constant's Text too when CompareConstantText. Links,
    // positions, optimiser fields and Value are not compared.
    virtual bool Equals(const TBVXExprToken& Other, bool CompareConstantText) const;

    // ---- construction and slots ----
    void SetLeft(TBVXExprToken* Node);
    void SetRight(TBVXExprToken* Node);
    void AddItem(TBVXExprToken* Node);
    // Index in 0..Count; the slots from Index on move one place up.
    void InsertItem(int32_t Index, TBVXExprToken* Node);
    // Index in 0..Count-1; the removed node is neither freed nor unlinked.
    void DeleteItem(int32_t Index);
    // Index in 0..Count-1; the node held there before is not freed.
    void SetItem(int32_t Index, TBVXExprToken* Node);
    // Slots that come into use hold nil; slots given up become nil.
    void SetItemCount(int32_t N);
    // Grows the slots to N rounded up to a multiple of 8; never shrinks.
    void EnsureCapacity(int32_t N);

    // ---- typing, through the data type rules ----
    void SetDataType(int32_t T);
    void SetSubType(int32_t S);
    void SetLength(int32_t L);
    void SetScale(int32_t S);
    bool IsCaseInsensitive() const;
    void SetCaseInsensitive(bool On);
    void SetAccentInsensitive(bool On);
    void SetKanaInsensitive(bool On);
    void SetWidthInsensitive(bool On);
    // Copies DataType, SubType, Scale, Collation and Length; a dynamic
    // parameter declaration takes no length from a variable Char or Byte.
    void CopyDataType(const TBVXExprToken& From);
    void MakeVariableLength();
    void CopyPosition(const TBVXExprToken& From);
    bool IsNullConstant() const;

    // ---- navigation; each answers nullptr when there is no such ancestor ----
    TBVXExprToken* FindEnclosingQuery() const;
    // The nearest query that is not the right operand of a set operation.
    TBVXExprToken* FindEnclosingPrimaryQuery() const;
    TBVXExprToken* FindEnclosingRoutine() const;
    TBVXExprToken* FindEnclosingBlock() const;
    // The operand of an operator tree that starts first in the source.
    TBVXExprToken* EarliestOperand();

    // ---- operator rewriting ----
    // Mirrors a comparison for operands about to be swapped (> becomes <).
    void MirrorComparison();
    // AND/OR, =/<>, >=/< and >/<= exchange.
    void NegateOperator();
    // Each extended operator and its negation exchange.
    void NegateExtendedOperator();
    void SwapOperands();
    // "a > b" becomes "b < a".
    void ReverseComparison();
};

// ---- item slots ----
// A node keeps its parts in item slots laid out by the grammar; a part that
// was not written holds nullptr. The constants below name the slots of each
// kind of node. A list (FROM, select, WHERE, names, arguments, row members)
// keeps its members from kFirstItem on, in the order written.

// The item at Index, or nullptr when Node is nullptr or Index is not in use.
// An item is writable only through a writable node.
const TBVXExprToken* ItemAt(const TBVXExprToken* Node, int32_t Index);
TBVXExprToken* ItemAt(TBVXExprToken* Node, int32_t Index);

// The first member of a list.
constexpr int32_t kFirstItem = 0;
// A clause (tkClause) that wraps a single part (a subscript, a COLLATE clause,
// a value, identity or compression clause, a WHEN condition, a FETCH
// position) holds it here.
constexpr int32_t kClauseContent = 0;

// Query (tkQuery); INSERT, UPDATE and DELETE keep their parts in a query of
// the same shape.
constexpr int32_t kQueryParameters = 0;    // the definitions of its "?" markers
constexpr int32_t kQuerySetOperation = 1;  // its Code: the set operation leading to this operand
constexpr int32_t kQuerySelectList = 2;    // Code ccAll or ccDistinct
constexpr int32_t kQueryInsertColumns = 2;
constexpr int32_t kQueryUpdateTargets = 2;
constexpr int32_t kQueryInsertRows = 3;  // the VALUES rows
constexpr int32_t kQueryUpdateValues = 3;
constexpr int32_t kQueryInsertSource = 4;  // the query of INSERT ... SELECT
constexpr int32_t kQueryInto = 5;
constexpr int32_t kQueryFrom = 6;  // table references; a data change's target alone
constexpr int32_t kQueryWhere = 7;
constexpr int32_t kQueryGroupBy = 8;
constexpr int32_t kQueryHaving = 9;         // the condition itself
constexpr int32_t kQueryRightOperand = 10;  // the next query of a set operation chain
constexpr int32_t kQueryOrderBy = 11;
constexpr int32_t kQueryFirstOption = 12;  // RANGE, NOJOINOPTIMIZE, JOINOPTIMIZECOSTS from here
// RANGE clause (Code ccRange).
constexpr int32_t kRangeFrom = 0;
constexpr int32_t kRangeTo = 1;

// Table reference (tkTableReference) of a FROM list.
constexpr int32_t kTableDerivedQuery = 0;  // nullptr for a named table
constexpr int32_t kTableRestrictions = 1;  // conditions on this table alone
constexpr int32_t kTableJoins = 2;         // the joins (tkJoin) this table leads
// Join (tkJoin): the ON condition, split by the validator into several
// conditions from here on; Target is the joined table reference.
constexpr int32_t kJoinCondition = 0;

// Select item (tkSelectItem).
constexpr int32_t kSelectExpression = 0;
// A GROUP BY or ORDER BY item (tkSelectColumnReference as parsed).
constexpr int32_t kSortExpression = 0;
// Column, variable, array and parameter references: the [index] clause.
constexpr int32_t kReferenceSubscript = 0;
// The COLLATE clause and the ASC or DESC clause of references, sort items
// and index columns.
constexpr int32_t kCollateItem = 1;
constexpr int32_t kDirectionItem = 2;

// Extended operator (tkExtendedOperator): the tested value, then its operands.
constexpr int32_t kPredicateValue = 0;
constexpr int32_t kBetweenLow = 1;
constexpr int32_t kBetweenHigh = 2;
constexpr int32_t kLikePattern = 1;
constexpr int32_t kLikeEscape = 2;
constexpr int32_t kInFirstMember = 1;  // the members of the IN list from here
constexpr int32_t kContainsSearch = 1;
constexpr int32_t kIsNullMarker = 1;  // the NULL constant of IS [NOT] NULL

// Function call (tkFunctionCall): the arguments in the order written.
constexpr int32_t kFirstArgument = 0;
constexpr int32_t kSecondArgument = 1;
constexpr int32_t kThirdArgument = 2;
// IF and IFNULL.
constexpr int32_t kIfCondition = 0;
constexpr int32_t kIfThen = 1;
constexpr int32_t kIfElse = 2;
// CASE: two calls holding the WHEN conditions and the results, position by
// position; the last condition is the ELSE constant (Code ccDefault).
constexpr int32_t kCaseConditions = 0;
constexpr int32_t kCaseResults = 1;
// CAST: the value, the data type, then the format options.
constexpr int32_t kCastOperand = 0;
constexpr int32_t kCastType = 1;
constexpr int32_t kCastFormats = 2;
// The four format options from their first slot (kCastFormats,
// kTransferFormats): the TIME FORMAT value holds its AM and PM literals, the
// BOOLEAN clause its TRUE and FALSE literals.
constexpr int32_t kDateFormat = 0;
constexpr int32_t kTimeFormat = 1;
constexpr int32_t kDecimalChar = 2;
constexpr int32_t kBooleanLiterals = 3;
constexpr int32_t kAmLiteral = 0;
constexpr int32_t kPmLiteral = 1;
constexpr int32_t kTrueLiteral = 0;
constexpr int32_t kFalseLiteral = 1;
// The parts the validator adds after the argument of AVG, STDDEV and RUNSUM.
constexpr int32_t kAggregateSum = 1;
constexpr int32_t kAvgCount = 2;
constexpr int32_t kStdDevSquares = 2;
constexpr int32_t kStdDevCount = 3;

// Data type (tkDataType).
constexpr int32_t kTypeLength = 0;     // also the precision of DECIMAL and FLOAT
constexpr int32_t kTypeScale = 1;      // DECIMAL and FLOAT
constexpr int32_t kTypeCollation = 1;  // character types and CLOB

// Routine (tkFunction, tkJob, tkProcedure, tkScript, tkTrigger).
constexpr int32_t kRoutineParameters = 0;
constexpr int32_t kRoutineRows = 1;          // a trigger's old and new row
constexpr int32_t kRoutineResult = 2;        // a function's list holding its result parameter
constexpr int32_t kRoutineResultCursor = 3;  // the validator's link to the result cursor
constexpr int32_t kRoutineModule = 4;        // EXTERNAL NAME module
constexpr int32_t kRoutineBody = 5;
// Parameter (tkParameter).
constexpr int32_t kParameterType = 0;
constexpr int32_t kParameterDescription = 1;

// Block (tkBlock).
constexpr int32_t kBlockDeclarations = 0;
constexpr int32_t kBlockStatements = 1;
constexpr int32_t kBlockReturn = 2;   // the RETURN statement
constexpr int32_t kBlockHandler = 3;  // the FINALLY or EXCEPTION section

// Procedural statements (tkProceduralStatement), by Code.
constexpr int32_t kDeclareNames = 0;  // DECLARE
constexpr int32_t kDeclareType = 1;
constexpr int32_t kDeclareArraySize = 2;
constexpr int32_t kDeclareDefault = 3;
constexpr int32_t kCursorResultMarker = 0;  // a tkCursorDeclaration WITH RETURN
constexpr int32_t kCursorStatement = 1;
// The cursor or statement named by CLOSE, DELETE, REFRESH, UNPREPARE, OPEN,
// EXECUTE, PREPARE, FETCH (kFetchCursor), INSERT and UPDATE.
constexpr int32_t kStatementObject = 0;
constexpr int32_t kExecuteText = 0;     // EXECUTE IMMEDIATE
constexpr int32_t kUsingArguments = 1;  // OPEN, EXECUTE, EXECUTE IMMEDIATE
constexpr int32_t kPrepareText = 1;
constexpr int32_t kCursorPairs = 1;  // INSERT and UPDATE of a cursor
constexpr int32_t kFetchOrientation = 0;
constexpr int32_t kFetchCursor = 1;
constexpr int32_t kFetchPairs = 2;
constexpr int32_t kCallProcedure = 0;
constexpr int32_t kBranchConditions = 0;  // IF and CASE
constexpr int32_t kBranchBlocks = 1;
constexpr int32_t kLoopBlock = 0;  // LOOP and REPEAT
constexpr int32_t kRepeatCondition = 1;
constexpr int32_t kWhileCondition = 0;
constexpr int32_t kWhileBlock = 1;
constexpr int32_t kRaiseCode = 0;
constexpr int32_t kRaiseMessage = 1;
constexpr int32_t kStatementValue = 0;  // RETURN, SET LOG MESSAGE, STATUS MESSAGE, PROGRESS
constexpr int32_t kStartTables = 0;     // START TRANSACTION
constexpr int32_t kStartTimeout = 1;
constexpr int32_t kUseDatabase = 0;
constexpr int32_t kCommitNoFlush = 0;

// SQL statements (tkStatement), by Code.
constexpr int32_t kDataChangeQuery = 0;    // INSERT, UPDATE, DELETE: the query-shaped parts
constexpr int32_t kSessionNumber = 0;      // DISCONNECT, REMOVE SERVER SESSION
constexpr int32_t kBackupDescription = 4;  // BACKUP and SAVE UPDATES
constexpr int32_t kBackupCompression = 5;
constexpr int32_t kMigrateParameters = 1;  // MIGRATE and SET MIGRATOR: name = value pairs
// IMPORT and EXPORT.
constexpr int32_t kTransferDelimiter = 5;
constexpr int32_t kTransferQuote = 6;
constexpr int32_t kTransferFormats = 7;
constexpr int32_t kTransferMaxRows = 12;

// CREATE and ALTER (SubCode the object type): the object's name or routine
// token first, then the slots of its type.
constexpr int32_t kDefinitionObject = 0;
constexpr int32_t kDatabasePath = 1;
constexpr int32_t kDatabaseEncrypted = 2;
constexpr int32_t kDatabaseDescription = 3;
constexpr int32_t kDatabaseAttributes = 4;
constexpr int32_t kRoutineDefDescription = 1;  // FUNCTION and PROCEDURE
constexpr int32_t kRoutineDefVersion = 2;
constexpr int32_t kRoutineDefAttributes = 3;
constexpr int32_t kIndexTable = 1;  // INDEX and TEXT INDEX
constexpr int32_t kIndexColumns = 2;
constexpr int32_t kIndexDescription = 3;
constexpr int32_t kTextIndexWordLength = 4;
constexpr int32_t kTextIndexFilterColumn = 5;
constexpr int32_t kTextIndexWordGenerator = 6;
constexpr int32_t kJobRunAs = 1;
constexpr int32_t kJobFromDate = 2;
constexpr int32_t kJobToDate = 3;
constexpr int32_t kJobSchedule = 4;  // SubCode the schedule kind
constexpr int32_t kJobEvery = 5;
constexpr int32_t kJobDays = 6;
constexpr int32_t kJobDayOfMonth = 7;
constexpr int32_t kJobWeekdayOfMonth = 8;
constexpr int32_t kJobMonths = 9;
constexpr int32_t kJobFromTime = 10;
constexpr int32_t kJobToTime = 11;
constexpr int32_t kJobCategory = 12;
constexpr int32_t kJobDescription = 13;
constexpr int32_t kJobVersion = 14;
constexpr int32_t kJobAttributes = 15;
constexpr int32_t kStorePath = 1;
constexpr int32_t kStoreAddress = 2;
constexpr int32_t kStoreHost = 3;
constexpr int32_t kStorePort = 4;
constexpr int32_t kStoreService = 5;
constexpr int32_t kStoreUser = 6;
constexpr int32_t kStorePassword = 7;
constexpr int32_t kStoreRemoteStore = 8;
constexpr int32_t kStoreSignature = 9;
constexpr int32_t kStoreEncryptionPassword = 10;
constexpr int32_t kStoreCompression = 11;
constexpr int32_t kStoreTimeout = 12;
constexpr int32_t kStorePing = 13;
constexpr int32_t kStoreDescription = 14;
constexpr int32_t kStoreAttributes = 15;
constexpr int32_t kMigratorModule = 1;  // MIGRATOR and WORD GENERATOR
constexpr int32_t kMigratorDescription = 2;
constexpr int32_t kRoleDescription = 1;
constexpr int32_t kRoleAttributes = 2;
constexpr int32_t kTextFilterType = 1;
constexpr int32_t kTextFilterModule = 2;
constexpr int32_t kTextFilterDescription = 3;
constexpr int32_t kTriggerColumns = 1;
constexpr int32_t kTriggerTable = 2;
constexpr int32_t kTriggerAt = 3;
constexpr int32_t kTriggerWhen = 4;  // a clause holding the condition
constexpr int32_t kTriggerDescription = 5;
constexpr int32_t kUserPassword = 1;
constexpr int32_t kUserDescription = 2;
constexpr int32_t kUserAttributes = 3;
constexpr int32_t kViewQuery = 1;
constexpr int32_t kViewCheckOption = 2;
constexpr int32_t kViewDescription = 3;
constexpr int32_t kViewVersion = 4;
constexpr int32_t kViewAttributes = 5;
constexpr int32_t kModulePath = 1;
constexpr int32_t kModuleDescription = 2;
// TABLE: the AS form holds its query and WITH DATA marker; the elements (the
// ALTER actions) are wrappers holding one column, constraint or LIKE table.
constexpr int32_t kTableDefQuery = 1;
constexpr int32_t kTableDefElements = 2;
constexpr int32_t kTableDefDescription = 3;
constexpr int32_t kTableDefVersion = 4;
constexpr int32_t kTableDefReadOnly = 5;
constexpr int32_t kTableDefEncrypted = 6;
constexpr int32_t kTableDefIndexPageSize = 7;
constexpr int32_t kTableDefBlobBlockSize = 8;
constexpr int32_t kTableDefPublishBlockSize = 9;
constexpr int32_t kTableDefPublishCompression = 10;
constexpr int32_t kTableDefFirstBufferSize = 11;  // MAX ROW, INDEX, BLOB, PUBLISH BUFFER SIZE
constexpr int32_t kTableDefLastBufferSize = 14;
constexpr int32_t kTableDefAttributes = 15;
constexpr int32_t kAsQuery = 0;
constexpr int32_t kAsWithData = 1;
constexpr int32_t kElement = 0;
// Column definition (tkColumn); an ALTER COLUMN change fills its own slot.
constexpr int32_t kColumnType = 0;
constexpr int32_t kColumnCompression = 1;
constexpr int32_t kColumnValue = 2;  // DEFAULT, COMPUTED, GENERATED or IDENTITY clause
constexpr int32_t kColumnNotNull = 3;
constexpr int32_t kColumnConstraints = 4;
constexpr int32_t kColumnDescription = 5;
constexpr int32_t kColumnPosition = 6;  // AT, MOVE TO
constexpr int32_t kColumnRestartWith = 7;
constexpr int32_t kColumnSlots = 8;
// IDENTITY clause.
constexpr int32_t kIdentityStart = 0;
constexpr int32_t kIdentityIncrement = 1;
// Constraint (tkConstraint); CHECK holds its condition where a key holds its
// columns.
constexpr int32_t kConstraintColumns = 0;
constexpr int32_t kConstraintCheck = 0;
constexpr int32_t kConstraintReferencedTable = 1;
constexpr int32_t kConstraintReferencedColumns = 2;
constexpr int32_t kConstraintUpdateRule = 3;
constexpr int32_t kConstraintDeleteRule = 4;
constexpr int32_t kConstraintError = 5;
constexpr int32_t kConstraintDescription = 6;
// ERROR clause, also the one of NOT NULL.
constexpr int32_t kErrorCode = 0;
constexpr int32_t kErrorMessage = 1;

// DROP, RENAME, ENABLE and DISABLE (SubCode the object type): the object's
// name at kDefinitionObject; an index's table at kIndexTable and a trigger's
// at kTriggerTable, as in CREATE. RENAME ends with the new name.
constexpr int32_t kIndexNewName = 2;    // RENAME INDEX
constexpr int32_t kTriggerNewName = 3;  // RENAME TRIGGER

// The FROM list, select list and join list of a query or table reference;
// nullptr when the node or the slot is missing.
const TBVXExprToken* FromList(const TBVXExprToken* Query);
TBVXExprToken* FromList(TBVXExprToken* Query);
const TBVXExprToken* SelectList(const TBVXExprToken* Query);
TBVXExprToken* SelectList(TBVXExprToken* Query);
const TBVXExprToken* JoinList(const TBVXExprToken* Table);
TBVXExprToken* JoinList(TBVXExprToken* Table);
// A query that is the right operand of a set operation: its
// kQuerySetOperation clause carries the operation's code.
bool IsSetOperand(const TBVXExprToken* Query);

// The deepest a token tree may be, the root counting as level 1. The parser
// refuses a text whose tree would be deeper with the compile error 700
// "nesting too deep" at the node that passes the bound; a flat chain of
// operators (a + a + ..., x OR y OR ...) counts one level per operator. The
// validator, the builder and the evaluator recurse over trees and rely on
// this bound (the validator adds a few levels of its own at most); copying,
// comparing and freeing a tree do not recurse and take any depth.
constexpr int32_t MaxExprTreeDepth = 1000;
// The first node, in the order Left, Right, items, that lies more than
// Depth levels deep in Root's tree (Root at level 1); nullptr when none.
// Recurses at most Depth + 1 calls deep up to MaxExprTreeDepth, and walks
// with an explicit stack past it.
const TBVXExprToken* FindNodeDeeperThan(const TBVXExprToken* Root, int32_t Depth);

// A deep copy of Root (nullptr for nullptr); links inside the copied part
// lead to the copied nodes.
TBVXExprToken* CopyExprTree(const TBVXExprToken* Root);
// Structural equality; two empty trees are equal.
bool ExprTreesEqual(const TBVXExprToken* A, const TBVXExprToken* B);
// Frees Root and every node below it, and sets Root to nil.
void FreeExprTree(TBVXExprToken*& Root);
// A takes B's place (Left or Right) under B's parent and B takes A's place
// under A's parent. Both must have a parent.
void ExchangeOperands(TBVXExprToken* A, TBVXExprToken* B);
int32_t CombineScanKinds(int32_t A, int32_t B);
int32_t CombineContainsScanKinds(int32_t A, bool AIsContains, int32_t B, bool BIsContains);
// Reverses the first comparison met under AND/OR/NOT and arithmetic.
void ReverseComparisons(TBVXExprToken* Tree);
// Pushes NOT down into the conditions below Node (negating them when Negate)
// and answers the node that takes Node's place; the caller stores it back.
TBVXExprToken* EliminateNot(TBVXExprToken* Node, bool Negate);

// Tree predicates over an expression (no descent into subqueries).
bool HasColumnReference(const TBVXExprToken* Tree);
bool HasSelectColumnReference(const TBVXExprToken* Tree);
bool HasQuery(const TBVXExprToken* Tree);
bool HasCorrelatedQuery(const TBVXExprToken* Tree);
bool HasAggregateFunction(const TBVXExprToken* Tree);
bool HasUserFunctionCall(const TBVXExprToken* Tree);
bool HasOuterColumnReference(const TBVXExprToken* Tree);
// Also searches the FROM list, WHERE and HAVING of queries it meets.
bool HasInputParameterReference(const TBVXExprToken* Tree);
// A column reference, or a row value of column references only.
bool IsColumnReferenceRow(const TBVXExprToken* Node);
// The first column reference of the walk lying after After in the source
// (the first of all when After is nullptr); nullptr when there is none.
TBVXExprToken* NextColumnReference(TBVXExprToken* Tree, const TBVXExprToken* After);
bool ReferencesTable(const TBVXExprToken* Tree, const TBVXExprToken* Table);
bool ItemsReferenceTable(const TBVXExprToken* Node, const TBVXExprToken* Table);
bool MixesTableColumns(const TBVXExprToken* Tree);

// The holder of one token tree; base of the compiled expression.
// Ownership: owns Tree when OwnsTree answers true (the base does).
// The virtual operations are declared in their slot order.
class TBVXExpr : public platform::TObject {
  public:
    TBVXExpr() = default;
    TBVXExpr(const TBVXExpr&) = delete;
    TBVXExpr& operator=(const TBVXExpr&) = delete;
    // Runs this class's ClearTree, which frees the tree as an owned one: a
    // subclass that does not own its tree, or that overrides ClearTree, runs
    // its own ClearTree in its destructor.
    ~TBVXExpr() override;

    TBVXExprToken* Tree = nullptr;

    // The word compile errors name the holder by: "expression".
    virtual void GetDescription(std::string& Text);
    virtual bool OwnsTree();
    // Does nothing here; the compiled expression raises the positioned
    // compile error.
    virtual void RaiseError(const std::string& Message, int32_t Line, int32_t Column);
    // Tree := a deep copy of Root when the tree is owned, else Root itself;
    // the previous tree is cleared. Root may be the current tree.
    virtual void SetTree(TBVXExprToken* Root);
    virtual int32_t MemorySize();
    virtual void ClearTree();
    virtual void Assign(TBVXExpr& Other);
    virtual bool Equals(TBVXExpr& Other);
    virtual void SaveToStream(TBVXMemoryStream& Stream);
    virtual void LoadFromStream(TBVXMemoryStream& Stream);
};

}  // namespace dbengine
