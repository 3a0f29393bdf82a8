// The evaluator's handlers of the built-in text functions: concatenation,
// parts of a text, case mapping, trimming, searching, repeating and quoting.
#include <algorithm>
#include <cstdint>
#include <string>

#include "dbengine/eval/evaluator.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {
namespace {

using F = SQLFunctionCode;

// The first character of a one-character argument (the trim character, the
// quote). An empty text, possible only through a parameter, reads as NUL.
char FirstCharOf(TBVXValue& Value) {
    // GetAsString hands back a std::string, so the text is held in a local and its first character
    // is copied out before that local ends.
    const std::string text = Value.GetAsString();
    return text.empty() ? '\0' : text[0];
}

// The characters of Text from the 1-based position Start, at most Count.
std::string CopyText(const std::string& Text, int64_t Start, int64_t Count) {
    // These tests come first because the unsigned arithmetic below would wrap for a Start of 0 and
    // substr throws for a position past the end. An empty Text fails for every Start, since even 1
    // exceeds its size of 0.
    if (Count <= 0 || Start < 1 || Start > static_cast<int64_t>(Text.size())) return std::string();
    const size_t from = static_cast<size_t>(Start - 1);
    const size_t available = Text.size() - from;
    // The smaller of Count and the characters left wins, compared as signed 64-bit numbers. For
    // "abcdef" with Start 3 and Count 10, from is 2, available is 4 and the result is "cdef".
    return Text.substr(
        from, static_cast<size_t>(std::min<int64_t>(Count, static_cast<int64_t>(available))));
}

}  // namespace

// Binds each text function code to the member that computes it. A handler gets only the call's
// token: it evaluates the argument tokens itself, which lets it skip some of them, and leaves its
// result in Token->Value.
void TBVXExprEvaluator::InitStringHandlers() {
    using E = TBVXExprEvaluator;
    SetFunctionHandler(F::fcConcat, &E::FunctionConcat);
    SetFunctionHandler(F::fcLeft, &E::FunctionLeft);
    SetFunctionHandler(F::fcRight, &E::FunctionRight);
    SetFunctionHandler(F::fcSubstring, &E::FunctionSubstring);
    SetFunctionHandler(F::fcLength, &E::FunctionLength);
    SetFunctionHandler(F::fcLower, &E::FunctionLower);
    SetFunctionHandler(F::fcUpper, &E::FunctionUpper);
    SetFunctionHandler(F::fcAllTrim, &E::FunctionAllTrim);
    SetFunctionHandler(F::fcLTrim, &E::FunctionLTrim);
    SetFunctionHandler(F::fcRTrim, &E::FunctionRTrim);
    SetFunctionHandler(F::fcPosition, &E::FunctionPosition);
    SetFunctionHandler(F::fcOccurs, &E::FunctionOccurs);
    SetFunctionHandler(F::fcRepeat, &E::FunctionRepeat);
    SetFunctionHandler(F::fcReplace, &E::FunctionReplace);
    SetFunctionHandler(F::fcQuotedStr, &E::FunctionQuotedStr);
    SetFunctionHandler(F::fcCurrentGuid, &E::FunctionCurrentGuid);
}

// Checks the length before handing the text to the value. A text of exactly MaxValueTextLength
// characters is accepted; a longer one is reported by its first 20 characters, so the message
// stays short however long the text is.
void StoreText(TBVXValue& Result, const std::string& Text) {
    if (static_cast<int64_t>(Text.size()) > MaxValueTextLength)
        Result.RaiseRangeError(Text.substr(0, 20) + "...", true);
    Result.SetAsString(Text);
}

// Both arguments are evaluated before either is tested for NULL, so the second is computed even
// when the first is NULL. The joined text goes through StoreText because two texts that each fit
// can exceed the limit together.
void TBVXExprEvaluator::FunctionConcat(TBVXExprToken* Token) {
    TBVXExprToken* a = ItemAt(Token, kFirstArgument);
    TBVXExprToken* b = ItemAt(Token, kSecondArgument);
    Evaluate(a);
    Evaluate(b);
    if (NullCheck(Token, a) || NullCheck(Token, b)) return;
    StoreText(*Token->Value, a->Value->GetAsString() + b->Value->GetAsString());
}

// The count is evaluated only once the text is known not to be NULL. A negative count becomes 0
// and gives an empty text, and a count beyond the length gives the whole text: 5 on 'abc' yields
// 'abc'.
void TBVXExprEvaluator::FunctionLeft(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    TBVXExprToken* n = ItemAt(Token, kSecondArgument);
    Evaluate(n);
    const int32_t count = std::max(n->Value->GetAsInteger(), 0);
    Token->Value->SetAsString(CopyText(s->Value->GetAsString(), 1, count));
}

// Mirrors FunctionLeft, including the skipped count for a NULL text and the negative count raised
// to 0, but takes the characters from the end through RightText.
void TBVXExprEvaluator::FunctionRight(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    TBVXExprToken* n = ItemAt(Token, kSecondArgument);
    Evaluate(n);
    const int32_t count = std::max(n->Value->GetAsInteger(), 0);
    Token->Value->SetAsString(RightText(s->Value->GetAsString(), count));
}

// Without a third argument the text runs to its end; with one, that count replaces the computed
// one. CopyText settles whatever falls outside the text, so no range test is needed here.
void TBVXExprEvaluator::FunctionSubstring(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    TBVXExprToken* p = ItemAt(Token, kSecondArgument);
    Evaluate(p);
    int64_t start = p->Value->GetAsInteger();
    // Only the start moves, the count is not shortened to match: start -2 with count 3 on 'abcdef'
    // gives 'abc'.
    if (start <= 0) start = 1;
    const int64_t length = s->Value->GetLength();
    // In 'abcdef' start 3 leaves 6 - 3 + 1 = 4 characters. A start of 9 makes this -2, which
    // CopyText turns into an empty text.
    int64_t count = length - start + 1;
    if (TBVXExprToken* n = ItemAt(Token, kThirdArgument)) {
        Evaluate(n);
        count = n->Value->GetAsInteger();
    }
    Token->Value->SetAsString(CopyText(s->Value->GetAsString(), start, count));
}

void TBVXExprEvaluator::FunctionLength(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    // LENGTH never gives NULL: a NULL text has no characters in either mode.
    Token->Value->SetAsInteger(s->Value->IsNull() ? 0 : s->Value->GetLength());
}

// The collation comes from the argument's token, not from the result's, so the letters are mapped
// by the rules of the text they belong to. FunctionUpper works the same way.
void TBVXExprEvaluator::FunctionLower(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    Token->Value->SetAsString(
        LowerCaseCollated(static_cast<uint32_t>(s->Collation), s->Value->GetAsString()));
}

void TBVXExprEvaluator::FunctionUpper(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    Token->Value->SetAsString(
        UpperCaseCollated(static_cast<uint32_t>(s->Collation), s->Value->GetAsString()));
}

// TRIM's three forms: the first argument is the trim character (the parser
// supplies the blank for ALLTRIM, LTRIM and RTRIM), the second the text.
void TBVXExprEvaluator::EvaluateTrim(TBVXExprToken* Token,
                                     std::string (*Trim)(std::string_view, char)) {
    // The character comes before the text in the argument list, the reverse of the order in which
    // Trim takes them.
    TBVXExprToken* c = ItemAt(Token, kFirstArgument);
    TBVXExprToken* s = ItemAt(Token, kSecondArgument);
    Evaluate(c);
    Evaluate(s);
    // Only the text is tested for NULL; the trim character goes through FirstCharOf without a test
    // of its own.
    if (NullCheck(Token, s)) return;
    // Trim receives a view of a temporary string. The temporary lives until the end of this
    // statement and Trim returns a string of its own, so the view must not be kept beyond the
    // call.
    Token->Value->SetAsString(Trim(s->Value->GetAsString(), FirstCharOf(*c->Value)));
}

void TBVXExprEvaluator::FunctionAllTrim(TBVXExprToken* Token) {
    EvaluateTrim(Token, TrimChar);
}

void TBVXExprEvaluator::FunctionLTrim(TBVXExprToken* Token) {
    EvaluateTrim(Token, TrimCharLeft);
}

void TBVXExprEvaluator::FunctionRTrim(TBVXExprToken* Token) {
    EvaluateTrim(Token, TrimCharRight);
}

// POSITION and OCCURS never give NULL: a NULL text searched gives 0 and a
// NULL searched-for text reads as the empty text, which is found nowhere.
void TBVXExprEvaluator::FunctionPosition(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    TBVXExprToken* s = ItemAt(Token, kSecondArgument);
    Evaluate(x);
    Evaluate(s);
    // Only the searched text is tested, and by IsNull rather than NullCheck, because the result
    // here is the number 0 and not NULL.
    if (s->Value->IsNull()) {
        Token->Value->SetAsInteger(0);
        return;
    }
    Token->Value->SetAsInteger(TextPos(x->Value->GetAsString(), s->Value->GetAsString()));
}

// Takes its arguments and treats NULL exactly as FunctionPosition does, but counts the matches
// instead of locating one. A change to the NULL rule of one belongs in both.
void TBVXExprEvaluator::FunctionOccurs(TBVXExprToken* Token) {
    TBVXExprToken* x = ItemAt(Token, kFirstArgument);
    TBVXExprToken* s = ItemAt(Token, kSecondArgument);
    Evaluate(x);
    Evaluate(s);
    if (s->Value->IsNull()) {
        Token->Value->SetAsInteger(0);
        return;
    }
    Token->Value->SetAsInteger(CountOccurrences(x->Value->GetAsString(), s->Value->GetAsString()));
}

void TBVXExprEvaluator::FunctionRepeat(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    if (NullCheck(Token, s)) return;
    TBVXExprToken* n = ItemAt(Token, kSecondArgument);
    Evaluate(n);
    const std::string text = s->Value->GetAsString();
    // A negative count becomes 0, which also keeps the product below from turning negative and
    // gives an empty text. The product is taken in 64 bits: 1000 characters times 3000000 is
    // 3000000000, more than a 32-bit integer holds.
    const int32_t count = std::max(n->Value->GetAsInteger(), 0);
    // Refused before the text is built: the result may not fit in memory.
    if (static_cast<int64_t>(text.size()) * count > MaxValueTextLength)
        Token->Value->RaiseRangeError(
            "REPEAT(" + text.substr(0, 20) + " FOR " + std::to_string(count) + ")", true);
    Token->Value->SetAsString(RepeatText(text, count));
}

// A NULL in any of the three arguments decides the result, but only after all three are evaluated.
void TBVXExprEvaluator::FunctionReplace(TBVXExprToken* Token) {
    TBVXExprToken* oldText = ItemAt(Token, kFirstArgument);
    TBVXExprToken* newText = ItemAt(Token, kSecondArgument);
    TBVXExprToken* s = ItemAt(Token, kThirdArgument);
    Evaluate(oldText);
    Evaluate(newText);
    Evaluate(s);
    if (NullCheck(Token, oldText) || NullCheck(Token, newText) || NullCheck(Token, s)) return;
    // The call's arguments arrive as old text, new text, searched text, while ReplaceText takes
    // the searched text first.
    Token->Value->SetAsString(ReplaceText(s->Value->GetAsString(), oldText->Value->GetAsString(),
                                          newText->Value->GetAsString(), false));
}

// The quote is an optional second argument, and an apostrophe serves when ItemAt finds none. A
// given quote is evaluated before the text is tested for NULL, so it is computed even when the
// text is NULL.
void TBVXExprEvaluator::FunctionQuotedStr(TBVXExprToken* Token) {
    TBVXExprToken* s = ItemAt(Token, kFirstArgument);
    Evaluate(s);
    char quote = '\'';
    if (TBVXExprToken* q = ItemAt(Token, kSecondArgument)) {
        Evaluate(q);
        quote = FirstCharOf(*q->Value);
    }
    if (NullCheck(Token, s)) return;
    Token->Value->SetAsString(QuoteText(s->Value->GetAsString(), quote));
}

// Has no arguments to evaluate and no NULL to pass on; each evaluation asks for a new GUID text.
void TBVXExprEvaluator::FunctionCurrentGuid(TBVXExprToken* Token) {
    Token->Value->SetAsString(NewGUIDText());
}

}  // namespace dbengine
