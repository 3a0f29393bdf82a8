// Compact S-expression text of token trees and the builder that reads it
// back, shared by the SQL compiler's tests.
#include "dbengine/sql/tests/tree_dump.h"

#include <cctype>
#include <memory>
#include <vector>

#include "platform/system/object.h"

namespace dbengine {
namespace tree_dump {
namespace {

// Turns expression trees into one-line text and rebuilds trees from that text. DumpTree lets the
// recursive Dump append to a single string, while BuildTree hands the text to a DumpReader, whose
// ReadNode recurses over one shared cursor, FPos. Both directions rely on kKindNames, indexed by
// kind number, and on IsPlainNameChar, so that a name written without quotes can also be read
// without them. Malformed text ends in Fail, which throws, and the nodes built up to then are
// freed as the exception passes upwards.
const char* const kKindNames[] = {
    "None",
    "Array",
    "ArrayReference",
    "ArrayElementReference",
    "AuthorizationName",
    "BackupName",
    "BinaryOperator",
    "Block",
    "BlockSection",
    "Clause",
    nullptr,  // 10 is not produced
    "Collation",
    "Column",
    "ColumnReference",
    "Constant",
    "Constraint",
    "ProceduralStatement",
    "CursorDeclaration",
    "CursorReference",
    "Database",
    "DataType",
    "DynamicParameter",
    "DynamicParameterReference",
    "Statement",
    "ExtendedOperator",
    "File",
    "FunctionCall",
    "Function",
    "Index",
    "Job",
    "Join",
    "OtherTableColumnReference",
    "Migrator",
    "Module",
    "Parameter",
    "ParameterReference",
    "Privilege",
    "Procedure",
    "ProcedureCall",
    "Query",
    "Role",
    "RowColumnReference",
    "RowValue",
    "RowVariable",
    "Script",
    "SelectItem",
    "SelectColumnReference",
    "StatementDeclaration",
    "StatementReference",
    "Store",
    "Table",
    "TableReference",
    "TextFilter",
    "Trigger",
    "UnaryOperator",
    "Updates",
    "User",
    "Variable",
    "VariableReference",
    "View",
    "WordGenerator",
};
// Ties the table's length to MaxTokenKind, so a new kind without a name stops the build. It checks
// the count, not the order: a name in the wrong slot would still compile.
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == MaxTokenKind + 1);

// Takes uint8_t because std::isalnum is undefined for negative values, which a plain char can
// hold. The writer uses it to decide on quotes and the reader to find where a bare name ends, so a
// character added here changes both.
bool IsPlainNameChar(uint8_t c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '*';
}

void AppendNamePart(std::string& Out, const std::string& Part) {
    // An empty part would leave nothing to read, and a bare nil would be read as an absent child,
    // so both go into quotes.
    bool plain = !Part.empty() && Part != "nil";
    for (char c : Part) plain = plain && IsPlainNameChar(static_cast<uint8_t>(c));
    if (plain) {
        Out += Part;
        return;
    }
    Out += '"';
    for (char c : Part) {
        // Doubles an inner quote, so a"b becomes "a""b", which ReadQuoted turns back.
        if (c == '"') Out += '"';
        Out += c;
    }
    Out += '"';
}

// Appends Node and everything below it to Out, attributes first and children last. Numbers equal
// to 0 and empty names are left out.
void Dump(const TBVXExprToken* Node, bool WithPositions, std::string& Out) {
    if (!Node) {
        Out += "nil";
        return;
    }
    Out += '(';
    Out += TokenKindName(Node->Kind);
    if (Node->Code != 0) {
        Out += ':';
        Out += std::to_string(Node->Code);
    }
    // One filled part is enough to write a name. With qualifier T and an empty Name the result is
    // T."", because the last part is written even when empty.
    if (!Node->Name.empty() || !Node->QualifierName.empty() || !Node->DatabaseName.empty()) {
        Out += ' ';
        if (!Node->DatabaseName.empty()) {
            AppendNamePart(Out, Node->DatabaseName);
            Out += '.';
            // The second dot marks the missing qualifier: database db with name t gives db..t,
            // while db.t would be read back with db as the qualifier.
            if (Node->QualifierName.empty()) Out += '.';
        }
        if (!Node->QualifierName.empty()) {
            AppendNamePart(Out, Node->QualifierName);
            Out += '.';
        }
        AppendNamePart(Out, Node->Name);
    }
    // A constant gets its quotes even when its text is empty. Text held by a node of another kind
    // does not appear in the dump.
    if (Node->Kind == TokenKind::tkConstant) {
        Out += " '";
        for (char c : Node->Text) {
            if (c == '\'') Out += '\'';
            Out += c;
        }
        Out += '\'';
    }
    if (Node->SubCode != 0) Out += " sub=" + std::to_string(Node->SubCode);
    if (Node->DataType != 0) Out += " type=" + std::to_string(Node->DataType);
    if (!Node->Alias.empty()) {
        Out += " as=";
        AppendNamePart(Out, Node->Alias);
    }
    if (WithPositions)
        Out += " @" + std::to_string(Node->Line) + ":" + std::to_string(Node->Column);
    // A missing Left is written as nil when Right exists, so that Right keeps the second place. A
    // missing Right is left out.
    if (Node->Left || Node->Right) {
        Out += ' ';
        Dump(Node->Left, WithPositions, Out);
        if (Node->Right) {
            Out += ' ';
            Dump(Node->Right, WithPositions, Out);
        }
    }
    for (int32_t i = 0; i < Node->Count; ++i) {
        Out += ' ';
        Dump(Node->Items[i], WithPositions, Out);
    }
    Out += ')';
}

// Reads a dump from left to right.
class DumpReader {
  public:
    explicit DumpReader(std::string_view Text) : FText(Text) {}

    // Reads one tree and requires that nothing but blanks follows it. The caller owns the result,
    // which is null for the text nil. Extra text frees the root before Fail throws, since nothing
    // else holds it by then.
    TBVXExprToken* ReadTree() {
        TBVXExprToken* root = ReadNode();
        SkipBlanks();
        if (FPos != FText.size()) {
            FreeExprTree(root);
            Fail("text after the tree");
        }
        return root;
    }

  private:
    // Reports FPos as it stands when reading gives up, which can be past the faulty piece: for an
    // unknown kind it is the offset after the name.
    [[noreturn]] void Fail(const std::string& What) const {
        throw platform::Exception("Malformed tree dump at offset " + std::to_string(FPos) + ": " +
                                  What);
    }

    void SkipBlanks() {
        while (FPos < FText.size() && std::isspace(static_cast<uint8_t>(FText[FPos]))) ++FPos;
    }

    // Returns a NUL at the end of the text, so callers can compare the next character without a
    // bounds check of their own.
    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }

    // Accepts Word only as a whole word: nil matches before a blank or a bracket, but not in nil2,
    // which stays a name. On false the cursor has not moved.
    bool SkipWord(std::string_view Word) {
        if (FText.substr(FPos, Word.size()) != Word) return false;
        const size_t end = FPos + Word.size();
        if (end < FText.size() && IsPlainNameChar(static_cast<uint8_t>(FText[end]))) return false;
        FPos = end;
        return true;
    }

    std::string ReadWhile(bool (*Test)(uint8_t)) {
        const size_t start = FPos;
        while (FPos < FText.size() && Test(static_cast<uint8_t>(FText[FPos]))) ++FPos;
        return std::string(FText.substr(start, FPos - start));
    }

    int32_t ReadInteger() {
        const bool negative = Peek() == '-';
        if (negative) ++FPos;
        const std::string digits = ReadWhile([](uint8_t c) { return std::isdigit(c) != 0; });
        // Nine digits reach 999999999 at most, which fits int32_t, so std::stoi cannot overflow.
        if (digits.empty() || digits.size() > 9) Fail("number expected");
        const int32_t n = std::stoi(digits);
        return negative ? -n : n;
    }

    // A quoted text with the quote doubled inside.
    std::string ReadQuoted(char Quote) {
        std::string s;
        ++FPos;
        for (;;) {
            if (FPos >= FText.size()) Fail("unterminated quote");
            const char c = FText[FPos++];
            if (c == Quote) {
                // A quote followed by a second one stands for a single character and reading goes
                // on; otherwise it closes the text. The input 'it''s' yields it's.
                if (Peek() != Quote) return s;
                ++FPos;
            }
            s += c;
        }
    }

    std::string ReadNamePart() {
        if (Peek() == '"') return ReadQuoted('"');
        std::string part = ReadWhile(IsPlainNameChar);
        if (part.empty()) Fail("name expected");
        return part;
    }

    void ReadName(TBVXExprToken& Node) {
        std::vector<std::string> parts{ReadNamePart()};
        while (Peek() == '.') {
            ++FPos;
            if (Peek() == '.') {  // db..name: no qualifier
                parts.emplace_back();
                ++FPos;
            }
            parts.push_back(ReadNamePart());
        }
        // The parts are assigned from the right: b alone is the name, a.b adds a qualifier, and
        // db..t counts as three parts with an empty middle one.
        if (parts.size() > 3) Fail("more than three name parts");
        Node.Name = parts.back();
        if (parts.size() >= 2) Node.QualifierName = parts[parts.size() - 2];
        if (parts.size() == 3) Node.DatabaseName = parts[0];
    }

    TokenKind ReadKind() {
        const std::string name = ReadWhile([](uint8_t c) { return std::isalnum(c) != 0; });
        // The null slot must be tested before the comparison, since a string cannot be compared
        // with a null pointer. A node dumped as Kind10 is therefore refused here.
        for (uint8_t k = 0; k <= MaxTokenKind; ++k)
            if (kKindNames[k] && name == kKindNames[k]) return static_cast<TokenKind>(k);
        Fail("unknown kind " + name);
    }

    TBVXExprToken* ReadNode() {
        SkipBlanks();
        if (SkipWord("nil")) return nullptr;
        if (Peek() != '(') Fail("( or nil expected");
        ++FPos;
        // The node is held by a unique_ptr while its parts are read, because any of the reads
        // below can throw. Its children wait in a separate list until the closing bracket.
        auto node = std::make_unique<TBVXExprToken>();
        std::vector<TBVXExprToken*> children;
        try {
            node->Kind = ReadKind();
            if (Peek() == ':') {
                ++FPos;
                const int32_t code = ReadInteger();
                // Checked before the cast to uint8_t, which would otherwise turn 256 into 0.
                if (code < 0 || code > 255) Fail("code outside 0..255");
                node->Code = static_cast<uint8_t>(code);
            }
            // Attributes and children may come in any order, and a repeated attribute replaces the
            // earlier one. The key tests must precede ReadName, which would take sub as a name and
            // stop at the equals sign.
            for (;;) {
                SkipBlanks();
                const char c = Peek();
                if (c == ')') {
                    ++FPos;
                    break;
                }
                if (c == '\0') Fail(") expected");
                // SkipWord already consumes nil while testing for it, so that branch just records
                // a null child.
                if (c == '(' || SkipWord("nil")) {
                    children.push_back(c == '(' ? ReadNode() : nullptr);
                } else if (c == '\'') {
                    node->Text = ReadQuoted('\'');
                } else if (c == '@') {
                    ++FPos;
                    node->Line = ReadInteger();
                    if (Peek() != ':') Fail(": expected");
                    ++FPos;
                    node->Column = ReadInteger();
                } else if (FText.substr(FPos, 4) == "sub=") {
                    FPos += 4;
                    node->SubCode = ReadInteger();
                } else if (FText.substr(FPos, 5) == "type=") {
                    FPos += 5;
                    node->DataType = ReadInteger();
                } else if (FText.substr(FPos, 3) == "as=") {
                    FPos += 3;
                    node->Alias = ReadNamePart();
                } else {
                    ReadName(*node);
                }
            }
        } catch (...) {
            // The children are not yet attached to the node, so they have to be freed here; the
            // unique_ptr frees the node itself.
            for (TBVXExprToken* child : children) FreeExprTree(child);
            throw;
        }
        const bool operands =
            node->Kind == TokenKind::tkBinaryOperator || node->Kind == TokenKind::tkUnaryOperator;
        size_t first = 0;
        if (operands) {
            if (!children.empty()) node->SetLeft(children[0]);
            if (children.size() > 1) node->SetRight(children[1]);
            // Children after the first two become items. With three children, first is 2 and the
            // third is added as an item; with one, first is 1 and the loop below does nothing.
            first = std::min<size_t>(2, children.size());
        }
        for (size_t i = first; i < children.size(); ++i) node->AddItem(children[i]);
        return node.release();
    }

    std::string_view FText;
    size_t FPos = 0;
};

}  // namespace
}  // namespace tree_dump

std::string TokenKindName(TokenKind Kind) {
    const uint8_t k = static_cast<uint8_t>(Kind);
    // The bounds check must come before the lookup. A number past the table and the empty slot
    // both fall through to the numbered form, such as Kind10.
    if (k <= MaxTokenKind && tree_dump::kKindNames[k]) return tree_dump::kKindNames[k];
    return "Kind" + std::to_string(k);
}

std::string DumpTree(const TBVXExprToken* Tree, bool WithPositions) {
    std::string out;
    tree_dump::Dump(Tree, WithPositions, out);
    return out;
}

TBVXExprToken* BuildTree(std::string_view Dump) {
    return tree_dump::DumpReader(Dump).ReadTree();
}

}  // namespace dbengine
