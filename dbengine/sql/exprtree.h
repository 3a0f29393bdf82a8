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
    int32_t ScanKind = 0;  // 0 row scan, 1 partly optimised, 2 index scan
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
    int32_t Capacity = 0;              // always a multiple of 8
    TBVXExprTokens Items;              // owned; slots from Count on are not read
    std::unique_ptr<TBVXValue> Value;  // the evaluator's run-time value
    void* RunData = nullptr;           // not owned
    TBVXExprToken* Source = nullptr;   // the node this one was copied from

    // ---- virtual operations, in slot order ----
    // Instance size plus the texts, the subtrees, four bytes per item slot of
    // Capacity, and the memory of a contained Value.
    virtual int32_t MemorySize();
    // Copies every scalar and string field and the links Parent, Reference,
    // Target and RunData from Other, and sets Source to Other. Left, Right,
    // the items and Value are not touched.
    virtual void Assign(TBVXExprToken& Other);
    // Equal kind, codes, typing and PartialLength, and names equal under
    // SameTextCI; a constant's Text too when CompareConstantText. Links,
    // positions, optimiser fields and Value are not compared.
    virtual bool Equals(TBVXExprToken& Other, bool CompareConstantText);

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
    void CopyDataType(TBVXExprToken& From);
    void MakeVariableLength();
    void CopyPosition(TBVXExprToken& From);
    bool IsNullConstant() const;

    // ---- navigation; each answers nil when there is no such ancestor ----
    TBVXExprToken* FindEnclosingQuery();
    // The nearest query that is not the right operand of a set operation.
    TBVXExprToken* FindEnclosingPrimaryQuery();
    TBVXExprToken* FindEnclosingRoutine();
    TBVXExprToken* FindEnclosingBlock();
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

// A deep copy of Root (nil for nil); links inside the copied part lead to the
// copied nodes. The source is never changed.
TBVXExprToken* CopyExprTree(TBVXExprToken* Root);
// Structural equality; two nil trees are equal.
bool ExprTreesEqual(TBVXExprToken* A, TBVXExprToken* B);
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
bool HasColumnReference(TBVXExprToken* Tree);
bool HasSelectColumnReference(TBVXExprToken* Tree);
bool HasQuery(TBVXExprToken* Tree);
bool HasCorrelatedQuery(TBVXExprToken* Tree);
bool HasAggregateFunction(TBVXExprToken* Tree);
bool HasUserFunctionCall(TBVXExprToken* Tree);
bool HasOuterColumnReference(TBVXExprToken* Tree);
// Also searches the FROM list, WHERE and HAVING of queries it meets.
bool HasInputParameterReference(TBVXExprToken* Tree);
// A column reference, or a row value of column references only.
bool IsColumnReferenceRow(TBVXExprToken* Node);
// The first column reference of the walk lying after After in the source
// (the first of all when After is nil); nil when there is none.
TBVXExprToken* NextColumnReference(TBVXExprToken* Tree, TBVXExprToken* After);
bool ReferencesTable(TBVXExprToken* Tree, TBVXExprToken* Table);
bool ItemsReferenceTable(TBVXExprToken* Node, TBVXExprToken* Table);
bool MixesTableColumns(TBVXExprToken* Tree);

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
