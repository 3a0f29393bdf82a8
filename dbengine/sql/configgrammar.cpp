// CREATE and ALTER of the configuration's objects (databases, users, roles,
// modules, text filters, word generators, migrators, stores, jobs with their
// schedules) and GRANT and REVOKE of privileges and roles.
#include <span>
#include <string>
#include <string_view>

#include "dbengine/foundation/values.h"
#include "dbengine/sql/parser.h"

namespace dbengine {
namespace {

using OT = StatementObjectType;

// The tail parsers below serve CREATE and ALTER alike and read the difference from the statement
// token, so its Code has to be set before a tail runs.
bool IsCreate(const TBVXExprToken* Statement) {
    return Statement->Code == CodeByte(StatementCode::scCreate);
}

// Stands in for clauses that were not written. Clauses are told apart by item position, so a
// branch that skips N of them must add N nils, or everything after them shifts.
void AddNils(TBVXExprToken* Token, int32_t N) {
    for (int32_t i = 0; i < N; ++i) Token->AddItem(nullptr);
}

// Day and month words as the slots store them, in slot order.
constexpr std::string_view kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::string_view kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The place of the current word in Words, or -1.
int32_t FindWord(const TBVXExprParser& P, std::span<const std::string_view> Words) {
    // Nothing is consumed here: the word stays current, and a caller that accepts the index must
    // call NextToken itself.
    for (size_t i = 0; i < Words.size(); ++i)
        if (P.IsKeyword(Words[i])) return static_cast<int32_t>(i);
    return -1;
}

// A slot token filled from a comma-separated list of Words.
TBVXExprToken* ParseSlots(TBVXExprParser& P, std::span<const std::string_view> Words,
                          const char* Duplicate, const char* Missing) {
    // The result has one item per entry of Words whatever the input, so a word is known by its
    // position. With kDays, "Wed, Mon" sets items 0 and 2 and leaves the other five nil. The
    // owning pointer frees the list if an error leaves the function early.
    TBVXExprTokenPtr slots(P.NewClause(0));
    slots->SetItemCount(static_cast<int32_t>(Words.size()));
    do {
        const int32_t i = FindWord(P, Words);
        // i is used as an index straight after this, so the code depends on ErrorInvalid not
        // returning. Since the loop body runs before a comma is looked for, an empty list ends
        // here too.
        if (i < 0) P.ErrorInvalid(Missing);
        if (slots->Items[static_cast<size_t>(i)]) P.ErrorInvalid(Duplicate);
        TBVXExprToken* word = P.NewToken(TokenKind::tkConstant, 0);
        word->Text = std::string(Words[static_cast<size_t>(i)]);
        slots->SetItem(i, word);
        P.NextToken();
    } while (P.SkipChar(','));
    return slots.release();
}

TBVXExprToken* ParseScheduleDays(TBVXExprParser& P) {
    return ParseSlots(P, kDays, "duplicate day specified", "at least one day must be specified");
}

TBVXExprToken* ParseScheduleMonths(TBVXExprParser& P) {
    return ParseSlots(P, kMonths, "duplicate month specified",
                      "at least one month must be specified");
}

// The number is held as text beside the Integer type. An empty Text is allowed and is how
// ParseMonthlyWeekday marks a missing ordinal.
TBVXExprToken* NewIntegerConstant(TBVXExprParser& P, const std::string& Text) {
    TBVXExprToken* constant = P.NewToken(TokenKind::tkConstant, 0);
    constant->SetDataType(static_cast<int32_t>(DATATYPE_INTEGER));
    constant->Text = Text;
    return constant;
}

// MONTHLY ON [ordinal] weekday: an Integer constant 1-5 (empty without the
// ordinal word) carrying the weekday number 1-7 as its item.
TBVXExprToken* ParseMonthlyWeekday(TBVXExprParser& P) {
    // The position plus one is the stored number, so THIRD, at 2, becomes "3" and LAST becomes
    // "5". Reordering these words would change the stored values.
    static constexpr std::string_view kOrdinals[] = {"FIRST", "SECOND", "THIRD", "FOURTH", "LAST"};
    const int32_t ordinal = FindWord(P, kOrdinals);
    TBVXExprTokenPtr constant(
        NewIntegerConstant(P, ordinal < 0 ? std::string() : std::to_string(ordinal + 1)));
    if (ordinal >= 0) P.NextToken();
    const int32_t day = FindWord(P, kDays);
    if (day < 0) P.ErrorInvalid("a day must be specified");
    // Weekdays count from Monday as 1: "SECOND Tue" gives a constant "2" whose item is "2", and a
    // plain "Sun" gives an empty constant whose item is "7".
    constant->AddItem(NewIntegerConstant(P, std::to_string(day + 1)));
    P.NextToken();
    return constant.release();
}

// The schedule words: the schedule token (kJobSchedule), then the slots
// kJobEvery to kJobMonths.
void ParseSchedule(TBVXExprParser& P, TBVXExprToken* Statement) {
    using JS = JobScheduleKind;
    // Each accepted form adds six items: this token, then interval, weekday list, day of month,
    // monthly weekday and month list, with nil for those the form lacks. A new form must keep that
    // count, because ParseJobTail adds the BETWEEN values right after them.
    TBVXExprToken* schedule = P.NewClause(0);
    Statement->AddItem(schedule);
    auto setKind = [schedule](JS Kind) { schedule->SubCode = static_cast<int32_t>(Kind); };
    if (P.IsKeyword("ONCE") || P.IsKeyword("HOURLY") || P.IsKeyword("DAILY")) {
        // The word is tested with IsKeyword and passed only after the kind is set, because a
        // skipped word could no longer be compared.
        setKind(P.IsKeyword("ONCE")     ? JS::jsOnce
                : P.IsKeyword("HOURLY") ? JS::jsHourly
                                        : JS::jsDaily);
        P.NextToken();
        AddNils(Statement, 5);
    } else if (P.SkipKeyword("WEEKLY")) {
        setKind(JS::jsWeekly);
        Statement->AddItem(nullptr);
        P.ExpectKeyword("ON");
        Statement->AddItem(ParseScheduleDays(P));
        AddNils(Statement, 3);
    } else if (P.SkipKeyword("MONTHLY")) {
        setKind(JS::jsMonthly);
        AddNils(Statement, 2);
        P.ExpectKeyword("ON");
        // One of the next two items is set and the other is nil. "ON DAY 15" puts 15 in the day
        // item; "ON FIRST Mon" puts nil there and the weekday constant in the item after it.
        if (P.SkipKeyword("DAY")) {
            Statement->AddItem(P.ParsePrimary(0));
            Statement->AddItem(nullptr);
        } else {
            Statement->AddItem(nullptr);
            Statement->AddItem(ParseMonthlyWeekday(P));
        }
        P.ExpectKeyword("OF");
        Statement->AddItem(ParseScheduleMonths(P));
    } else if (P.SkipKeyword("EVERY")) {
        Statement->AddItem(P.ParsePrimary(0));
        if (P.IsKeyword("MINUTES") || P.IsKeyword("HOURS") || P.IsKeyword("DAYS")) {
            setKind(P.IsKeyword("MINUTES") ? JS::jsEveryMinutes
                    : P.IsKeyword("HOURS") ? JS::jsEveryHours
                                           : JS::jsEveryDays);
            P.NextToken();
            AddNils(Statement, 4);
        } else if (P.SkipKeyword("WEEKS")) {
            setKind(JS::jsEveryWeeks);
            // Weeks are the one unit that needs a weekday list, so this branch adds three nils
            // where the other units add four.
            P.ExpectKeyword("ON");
            Statement->AddItem(ParseScheduleDays(P));
            AddNils(Statement, 3);
        } else {
            P.ErrorExpected("DAYS, WEEKS");
        }
    } else {
        P.ErrorExpected("ONCE, HOURLY, DAILY, WEEKLY, MONTHLY, EVERY");
    }
}

// The routine items of a job name token: the empty parameter list, four
// nils, and the body; BodyText, when given, receives the body's source text.
void ParseJobBody(TBVXExprParser& P, TBVXExprToken* Job, ParsePermissions Flags,
                  std::string* BodyText) {
    Job->AddItem(P.ParseParameterList(Flags | ppNoParameterList));
    AddNils(Job, 4);
    // The mark has to be set right before the body and taken right after it, so that the text
    // covers the body alone. Both calls hang on the same test, which keeps the marks paired when
    // BodyText is null.
    if (BodyText) P.PushTextMark();
    Job->AddItem(P.ParseRoutineBody(Flags));
    if (BodyText) *BodyText = P.PopTextMark();
}

// Names of one kind separated by ",", in a list clause.
TBVXExprToken* ParseNameList(TBVXExprParser& P, TokenKind Kind) {
    TBVXExprTokenPtr list(P.NewClause(0));
    do {
        list->AddItem(P.ParseObjectName(Kind));
    } while (P.SkipChar(','));
    return list.release();
}

// GRANT and REVOKE: the role form when the first word is no privilege word,
// else privileges ON object, then TO (FROM) the grantees.
TBVXExprToken* ParsePrivilegeStatement(TBVXExprParser& P, ParsePermissions Flags, bool Grant) {
    static constexpr std::string_view kPrivileges[] = {"SELECT", "INSERT",  "UPDATE", "DELETE",
                                                       "CREATE", "ALTER",   "DROP",   "MAINTAIN",
                                                       "BACKUP", "RESTORE", "EXECUTE"};
    // Repeats kPrivileges for the error message; a privilege added to one has to be added to the
    // other.
    static constexpr const char* kPrivilegeList =
        "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, MAINTAIN, BACKUP, RESTORE, EXECUTE";
    const std::string_view direction = Grant ? "TO" : "FROM";
    P.NextToken();
    // The choice of form rests on this one word: ALL or one of the eleven privilege words leads to
    // the privilege form, and anything else is read as a role name.
    if (!P.IsKeyword("ALL") && FindWord(P, kPrivileges) < 0) {
        TBVXExprTokenPtr statement(
            P.NewToken(TokenKind::tkStatement,
                       CodeByte(Grant ? StatementCode::scGrantRole : StatementCode::scRevokeRole)));
        statement->AddItem(ParseNameList(P, TokenKind::tkRole));
        P.ExpectKeyword(direction);
        statement->AddItem(ParseNameList(P, TokenKind::tkUser));
        return statement.release();
    }

    TBVXExprTokenPtr statement(P.NewToken(
        TokenKind::tkStatement,
        CodeByte(Grant ? StatementCode::scGrantPrivileges : StatementCode::scRevokePrivileges)));
    TBVXExprToken* privileges = P.NewClause(0);
    statement->AddItem(privileges);
    if (P.IsKeyword("ALL")) {
        // ALL stays a single token of that name and is not spread out into the eleven privileges,
        // so code that reads the list must handle it.
        TBVXExprToken* all = P.NewToken(TokenKind::tkPrivilege, 0);
        all->Name = "ALL";
        privileges->AddItem(all);
        P.NextToken();
        P.ExpectKeyword("PRIVILEGES");
    } else {
        do {
            if (FindWord(P, kPrivileges) < 0) P.ErrorExpected(kPrivilegeList);
            TBVXExprToken* privilege = P.NewToken(TokenKind::tkPrivilege, 0);
            privilege->Name = P.GetTokenText();
            privileges->AddItem(privilege);
            P.NextToken();
        } while (P.SkipChar(','));
    }
    P.ExpectKeyword("ON");
    struct ObjectWord {
        std::string_view word;
        TokenKind kind;
    };
    static constexpr ObjectWord kObjects[] = {
        {"DATABASE", TokenKind::tkDatabase},   {"STORE", TokenKind::tkStore},
        {"TABLE", TokenKind::tkTable},         {"VIEW", TokenKind::tkView},
        {"PROCEDURE", TokenKind::tkProcedure}, {"FUNCTION", TokenKind::tkFunction},
    };
    // Points into the static table, so it stays valid after the loop. The null check below must
    // come before the first use of object->kind.
    const ObjectWord* object = nullptr;
    for (const ObjectWord& o : kObjects)
        if (P.IsKeyword(o.word)) object = &o;
    if (!object) P.ErrorExpected("DATABASE, STORE, TABLE, VIEW, PROCEDURE, FUNCTION");
    P.NextToken();
    if (object->kind == TokenKind::tkTable)
        statement->AddItem(P.ParseTableName(Flags & ~ppSchemaQualifier, std::string()));
    else
        statement->AddItem(P.ParseObjectName(object->kind));
    P.ExpectKeyword(direction);
    // Grantees here are authorization names, while the role form above takes user names.
    statement->AddItem(ParseNameList(P, TokenKind::tkAuthorizationName));
    return statement.release();
}

}  // namespace

// The nine definition tails fill a statement token they are handed, whereas GRANT and REVOKE build
// and return their own, so those two are registered as statement handlers. A new object type of
// this group needs a row in the table.
void TBVXExprParser::InitConfigHandlers() {
    struct Entry {
        OT type;
        TBVXDefinitionTail tail;
    };
    static constexpr Entry kTails[] = {
        {OT::otDatabase, &TBVXExprParser::ParseDatabaseTail},
        {OT::otUser, &TBVXExprParser::ParseUserTail},
        {OT::otRole, &TBVXExprParser::ParseRoleTail},
        {OT::otModule, &TBVXExprParser::ParseModuleTail},
        {OT::otTextFilter, &TBVXExprParser::ParseTextFilterTail},
        {OT::otWordGenerator, &TBVXExprParser::ParseWordGeneratorTail},
        {OT::otMigrator, &TBVXExprParser::ParseMigratorTail},
        {OT::otStore, &TBVXExprParser::ParseStoreTail},
        {OT::otJob, &TBVXExprParser::ParseJobTail},
    };
    for (const Entry& e : kTails) SetDefinitionTail(static_cast<int32_t>(e.type), e.tail);
    SetStatementHandler(CodeByte(StatementCode::scGrant), &TBVXExprParser::ParseGrantStatement);
    SetStatementHandler(CodeByte(StatementCode::scRevoke), &TBVXExprParser::ParseRevokeStatement);
}

// Reads a job name followed by the routine alone, with no schedule or other clauses. Null is
// passed for the body text, so no source text is recorded.
TBVXExprToken* TBVXExprParser::ParseJobRoutine(ParsePermissions Flags) {
    TBVXExprTokenPtr job(ParseObjectName(TokenKind::tkJob));
    ParseJobBody(*this, job.get(), Flags, nullptr);
    return job.release();
}

void TBVXExprParser::ParseDatabaseTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkDatabase));
    if (SkipKeyword("PATH")) {
        Statement->AddItem(ParsePrimary(0));
    } else {
        ExpectKeyword("IN");
        ExpectKeyword("MEMORY");
        Statement->AddItem(nullptr);
    }
    if (IsKeyword("ENCRYPTED") || IsKeyword("UNENCRYPTED")) {
        // The item has three states: true for ENCRYPTED, false for UNENCRYPTED and nil when
        // neither was written. The constant is made before NextToken because its value depends on
        // the current word.
        Statement->AddItem(NewBooleanConstant(IsKeyword("ENCRYPTED")));
        NextToken();
        ExpectKeyword("CATALOG");
    } else {
        Statement->AddItem(nullptr);
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

// Makes no test for CREATE, so ALTER must give the password as well.
void TBVXExprParser::ParseUserTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkUser));
    ExpectKeyword("PASSWORD");
    Statement->AddItem(ParsePrimary(0));
    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

void TBVXExprParser::ParseRoleTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkRole));
    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

void TBVXExprParser::ParseModuleTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkModule));
    ExpectKeyword("PATH");
    Statement->AddItem(ParsePrimary(0));
    ParseOptionalClause(Statement, "DESCRIPTION");
}

void TBVXExprParser::ParseTextFilterTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkTextFilter));
    // Both branches add two items, which keeps DESCRIPTION at one position for CREATE and ALTER.
    if (IsCreate(Statement)) {
        ExpectKeyword("TYPE");
        Statement->AddItem(ParsePrimary(0));
        ExpectKeyword("MODULE");
        Statement->AddItem(ParseObjectName(TokenKind::tkModule));
    } else {
        // ALTER changes the description only.
        AddNils(Statement, 2);
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
}

// In ALTER a nil takes the module's place and MODULE is not read, so DESCRIPTION stays the third
// item of the tail.
void TBVXExprParser::ParseWordGeneratorTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkWordGenerator));
    if (IsCreate(Statement)) {
        ExpectKeyword("MODULE");
        Statement->AddItem(ParseObjectName(TokenKind::tkModule));
    } else {
        Statement->AddItem(nullptr);
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
}

void TBVXExprParser::ParseMigratorTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkMigrator));
    if (IsCreate(Statement)) {
        ExpectKeyword("MODULE");
        Statement->AddItem(ParseObjectName(TokenKind::tkModule));
    } else {
        Statement->AddItem(nullptr);
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
}

void TBVXExprParser::ParseStoreTail(TBVXExprToken* Statement, ParsePermissions) {
    Statement->AddItem(ParseObjectName(TokenKind::tkStore));
    ExpectKeyword("AS");
    if (SkipKeyword("LOCAL")) {
        ExpectKeyword("PATH");
        Statement->AddItem(ParsePrimary(0));
        // Stands for the twelve items that REMOTE adds after its nil path: address, host, port,
        // service, user, password, store, signature, encryption password, compression, timeout and
        // ping. A clause added there must raise this count.
        AddNils(Statement, 12);
    } else if (SkipKeyword("REMOTE")) {
        Statement->AddItem(nullptr);
        // Exactly one of ADDRESS and HOST, and one of PORT and SERVICE.
        if (!IsKeyword("ADDRESS") && !IsKeyword("HOST")) ErrorExpected("ADDRESS, HOST");
        // Remembered before the word is passed, because the nil goes before the value for HOST and
        // after it for ADDRESS. An address a gives a, nil; a host h gives nil, h. PORT and SERVICE
        // follow the same scheme.
        const bool address = IsKeyword("ADDRESS");
        NextToken();
        if (!address) Statement->AddItem(nullptr);
        Statement->AddItem(ParsePrimary(0));
        if (address) Statement->AddItem(nullptr);
        if (!IsKeyword("PORT") && !IsKeyword("SERVICE")) ErrorExpected("PORT, SERVICE");
        const bool port = IsKeyword("PORT");
        NextToken();
        if (!port) Statement->AddItem(nullptr);
        Statement->AddItem(ParsePrimary(0));
        if (port) Statement->AddItem(nullptr);
        ExpectKeyword("USER");
        Statement->AddItem(ParseObjectName(TokenKind::tkUser));
        ExpectKeyword("PASSWORD");
        Statement->AddItem(ParsePrimary(0));
        ExpectKeyword("STORE");
        Statement->AddItem(ParseObjectName(TokenKind::tkStore));
        // The optional clauses are each tried once in this order, so a COMPRESSION written after
        // TIMEOUT is not picked up.
        ParseOptionalClause(Statement, "SIGNATURE");
        if (SkipKeyword("ENCRYPTED")) {
            ExpectKeyword("WITH");
            ExpectKeyword("PASSWORD");
            Statement->AddItem(ParsePrimary(0));
        } else {
            Statement->AddItem(nullptr);
        }
        ParseOptionalClause(Statement, "COMPRESSION");
        ParseOptionalClause(Statement, "TIMEOUT");
        ParseOptionalClause(Statement, "PING");
    } else {
        ErrorExpected("LOCAL, REMOTE");
    }
    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

void TBVXExprParser::ParseJobTail(TBVXExprToken* Statement, ParsePermissions Flags) {
    // The pointer is kept because the routine is hung on the name token later, while the schedule
    // and the other clauses go on the statement.
    TBVXExprToken* job = ParseObjectName(TokenKind::tkJob);
    Statement->AddItem(job);
    ExpectKeyword("RUN");
    ExpectKeyword("AS");
    Statement->AddItem(ParseObjectName(TokenKind::tkUser));
    ExpectKeyword("FROM");
    Statement->AddItem(ParsePrimary(0));
    ExpectKeyword("TO");
    Statement->AddItem(ParsePrimary(0));
    ParseSchedule(*this, Statement);
    ExpectKeyword("BETWEEN");
    Statement->AddItem(ParsePrimary(0));
    ExpectKeyword("AND");
    Statement->AddItem(ParsePrimary(0));
    ParseOptionalClause(Statement, "CATEGORY");

    // The body, kept as the job's stored source text.
    std::string body;
    ParseJobBody(*this, job, Flags | ppDatabaseOperations, &body);
    // The stored text is a head made from the job name followed by the marked body; the schedule
    // is kept as items and takes no part in it.
    Statement->Text = StoredTextHead("JOB", job->Name, "\r\n") + body;

    ParseOptionalClause(Statement, "DESCRIPTION");
    ParseOptionalClause(Statement, "VERSION");
    ParseOptionalClause(Statement, "ATTRIBUTES");
}

TBVXExprToken* TBVXExprParser::ParseGrantStatement(ParsePermissions Flags) {
    return ParsePrivilegeStatement(*this, Flags, true);
}

TBVXExprToken* TBVXExprParser::ParseRevokeStatement(ParsePermissions Flags) {
    return ParsePrivilegeStatement(*this, Flags, false);
}

}  // namespace dbengine
