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
};

int32_t gInstances = 0;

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
    *Handle = new Instance();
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

// ---- kind 400: two tables with two rows each, one view.
uint8_t GetBVXParams(void* Handle, void* Buffer, int32_t* Size) {
    static const char kEmptyList[4] = {0, 0, 0, 0};
    (void)Handle;
    return Answer(std::string(kEmptyList, 4), static_cast<char*>(Buffer), Size);
}

uint8_t SetBVXParams(void* Handle, const void* Params, int32_t ParamsSize) {
    auto* I = static_cast<Instance*>(Handle);
    if (!Params && ParamsSize != 0) return Fail(I, "A size without parameters");
    return 1;
}

uint8_t GetBVXTableNames(void*, char* Buffer, int32_t* Length) {
    return Answer("Customers\r\nOrders", Buffer, Length);
}

uint8_t GetBVXCreateTableStatement(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    if (std::strcmp(Table, "Missing") == 0)
        return Fail(static_cast<Instance*>(Handle), "No table Missing");
    return Answer(std::string("CREATE TABLE \"") + Table + "\" (ID INTEGER)", Buffer, Length);
}

uint8_t GetBVXIndexNames(void*, const char* Table, char* Buffer, int32_t* Length) {
    return Answer(std::string("PK_") + Table, Buffer, Length);
}

uint8_t GetBVXCreateIndexStatement(void*, const char* Table, const char* Index, char* Buffer,
                                   int32_t* Length) {
    return Answer(std::string("CREATE INDEX \"") + Index + "\" ON \"" + Table + "\" (ID)", Buffer,
                  Length);
}

uint8_t GetBVXTriggerNames(void*, const char*, char* Buffer, int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXCreateTriggerStatement(void*, const char*, const char*, char* Buffer,
                                     int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXViewNames(void*, char* Buffer, int32_t* Length) {
    return Answer("Recent", Buffer, Length);
}

uint8_t GetBVXCreateViewStatement(void*, const char* View, char* Buffer, int32_t* Length) {
    return Answer(std::string("CREATE VIEW \"") + View + "\" AS SELECT * FROM Orders", Buffer,
                  Length);
}

uint8_t GetBVXFunctionNames(void*, char* Buffer, int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXCreateFunctionStatement(void*, const char*, char* Buffer, int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXProcedureNames(void*, char* Buffer, int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXCreateProcedureStatement(void*, const char*, char* Buffer, int32_t* Length) {
    return Answer("", Buffer, Length);
}

uint8_t GetBVXRowsToInsert(void* Handle, const char*, int32_t* RowCount) {
    auto* I = static_cast<Instance*>(Handle);
    I->RowsLeft = 2;
    I->NextRow = 1;
    *RowCount = 2;
    return 1;
}

uint8_t GetBVXInsertStatement(void* Handle, const char* Table, char* Buffer, int32_t* Length) {
    auto* I = static_cast<Instance*>(Handle);
    if (I->RowsLeft == 0) return Answer("", Buffer, Length);
    const std::string text =
        std::string("INSERT INTO \"") + Table + "\" VALUES (" + std::to_string(I->NextRow) + ")";
    if (Buffer) {
        --I->RowsLeft;
        ++I->NextRow;
    }
    return Answer(text, Buffer, Length);
}

#endif  // !BVX_TEST_MODULE_BARE

}  // extern "C"
