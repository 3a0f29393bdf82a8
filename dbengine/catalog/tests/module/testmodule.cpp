// A module library for the catalog tests, built once per kind: it exports the
// engine's module entry points as C functions and answers from its input, so
// that tests reach every success and failure path of the module calls.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

struct Instance {
    std::string Output;    // the last text or image produced
    std::string Error;     // the last error text
    bool Grow = false;     // the second call of GetBVXOutputText asks for more
    int32_t RowsLeft = 0;  // rows GetBVXInsertStatement still delivers
    int32_t NextRow = 1;
    // The migrator's full source (see kind 400) and its parameters.
    bool Full = false;
    bool ParamKinds = false;  // GetBVXParams answers one parameter of each kind
    int32_t Rows = 3;         // the row count each table reports
    int32_t Delivered = -1;   // the rows really given before an empty text; -1: all
    int32_t FailAt = 0;       // the row of "Orders" whose INSERT breaks a constraint
    std::string Label = "Row";
};

int32_t gInstances = 0;
// Whether instances opened from now on are migrators of the full source.
[[maybe_unused]] bool gFullSource = false;
// Whether instances opened from now on list one parameter of each kind.
[[maybe_unused]] bool gParamKinds = false;
// The parameters the last SetBVXParams received, as "Name=Value;" texts.
[[maybe_unused]] std::string gReceived;

// Fails a call: the error text for GetBVXModuleErrorMsg and a known errno.
[[maybe_unused]] uint8_t Fail(Instance* I, const std::string& Error) {
    I->Error = Error;
    errno = EACCES;
    return 0;
}

// The two-call rule from the module's side.
[[maybe_unused]] uint8_t Answer(const std::string& Text, char* Buffer, int32_t* Length) {
    if (!Buffer) {
        *Length = static_cast<int32_t>(Text.size());
        return 1;
    }
    const size_t n =
        static_cast<size_t>(*Length) < Text.size() ? static_cast<size_t>(*Length) : Text.size();
    std::memcpy(Buffer, Text.data(), n);
    *Length = static_cast<int32_t>(n);
    return 1;
}

bool Answers(int32_t Kind) {
#if defined(BVX_TEST_MODULE_FILTER)
    return Kind == 200 || Kind == 300;  // the first kind asked wins
#elif defined(BVX_TEST_MODULE_WORDGEN)
    return Kind == 300;
#elif defined(BVX_TEST_MODULE_MIGRATOR)
    return Kind == 400;
#elif defined(BVX_TEST_MODULE_ROUTINES)
    return Kind == 100;
#else
    return Kind == 200;
#endif
}

}  // namespace

extern "C" {

// How many instances are open: read by the tests through their own dlopen.
int32_t BVXTestInstances() {
    return gInstances;
}

uint8_t ValidateBVXModule(int32_t ModuleType) {
    return Answers(ModuleType) ? 1 : 0;
}

#if !defined(BVX_TEST_MODULE_BARE)

uint8_t ValidateBVXModuleCharacterSet(int32_t CharacterSet) {
#if defined(BVX_TEST_MODULE_UNICODE)
    return CharacterSet == 1 ? 1 : 0;
#else
    return CharacterSet == 0 ? 1 : 0;
#endif
}

uint8_t OpenBVXModule(void** Handle) {
    auto* I = new Instance();
    I->Full = gFullSource;
    I->ParamKinds = gParamKinds;
    *Handle = I;
    ++gInstances;
    return 1;
}

uint8_t CloseBVXModule(void* Handle) {
    delete static_cast<Instance*>(Handle);
    --gInstances;
    return 1;
}

uint8_t GetBVXModuleErrorMsg(void* Handle, char* Buffer, int32_t* Length) {
    auto* I = static_cast<Instance*>(Handle);
    if (I->Error == "silent") {
        errno = EACCES;
        return 0;
    }
    return Answer(I->Error, Buffer, Length);
}

// ---- kind 100: "Echo" hands the parameter image back; "Fail" fails.
uint8_t CallBVXRoutine(void* Handle, const char* RoutineName, const void* Params,
                       int32_t ParamsSize) {
    auto* I = static_cast<Instance*>(Handle);
    if (std::strcmp(RoutineName, "Echo") != 0)
        return Fail(I, std::string("No routine ") + RoutineName);
    I->Output.assign(static_cast<const char*>(Params),
                     Params ? static_cast<size_t>(ParamsSize) : 0);
    return 1;
}

uint8_t GetBVXOutputParams(void* Handle, void* Buffer, int32_t* Size) {
    return Answer(static_cast<Instance*>(Handle)->Output, static_cast<char*>(Buffer), Size);
}

// ---- kind 200: strips <tags>; "FAIL", "FAILSILENT", "NEGATIVE" and "GROW"
// make the calls misbehave.
uint8_t CallBVXTextFilter(void* Handle, const char* FilterType, const char* Text,
                          int32_t TextLength) {
    auto* I = static_cast<Instance*>(Handle);
    const std::string text(Text, static_cast<size_t>(TextLength));
    if (text == "FAIL")
        return Fail(I, std::string("The ") + FilterType + " filter refused the text");
    if (text == "FAILSILENT") return Fail(I, "silent");
    I->Grow = text == "GROW";
    I->Output.clear();
    bool inTag = false;
    for (char c : text) {
        if (c == '<')
            inTag = true;
        else if (c == '>')
            inTag = false;
        else if (!inTag)
            I->Output += c;
    }
    if (text == "NEGATIVE") I->Output = "\x01";
    return 1;
}

uint8_t GetBVXOutputText(void* Handle, char* Buffer, int32_t* Length) {
    auto* I = static_cast<Instance*>(Handle);
    if (I->Output == "\x01") {
        *Length = -1;
        return 1;
    }
    if (I->Grow && Buffer) {
        *Length += 4;  // claims more than the buffer it was given
        return 1;
    }
    return Answer(I->Output, Buffer, Length);
}

// ---- kind 300: words separated by blanks; upper case in search mode.
// "LONG" answers a length of 2000, "MINUS" one of -1, "BAD" fails.
uint8_t CallBVXWordGenerator(void* Handle, int32_t, const char* Text, int32_t TextLength,
                             char* WordBuffer, int32_t WordBufferSize, int32_t* WordLength,
                             int32_t* Position, uint8_t SearchMode) {
    auto* I = static_cast<Instance*>(Handle);
    int32_t p = *Position - 1;
    while (p < TextLength && Text[p] == ' ') ++p;
    const int32_t start = p;
    while (p < TextLength && Text[p] != ' ') ++p;
    const std::string word(Text + start, static_cast<size_t>(p - start));
    *Position = p + 1;
    if (word == "BAD") return Fail(I, "The word BAD is not allowed");
    if (word == "LONG") {
        *WordLength = 2000;
        return 1;
    }
    if (word == "MINUS") {
        *WordLength = -1;
        return 1;
    }
    int32_t n = 0;
    for (char c : word) {
        if (n >= WordBufferSize) break;
        WordBuffer[n++] = SearchMode && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    }
    *WordLength = n;
    return 1;
}

// ---- kind 400. By default: two tables "Customers" and "Orders" of one
// column with two rows each, one index each, one view, no parameters. The
// full source (BVXTestMigratorFullSource(1) before the instance opens) gives
// the same two tables with more columns (the wide rows of Orders fill its
// row cache at the fewest rows, 256), indexes, a trigger, a view, a
// function and a procedure, and takes four parameters: Rows (the count each
// table reports), Delivered (the rows given before an empty INSERT text, -1
// for all), FailAt (the row of "Orders" whose INSERT leaves ID NULL against
// its NOT NULL, 0 for none) and Label (the text before each customer's
// number). BVXTestMigratorParamKinds(1) before the instance opens makes
// GetBVXParams list one parameter of each kind instead (ParamKindsImage).

}  // extern "C"

namespace {

void PutInt32(std::string& Out, int32_t Value) {
    for (int i = 0; i < 4; ++i)
        Out += static_cast<char>((static_cast<uint32_t>(Value) >> (8 * i)) & 0xFF);
}

void PutText(std::string& Out, const std::string& Text) {
    PutInt32(Out, static_cast<int32_t>(Text.size()));
    Out += Text;
}

void PutInt64(std::string& Out, int64_t Value) {
    for (int i = 0; i < 8; ++i)
        Out += static_cast<char>((static_cast<uint64_t>(Value) >> (8 * i)) & 0xFF);
}

// A parameter's definition as the engine images it: mode, name, type,
// subtype, declared length, scale and collation; its value image follows.
void PutDefinition(std::string& Out, int32_t Mode, const std::string& Name, int32_t Type,
                   int32_t SubType, int32_t Length, int32_t Scale) {
    PutInt32(Out, Mode);
    PutText(Out, Name);
    PutInt32(Out, Type);
    PutInt32(Out, SubType);
    PutInt32(Out, Length);
    PutInt32(Out, Scale);
    PutInt32(Out, 0);  // collation
}

// One input parameter's definition and value, as the engine images them.
void PutIntegerParam(std::string& Out, const std::string& Name, int32_t Value) {
    PutDefinition(Out, 1, Name, 6, 0, 0, 0);  // In, INTEGER
    Out += '\0';                              // not NULL
    PutInt32(Out, Value);
}

void PutTextParam(std::string& Out, const std::string& Name, int32_t Length,
                  const std::string& Value) {
    PutDefinition(Out, 1, Name, 1, 0, Length, 0);  // In, VARCHAR(Length)
    Out += '\0';
    PutText(Out, Value);
}

// One parameter of each mode and of the kinds whose descriptions differ:
// VARCHAR(30) In, FLOAT Out, DECIMAL(2) InOut, SMALLINT of mode Unknown
// without a value, VARBYTE(8), CLOB and BIGINT.
std::string ParamKindsImage() {
    std::string image;
    PutInt32(image, 7);
    PutTextParam(image, "Title", 30, "Report");
    PutDefinition(image, 2, "Rate", 8, 0, 0, 0);
    image += '\0';
    const double rate = 2.5;
    uint64_t bits = 0;
    std::memcpy(&bits, &rate, sizeof bits);
    PutInt64(image, static_cast<int64_t>(bits));
    PutDefinition(image, 3, "Share", 9, 0, 0, 2);
    image += '\0';
    PutInt64(image, 123400);  // 12.34 in ten-thousandths
    PutDefinition(image, 0, "Level", 5, 0, 0, 0);
    image += '\1';  // NULL
    PutDefinition(image, 1, "Stamp", 2, 0, 8, 0);
    image += '\0';
    PutText(image, "\x01\x02");
    PutDefinition(image, 1, "Notes", 3, 150, 0, 0);
    image += '\0';
    PutText(image, "note");
    PutDefinition(image, 1, "Total", 7, 0, 0, 0);
    image += '\0';
    PutInt64(image, 7);
    return image;
}

// Reads an image back, refusing to run past its end.
struct Reader {
    const unsigned char* At;
    const unsigned char* End;
    bool Int32(int32_t& Value) {
        if (End - At < 4) return false;
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(At[i]) << (8 * i);
        Value = static_cast<int32_t>(v);
        At += 4;
        return true;
    }
    bool Byte(unsigned char& Value) {
        if (At >= End) return false;
        Value = *At++;
        return true;
    }
    bool Text(std::string& Value) {
        int32_t n = 0;
        if (!Int32(n) || n < 0 || End - At < n) return false;
        Value.assign(reinterpret_cast<const char*>(At), static_cast<size_t>(n));
        At += n;
        return true;
    }
};

// Takes the parameter values of the image into I; false for an image it
// cannot read (a type it does not declare, or one cut short).
bool TakeParams(Instance* I, const void* Params, int32_t ParamsSize) {
    const auto* bytes = static_cast<const unsigned char*>(Params);
    Reader r{bytes, bytes + (Params ? ParamsSize : 0)};
    int32_t count = 0;
    if (!r.Int32(count)) return false;
    std::string received;
    for (int32_t p = 0; p < count; ++p) {
        int32_t direction = 0, type = 0, definition = 0;
        std::string name;
        unsigned char isNull = 0;
        if (!r.Int32(direction) || !r.Text(name) || !r.Int32(type)) return false;
        for (int i = 0; i < 4; ++i)
            if (!r.Int32(definition)) return false;
        if (!r.Byte(isNull)) return false;
        std::string shown = "NULL";
        int32_t number = 0;
        std::string text;
        if (!isNull) {
            if (type == 6) {
                if (!r.Int32(number)) return false;
                shown = std::to_string(number);
            } else if (type == 1) {
                if (!r.Text(text)) return false;
                shown = text;
            } else {
                return false;
            }
        }
        received += name + "=" + shown + ";";
        if (isNull) continue;
        if (name == "Rows") I->Rows = number;
        if (name == "Delivered") I->Delivered = number;
        if (name == "FailAt") I->FailAt = number;
        if (name == "Label") I->Label = text;
    }
    gReceived = received;
    return true;
}

bool IsCustomers(const char* Table) {
    return std::strcmp(Table, "Customers") == 0;
}

}  // namespace

extern "C" {

// Test controls, reached through the tests' own dlopen of the library.
void BVXTestMigratorFullSource(uint8_t On) {
    gFullSource = On != 0;
}

void BVXTestMigratorParamKinds(uint8_t On) {
    gParamKinds = On != 0;
}

const char* BVXTestMigratorReceived() {
    return gReceived.c_str();
}

uint8_t GetBVXParams(void* Handle, void* Buffer, int32_t* Size) {
    auto* I = static_cast<Instance*>(Handle);
    std::string image;
    if (I->ParamKinds) {
        image = ParamKindsImage();
    } else if (!I->Full) {
        PutInt32(image, 0);
    } else {
        PutInt32(image, 4);
        PutIntegerParam(image, "Rows", 3);
        PutIntegerParam(image, "Delivered", -1);
        PutIntegerParam(image, "FailAt", 0);
        PutTextParam(image, "Label", 20, "Row");
    }
    return Answer(image, static_cast<char*>(Buffer), Size);
}

uint8_t SetBVXParams(void* Handle, const void* Params, int32_t ParamsSize) {
    auto* I = static_cast<Instance*>(Handle);
    if (!Params && ParamsSize != 0) return Fail(I, "A size without parameters");
    if (I->Full && !TakeParams(I, Params, ParamsSize))
        return Fail(I, "The parameter image cannot be read");
    return 1;
}

uint8_t GetBVXTableNames(void*, char* Buffer, int32_t* Length) {
    return Answer("Customers\r\nOrders", Buffer, Length);
}

uint8_t GetBVXCreateTableStatement(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    auto* I = static_cast<Instance*>(Handle);
    if (std::strcmp(Table, "Missing") == 0) return Fail(I, "No table Missing");
    if (!I->Full)
        return Answer(std::string("CREATE TABLE \"") + Table + "\" (ID INTEGER)", Buffer, Length);
    if (IsCustomers(Table))
        return Answer("CREATE TABLE \"Customers\" (ID INTEGER NOT NULL, Name VARCHAR(30))", Buffer,
                      Length);
    return Answer(
        "CREATE TABLE \"Orders\" (ID INTEGER NOT NULL, Customer INTEGER, Total INTEGER, "
        "Note VARCHAR(400))",
        Buffer, Length);
}

uint8_t GetBVXIndexNames(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    if (!static_cast<Instance*>(Handle)->Full)
        return Answer(std::string("PK_") + Table, Buffer, Length);
    return Answer(IsCustomers(Table) ? "ByName" : "ByCustomer\r\nByTotal", Buffer, Length);
}

uint8_t GetBVXCreateIndexStatement(void* Handle, const char* Table, const char* Index, char* Buffer,
                                   int32_t* Length) {
    std::string column = "ID";
    if (static_cast<Instance*>(Handle)->Full)
        column = std::strcmp(Index, "ByName") == 0       ? "Name"
                 : std::strcmp(Index, "ByCustomer") == 0 ? "Customer"
                                                         : "Total";
    return Answer(
        std::string("CREATE INDEX \"") + Index + "\" ON \"" + Table + "\" (" + column + ")", Buffer,
        Length);
}

uint8_t GetBVXTriggerNames(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    const bool stamped = static_cast<Instance*>(Handle)->Full && !IsCustomers(Table);
    return Answer(stamped ? "Stamp" : "", Buffer, Length);
}

uint8_t GetBVXCreateTriggerStatement(void* Handle, const char* Table, const char* Trigger,
                                     char* Buffer, int32_t* Length) {
    if (!static_cast<Instance*>(Handle)->Full) return Answer("", Buffer, Length);
    return Answer(std::string("CREATE TRIGGER \"") + Trigger + "\" AFTER INSERT ON \"" + Table +
                      "\" BEGIN END",
                  Buffer, Length);
}

uint8_t GetBVXViewNames(void* Handle, char* Buffer, int32_t* Length) {
    return Answer(static_cast<Instance*>(Handle)->Full ? "Big" : "Recent", Buffer, Length);
}

uint8_t GetBVXCreateViewStatement(void* Handle, const char* View, char* Buffer, int32_t* Length) {
    if (static_cast<Instance*>(Handle)->Full)
        return Answer(std::string("CREATE VIEW \"") + View +
                          "\" AS SELECT ID, Total FROM \"Orders\" WHERE Total > 10",
                      Buffer, Length);
    return Answer(std::string("CREATE VIEW \"") + View + "\" AS SELECT * FROM Orders", Buffer,
                  Length);
}

uint8_t GetBVXFunctionNames(void* Handle, char* Buffer, int32_t* Length) {
    return Answer(static_cast<Instance*>(Handle)->Full ? "Twice" : "", Buffer, Length);
}

uint8_t GetBVXCreateFunctionStatement(void* Handle, const char* Function, char* Buffer,
                                      int32_t* Length) {
    if (!static_cast<Instance*>(Handle)->Full) return Answer("", Buffer, Length);
    return Answer(std::string("CREATE FUNCTION \"") + Function +
                      "\" (IN n INTEGER) RETURNS INTEGER BEGIN RETURN n * 2; END",
                  Buffer, Length);
}

uint8_t GetBVXProcedureNames(void* Handle, char* Buffer, int32_t* Length) {
    return Answer(static_cast<Instance*>(Handle)->Full ? "Scale" : "", Buffer, Length);
}

uint8_t GetBVXCreateProcedureStatement(void* Handle, const char* Procedure, char* Buffer,
                                       int32_t* Length) {
    if (!static_cast<Instance*>(Handle)->Full) return Answer("", Buffer, Length);
    return Answer(std::string("CREATE PROCEDURE \"") + Procedure +
                      "\" (IN a INTEGER, OUT b INTEGER) BEGIN SET b = a * 10; END",
                  Buffer, Length);
}

uint8_t GetBVXRowsToInsert(void* Handle, const char*, int32_t* RowCount) {
    auto* I = static_cast<Instance*>(Handle);
    I->NextRow = 1;
    if (!I->Full) {
        I->RowsLeft = 2;
        *RowCount = 2;
        return 1;
    }
    I->RowsLeft = I->Delivered >= 0 ? I->Delivered : I->Rows;
    *RowCount = I->Rows;
    return 1;
}

uint8_t GetBVXInsertStatement(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    auto* I = static_cast<Instance*>(Handle);
    if (I->RowsLeft == 0) return Answer("", Buffer, Length);
    const std::string n = std::to_string(I->NextRow);
    std::string text = std::string("INSERT INTO \"") + Table + "\" VALUES (" + n + ")";
    if (I->Full && IsCustomers(Table)) {
        text = "INSERT INTO \"Customers\" VALUES (" + n + ", '" + I->Label + " " + n + "')";
    } else if (I->Full) {
        const std::string id = I->NextRow == I->FailAt ? "NULL" : n;
        text = "INSERT INTO \"Orders\" VALUES (" + id + ", " + n + ", " +
               std::to_string(I->NextRow * 5) + ", 'Order " + n + "')";
    }
    if (Buffer) {
        --I->RowsLeft;
        ++I->NextRow;
    }
    return Answer(text, Buffer, Length);
}

#endif  // !BVX_TEST_MODULE_BARE

}  // extern "C"
