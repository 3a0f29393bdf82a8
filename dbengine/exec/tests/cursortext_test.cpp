// IMPORT and EXPORT TABLE over a store folder on disk: rows that go out and
// come back equal in every text form, the reader's handling of quotes, line
// ends, headers, tags and encodings, the errors with their line and column,
// stops through progress, and the refusals of unsafe file names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/localdatabase.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "tests/support/dbengine_engine_error.h"
#include "tests/support/dbengine_query_world.h"

namespace dbengine::testing {
namespace cursortext_test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

// Every data type the text forms know that rows can be written with here,
// with a key. (Large objects are left out: a cursor's insert does not write
// them yet.)
const std::vector<std::string> kAllTypes = {"Id INTEGER NOT NULL",
                                            "Name VARCHAR(40)",
                                            "Code CHAR(5)",
                                            "Flag BOOLEAN",
                                            "Small SMALLINT",
                                            "Big BIGINT",
                                            "Ratio DOUBLE",
                                            "Price DECIMAL(12,2)",
                                            "Day DATE",
                                            "Clock TIME",
                                            "Stamp TIMESTAMP",
                                            "Raw VARBYTE(8)",
                                            "Fixed BYTE(2)",
                                            "Months INTERVAL YEAR TO MONTH",
                                            "Span INTERVAL MINUTE TO SECOND"};

// Rows with delimiters, quotes and line breaks in their texts, and NULLs.
const std::vector<TWorldRow> kAllTypeRows = {
    {1, "plain", "AB", "TRUE", 7, "9000000000", "2.5", "12.25", "2024-02-29", "13:45:10.250",
     "2024-02-29 13:45:10.250", "0A0B0C", "00FF", "1-02", "10:20"},
    {2, "with, comma", "C\"D", "FALSE", -3, "-1", "-0.125", "-7.5", "1999-12-31", "00:00:00.000",
     "1999-12-31 23:59:59.999", "FF", "AA01", "0-11", "0:01"},
    {3, "say \"hi\"\r\nand go", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {4, "tab\there; semi", "E'F", "TRUE", 0, "0", "1000", "0.01", "2000-01-01", "23:59:59.999",
     "2000-01-01 00:00:00.000", "00", "0102", "5-00", "59:59"},
};

// Fixture for the import and export tests. Each test gets its own temporary folder and its own
// query world, and the two meet in the store "Files", whose path is that folder. Tests write or
// read raw bytes there directly, while Import and Export reach the same files through the database
// manager.
class TextTransfer : public ::testing::Test {
  protected:
    TextTransfer() : StoreFolder("bvxstore") {
        World = std::make_unique<TQueryWorld>();
        // An interval of 0 keeps elapsed time from deciding when progress is reported.
        // StopThroughProgress relies on this, as its 40 rows load too quickly for a timed interval
        // to come round.
        World->Session().SetProgressTimeInterval(0);
        AddStore("Files", StoreFolder.Path, BVX_STORE_LOCAL);
    }

    TQueryWorld& W() { return *World; }
    TBVXLocalDatabaseManager& Database() { return W().DatabaseManager(); }

    // Builds the store completely before handing it over, so the configuration never holds one
    // without a type or path. After release() the unique_ptr no longer frees the store, and the
    // Stores collection has the pointer.
    void AddStore(const std::string& Name, const std::string& Path, int32_t Type) {
        auto Store = std::make_unique<TBVXStore>(W().Session().Config);
        Store->Name = Name;
        Store->StoreType = Type;
        Store->Path = Path;
        // Visible to the administrator, as CREATE STORE leaves it.
        Store->GrantDefaultPrivileges();
        W().Session().Config->Stores->Add(Store.release());
    }

    // Joins the two parts without adding a separator, so StoreFolder.Path has to end in one.
    std::string PathOf(const std::string& File) { return StoreFolder.Path + File; }
    // Binary mode keeps CR, LF and zero bytes exactly as given, which the line end and UTF-16
    // cases need. An existing file is replaced, and the stream closes on return, so an import that
    // follows sees every byte.
    void WriteFile(const std::string& File, const std::string& Bytes) {
        std::ofstream Out(PathOf(File), std::ios::binary);
        Out << Bytes;
    }
    // Reads the raw bytes with no line end conversion. A file that cannot be opened also gives an
    // empty string, so presence has to be tested with Exists.
    std::string ReadFile(const std::string& File) {
        std::ifstream In(PathOf(File), std::ios::binary);
        return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
    }
    bool Exists(const std::string& File) { return std::filesystem::exists(PathOf(File)); }

    // Returns false when the transfer was stopped through progress. Errors do not show in the
    // result but arrive as an EBVXException, which the tests catch with CatchEngineError.
    bool Import(const std::string& Table, const std::string& File,
                const TBVXTextTransferOptions& Options = {}) {
        // The empty schema name leads to the default schema, the same one in which
        // StoresAndTablesThatRefuse looks the table up by hand.
        return Database().ImportTable("", Table, File, "Files", Options);
    }
    bool Export(const std::string& Table, const std::string& File,
                const TBVXTextTransferOptions& Options = {}) {
        return Database().ExportTable("", Table, File, "Files", Options);
    }
    // Imports Text as the file "in.txt".
    bool ImportText(const std::string& Table, const std::string& Text,
                    const TBVXTextTransferOptions& Options = {}) {
        // The file is overwritten on each call, so cases in a loop do not see each other's text,
        // and an error message names in.txt whichever case failed.
        WriteFile("in.txt", Text);
        return Import(Table, "in.txt", Options);
    }
    // The rows of Table read through a cursor, each as the texts of its
    // visible columns ("NULL" for NULL), sorted.
    TRows Rows(const std::string& Table) {
        // The last argument asks for a read-only cursor, which is enough here and also works on a
        // table that takes no rows.
        std::unique_ptr<TBVXCursor> Cursor = Database().OpenInternalCursor("", Table, true);
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        TRows Read;
        // GetEOF ends the loop, not the result of First or Next. On an empty table it is true
        // straight after First, so the body never runs and the result is empty.
        for (bool More = Cursor->First(); !Cursor->GetEOF(); More = Cursor->Next()) {
            (void)More;
            Cursor->GetCurrentRow(*Row, false);
            std::vector<std::string> Texts;
            // Goes through the cursor's visible columns but fetches each value by the position of
            // its source column, because the row's values are numbered by table column and not by
            // place in the cursor.
            for (int32_t C = 0; C < Cursor->CursorColumns->Count; ++C) {
                TBVXValue& Value = *Row->RowValues->RowValue(
                    Cursor->CursorColumns->GetItem(C)->GetSourceColumn()->Position);
                Texts.push_back(Value.IsNull() ? std::string("NULL") : Value.GetAsString());
            }
            Read.push_back(Texts);
        }
        // An internal cursor follows physical order, so sorting makes the result independent of
        // the order of inserts. The order is that of texts: "10" comes before "2", and expected
        // rows have to be listed the same way.
        std::sort(Read.begin(), Read.end());
        return Read;
    }
    // Inserts Values through a cursor of Table, as an application does (so
    // that large objects are written with their rows).
    void InsertThroughCursor(const std::string& Table, const std::vector<TWorldRow>& Values) {
        std::unique_ptr<TBVXCursor> Cursor = Database().OpenInternalCursor("", Table, false);
        std::unique_ptr<TBVXCursorRow> Row = Cursor->CreateRow();
        for (const TWorldRow& Made : Values) {
            // One row object serves all inserts. It has to be reset each time because the loop
            // below skips NULL cells, and a skipped cell must not carry the value of the row
            // before.
            Cursor->InitializeRow(*Row);
            // Cells are matched to columns by place: cell 0 goes to row value 1, since row values
            // are numbered from 1. Each value is set from its text, so the column converts it to
            // its own type.
            for (size_t C = 0; C < Made.size(); ++C)
                if (!Made[C].Null)
                    Row->RowValues->RowValue(static_cast<int32_t>(C) + 1)
                        ->SetAsString(Made[C].Text);
            Cursor->InsertRow(*Row);
        }
    }
    int32_t Count(const std::string& Table) { return static_cast<int32_t>(Rows(Table).size()); }

    // A table of three columns for the reader's cases.
    void AddSmallTable(const std::string& Name = "Small") {
        // The three columns serve different failures: Id refuses texts that are not integers and,
        // as the key, duplicates; Flag refuses unknown Boolean texts; Name refuses more than 40
        // characters.
        W().AddTable(Name, {"Id INTEGER NOT NULL", "Flag BOOLEAN", "Name VARCHAR(40)"}, {"Id"});
    }

    // Declared before World so that it is created first and destroyed last. The folder therefore
    // exists as long as the world whose store points to it.
    TNamedTempFolder StoreFolder;
    std::unique_ptr<TQueryWorld> World;
};

// ---- round trips ----

struct TRoundTrip {
    const char* Title;
    int32_t Format;
    // Used for the export only; ImportEncoding takes its place before the file is read back.
    int32_t Encoding;
    bool Headers;
    char Quote;
    char Delimiter;
    // Custom forms: a day-first date, a 12-hour clock, a decimal comma and
    // other Boolean texts.
    bool Custom;
    // Where this is BVX_TEXT_AUTO, the import has to find out the encoding from the file itself.
    // Where it names an encoding, the export must really have written that one.
    int32_t ImportEncoding;
};

// Each entry changes a few options against the first. The second exports with BVX_TEXT_AUTO and
// reads as ANSI, so an automatic export has to produce ANSI. The delimited custom entry needs ';'
// between values, because its decimal comma turns 12.25 into 12,25, which a comma delimiter would
// split in two. In XML the elements separate the values, so the last entry can keep ','.
const TRoundTrip kRoundTrips[] = {
    {"delimited ANSI", BVX_TEXT_DELIMITED, BVX_TEXT_ANSI, false, '"', ',', false, BVX_TEXT_AUTO},
    {"delimited with headers", BVX_TEXT_DELIMITED, BVX_TEXT_AUTO, true, '"', ',', false,
     BVX_TEXT_ANSI},
    {"delimited UTF-16 with its mark", BVX_TEXT_DELIMITED, BVX_TEXT_UNICODE, false, '"', ',', false,
     BVX_TEXT_AUTO},
    {"delimited UTF-16 read as UNICODE", BVX_TEXT_DELIMITED, BVX_TEXT_UNICODE, true, '"', ',',
     false, BVX_TEXT_UNICODE},
    {"delimited custom forms", BVX_TEXT_DELIMITED, BVX_TEXT_ANSI, true, '\'', ';', true,
     BVX_TEXT_AUTO},
    {"delimited by tabs", BVX_TEXT_DELIMITED, BVX_TEXT_ANSI, false, '"', '\t', false,
     BVX_TEXT_AUTO},
    {"XML ANSI", BVX_TEXT_XML, BVX_TEXT_ANSI, false, '"', ',', false, BVX_TEXT_AUTO},
    {"XML with headers", BVX_TEXT_XML, BVX_TEXT_ANSI, true, '"', ',', false, BVX_TEXT_AUTO},
    {"XML UTF-16", BVX_TEXT_XML, BVX_TEXT_UNICODE, true, '"', ',', true, BVX_TEXT_AUTO},
};

TEST_F(TextTransfer, ExportThenImportGivesEqualRows) {
    W().AddTable("Source", kAllTypes, {"Id"});
    InsertThroughCursor("Source", kAllTypeRows);
    // The expected rows are read back from the source table and not taken from kAllTypeRows, so
    // both sides of the later comparison have passed through the same conversion to text.
    const TRows Expected = Rows("Source");
    // Makes sure that the source really holds rows before it serves as the measure; otherwise an
    // empty source and an empty target would count as equal. Index 1 is the row with Id 2, as Rows
    // sorts by the first column.
    ASSERT_EQ(Expected[1][1], "with, comma");
    int32_t Round = 0;
    for (const TRoundTrip& C : kRoundTrips) {
        SCOPED_TRACE(C.Title);
        // A new table per round, because a second import into the same one would repeat the keys 1
        // to 4 and fail.
        const std::string Target = "Target" + std::to_string(++Round);
        W().AddTable(Target, kAllTypes, {"Id"});
        TBVXTextTransferOptions Options;
        Options.Format = C.Format;
        Options.Encoding = C.Encoding;
        Options.Headers = C.Headers;
        Options.QuoteChar = C.Quote;
        Options.DelimiterChar = C.Delimiter;
        if (C.Custom) {
            Options.DateFormat = "dd/mm/yyyy";
            // A 12-hour clock has to keep morning and afternoon apart through the marker text:
            // 13:45:10.250 goes out with hour 1 and "pm", and the midnight of row 2 must not
            // return as noon.
            Options.TimeFormat = "hh:mm:ss.zzz n";
            Options.AMText = "am";
            Options.PMText = "pm";
            Options.DecimalChar = ',';
            Options.TrueText = "Yes";
            Options.FalseText = "No";
        }
        ASSERT_TRUE(Export("Source", "rows.txt", Options));
        // Only the encoding changes between the two directions. Format, headers, quote, delimiter
        // and the custom forms must be the same on import, or the file would be read by other
        // rules than it was written with.
        Options.Encoding = C.ImportEncoding;
        ASSERT_TRUE(Import(Target, "rows.txt", Options));
        EXPECT_EQ(Rows(Target), Expected);
    }
}

TEST_F(TextTransfer, ExportWritesTheDocumentedForms) {
    W().AddTable("Small", {"Id INTEGER NOT NULL", "Flag BOOLEAN", "Name VARCHAR(40)"}, {"Id"});
    // Row 1 has a quote inside its text to show doubling, and row 2 has NULL in both columns that
    // allow it.
    W().Insert("Small", {{1, "TRUE", "a\"b"}, {2, nullptr, nullptr}});
    struct TCase {
        const char* Title;
        int32_t Format;
        bool Headers;
        char Quote;
        const char* Expected;
    };
    // The expected files are compared byte for byte. With quoting, a"b becomes "a""b", while the
    // integer and the Boolean stay bare. A NULL text is written as nothing at all, not as a pair
    // of quotes, so row 2 ends as 2,, before its line end.
    const TCase kCases[] = {
        {"NULL values are empty between delimiters", BVX_TEXT_DELIMITED, false, '"',
         "1,TRUE,\"a\"\"b\"\r\n2,,\r\n"},
        {"headers are quoted names", BVX_TEXT_DELIMITED, true, '"',
         "\"Id\",\"Flag\",\"Name\"\r\n1,TRUE,\"a\"\"b\"\r\n2,,\r\n"},
        {"no quoting", BVX_TEXT_DELIMITED, true, 0, "Id,Flag,Name\r\n1,TRUE,a\"b\r\n2,,\r\n"},
        {"XML elements", BVX_TEXT_XML, true, '"',
         "<columns>\r\n<column>\"Id\"</column>\r\n<column>\"Flag\"</column>\r\n"
         "<column>\"Name\"</column>\r\n</columns>\r\n"
         "<row>\r\n<Id>1</Id>\r\n<Flag>TRUE</Flag>\r\n<Name>\"a\"\"b\"</Name>\r\n</row>\r\n"
         "<row>\r\n<Id>2</Id>\r\n<Flag></Flag>\r\n<Name></Name>\r\n</row>\r\n"},
    };
    for (const TCase& C : kCases) {
        SCOPED_TRACE(C.Title);
        TBVXTextTransferOptions Options;
        Options.Format = C.Format;
        Options.Headers = C.Headers;
        // A quote character of 0 turns quoting off for headers and values alike, and a quote
        // inside a text is then written once, as it stands.
        Options.QuoteChar = C.Quote;
        ASSERT_TRUE(Export("Small", "out.txt", Options));
        EXPECT_EQ(ReadFile("out.txt"), C.Expected);
    }
    // UTF-16: the mark, then every character as two bytes.
    TBVXTextTransferOptions Options;
    Options.Encoding = BVX_TEXT_UNICODE;
    Options.MaxRows = 1;
    Options.Columns = {"Id"};
    ASSERT_TRUE(Export("Small", "out.txt", Options));
    // Two bytes of mark and three characters of two bytes, low byte first, make 8. The length is
    // passed because the text contains zero bytes, and the literal is split after \xFE because the
    // hex escape would otherwise take in the digit 1.
    EXPECT_EQ(ReadFile("out.txt"), std::string("\xFF\xFE"
                                               "1\0\r\0\n\0",
                                               8));
}

// ---- the reader ----

struct TReadCase {
    const char* Title;
    const char* Text;
    // Listed as Rows returns them: sorted as texts, Booleans in upper case, and NULL as the word
    // "NULL".
    TRows Expected;
    bool Headers;
    int32_t Format;
};

TEST_F(TextTransfer, ReaderSplitsValuesLinesAndElements) {
    // Headers match columns by name, not by place: with Name,Missing,Id the line n1,zzz,5 puts 5
    // into Id and n1 into Name, drops zzz, and leaves Flag NULL because no header names it. An
    // empty value is stored as NULL. An XML header also limits what is read: Name is not listed in
    // the last case, so its element is passed over.
    const TReadCase kCases[] = {
        {"a quoted value holds the delimiter and a line break",
         "1,TRUE,\"x, y\r\nz\"\r\n2,false,w\r\n",
         {{"1", "TRUE", "x, y\r\nz"}, {"2", "FALSE", "w"}},
         false,
         BVX_TEXT_DELIMITED},
        {"true and false in any case",
         "1,true,a\r\n2,False,b\r\n",
         {{"1", "TRUE", "a"}, {"2", "FALSE", "b"}},
         false,
         BVX_TEXT_DELIMITED},
        {"a lone CR and a lone LF end lines",
         "1,,a\r2,,b\n3,,c\r\n",
         {{"1", "NULL", "a"}, {"2", "NULL", "b"}, {"3", "NULL", "c"}},
         false,
         BVX_TEXT_DELIMITED},
        {"a last line without a line end is a row",
         "1,,a\r\n2,,b",
         {{"1", "NULL", "a"}, {"2", "NULL", "b"}},
         false,
         BVX_TEXT_DELIMITED},
        {"a blank before a line end keeps the rows apart",
         "1,, \r\n2,,b\r\n",
         {{"1", "NULL", "NULL"}, {"2", "NULL", "b"}},
         false,
         BVX_TEXT_DELIMITED},
        {"leading blanks are skipped, trailing ones kept",
         "1,,  ab  \r\n",
         {{"1", "NULL", "ab  "}},
         false,
         BVX_TEXT_DELIMITED},
        {"a header column the table lacks is skipped",
         "Name,Missing,Id\r\nn1,zzz,5\r\n",
         {{"5", "NULL", "n1"}},
         true,
         BVX_TEXT_DELIMITED},
        {"an empty header name keeps the later columns in place",
         "Id,,Name\r\n7,x,n7\r\n",
         {{"7", "NULL", "n7"}},
         true,
         BVX_TEXT_DELIMITED},
        {"values beyond the columns are dropped",
         "1,TRUE,a,extra,more\r\n",
         {{"1", "TRUE", "a"}},
         false,
         BVX_TEXT_DELIMITED},
        {"XML rows name their columns",
         "<row>\r\n<Name>n</Name>\r\n<Id>3</Id>\r\n</row>\r\n",
         {{"3", "NULL", "n"}},
         false,
         BVX_TEXT_XML},
        {"XML header selects the columns",
         "<columns>\r\n<column>Id</column>\r\n<column>Nothing</column>\r\n</columns>\r\n"
         "<row><Id>4</Id><Name>skipped</Name></row>",
         {{"4", "NULL", "NULL"}},
         true,
         BVX_TEXT_XML},
    };
    int32_t Round = 0;
    for (const TReadCase& C : kCases) {
        SCOPED_TRACE(C.Title);
        // Every case gets its own table, since most of them use the key 1 again.
        const std::string Table = "Small" + std::to_string(++Round);
        AddSmallTable(Table);
        TBVXTextTransferOptions Options;
        Options.Headers = C.Headers;
        Options.Format = C.Format;
        ASSERT_TRUE(ImportText(Table, C.Text, Options));
        EXPECT_EQ(Rows(Table), C.Expected);
    }
}

TEST_F(TextTransfer, Utf16IsRecognisedWithoutItsMark) {
    AddSmallTable();
    // \xE9 and \x80 are the Windows-1252 bytes for é and the euro sign. They show that characters
    // outside ASCII are converted and not merely cut to one byte. The last line has no line end on
    // purpose.
    const std::string Ansi = "1,TRUE,caf\xE9\r\n2,FALSE,\x80uro";
    std::string Wide;
    // The unsigned type matters: with a signed char the byte 0xE9 would be negative and never
    // equal the constant 0xE9 below.
    for (unsigned char C : Ansi) {
        // The euro sign is the one character here whose code differs between the two encodings,
        // 0x80 against U+20AC, so its high byte is not zero. The others keep their number.
        const char16_t Unit = C == 0xE9 ? u'\u00E9' : C == 0x80 ? u'\u20AC' : C;
        Wide += static_cast<char>(Unit & 0xFF);
        Wide += static_cast<char>(Unit >> 8);
    }
    // No mark is put in front and no encoding is given in the options, so the reader can go only
    // by the bytes themselves.
    ASSERT_TRUE(ImportText("Small", Wide));
    EXPECT_EQ(Rows("Small"), (TRows{{"1", "TRUE", "caf\xE9"}, {"2", "FALSE", "\x80uro"}}));
}

struct TBadInput {
    const char* Title;
    // A std::string and not a plain pointer, because the UTF-16 case holds zero bytes and needs
    // its explicit length.
    std::string Text;
    int32_t Format;
    // Part of the reason expected in the message. An empty text is found in any message, so the
    // duplicate key case checks only the code and the place.
    const char* Detail;
    int32_t Line;
    // Counted from 1. A value is reported where it begins, after skipped blanks and at its opening
    // quote. An XML tag error is reported at the character that completes or breaks the tag. 0
    // means that the row as a whole failed on insert, not a single value.
    int32_t Column;
};

TEST_F(TextTransfer, BadInputRaises904AtItsLineAndColumnAndInsertsNothing) {
    const TBadInput kCases[] = {
        {"a Boolean text", "1,TRUE,a\r\n2,yes,b\r\n", BVX_TEXT_DELIMITED,
         "Improperly-formatted boolean value", 2, 3},
        {"line breaks inside quotes count", "1,,\"a\r\nb\"\r\n2, maybe\r\n", BVX_TEXT_DELIMITED,
         "Improperly-formatted boolean value", 3, 4},
        {"an integer text", "x1,TRUE,a\r\n", BVX_TEXT_DELIMITED, "conversion error", 1, 1},
        {"a text longer than its column", "1,,\"" + std::string(41, 'n') + "\"\r\n",
         BVX_TEXT_DELIMITED, "truncation", 1, 4},
        {"a duplicate key fails the insert of its line", "1,,a\r\n1,,b\r\n", BVX_TEXT_DELIMITED, "",
         2, 0},
        {"an XML end tag other than row", "<row>\r\n<Id>1</Id>\r\n</rows>\r\n", BVX_TEXT_XML,
         "Invalid ending row tag", 3, 7},
        {"an XML column ended by another name", "<row><Id>1</Name></row>", BVX_TEXT_XML,
         "Invalid ending column tag", 1, 17},
        {"an XML element other than row", "<line><Id>1</Id></line>", BVX_TEXT_XML,
         "Invalid starting row tag", 1, 6},
        {"an XML column inside a column", "<row><Id><Name>", BVX_TEXT_XML,
         "Invalid starting column tag", 1, 15},
        {"an XML '>' outside a tag", "<row><Id>1>2</Id></row>", BVX_TEXT_XML,
         "Invalid tag character", 1, 11},
        {"an XML tag without its end", "<row\r\n", BVX_TEXT_XML, "Invalid tag character", 1, 5},
        {"UTF-16 with an odd byte count",
         std::string("\xFF\xFE"
                     "1\0,\0,\0a\0\r\0\n\0"
                     "2",
                     15),
         BVX_TEXT_DELIMITED, "The import file is truncated or incomplete", 2, 1},
    };
    int32_t Round = 0;
    for (const TBadInput& C : kCases) {
        SCOPED_TRACE(C.Title);
        const std::string Table = "Small" + std::to_string(++Round);
        AddSmallTable(Table);
        TBVXTextTransferOptions Options;
        Options.Format = C.Format;
        const EBVXException Error = CatchEngineError([&] { ImportText(Table, C.Text, Options); });
        EXPECT_EQ(Error.ErrorCode, 904);
        const std::string Place =
            "at line " + std::to_string(C.Line) + " and column " + std::to_string(C.Column) + " (";
        EXPECT_NE(Error.ErrorMsg.find("Error importing the file in.txt into the table " + Table),
                  std::string::npos)
            << Error.ErrorMsg;
        EXPECT_NE(Error.ErrorMsg.find(Place), std::string::npos) << Error.ErrorMsg;
        EXPECT_NE(Error.ErrorMsg.find(C.Detail), std::string::npos) << Error.ErrorMsg;
        // Holds also for the cases whose first line is good: a row read before the error does not
        // stay in the table. This differs from a stop through progress, which keeps the rows
        // already read.
        EXPECT_EQ(Count(Table), 0);
    }
    // The failures were logged with the import's function code.
    const auto& Entries = W().Session().LogEntries;
    // All cases share one session and its log, so one entry with this code is enough, wherever it
    // stands among the others.
    EXPECT_TRUE(std::any_of(Entries.begin(), Entries.end(),
                            [](const auto& E) { return E.FunctionCode == fcImportTableFromFile; }));
}

TEST_F(TextTransfer, MaxRowsStopsBothDirections) {
    AddSmallTable();
    std::string Text;
    // 25 rows against a limit of 10, so the import has to leave input unread and still report
    // success.
    for (int32_t I = 1; I <= 25; ++I) Text += std::to_string(I) + ",,r\r\n";
    TBVXTextTransferOptions Options;
    Options.MaxRows = 10;
    ASSERT_TRUE(ImportText("Small", Text, Options));
    EXPECT_EQ(Count("Small"), 10);
    ASSERT_TRUE(Export("Small", "out.txt", Options));
    const std::string Out = ReadFile("out.txt");
    int32_t Lines = 0;
    // No value contains a line break and no header is written, so the number of CR LF pairs is the
    // number of rows.
    for (size_t At = Out.find("\r\n"); At != std::string::npos; At = Out.find("\r\n", At + 2))
        ++Lines;
    EXPECT_EQ(Lines, 10);
    // A limit of 0 means no rows at all, not an unlimited export. The export still succeeds, and
    // with headers off nothing is written.
    Options.MaxRows = 0;
    ASSERT_TRUE(Export("Small", "none.txt", Options));
    EXPECT_EQ(ReadFile("none.txt"), "");
}

TEST_F(TextTransfer, ManyRowsAcrossChunksAndFlushes) {
    // More than one 65,536-byte chunk and more rows than one flush holds.
    W().AddTable("Wide", {"Id INTEGER NOT NULL", "Name VARCHAR(100)"}, {"Id"});
    std::vector<TWorldRow> Made;
    // Each line has 60 letters, two quotes, a comma, a line end and the Id, at least 66 bytes, so
    // the ANSI file comes to roughly 200,000 bytes and the UTF-16 file to twice that. The letter
    // changes from row to row, so text mixed up between neighbouring rows would show.
    for (int32_t I = 0; I < 3000; ++I)
        Made.push_back({I, std::string(60, static_cast<char>('a' + I % 26))});
    W().Insert("Wide", Made);
    for (int32_t Encoding : {BVX_TEXT_ANSI, BVX_TEXT_UNICODE}) {
        SCOPED_TRACE(Encoding);
        const std::string Copy = "Copy" + std::to_string(Encoding);
        W().AddTable(Copy, {"Id INTEGER NOT NULL", "Name VARCHAR(100)"}, {"Id"});
        TBVXTextTransferOptions Options;
        Options.Encoding = Encoding;
        ASSERT_TRUE(Export("Wide", "wide.txt", Options));
        // One and a half chunks, 98,304 bytes, are the least that proves a chunk boundary was
        // crossed; both encodings lie well above it.
        EXPECT_GT(ReadFile("wide.txt").size(), 3u * 65536u / 2);
        // The copy is read with default options, so the encoding of each file has to be recognised
        // from its contents.
        ASSERT_TRUE(ImportText(Copy, ReadFile("wide.txt")));
        EXPECT_EQ(Rows(Copy), Rows("Wide"));
    }
}

TEST_F(TextTransfer, StopThroughProgress) {
    AddSmallTable();
    std::string Text;
    for (int32_t I = 1; I <= 40; ++I) Text += std::to_string(I) + ",,r\r\n";
    W().StopAfter(30);
    EXPECT_FALSE(ImportText("Small", Text));
    // The rows read before the stop are kept.
    const int32_t Kept = Count("Small");
    EXPECT_GT(Kept, 0);
    EXPECT_LT(Kept, 40);
    EXPECT_EQ(W().Session().StatusMessages.back(),
              "The import of the table Small did not complete");
    // A stopped export differs from a stopped import: the partial file is removed, so nobody can
    // take it for a complete one.
    W().StopAfter(2);
    EXPECT_FALSE(Export("Small", "stopped.txt"));
    EXPECT_FALSE(Exists("stopped.txt"));
    EXPECT_EQ(W().Session().StatusMessages.back(),
              "The export of the table Small did not complete");
    // 0 lifts the stop, and the same table can then be exported to the end in the same session.
    W().StopAfter(0);
    ASSERT_TRUE(Export("Small", "whole.txt"));
    EXPECT_EQ(W().Session().StatusMessages.back(), "The table Small was exported successfully");
}

TEST_F(TextTransfer, StatusMessagesOfACompleteImport) {
    AddSmallTable();
    // Drops what the setup may have reported, so that the messages checked below come from this
    // import.
    W().Session().StatusMessages.clear();
    ASSERT_TRUE(ImportText("Small", "1,,a\r\n"));
    const auto& Messages = W().Session().StatusMessages;
    // Has to be an assertion that ends the test: with fewer than two messages, size() - 2 would
    // wrap round to a huge index.
    ASSERT_GE(Messages.size(), 2u);
    EXPECT_EQ(Messages[Messages.size() - 2], "Importing the table Small...");
    EXPECT_EQ(Messages.back(), "The table Small was imported successfully");
}

TEST_F(TextTransfer, FileNamesStayInTheStoreFolder) {
    AddSmallTable();
    // The file exists under its plain name, so a refusal below is due to the form of the name.
    WriteFile("in.txt", "1,,a\r\n");
    // Covers steps to a parent, both kinds of slash, the two dot names, an absolute path, a drive
    // prefix and no name at all. The backslash and drive forms are refused on every platform, also
    // where they would be legal characters in a file name.
    const char* const kNames[] = {"../in.txt", "sub/in.txt",  "sub\\in.txt", "..",
                                  ".",         "/tmp/in.txt", "c:in.txt",    ""};
    for (const char* Name : kNames) {
        SCOPED_TRACE(Name);
        for (bool Importing : {true, false}) {
            const EBVXException Error = CatchEngineError([&] {
                if (Importing)
                    Import("Small", Name);
                else
                    Export("Small", Name);
            });
            // A missing file gives 600 instead, so 1306 shows that the name was refused before the
            // file was looked for.
            EXPECT_EQ(Error.ErrorCode, 1306);
            EXPECT_NE(Error.ErrorMsg.find(std::string("The file name ") + Name), std::string::npos)
                << Error.ErrorMsg;
        }
    }
    EXPECT_EQ(Count("Small"), 0);
    EXPECT_FALSE(std::filesystem::exists(StoreFolder.Path + "sub"));
}

TEST_F(TextTransfer, StoresAndTablesThatRefuse) {
    AddSmallTable();
    AddStore("Far", "", BVX_STORE_REMOTE);
    WriteFile("in.txt", "1,,a\r\n");
    // Calls the manager directly because the Import helper always uses the store "Files". An
    // unknown store gives 401, the same code as an unknown table further down.
    EXPECT_EQ(CatchEngineError([&] {
                  Database().ImportTable("", "Small", "in.txt", "Nowhere", {});
              }).ErrorCode,
              401);
    const EBVXException Remote =
        CatchEngineError([&] { Database().ExportTable("", "Small", "in.txt", "Far", {}); });
    EXPECT_EQ(Remote.ErrorCode, 1306);
    // The code 1306 is shared with the refused file names, so only the text shows that the kind of
    // store was the reason.
    EXPECT_NE(Remote.ErrorMsg.find("A remote store cannot be the target of a local operation"),
              std::string::npos);
    EXPECT_EQ(CatchEngineError([&] { Import("Small", "missing.txt"); }).ErrorCode, 600);
    EXPECT_EQ(CatchEngineError([&] { Import("NoSuchTable", "in.txt"); }).ErrorCode, 401);
    // A read-only table takes no rows.
    auto* Table = static_cast<TBVXBaseTable*>(
        W().Catalog().DefaultSchema->BaseTables->FindByName("Small", true));
    // Set directly on the table object in the catalog, so it takes effect for the next import
    // without any statement. The table was looked up in the default schema.
    Table->ReadOnly = true;
    const EBVXException ReadOnly = CatchEngineError([&] { Import("Small", "in.txt"); });
    EXPECT_EQ(ReadOnly.ErrorCode, 403);
    EXPECT_NE(ReadOnly.ErrorMsg.find("IMPORT TABLE Small"), std::string::npos);
    // Exporting it is fine; a failed export leaves no file behind.
    EXPECT_TRUE(Export("Small", "ro.txt"));
    TBVXTextTransferOptions Bad;
    // The format cannot be used, so the export fails with 1400 although table, store and file name
    // are all good.
    Bad.DateFormat = "qq";
    EXPECT_EQ(CatchEngineError([&] { Export("Small", "bad.txt", Bad); }).ErrorCode, 1400);
    EXPECT_FALSE(Exists("bad.txt"));
}

}  // namespace
}  // namespace cursortext_test
}  // namespace dbengine::testing
