// A provider's fall-backs: a small scan of a statement's text for its table
// and its ORDER BY, and selections from a dataset's definitions and fields.
#include "platform/data/provider.h"

#include <cctype>
#include <string>
#include <vector>

#include "platform/system/sysutils.h"

namespace platform {

namespace {

// One piece of a statement: a word, a quoted name, a number, a string
// literal or a single character, with the parenthesis depth it stands at.
struct TToken {
    enum class TKind : uint8_t { Word, Quoted, Number, Literal, Symbol };
    TKind Kind = TKind::Symbol;
    std::string Text;
    // Both parentheses of a pair carry the depth outside them: in "f(a)" the depths are 0, 0, 1,
    // 0.
    int32_t Depth = 0;

    // A quoted name never matches a keyword, so a column written "ORDER" in quotes cannot be taken
    // for the start of a clause.
    bool Is(const char* keyword) const { return Kind == TKind::Word && SameText(Text, keyword); }
    bool IsSymbol(char c) const {
        return Kind == TKind::Symbol && Text.size() == 1 && Text[0] == c;
    }
    // Keywords are words too and pass this test; callers must rule them out where one could
    // follow.
    bool IsName() const { return Kind == TKind::Word || Kind == TKind::Quoted; }
};

bool WordChar(char c) {
    // The cast matters because isalnum is undefined for negative char values. Bytes from 0x80 up
    // count as word characters, which keeps a UTF-8 name in one token.
    const auto u = static_cast<unsigned char>(c);
    return std::isalnum(u) || c == '_' || c == '$' || u >= 0x80;
}

// The statement's tokens; comments ("--" to the line end, "/* */") and
// blanks are dropped. An unclosed quote or comment runs to the end.
std::vector<TToken> Tokenize(const std::string& sql) {
    std::vector<TToken> tokens;
    int32_t depth = 0;
    size_t i = 0;
    const size_t n = sql.size();
    // Text up to the closing Quote, a doubled Quote standing for one.
    const auto quoted = [&](char quote) {
        std::string text;
        // The caller stands on the opening quote; on return i is past the closing one, so the
        // branches that call this do not advance i themselves.
        ++i;
        while (i < n) {
            if (sql[i] == quote) {
                // 'it''s' yields it's: the pair adds one quote and the scan goes on.
                if (quote != ']' && i + 1 < n && sql[i + 1] == quote) {
                    text += quote;
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            text += sql[i++];
        }
        return text;
    };
    while (i < n) {
        const char c = sql[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            while (i < n && sql[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            const size_t end = sql.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '\'') {
            tokens.push_back({TToken::TKind::Literal, quoted('\''), depth});
        } else if (c == '"') {
            tokens.push_back({TToken::TKind::Quoted, quoted('"'), depth});
        } else if (c == '[') {
            tokens.push_back({TToken::TKind::Quoted, quoted(']'), depth});
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            const size_t start = i;
            // Dots are included, so 1.5 is one token. This branch must come before the word
            // branch, which accepts digits as well.
            while (i < n && (std::isdigit(static_cast<unsigned char>(sql[i])) || sql[i] == '.'))
                ++i;
            tokens.push_back({TToken::TKind::Number, sql.substr(start, i - start), depth});
        } else if (WordChar(c)) {
            const size_t start = i;
            while (i < n && WordChar(sql[i])) ++i;
            tokens.push_back({TToken::TKind::Word, sql.substr(start, i - start), depth});
        } else {
            // A stray ")" must not take the depth below 0, or the later searches for depth 0 would
            // miss the outermost clauses.
            if (c == ')' && depth > 0) --depth;
            tokens.push_back({TToken::TKind::Symbol, std::string(1, c), depth});
            if (c == '(') ++depth;
            ++i;
        }
    }
    return tokens;
}

// A dotted name starting at tokens[at]; At moves past it. Empty when no
// name stands there.
std::string ReadName(const std::vector<TToken>& tokens, size_t& at,
                     std::string* lastPart = nullptr) {
    std::string name;
    while (at < tokens.size() && tokens[at].IsName()) {
        name += tokens[at].Text;
        if (lastPart) *lastPart = tokens[at].Text;
        ++at;
        // A dot is taken only when a name follows it. "dbo.orders" gives the whole name, with
        // "orders" as the last part; for "orders." the position stays on the dot.
        if (at + 1 < tokens.size() && tokens[at].IsSymbol('.') && tokens[at + 1].IsName()) {
            name += '.';
            ++at;
            continue;
        }
        break;
    }
    return name;
}

// Serves two checks: a join word must not be skipped as a table's alias, and one standing after
// the table means a second table.
bool IsJoinWord(const TToken& token) {
    for (const char* word : {"JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "OUTER"})
        if (token.Is(word)) return true;
    return false;
}

}  // namespace

std::string GetTableNameFromSQL(const std::string& sql) {
    const std::vector<TToken> tokens = Tokenize(sql);
    if (tokens.empty()) return std::string();
    size_t at = 1;
    if (tokens[0].Is("UPDATE")) return ReadName(tokens, at);
    if (tokens[0].Is("INSERT") || tokens[0].Is("DELETE")) {
        // The INTO or FROM is optional here, so "DELETE orders" gives "orders" as well.
        if (at < tokens.size() && (tokens[at].Is("INTO") || tokens[at].Is("FROM"))) ++at;
        return ReadName(tokens, at);
    }
    if (!tokens[0].Is("SELECT")) return std::string();
    while (at < tokens.size() && !(tokens[at].Depth == 0 && tokens[at].Is("FROM"))) ++at;
    // Only a FROM at depth 0 counts, so the one in "EXTRACT(YEAR FROM d)" is passed over. A SELECT
    // without its own FROM ends here.
    if (at == tokens.size()) return std::string();
    ++at;
    const std::string name = ReadName(tokens, at);
    // A derived table starts with "(", which is no name, so ReadName returns an empty text.
    if (name.empty()) return std::string();
    // An alias may follow; then a second table or a join makes it no single
    // table's.
    if (at < tokens.size() && tokens[at].Is("AS")) ++at;
    // In "FROM orders o, items" the alias o is stepped over so that the comma behind it is seen.
    // The clause words are excluded because they would pass as names.
    if (at < tokens.size() && tokens[at].IsName() && !IsJoinWord(tokens[at]) &&
        !tokens[at].Is("WHERE") && !tokens[at].Is("GROUP") && !tokens[at].Is("ORDER") &&
        !tokens[at].Is("HAVING") && !tokens[at].Is("UNION"))
        ++at;
    if (at < tokens.size() && (tokens[at].IsSymbol(',') || IsJoinWord(tokens[at])))
        return std::string();
    return name;
}

std::unique_ptr<TIndexDef> GetIndexForOrderBy(const std::string& sql, const TDataSet& dataSet) {
    const std::vector<TToken> tokens = Tokenize(sql);
    // The last ORDER BY of the outermost level.
    size_t at = tokens.size();
    // Depth 0 leaves out the ORDER BY of a subquery or of an OVER clause in parentheses.
    for (size_t i = 0; i + 1 < tokens.size(); ++i)
        if (tokens[i].Depth == 0 && tokens[i].Is("ORDER") && tokens[i + 1].Is("BY")) at = i + 2;
    // Also covers a text that ends right after BY.
    if (at >= tokens.size()) return nullptr;
    std::string fields;
    std::string descFields;
    while (true) {
        std::string name;
        if (at < tokens.size() && tokens[at].Kind == TToken::TKind::Number) {
            // "ORDER BY 2" takes Fields()[1]. A number such as 1.5 is no integer, becomes 0 and is
            // refused by the range check.
            const int32_t position = StrToIntDef(tokens[at].Text, 0);
            if (position < 1 || position > dataSet.FieldCount()) return nullptr;
            name = dataSet.Fields()[position - 1]->FieldName();
            ++at;
        } else {
            std::string last;
            // For "o.Total" only "Total" is looked up; the qualifier is not compared with any
            // table.
            if (ReadName(tokens, at, &last).empty()) return nullptr;
            const TField* field = dataSet.FindField(last);
            if (!field) return nullptr;
            name = field->FieldName();
        }
        // The collation stands before the direction, so it must be stepped over first; it leaves
        // no trace in the definition.
        if (at + 1 < tokens.size() && tokens[at].Is("COLLATE") && tokens[at + 1].IsName()) at += 2;
        bool descending = false;
        if (at < tokens.size() && (tokens[at].Is("DESC") || tokens[at].Is("DESCENDING"))) {
            descending = true;
            ++at;
        } else if (at < tokens.size() && (tokens[at].Is("ASC") || tokens[at].Is("ASCENDING"))) {
            ++at;
        }
        // "ORDER BY a, b DESC" ends with "a;b" in fields and "b" in descFields.
        if (!fields.empty()) fields += ';';
        fields += name;
        if (descending) {
            if (!descFields.empty()) descFields += ';';
            descFields += name;
        }
        if (at < tokens.size() && tokens[at].IsSymbol(',')) {
            ++at;
            continue;
        }
        // The list ends at the text's end or at a closing ";"; anything
        // else is more than field names.
        if (at < tokens.size() && !tokens[at].IsSymbol(';')) return nullptr;
        break;
    }
    auto def = std::make_unique<TIndexDef>(nullptr);
    def->SetFields(fields);
    def->SetDescFields(descFields);
    return def;
}

std::unique_ptr<TIndexDefs> GetIndexDefs(const TIndexDefs& source,
                                         const TIndexOptions& indexTypes) {
    auto result = std::make_unique<TIndexDefs>();
    for (int32_t i = 0; i < source.Count(); ++i) {
        const TIndexDef* def = source.Items(i);
        // The product is the intersection of the two sets. A definition without options is
        // therefore copied only when no types are asked for, and one matching several types is
        // copied once.
        if (!indexTypes.Empty() && (indexTypes * def->Options()).Empty()) continue;
        result->AddIndexDef()->Assign(def);
    }
    return result;
}

std::string GetKeyFields(const TDataSet& dataSet) {
    std::string keys;
    for (int32_t i = 0; i < dataSet.FieldCount(); ++i) {
        const TField* field = dataSet.Fields()[i];
        if (!field->ProviderFlags().Contains(TProviderFlag::pfInKey)) continue;
        // The separator goes before every name but the first, so none trails. The names keep the
        // order of the dataset's fields.
        if (!keys.empty()) keys += ';';
        keys += field->FieldName();
    }
    return keys;
}

}  // namespace platform
