// The SQL text builder: writes token trees, query expressions and the
// INSERT, UPDATE and DELETE statements back as SQL text that parses again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/exprtree.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

// Writes trees as SQL: every object name between double quotes, literals in
// their typed forms, and the comma forms of the function grammars, so that
// the text reads back with the same meaning.
//
// A user sets the flags, calls one build operation (several append to the
// same text), takes the text with GetText and empties it with Clear.
// Ownership: owns StringBuilder; the trees it writes stay the caller's and
// are never changed (IndentLevel is the one field a build may set).
// Threading: one builder per session, used by that session's thread only.
// Failures: none of its own; a malformed tree writes what it holds.
class TBVXExprBuilder : public platform::TObject {
  public:
    // Class descriptor; its factory is the virtual constructor Create.
    using ClassRef = platform::TClassRef<TBVXExprBuilder>;
    static const ClassRef& ClassType();

    // Create: an empty text, every flag false and IndentLevel 0.
    TBVXExprBuilder();
    TBVXExprBuilder(const TBVXExprBuilder&) = delete;
    TBVXExprBuilder& operator=(const TBVXExprBuilder&) = delete;
    ~TBVXExprBuilder() override;

    std::unique_ptr<TBVXStringBuilder> StringBuilder;  // the text being built
    // A dynamic parameter that has a value is written as that value's literal.
    bool ParamValues = false;
    // Conditions are laid out for the query plan: with line breaks around
    // AND and OR and after every comparison and predicate, each condition
    // followed by its scan annotation and index hints.
    bool Plan = false;
    // Plan annotations include rows and estimated costs.
    bool Costs = false;
    // -1: no indentation; n >= 0: every line break is followed by n + 1
    // copies of three blanks.
    int32_t IndentLevel = 0;
    // A line break is written as CR LF; when false, as one blank.
    bool LineBreaks = false;

    // Appends Token and its subtree; nil appends nothing.
    void BuildExpression(const TBVXExprToken* Token);
    // A DELETE, INSERT or UPDATE statement token; any other token is written
    // by BuildExpression, other statements (and nil) append nothing.
    void BuildStatement(const TBVXExprToken* Token);
    // A query expression with its clauses and set operations; a Nested query
    // is written on one line.
    void BuildQuery(const TBVXExprToken* Query, bool Nested);
    // The text built so far.
    void GetText(std::string& Text);
    void Clear();

  protected:
    void Append(std::string_view Text);
    // CR LF or one blank by LineBreaks, then the indentation of IndentLevel.
    void Newline();
    // The head of a token: its name, operator, literal or function name.
    void WriteTokenHead(const TBVXExprToken* Token);
    void WriteLiteral(const std::string& Text, int32_t DataType, int32_t SubType);
    // The target type of a CAST, with its collation.
    void WriteTypeDefinition(const TBVXExprToken* Token);
    void WriteSelectList(const TBVXExprToken* List);
    void WriteFrom(const TBVXExprToken* Query);
    // The conditions of every FROM table, then the query's WHERE conditions.
    void WriteWhere(const TBVXExprToken* Query);
    // The plan annotation of an analysed condition: its partial-length note,
    // its scan line (with rows and costs under Costs) and its index hints.
    // Nothing for a condition without column references or scan name.
    void WritePlanNote(const TBVXExprToken* Token);

  private:
    void WriteQuotedName(const std::string& Name);
    void WriteCollateClause(const TBVXExprToken* Item);
    void WriteBinaryOperator(const TBVXExprToken* Token, bool Parenthesized);
    void WriteExtendedOperator(const TBVXExprToken* Token, bool Parenthesized);
    void WriteFunctionCall(const TBVXExprToken* Token);
    void WriteItems(const TBVXExprToken* Token, int32_t First);
    void WriteSortItems(const TBVXExprToken* List);
};

}  // namespace dbengine
