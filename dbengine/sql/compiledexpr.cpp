// The compiled expression: the compile road, the base answers of the binding
// hooks, and the tree services (renaming, filter preparation, outer marks).
#include "dbengine/sql/compiledexpr.h"

#include <algorithm>
#include <vector>

#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/patterns.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

namespace {

using K = TokenKind;

// The first table reference of the FROM list of Token's enclosing query.
const TBVXExprToken* FirstFromTable(const TBVXExprToken* Token) {
    // A query token answers with its own FROM list, and any other token with that of the query
    // around it. The callers below first make sure that there is an enclosing query.
    if (!Token) return nullptr;
    const TBVXExprToken* query = Token->Kind == K::tkQuery ? Token : Token->FindEnclosingQuery();
    return ItemAt(FromList(query), kFirstItem);
}

// Counts the bytes of the string, so a character stored in several bytes counts several times.
int32_t TextLengthOf(const std::string& S) {
    return static_cast<int32_t>(S.size());
}

// One place in the text to rename: the 1-based position and the qualified
// old and new texts written there.
struct RenameSpot {
    int32_t Position;
    // Written with the qualifiers the token carries, so that it can be compared with the text as
    // one piece.
    std::string Old;
    std::string New;
};

// Collects the spots of Tree's tokens of Kind named OldName (children first)
// and, when Rename, gives them NewName.
void CollectRenames(TBVXExprToken* Token, TokenKind Kind, const std::string& OldName,
                    const std::string& NewName, bool Rename, std::vector<RenameSpot>& Spots) {
    if (!Token) return;
    CollectRenames(Token->Left, Kind, OldName, NewName, Rename, Spots);
    CollectRenames(Token->Right, Kind, OldName, NewName, Rename, Spots);
    for (int32_t i = 0; i < Token->Count; ++i)
        CollectRenames(Token->Items[static_cast<size_t>(i)], Kind, OldName, NewName, Rename, Spots);
    // The whole subtree has been visited by now, so a token that does not match still had its
    // children searched.
    if (Token->Kind != Kind || !SameTextCI(Token->Name, OldName)) return;
    if (Rename) Token->Name = NewName;
    // The spot takes OldName rather than the token's Name, which may already hold the new one.
    RenameSpot spot{Token->Position, OldName, NewName};
    // Qualifiers go in front of both texts, the table first and then the database: renaming id to
    // key in sales.orders.id gives the spot sales.orders.id and sales.orders.key. The qualifiers
    // themselves stay as they are.
    if (!Token->QualifierName.empty()) {
        spot.Old = Token->QualifierName + "." + spot.Old;
        spot.New = Token->QualifierName + "." + spot.New;
    }
    if (!Token->DatabaseName.empty()) {
        spot.Old = Token->DatabaseName + "." + spot.Old;
        spot.New = Token->DatabaseName + "." + spot.New;
    }
    Spots.push_back(std::move(spot));
}

}  // namespace

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------

const TBVXCompiledExpr::ClassRef& TBVXCompiledExpr::ClassType() {
    // Built on the first call and shared by all later ones; initialising a function-local static
    // is thread-safe in C++.
    static const ClassRef ref("TBVXCompiledExpr", nullptr,
                              platform::MakeFactory<TBVXCompiledExpr, TBVXCompiledExpr>());
    return ref;
}

TBVXCompiledExpr::TBVXCompiledExpr() = default;

TBVXCompiledExpr::~TBVXCompiledExpr() {
    try {
        // Virtual calls made while this destructor runs reach this class and no further, so the
        // ReleaseToken used here is the empty one below. An owner whose override must see the
        // tokens calls ClearTree from its own destructor, while its part of the object still
        // exists.
        TBVXCompiledExpr::ClearTree();
    } catch (...) {
        // Nothing leaves a destructor.
    }
}

// ---------------------------------------------------------------------------
// Inherited operations
// ---------------------------------------------------------------------------

void TBVXCompiledExpr::RaiseError(const std::string& Message, int32_t Line, int32_t Column) {
    std::string description;
    GetDescription(description);
    // The overrides are applied before the message is put together, so the position in the message
    // and the one passed beside it agree.
    const int32_t line = GetErrorLine(Line);
    const int32_t column = GetErrorColumn(Column);
    RaiseErrorWithPosition(TBVXErrorMessage::CompileError, line, column,
                           {description, std::to_string(line), std::to_string(column), Message});
}

void TBVXCompiledExpr::SetTree(TBVXExprToken* Root) {
    // Read before the old tree goes: Root may lie inside it.
    std::string parentText = Root && Root->Parent ? Root->Parent->Text : std::string();
    TBVXExpr::SetTree(Root);
    // From here on Root is only tested for nil, not read: it may have gone with the old tree.
    if (Root) {
        Text = std::move(parentText);
        TextLength = TextLengthOf(Text);
        // Set directly and not through SetCompiled, which would clear the tree just copied and
        // parse Text instead. Validate and AfterCompile therefore do not run for a tree set this
        // way.
        Compiled = true;
    } else {
        Text.clear();
        TextLength = 0;
        Compiled = false;
    }
}

int32_t TBVXCompiledExpr::MemorySize() {
    return TBVXExpr::MemorySize() + TextLengthOf(Text);
}

// Children come before their parent, so a parent's ReleaseToken still finds its subtree in place.
// This walk only gives up bindings; the tokens themselves are freed afterwards by the inherited
// ClearTree.
void TBVXCompiledExpr::ReleaseTokens(TBVXExprToken* Token) {
    if (!Token) return;
    ReleaseTokens(Token->Left);
    ReleaseTokens(Token->Right);
    for (int32_t i = 0; i < Token->Count; ++i) ReleaseTokens(Token->Items[static_cast<size_t>(i)]);
    ReleaseToken(Token);
}

void TBVXCompiledExpr::ClearTree() {
    if (OwnsTree() && Tree) {
        // The tree is freed even when an owner's ReleaseToken raises.
        try {
            ReleaseTokens(Tree);
        } catch (...) {
            TBVXExpr::ClearTree();
            throw;
        }
    }
    TBVXExpr::ClearTree();
}

void TBVXCompiledExpr::Assign(TBVXExpr& Source) {
    TBVXExpr::Assign(Source);
    // Copied after the inherited call, so the source's values replace whatever that call left in
    // these fields. The error position, StatementTerminator and EstimateCosts are not copied here.
    if (auto* other = dynamic_cast<TBVXCompiledExpr*>(&Source)) {
        Compiled = other->Compiled;
        Text = other->Text;
        TextLength = other->TextLength;
    }
}

bool TBVXCompiledExpr::Equals(TBVXExpr& Other) {
    auto* other = dynamic_cast<TBVXCompiledExpr*>(&Other);
    // Unless both are compiled, the trees say nothing (two uncompiled ones
    // have no tree at all): the texts decide.
    if (other && !(Compiled && other->Compiled)) {
        // The test of Tree keeps two missing trees from passing as equal; in that case the texts
        // are compared.
        if (TBVXExpr::Equals(Other) && Tree) return true;
        return SameTextCI(Text, other->Text);
    }
    return TBVXExpr::Equals(Other);
}

void TBVXCompiledExpr::SaveToStream(TBVXMemoryStream& Stream) {
    Stream.WriteString(Text);
}

void TBVXCompiledExpr::LoadFromStream(TBVXMemoryStream& Stream) {
    std::string loaded;
    Stream.ReadString(loaded);
    // The same text keeps the compiled tree, which saves a new parse. The comparison is exact, so
    // a change of letter case alone drops the tree.
    if (loaded == Text) return;
    Text = std::move(loaded);
    TextLength = TextLengthOf(Text);
    // Calls Uncompile and not the virtual Invalidate, so an owner's override of Invalidate is not
    // told of a loaded text.
    Uncompile();
}

// ---------------------------------------------------------------------------
// Hooks: the answers of a free-standing expression
// ---------------------------------------------------------------------------

TBVXExprToken* TBVXCompiledExpr::Parse() {
    // With a nil answer SetCompiled skips Validate and AfterCompile but still sets Compiled, so
    // Compiled true does not promise a tree. That is why Optimize and PrepareFilter test both.
    return nullptr;
}

void TBVXCompiledExpr::Validate() {}

void TBVXCompiledExpr::GetDefaultDatabaseName(const TBVXExprToken* Token, std::string& Name) {
    Name.clear();
    // Narrower than the schema and table defaults below: only a column reference gets a database
    // here, and other tokens get an empty name.
    if (!Token || Token->Kind != K::tkColumnReference || !Token->FindEnclosingQuery()) return;
    if (const TBVXExprToken* table = FirstFromTable(Token)) Name = table->DatabaseName;
}

void TBVXCompiledExpr::GetDefaultSchemaName(const TBVXExprToken* Token, std::string& Name) {
    Name.clear();
    if (!Token || !Token->FindEnclosingQuery()) return;
    if (const TBVXExprToken* table = FirstFromTable(Token)) Name = table->QualifierName;
}

void TBVXCompiledExpr::GetDefaultTableName(const TBVXExprToken* Token, std::string& Name) {
    Name.clear();
    if (!Token || !Token->FindEnclosingQuery()) return;
    if (const TBVXExprToken* table = FirstFromTable(Token)) Name = table->Name;
}

void TBVXCompiledExpr::EnterDatabase(TBVXExprToken*) {}
void TBVXCompiledExpr::LeaveDatabase(TBVXExprToken*) {}
void TBVXCompiledExpr::ExpandSelectAll(TBVXExprToken*, TBVXExprToken*, TBVXExprToken*, int32_t&) {}
void TBVXCompiledExpr::ExpandColumnNames(TBVXExprToken*, TBVXExprToken*) {}
void TBVXCompiledExpr::EnterObjectDatabase(TBVXExprToken*) {}
void TBVXCompiledExpr::LeaveObjectDatabase(TBVXExprToken*) {}

TBVXExprToken* TBVXCompiledExpr::FindFunctionParams(const std::string&, int32_t) {
    return nullptr;
}

TBVXExprToken* TBVXCompiledExpr::FindProcedureParams(const std::string&, int32_t) {
    return nullptr;
}

bool TBVXCompiledExpr::IsColumnOfTable(const TBVXExprToken*, const TBVXExprToken*) {
    return false;
}

void TBVXCompiledExpr::BindToken(TBVXExprToken*, TokenKind) {}
void TBVXCompiledExpr::ReleaseToken(TBVXExprToken*) {}

bool TBVXCompiledExpr::HasTextIndex(const TBVXExprToken*) {
    return false;
}

void TBVXCompiledExpr::BindRowReference(TBVXExprToken* Token) {
    if (Token) Token->Code = 0;
}

void TBVXCompiledExpr::NoticeTableReference(TBVXExprToken*) {}
void TBVXCompiledExpr::NoticeColumnReference(TBVXExprToken*) {}
void TBVXCompiledExpr::NoticeFunctionCall(TBVXExprToken*) {}
void TBVXCompiledExpr::NoticeProcedureCall(TBVXExprToken*) {}

int32_t TBVXCompiledExpr::GetRowSize() {
    return 0;
}

int32_t TBVXCompiledExpr::GetRowCount() {
    return 0;
}

void TBVXCompiledExpr::GetTableName(std::string& Name) {
    Name.clear();
}

void TBVXCompiledExpr::OptimizeCondition(TBVXExprToken* Token, bool) {
    if (!Token) return;
    Token->EstimatedRows = 0;
    Token->EstimatedCost = 0;
    Token->ScanName.clear();
    Token->HintColumn.clear();
}

void TBVXCompiledExpr::Invalidate() {
    Uncompile();
}

void TBVXCompiledExpr::AfterCompile() {}
void TBVXCompiledExpr::AfterUncompile() {}

void TBVXCompiledExpr::BuildText(const TBVXExprToken*, bool, bool, bool, std::string& AText) {
    AText.clear();
}

void TBVXCompiledExpr::Optimize() {
    if (!Compiled || !Tree) return;
    // The estimates must exist before the chains are reordered, because the cheapest condition is
    // chosen by them.
    AnalyzeCondition(Tree);
    // Moved conditions sit under other ANDs now: their combined scans change.
    if (ReorderAndChain(Tree)) AnalyzeCondition(Tree);
    // Comes last, so that it compares costs in the final order of the conditions.
    ApplyRowScanCosts(Tree);
}

void TBVXCompiledExpr::ReleaseBindings() {}

// ---------------------------------------------------------------------------
// Text and the compile road
// ---------------------------------------------------------------------------

void TBVXCompiledExpr::SetText(const std::string& NewText) {
    if (NewText == Text) return;
    Text = NewText;
    TextLength = TextLengthOf(Text);
    // Text and TextLength are already the new ones here, so an override of Invalidate sees the
    // changed expression.
    Invalidate();
}

void TBVXCompiledExpr::SetCompiled(bool Flag) {
    // The hooks called below, from ReleaseToken to AfterCompile, may come back here through
    // Compile or Uncompile; such a call must not touch the tree being built or freed.
    if (Compiling) return;
    // Resets Compiling on every way out, exceptions included. If a failed compile left it set,
    // each later call would return at once and the expression could not be compiled again.
    struct CompilingGuard {
        bool& Flag;
        explicit CompilingGuard(bool& F) : Flag(F) { Flag = true; }
        ~CompilingGuard() { Flag = false; }
    } guard(Compiling);

    // Compile on a compiled expression costs nothing, but it also does not refresh the tree: a new
    // parse needs Uncompile first.
    if (Flag == Compiled) return;
    ClearTree();
    if (Flag) {
        try {
            // Stored in Tree before validation, so that Validate works on it and the handler below
            // can free it through ClearTree.
            Tree = Parse();
            if (Tree) {
                Validate();
                AfterCompile();
            }
        } catch (...) {
            // The partial or rejected tree goes, every token released.
            ClearTree();
            throw;
        }
    } else {
        AfterUncompile();
    }
    // Changes only after every step has succeeded, so a failed compile leaves it false.
    // AfterCompile still sees false, and Optimize, PrepareFilter and MarkOuterReferences do
    // nothing when called from there; AfterUncompile likewise still sees true.
    Compiled = Flag;
}

void TBVXCompiledExpr::Compile() {
    SetCompiled(true);
}

void TBVXCompiledExpr::Uncompile() {
    SetCompiled(false);
}

int32_t TBVXCompiledExpr::GetErrorLine(int32_t Line) const {
    return ErrorLine != 0 ? ErrorLine : Line;
}

int32_t TBVXCompiledExpr::GetErrorColumn(int32_t Column) const {
    return ErrorColumn != 0 ? ErrorColumn : Column;
}

void TBVXCompiledExpr::GetFormattedText(std::string& AText) {
    // Nil stands for the whole tree; the two true flags ask for the plan layout and for parameter
    // values written as literals.
    BuildText(nullptr, true, EstimateCosts, true, AText);
}

// ---------------------------------------------------------------------------
// Renaming
// ---------------------------------------------------------------------------

// The validator copies and moves names (simple CASE operands, decomposed
// aggregates, reordered conditions), so the validated tree may hold one
// source position several times or out of text order. The text is therefore
// rewritten from the positions of a fresh parse of the text, each position
// once, from the end of the text backwards, and only where the text there
// really is the old name; the compiled tree gets the new names in place.
void TBVXCompiledExpr::RenameReferences(TokenKind Kind, const std::string& OldName,
                                        const std::string& NewName) {
    // A text that does not compile raises here, before any name has changed.
    Compile();
    std::vector<RenameSpot> spots;
    CollectRenames(Tree, Kind, OldName, NewName, true, spots);

    // A compiled text parses again; an owner without a parser leaves the
    // positions of the compiled tree.
    TBVXExprToken* parsed = nullptr;
    if (!Text.empty()) parsed = Parse();
    if (parsed) {
        // The positions of the fresh parse replace those of the compiled tree, whose names are
        // already changed.
        spots.clear();
        try {
            CollectRenames(parsed, Kind, OldName, NewName, false, spots);
        } catch (...) {
            FreeExprTree(parsed);
            throw;
        }
        // This tree was never stored in Tree nor validated, so it is freed directly, without
        // ReleaseToken.
        FreeExprTree(parsed);
    }

    // Going backwards keeps the remaining positions valid. Renaming id to key_no in "id = 1 OR id
    // = 2" has spots at 1 and 11: with 11 replaced first, 1 still holds, while the other order
    // would move the second name to 15.
    std::sort(spots.begin(), spots.end(),
              [](const RenameSpot& A, const RenameSpot& B) { return A.Position > B.Position; });
    // Zero is no valid position, so the first spot is never taken for a repeat. After the sort
    // equal positions are neighbours, and remembering one is enough.
    int32_t last = 0;
    for (const RenameSpot& spot : spots) {
        if (spot.Position < 1 || spot.Position == last) continue;
        last = spot.Position;
        const size_t start = static_cast<size_t>(spot.Position - 1);
        // An old name that would run past the end of the text cannot stand there; the spot is
        // skipped.
        if (start + spot.Old.size() > Text.size()) continue;
        if (!SameTextCI(std::string_view(Text).substr(start, spot.Old.size()), spot.Old)) continue;
        Text = ReplaceRange(Text, spot.Old, spot.Position, spot.New);
    }
    // Text was assigned directly because SetText would call Invalidate and drop the tree that has
    // just received the new names.
    TextLength = TextLengthOf(Text);
}

// ---------------------------------------------------------------------------
// Filter preparation
// ---------------------------------------------------------------------------

void TBVXCompiledExpr::PrepareFilterToken(TBVXExprToken* Token, bool CaseInsensitive,
                                          bool NoPartialCompare) {
    if (!Token) return;
    switch (Token->Kind) {
        case K::tkBinaryOperator: {
            const bool leftColumn = HasColumnReference(Token->Left);
            const bool rightColumn = HasColumnReference(Token->Right);
            // AND, OR and arithmetic are only walked through, as are comparisons with columns on
            // both sides or on neither. Past this point exactly one side holds a column.
            if (!IsComparisonOperatorCode(Token->Code) || leftColumn == rightColumn) {
                PrepareFilterToken(Token->Left, CaseInsensitive, NoPartialCompare);
                PrepareFilterToken(Token->Right, CaseInsensitive, NoPartialCompare);
                return;
            }
            // Puts the column on the left and turns the operator to match, so 5 < Age becomes Age
            // > 5. The operands are read only afterwards, since they have changed places.
            if (rightColumn) Token->ReverseComparison();
            TBVXExprToken* column = Token->Left;
            TBVXExprToken* constant = Token->Right;
            const bool equality = Token->Code == CodeByte(OperatorCode::opEqual) ||
                                  Token->Code == CodeByte(OperatorCode::opNotEqual);
            // Only = and <> against a character constant go further; a comparison such as Age > 5
            // is finished once its column stands on the left.
            if (!column || !constant || constant->Kind != K::tkConstant || !equality ||
                constant->DataType != static_cast<int32_t>(DATATYPE_CHAR))
                return;
            // Only ever asked of a column that is not case-insensitive yet, so a false argument
            // does not take the property away from one that has it.
            if (!column->IsCaseInsensitive()) column->SetCaseInsensitive(CaseInsensitive);
            // A comparison that already has a partial length keeps it and its constant.
            if (Token->PartialLength != 0 || NoPartialCompare ||
                !IsPrefixPattern(constant->Text, '*', '\0'))
                return;
            std::string prefix = constant->Text;
            const int32_t n = StripPrefixPattern(prefix, '*', '\0');
            // For Name = 'Sm*' n is 2: the comparison gets PartialLength 2 and the constant
            // becomes 'Sm'.
            if (n > 0) {
                Token->PartialLength = n;
                constant->Text = prefix.substr(0, static_cast<size_t>(n));
                return;
            }
            // A lone "*" matches every value: = becomes IS NOT NULL, and <>,
            // its negation, IS NULL (as NOT (column = '*') would become).
            const bool notEqual = Token->Code == CodeByte(OperatorCode::opNotEqual);
            // Both operands are detached before they are added as items, so that neither hangs in
            // the tree twice; until then only the local pointers hold them.
            Token->SetLeft(nullptr);
            Token->SetRight(nullptr);
            Token->Kind = K::tkExtendedOperator;
            Token->Code = CodeByte(notEqual ? OperatorCode::opIsNull : OperatorCode::opIsNotNull);
            Token->AddItem(column);
            // The constant token is reused as the NULL operand of the predicate, so its character
            // type, length and collation must go.
            constant->DataType = 0;
            constant->SubType = 0;
            constant->Length = 0;
            constant->Scale = 0;
            constant->Collation = 0;
            constant->Text = "NULL";
            Token->AddItem(constant);
            return;
        }
        case K::tkExtendedOperator: {
            // The tested value takes the case setting here, because the comparison branch above
            // does not see predicates.
            TBVXExprToken* first = ItemAt(Token, kPredicateValue);
            if (first && !first->IsCaseInsensitive()) first->SetCaseInsensitive(CaseInsensitive);
            for (int32_t i = 0; i < Token->Count; ++i)
                PrepareFilterToken(Token->Items[static_cast<size_t>(i)], CaseInsensitive,
                                   NoPartialCompare);
            return;
        }
        case K::tkFunctionCall:
        case K::tkRowValue:
            for (int32_t i = 0; i < Token->Count; ++i)
                PrepareFilterToken(Token->Items[static_cast<size_t>(i)], CaseInsensitive,
                                   NoPartialCompare);
            return;
        case K::tkUnaryOperator:
            PrepareFilterToken(Token->Left, CaseInsensitive, NoPartialCompare);
            return;
        // Constants and column references need nothing. A query token ends here too, so conditions
        // inside a subquery stay as they were written.
        default:
            return;
    }
}

void TBVXCompiledExpr::PrepareFilter(bool CaseInsensitive, bool NoPartialCompare) {
    if (!Compiled || !Tree) return;
    PrepareFilterToken(Tree, CaseInsensitive, NoPartialCompare);
    // Runs after the patterns are rewritten, so a NOT above a lone "*" meets the finished IS NULL
    // or IS NOT NULL. The returned root may be another token than before, for instance when the
    // top was a NOT, so its Parent is cleared before it becomes Tree. Text does not change:
    // compiling it anew gives the unprepared tree.
    TBVXExprToken* root = EliminateNot(Tree, false);
    if (root) root->Parent = nullptr;
    Tree = root;
}

// ---------------------------------------------------------------------------
// Outer references
// ---------------------------------------------------------------------------

void TBVXCompiledExpr::MarkOuterToken(TBVXExprToken* Token, TBVXExprToken* TableReference) {
    if (!Token) return;
    switch (Token->Kind) {
        case K::tkColumnReference:
            // Marked only when both tables are known and differ; an unbound column stays an
            // ordinary reference.
            if (Token->Reference && TableReference && Token->Reference != TableReference)
                Token->Kind = K::tkOtherTableColumnReference;
            return;
        case K::tkOtherTableColumnReference:
            // The exact opposite of the test above, so the marks can be set again for another
            // table: a column of table A, marked while B was the reference, becomes ordinary again
            // when A is passed. A nil TableReference unmarks the column references it reaches.
            if (!(Token->Reference && TableReference && Token->Reference != TableReference))
                Token->Kind = K::tkColumnReference;
            return;
        case K::tkBinaryOperator:
            MarkOuterToken(Token->Left, TableReference);
            MarkOuterToken(Token->Right, TableReference);
            return;
        case K::tkUnaryOperator:
            MarkOuterToken(Token->Left, TableReference);
            return;
        case K::tkExtendedOperator:
        case K::tkFunctionCall:
        case K::tkRowValue:
            for (int32_t i = 0; i < Token->Count; ++i)
                MarkOuterToken(Token->Items[static_cast<size_t>(i)], TableReference);
            return;
        // Queries are not entered, so references inside a subquery keep their kind.
        default:
            return;
    }
}

void TBVXCompiledExpr::MarkOuterReferences(TBVXExprToken* TableReference) {
    if (!Compiled) return;
    MarkOuterToken(Tree, TableReference);
}

}  // namespace dbengine
