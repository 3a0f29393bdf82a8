// Reference values: the values of tokens that name something else (a
// parameter, a variable, an array element, a column of the current row, a
// column or accumulator of the grouped row), and the contained values the
// procedural language declares (variables, arrays, row values, parameters).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/foundation/params.h"
#include "dbengine/foundation/rowvalues.h"
#include "dbengine/foundation/valuelists.h"
#include "dbengine/foundation/values.h"
#include "dbengine/sql/exprtree.h"

namespace dbengine {

class TBVXLocalExprEvaluator;

// Every error of these values is EBVXException 1011 "An error occurred with
// the <kind word> <name> (<reason>)". Nothing here catches.
//
// Ownership: a value belongs to its token (the evaluator's value factory makes
// it, releasing the tree frees it); a reference value never frees what it
// refers to and finds it anew at every access, so array elements, cursor rows
// and grouped rows that change between accesses are always seen as they are.
// Threading: the session's thread, as the evaluator.

// TBVXRoutineParamValue: a parameter of a procedure or function. Direction
// from the declaration: IN 1, OUT 2, INOUT 3, the function result 4 (the
// parameter named "Result"); type data from the declaration token.
class TBVXRoutineParamValue : public TBVXParamValue {
  public:
    TBVXExprToken* Declaration = nullptr;  // not owned

    explicit TBVXRoutineParamValue(TBVXExprToken* ADeclaration);
};

// TBVXDynamicParamValue: a `?` parameter of a prepared statement; direction
// and type data as a routine parameter's.
class TBVXDynamicParamValue : public TBVXParamValue {
  public:
    TBVXExprToken* Declaration = nullptr;  // not owned

    explicit TBVXDynamicParamValue(TBVXExprToken* ADeclaration);
};

// The direction a parameter declaration token gives (PARAM_DIRECTION_...).
int32_t ParamDirectionOf(const TBVXExprToken& Declaration);

// TBVXTokenReferenceValue: the common part of the reference values that keep
// the evaluator and their own token. Type data are copied at creation (by the
// subclass, from what the table of each class names); the collation from the
// token itself unless a class says otherwise.
class TBVXTokenReferenceValue : public TBVXReferenceValue {
  public:
    TBVXLocalExprEvaluator* Evaluator = nullptr;  // not owned
    TBVXExprToken* Token = nullptr;               // not owned: the value's own token

    TBVXTokenReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);

    // A value error met while converting through the reference is the
    // referenced value's: it names the variable, parameter or column.
    [[noreturn]] void RaiseTruncationError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseRangeError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseConversionError(const std::string& Text, bool IsSourceValue) override;

    // ---- added virtual operation ----
    // 1011 naming the reference: it has nothing to refer to.
    [[noreturn]] virtual void RaiseNotAvailable();

  protected:
    // The value of the declaration token the reference is bound to (its
    // Reference link); RaiseNotAvailable when there is none.
    TBVXValue* DeclarationValue();
    // DataType, SubType, Scale from Source; Collation from the token.
    void CopyTypeFrom(const TBVXValue& Source);
    void CopyTypeFrom(const TBVXExprToken& Source);
    // Type data and collation from the declaration token, when bound.
    void CopyDeclarationType();
};

// TBVXRoutineParamReferenceValue: the parameter declaration's value.
class TBVXRoutineParamReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXRoutineParamReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXDynamicParamReferenceValue: the `?` parameter declaration's value.
class TBVXDynamicParamReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXDynamicParamReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
    // Type, subtype and scale copied again from the declaration's value.
    void RefreshType();
    int32_t GetDirection();
};

// TBVXVariableValue: a declared variable (also each array element). It
// enforces its declared length; its errors name it "variable <name>" unless
// the offence lies in an incoming value.
class TBVXVariableValue : public TBVXContainedValue {
  public:
    TBVXExprToken* Declaration = nullptr;  // not owned

    // Type, subtype, length, scale and collation from the declaration.
    explicit TBVXVariableValue(TBVXExprToken* ADeclaration);

    [[noreturn]] void RaiseTruncationError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseRangeError(const std::string& Text, bool IsSourceValue) override;
    [[noreturn]] void RaiseConversionError(const std::string& Text, bool IsSourceValue) override;
    bool EnforcesLength() override;  // true
};

// TBVXVariableReferenceValue: the variable declaration's value.
class TBVXVariableReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXVariableReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXArrayValues: the element list of an array; owns its elements, each a
// TBVXVariableValue of the array's declaration. The list reaches as far as
// the highest element made; a position whose element was never read or
// written holds nothing.
class TBVXArrayValues : public TBVXValues {
  public:
    TBVXExprToken* Declaration = nullptr;  // not owned

    explicit TBVXArrayValues(TBVXExprToken* ADeclaration);
    TBVXValue* CreateValue(int32_t Index) override;

    // Count := NewSize; the elements beyond it are freed.
    void Resize(int32_t NewSize);
};

// TBVXArrayValuesValue: a declared array of Size elements (the ARRAY [n] of
// the declaration, evaluated when the value is made). It enforces its
// declared length. Its NULL state and datum are those of a contained value
// and are not read by the procedural language: the elements are the data.
class TBVXArrayValuesValue : public TBVXContainedValue {
  public:
    TBVXExprToken* Declaration = nullptr;  // not owned
    std::unique_ptr<TBVXArrayValues> Elements;
    int32_t Size = 0;

    TBVXArrayValuesValue(TBVXExprToken* ADeclaration, int32_t ASize);

    bool EnforcesLength() override;  // true
    // From another array: the element list takes the source's size and every
    // source element that exists is assigned to the element at its index;
    // from any other value: every element 1..Size takes the value.
    void Assign(TBVXValue& Source) override;

    // The element at the 1-based Index, made when it does not exist yet; an
    // index below 1 or above Size raises 1011 "... array <name> (The value
    // <Index> is out of the range of permissible index values)".
    TBVXVariableValue* GetElement(int32_t Index);
    // The highest index whose element exists; 0 when none.
    int32_t GetCardinality() const;
    // The declared array name.
    const std::string& GetName() const;
};

// TBVXArrayValuesReferenceValue: the whole array (the declaration's value).
class TBVXArrayValuesReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXArrayValuesReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
    // Assigning to the reference assigns to the array (all elements).
    void Assign(TBVXValue& Source) override;
    TBVXArrayValuesValue* GetArray();
};

// TBVXArrayElementReferenceValue: one element; its index expression (the
// token's subscript) is evaluated as an integer at every access.
class TBVXArrayElementReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXExprToken* IndexExpression = nullptr;  // not owned: the token's subscript

    TBVXArrayElementReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXCursorReferenceValue and TBVXStatementReferenceValue: the cursor or
// statement declaration's value; type data from the declaration token.
class TBVXCursorReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXCursorReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

class TBVXStatementReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXStatementReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXRowVariableValue: the old or the new row of a trigger. Trigger firing
// sets Row before the body runs and clears it afterwards; it refers to no
// value of its own (reading it as a value raises 1011).
class TBVXRowVariableValue : public TBVXReferenceValue {
  public:
    TBVXExprToken* Token = nullptr;  // not owned
    TBVXRowValues* Row = nullptr;    // not owned; nullptr when the operation has no such row

    explicit TBVXRowVariableValue(TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXRowValueValue: a parenthesised list of values (the items of its token).
// Clearing it (also when the evaluator marks it NULL) clears its own datum
// only: its items may be references into a live row, which a clear must
// never write.
class TBVXRowValueValue : public TBVXContainedValue {
  public:
    TBVXExprToken* Token = nullptr;  // not owned

    explicit TBVXRowValueValue(TBVXExprToken* AToken);

    // From another row value: item i takes the other's item i.
    void Assign(TBVXValue& Source) override;
    // Items in order, each under its own collation and the caller's options;
    // the first non-zero result, 0 when all are equal; -1 when the other is
    // not a row value or there are no items.
    int32_t Compare(TBVXValue& Other, int32_t PartialLength, bool IgnoreCase,
                    uint32_t ACollation) override;

    // The value of item Index, nullptr when the slot is empty or unevaluated.
    TBVXValue* ItemValue(int32_t Index) const;
};

// TBVXColumnReferenceValue: a column of the row being evaluated: the
// context's current row when one is set, else the current row of the cursor
// the token's table reference names; for OLDROW and NEWROW columns the row
// variable's row.
class TBVXColumnReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXColumnReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXSelectColumnReferenceValue: a select-list column of the grouped result
// row (the context's current aggregate row, position ordinal + 1).
class TBVXSelectColumnReferenceValue : public TBVXTokenReferenceValue {
  public:
    TBVXSelectColumnReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    TBVXValue* GetReferencedValue() override;
};

// TBVXAggregateFunctionReferenceValue: the accumulator of an aggregate (the
// context's current aggregate row at the ordinal of the aggregate's parent
// token + 1), with the distinct set of COUNT(DISTINCT ...) and the like: owned
// copies in ascending order, the capacity growing to the next multiple of 256.
// The rows of one group need not come together, so each grouped row (told
// apart by its row ID) has a set of its own: the set of the current one is
// the distinct set, the others wait in ParkedSets.
class TBVXAggregateFunctionReferenceValue : public TBVXTokenReferenceValue {
  public:
    std::vector<std::unique_ptr<TBVXContainedValue>> DistinctValues;
    int32_t DistinctCount = 0;
    int32_t DistinctCapacity = 0;
    // The row ID of the grouped row the distinct set belongs to
    // (kNoDistinctGroup: a row without one).
    static constexpr int64_t kNoDistinctGroup = INT64_MIN;
    int64_t DistinctGroup = kNoDistinctGroup;
    std::map<int64_t, std::vector<std::unique_ptr<TBVXContainedValue>>> ParkedSets;

    TBVXAggregateFunctionReferenceValue(TBVXLocalExprEvaluator* AEvaluator, TBVXExprToken* AToken);
    ~TBVXAggregateFunctionReferenceValue() override;
    TBVXValue* GetReferencedValue() override;

    // True when Value was not yet in the set (a copy is added), false when it
    // was. A NULL accumulator starts a new group: a set that is not empty is
    // emptied first.
    bool AddDistinct(TBVXValue& Value);
    // The distinct set becomes that of the current grouped row.
    void UseGroupSet();
    // Empties the distinct set (the current group's).
    void ClearDistinct();
};

// Binds a trigger body's row variable (the token of kind row variable) to Row
// (nullptr: the operation has no such row), making its value when the token
// has none yet.
void SetRowVariable(TBVXLocalExprEvaluator& Evaluator, TBVXExprToken* RowToken, TBVXRowValues* Row);

}  // namespace dbengine
