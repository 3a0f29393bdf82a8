// IMPORT and EXPORT text through the local cursor: DELIMITED and XML rows in
// ANSI or UTF-16, parsed into inserts of the cursor and written from its rows.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbengine/catalog/columns.h"
#include "dbengine/catalog/tables.h"
#include "dbengine/exec/localcursor.h"
#include "dbengine/foundation/collations.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/files.h"
#include "dbengine/foundation/formats.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/foundation/lockkinds.h"
#include "dbengine/foundation/sessionmanager.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/foundation/values.h"
#include "dbengine/storage/virtualtable.h"
#include "platform/system/codepage.h"

namespace dbengine {

namespace {

constexpr int32_t kChunkBytes = 65536;
// The export's text is written out once it holds more than this.
constexpr size_t kFlushChars = 65535;
// Rows between flushes of the import's transaction, at the least.
constexpr int32_t kMinFlushRows = 256;
constexpr uint8_t kCR = 13;
constexpr uint8_t kLF = 10;

const char* const kTruncated = "The import file is truncated or incomplete";

// The file name an error names: the name part of a file stream's name.
std::string StreamFileName(TBVXStream& Stream) {
    auto* File = dynamic_cast<TBVXFileStream*>(&Stream);
    if (!File) return std::string();
    std::string Name;
    PathFileNamePart(File->GetFileName(), Name);
    return Name;
}

int32_t PercentOf(int64_t Done, int64_t Total) {
    if (Total <= 0) return 100;
    return static_cast<int32_t>((Done * 100 + Total / 2) / Total);
}

// Formats, texts and characters shared by both directions.
struct TTextForms {
    TBVXDateFormat Date;
    TBVXTimeFormat Time;
    std::string TrueText;
    std::string FalseText;
    char DecimalChar = '.';
    char QuoteChar = '"';
    char DelimiterChar = ',';
};

// Runs the session's progress around Body: started first, finished on every
// way out.
template <class Body>
bool WithProgress(TBVXSessionManager& Session, Body&& Run) {
    Session.ProgressStart();
    bool Result = false;
    try {
        Result = Run();
    } catch (...) {
        Session.ProgressFinish();
        throw;
    }
    Session.ProgressFinish();
    return Result;
}

// ---- reading ----

// The input as 8-bit characters, read in chunks of 65,536 bytes; UTF-16
// chunks become text of the system code page, one character per 16-bit
// unit (a unit of a surrogate pair becomes '?'), so that every character
// stands for Width bytes. Tracks the line and the character count of the
// current line.
class TTextInput {
  public:
    TTextInput(TBVXLocalCursor& ACursor, TBVXStream& AStream, const std::string& AFileName,
               int32_t AWidth, int64_t ATotal)
        : Total(ATotal), Cursor(ACursor), Stream(AStream), FileName(AFileName), Width(AWidth) {}

    bool AtEnd() const { return Consumed >= Total; }
    // The current character; the caller has checked AtEnd.
    uint8_t Peek() {
        if (Position >= Text.size()) Load();
        return static_cast<uint8_t>(Text[Position]);
    }
    void Advance() {
        ++Position;
        ++CharsOnLine;
        Consumed += Width;
    }
    // Consumes CR, LF or CR LF (appended to Into when given); the next
    // line starts.
    void ConsumeLineEnd(std::string* Into = nullptr) {
        const uint8_t C = Peek();
        Advance();
        if (Into) *Into += static_cast<char>(C);
        if (C == kCR && !AtEnd() && Peek() == kLF) {
            Advance();
            if (Into) *Into += static_cast<char>(kLF);
        }
        ++Line;
        CharsOnLine = 0;
    }
    // The column of the current character, from 1.
    int32_t Column() const { return static_cast<int32_t>(CharsOnLine + 1); }

    [[noreturn]] void Fail(const std::string& Message, int32_t AColumn, int32_t ALine) {
        Cursor.RaiseImportError(FileName, Message, AColumn, ALine);
    }
    [[noreturn]] void Fail(const std::string& Message) { Fail(Message, Column(), Line); }

    const int64_t Total;
    int64_t Consumed = 0;
    int32_t Line = 1;
    int64_t CharsOnLine = 0;

  private:
    void Load() {
        int64_t Wanted = std::min<int64_t>(kChunkBytes, Total - BytesRead);
        // A UTF-16 character is read whole: an odd last byte stays behind
        // and is found missing when it is reached alone.
        if (Width == 2 && Wanted > 1) Wanted &= ~int64_t{1};
        Bytes.resize(static_cast<size_t>(Wanted));
        const int32_t Got =
            Wanted > 0 ? Stream.Read(Bytes.data(), static_cast<int32_t>(Wanted)) : 0;
        if (Got <= 0 || Got < Wanted || (Width == 2 && Wanted < 2)) Fail(kTruncated);
        BytesRead += Got;
        Position = 0;
        if (Width == 1) {
            Text.assign(reinterpret_cast<const char*>(Bytes.data()), static_cast<size_t>(Got));
            return;
        }
        std::u16string Wide(static_cast<size_t>(Got / 2), u'\0');
        for (size_t I = 0; I < Wide.size(); ++I) {
            char16_t Unit = static_cast<char16_t>(Bytes[2 * I] | (Bytes[2 * I + 1] << 8));
            if (Unit >= 0xD800 && Unit <= 0xDFFF) Unit = u'?';
            Wide[I] = Unit;
        }
        Text = platform::WideToMultiByte(platform::CP_ACP, Wide);
    }

    TBVXLocalCursor& Cursor;
    TBVXStream& Stream;
    const std::string& FileName;
    int32_t Width;
    int64_t BytesRead = 0;
    std::vector<uint8_t> Bytes;
    std::string Text;
    size_t Position = 0;
};

// One value of the input with the place of its first character.
struct TTextValue {
    std::string Text;
    int32_t Line = 0;
    int32_t Column = 0;
};

// The parsing state shared by the two formats: the row being filled, the
// columns the values go to, the count of rows and the transaction's flushes.
class TTextImport {
  public:
    TTextImport(TBVXLocalCursor& ACursor, TTextInput& AInput, const TTextForms& AForms,
                int32_t AFormat, bool AUseHeaders, int32_t AMaxRows)
        : Cursor(ACursor),
          Input(AInput),
          Forms(AForms),
          Xml(AFormat == BVX_TEXT_XML),
          UseHeaders(AUseHeaders),
          MaxRows(AMaxRows),
          Row(ACursor.CreateRow()) {
        FlushEvery = std::max(kMinFlushRows, ACursor.Manager->GetRowBufferCount());
    }

    // The columns selected before the input names any.
    void SelectInitial(const std::vector<std::string>& Columns) {
        Targets.clear();
        if (UseHeaders) {
            Cursor.SelectedColumns->Clear();
            return;
        }
        Cursor.SelectColumns(Columns);
        for (int32_t I = 0; I < Cursor.SelectedColumns->Count; ++I)
            Targets.push_back(Cursor.SelectedColumns->GetItem(I)->GetSourceColumn());
    }

    // Runs the format's parser over the input; false when progress stopped it.
    bool Run(TBVXSessionManager& Session) {
        Cursor.InitializeRow(*Row);
        while (!Input.AtEnd() && !Finished) {
            if (Xml)
                XmlStep();
            else
                DelimitedStep();
            if (!Session.ProgressStep(PercentOf(Input.Consumed, Input.Total))) return false;
        }
        // A last line without a line end is a row when it holds anything.
        if (!Xml && !Finished && Input.CharsOnLine > 0 && !(UseHeaders && Input.Line == 1))
            InsertRow(Input.Line);
        return true;
    }

  private:
    // ---- values ----
    bool StopsBlankSkip(uint8_t C) const {
        if (C == kCR || C == kLF) return true;
        if (!Xml) return static_cast<char>(C) == Forms.DelimiterChar || C > 32;
        return C == '<' || C == '>' || C > 32;
    }
    bool EndsPlainValue(uint8_t C) const {
        if (C == kCR || C == kLF) return true;
        if (Xml) return C == '<' || C == '>';
        return static_cast<char>(C) == Forms.DelimiterChar;
    }

    // Reads one value from the current character: blanks skipped (never a
    // line end, so that lines and rows stay apart), a quoted value up to
    // its closing quote, else a plain one up to its end; doubled quotes are
    // then collapsed.
    TTextValue ReadValue() {
        TTextValue Value;
        while (!Input.AtEnd() && !StopsBlankSkip(Input.Peek())) Input.Advance();
        Value.Line = Input.Line;
        Value.Column = Input.Column();
        if (Input.AtEnd()) return Value;
        const char Quote = Forms.QuoteChar;
        if (Quote != 0 && static_cast<char>(Input.Peek()) == Quote) {
            Input.Advance();
            while (!Input.AtEnd()) {
                const uint8_t C = Input.Peek();
                if (static_cast<char>(C) == Quote) {
                    Input.Advance();
                    if (Input.AtEnd() || static_cast<char>(Input.Peek()) != Quote) break;
                    Value.Text += Quote;
                    Value.Text += Quote;
                    Input.Advance();
                } else if (C == kCR || C == kLF) {
                    Input.ConsumeLineEnd(&Value.Text);
                } else {
                    Value.Text += static_cast<char>(C);
                    Input.Advance();
                }
            }
        } else {
            while (!Input.AtEnd() && !EndsPlainValue(Input.Peek())) {
                Value.Text += static_cast<char>(Input.Peek());
                Input.Advance();
            }
        }
        if (Quote != 0) Value.Text = UndoubleChar(Quote, Value.Text);
        return Value;
    }

    // Stores Value in Column by the column's data type; nothing without a
    // column or for an empty text.
    void StoreValue(TBVXColumn* Column, const TTextValue& Value) {
        if (!Column || Value.Text.empty()) return;
        TBVXRowValue& Target = *Row->RowValues->RowValue(Column->Position);
        const std::string& Text = Value.Text;
        auto Refuse = [&](const char* Message) { Input.Fail(Message, Value.Column, Value.Line); };
        try {
            switch (Target.DataType) {
                case DATATYPE_BOOLEAN: {
                    bool B = false;
                    if (!FormattedTextToBoolean(Text, Forms.TrueText, Forms.FalseText, B))
                        Refuse("Improperly-formatted boolean value");
                    Target.SetAsBoolean(B);
                    break;
                }
                case DATATYPE_FLOAT: {
                    double F = 0;
                    if (!FormattedTextToFloat(Text, Forms.DecimalChar, F))
                        Refuse("Improperly-formatted float value");
                    Target.SetAsFloat(F);
                    break;
                }
                case DATATYPE_DECIMAL: {
                    int64_t D = 0;
                    if (!FormattedTextToCurr(Text, Forms.DecimalChar, D))
                        Refuse("Improperly-formatted decimal value");
                    Target.SetAsDecimal(D);
                    break;
                }
                case DATATYPE_DATE: {
                    int32_t D = 0;
                    if (!FormattedTextToDate(Text, Forms.Date, D))
                        Refuse("Improperly-formatted date value");
                    Target.SetAsDate(D);
                    break;
                }
                case DATATYPE_TIME: {
                    int32_t T = 0;
                    if (!FormattedTextToTime(Text, Forms.Time, T))
                        Refuse("Improperly-formatted time value");
                    Target.SetAsTime(T);
                    break;
                }
                case DATATYPE_TIMESTAMP: {
                    int64_t T = 0;
                    if (!FormattedTextToTimestamp(Text, Forms.Date, Forms.Time, T))
                        Refuse("Improperly-formatted date/time value");
                    Target.SetAsTimestamp(T);
                    break;
                }
                default:
                    Target.SetAsString(Text);
                    break;
            }
        } catch (const EBVXException& Error) {
            // A value's own conversion error is placed at the value.
            if (Error.ErrorCode != ErrorCodeOf(TBVXErrorMessage::ValueError)) throw;
            Input.Fail(Error.ErrorMsg, Value.Column, Value.Line);
        }
    }

    // The column a header names (nullptr when the cursor has none of it).
    TBVXColumn* NamedColumn(const std::string& Name) {
        auto* Found = static_cast<TBVXCursorColumn*>(Cursor.CursorColumns->FindByName(Name, false));
        if (Found) Cursor.SelectedColumns->Add(Found);
        return Found ? Found->GetSourceColumn() : nullptr;
    }

    // Inserts the row at the end of its line (XML: its "row" element); a
    // refused insert names ErrorLine with column 0. Counts it, applies
    // MaxRows and flushes every FlushEvery rows; the next row starts.
    void InsertRow(int32_t ErrorLine) {
        try {
            Cursor.InsertRow(*Row);
        } catch (const EBVXException& Error) {
            Input.Fail(Error.ErrorMsg, 0, ErrorLine);
        } catch (const std::exception& Error) {
            Input.Fail(Error.what(), 0, ErrorLine);
        }
        ++Rows;
        if (MaxRows >= 0 && Rows >= MaxRows) Finished = true;
        if (Rows % FlushEvery == 0) Cursor.FlushWrites();
        Cursor.InitializeRow(*Row);
    }

    // ---- DELIMITED ----
    void DelimitedStep() {
        const uint8_t C = Input.Peek();
        if (C == kCR || C == kLF) {
            const int32_t Ended = Input.Line;
            Input.ConsumeLineEnd();
            if (!(UseHeaders && Ended == 1)) InsertRow(Ended);
            ColumnIndex = 0;
            return;
        }
        if (static_cast<char>(C) == Forms.DelimiterChar) {
            Input.Advance();
            ++ColumnIndex;
            return;
        }
        const int32_t Line = Input.Line;
        const TTextValue Value = ReadValue();
        if (UseHeaders && Line == 1) {
            // By position, so that an empty name keeps the later ones in place.
            if (Targets.size() <= ColumnIndex) Targets.resize(ColumnIndex + 1, nullptr);
            Targets[ColumnIndex] = NamedColumn(Value.Text);
            return;
        }
        if (ColumnIndex < Targets.size()) StoreValue(Targets[ColumnIndex], Value);
    }

    // ---- XML ----
    // The name of a tag, up to its '>' (or anything that cannot be in it).
    std::string ReadTagName() {
        std::string Name;
        while (!Input.AtEnd()) {
            const uint8_t C = Input.Peek();
            if (C == '>' || C == '<' || C == kCR || C == kLF) break;
            Name += static_cast<char>(C);
            Input.Advance();
        }
        return Name;
    }
    void ExpectTagEnd() {
        if (Input.AtEnd() || Input.Peek() != '>') Input.Fail("Invalid tag character");
        Input.Advance();
    }

    void XmlStep() {
        const uint8_t C = Input.Peek();
        if (C == kCR || C == kLF) {
            Input.ConsumeLineEnd();
            return;
        }
        // A '>' outside a tag would end a value before it began.
        if (C == '>') Input.Fail("Invalid tag character");
        if (C != '<') {
            const TTextValue Value = ReadValue();
            if (InColumns) {
                if (InColumnElement) Targets.push_back(NamedColumn(Value.Text));
            } else if (InElement && !CurrentTag.empty()) {
                StoreValue(SelectedNamed(CurrentTag), Value);
            }
            return;
        }
        Input.Advance();
        if (!Input.AtEnd() && Input.Peek() == '/') {
            Input.Advance();
            const std::string Name = ReadTagName();
            if (!InElement) Input.Fail("Invalid ending row tag");
            if (InColumnElement) {
                if (!SameTextCI(Name, CurrentTag)) Input.Fail("Invalid ending column tag");
                InColumnElement = false;
                CurrentTag.clear();
            } else if (UseHeaders && InColumns && SameTextCI(Name, "columns")) {
                InColumns = false;
                InElement = false;
            } else if (InColumns || !SameTextCI(Name, "row")) {
                Input.Fail("Invalid ending row tag");
            } else {
                InElement = false;
                InsertRow(std::max(1, Input.Line - 1));
            }
            ExpectTagEnd();
            return;
        }
        const std::string Name = ReadTagName();
        if (InElement) {
            if (InColumnElement) Input.Fail("Invalid starting column tag");
            if (InColumns && !SameTextCI(Name, "column"))
                Input.Fail("Invalid starting columns tag");
            CurrentTag = Name;
            InColumnElement = true;
        } else if (UseHeaders && SameTextCI(Name, "columns")) {
            Cursor.SelectedColumns->Clear();
            Targets.clear();
            InColumns = true;
            InElement = true;
        } else if (SameTextCI(Name, "row")) {
            Cursor.InitializeRow(*Row);
            InElement = true;
        } else {
            Input.Fail("Invalid starting row tag");
        }
        ExpectTagEnd();
    }

    // The selected column named Name, or nullptr.
    TBVXColumn* SelectedNamed(const std::string& Name) {
        for (TBVXColumn* Column : Targets)
            if (Column && SameTextCI(Column->Name, Name)) return Column;
        return nullptr;
    }

    TBVXLocalCursor& Cursor;
    TTextInput& Input;
    const TTextForms& Forms;
    bool Xml;
    bool UseHeaders;
    int32_t MaxRows;
    std::unique_ptr<TBVXCursorRow> Row;
    int32_t FlushEvery = kMinFlushRows;
    // The columns values go to by position (nullptr: a header name the
    // cursor lacks).
    std::vector<TBVXColumn*> Targets;
    size_t ColumnIndex = 0;
    int32_t Rows = 0;
    bool Finished = false;
    bool InColumns = false;
    bool InElement = false;
    bool InColumnElement = false;
    std::string CurrentTag;
};

}  // namespace

// ---- writing ----

namespace {

// The export's text, written to the stream as ANSI bytes or as UTF-16
// little-endian.
class TTextOutput {
  public:
    TTextOutput(TBVXLocalCursor& ACursor, TBVXStream& AStream, const std::string& AFileName,
                bool AUnicode)
        : Cursor(ACursor), Stream(AStream), FileName(AFileName), Unicode(AUnicode) {}

    std::string Text;

    void WriteMark() {
        const uint8_t Mark[2] = {0xFF, 0xFE};
        Put(Mark, 2);
    }
    void FlushIfFull() {
        if (Text.size() > kFlushChars) Flush();
    }
    void Flush() {
        if (Text.empty()) return;
        if (!Unicode) {
            Put(Text.data(), Text.size());
        } else {
            const std::u16string Wide = platform::MultiByteToWide(platform::CP_ACP, Text);
            Bytes.resize(Wide.size() * 2);
            for (size_t I = 0; I < Wide.size(); ++I) {
                Bytes[2 * I] = static_cast<uint8_t>(Wide[I] & 0xFF);
                Bytes[2 * I + 1] = static_cast<uint8_t>(Wide[I] >> 8);
            }
            Put(Bytes.data(), Bytes.size());
        }
        Text.clear();
    }

  private:
    void Put(const void* Data, size_t Count) {
        const auto* At = static_cast<const uint8_t*>(Data);
        // Written in pieces that an int32 count holds.
        while (Count > 0) {
            const int32_t Piece = static_cast<int32_t>(std::min<size_t>(Count, 1 << 30));
            if (Stream.Write(At, Piece) != Piece)
                Cursor.RaiseExportError(FileName, "Error writing to the file");
            At += Piece;
            Count -= static_cast<size_t>(Piece);
        }
    }

    TBVXLocalCursor& Cursor;
    TBVXStream& Stream;
    const std::string& FileName;
    bool Unicode;
    std::vector<uint8_t> Bytes;
};

// The text of Value in the export's forms; NULL is empty.
void AppendValueText(std::string& Out, TBVXValue& Value, const TTextForms& Forms) {
    if (Value.IsNull()) return;
    switch (Value.DataType) {
        case DATATYPE_BOOLEAN:
            Out += Value.GetAsBoolean() ? Forms.TrueText : Forms.FalseText;
            return;
        case DATATYPE_FLOAT:
            Out += FloatToFormattedText(Value.GetAsFloat(), Forms.DecimalChar);
            return;
        case DATATYPE_DECIMAL:
            Out += CurrToFormattedText(Value.GetAsDecimal(), Forms.DecimalChar);
            return;
        case DATATYPE_DATE:
            Out += DateToFormattedText(Value.GetAsDate(), Forms.Date);
            return;
        case DATATYPE_TIME:
            Out += TimeToFormattedText(Value.GetAsTime(), Forms.Time);
            return;
        case DATATYPE_TIMESTAMP:
            Out += TimestampToFormattedText(Forms.Date, Forms.Time, Value.GetAsTimestamp());
            return;
        default:
            break;
    }
    if (Value.IsTextKind() && Forms.QuoteChar != 0)
        Out += QuoteText(Value.GetAsString(), Forms.QuoteChar);
    else
        Out += Value.GetAsString();
}

// A name as the header writes it.
void AppendName(std::string& Out, const std::string& Name, const TTextForms& Forms) {
    Out += Forms.QuoteChar != 0 ? QuoteText(Name, Forms.QuoteChar) : Name;
}

void ParseForms(TTextForms& Forms, const std::string& FalseText, const std::string& TrueText,
                char DecimalChar, const std::string& PMText, const std::string& AMText,
                const std::string& TimeFormat, const std::string& DateFormat, char QuoteChar,
                char DelimiterChar) {
    ParseDateFormat(DateFormat, Forms.Date);
    ParseTimeFormat(TimeFormat, AMText, PMText, Forms.Time);
    Forms.TrueText = TrueText;
    Forms.FalseText = FalseText;
    Forms.DecimalChar = DecimalChar;
    Forms.QuoteChar = QuoteChar;
    Forms.DelimiterChar = DelimiterChar;
}

// Reads up to two bytes at the stream's position into Mark.
std::string PeekMark(TBVXStream& Stream) {
    uint8_t Bytes[2] = {0, 0};
    const int32_t Got = Stream.Read(Bytes, 2);
    return std::string(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(std::max(Got, 0)));
}

}  // namespace

bool TBVXLocalCursor::ImportRows(TBVXStream& Stream, const std::vector<std::string>& Columns,
                                 int32_t MaxRows, bool UseHeaders, const std::string& FalseText,
                                 const std::string& TrueText, char DecimalChar,
                                 const std::string& PMText, const std::string& AMText,
                                 const std::string& TimeFormat, const std::string& DateFormat,
                                 char QuoteChar, char DelimiterChar, int32_t Format,
                                 int32_t Encoding) {
    TTextForms Forms;
    ParseForms(Forms, FalseText, TrueText, DecimalChar, PMText, AMText, TimeFormat, DateFormat,
               QuoteChar, DelimiterChar);
    const std::string FileName = StreamFileName(Stream);
    TBVXSessionManager& Session = GetSession().GetEngineSession();
    return WithProgress(Session, [&] {
        const int64_t Start = Stream.GetPosition();
        if (Stream.GetSize() - Start <= 0 || MaxRows == 0) {
            // Nothing to read; the selection is still the one asked for.
            if (UseHeaders)
                SelectedColumns->Clear();
            else
                SelectColumns(Columns);
            return true;
        }
        BeginWrites();
        bool Continue = true;
        try {
            int32_t Width = 1;
            if (Encoding == BVX_TEXT_AUTO) {
                const std::string Mark = PeekMark(Stream);
                if (Mark.size() == 2 && HasUnicodeBOM(Mark)) {
                    Width = 2;
                } else {
                    if (Mark.size() == 2 && LooksLikeUnicode(Mark)) Width = 2;
                    Stream.Seek(Start, 0);
                }
            } else if (Encoding == BVX_TEXT_UNICODE) {
                Width = 2;
                const std::string Mark = PeekMark(Stream);
                if (!(Mark.size() == 2 && HasUnicodeBOM(Mark))) Stream.Seek(Start, 0);
            }
            TTextInput Input(*this, Stream, FileName, Width,
                             Stream.GetSize() - Stream.GetPosition());
            TTextImport Import(*this, Input, Forms, Format, UseHeaders, MaxRows);
            Import.SelectInitial(Columns);
            Continue = Import.Run(Session);
            CommitWrites();
        } catch (...) {
            try {
                RollbackWrites();
            } catch (...) {  // the import's own failure is the one reported
            }
            throw;
        }
        return Continue;
    });
}

bool TBVXLocalCursor::ExportRows(TBVXStream& Stream, const std::vector<std::string>& Columns,
                                 int32_t MaxRows, bool IncludeHeaders, const std::string& FalseText,
                                 const std::string& TrueText, char DecimalChar,
                                 const std::string& PMText, const std::string& AMText,
                                 const std::string& TimeFormat, const std::string& DateFormat,
                                 char QuoteChar, char DelimiterChar, int32_t Format,
                                 int32_t Encoding) {
    SelectColumns(Columns);
    TTextForms Forms;
    ParseForms(Forms, FalseText, TrueText, DecimalChar, PMText, AMText, TimeFormat, DateFormat,
               QuoteChar, DelimiterChar);
    const std::string FileName = StreamFileName(Stream);
    const bool Xml = Format == BVX_TEXT_XML;
    TBVXSessionManager& Session = GetSession().GetEngineSession();
    std::vector<TBVXColumn*> Sources;
    for (int32_t I = 0; I < SelectedColumns->Count; ++I)
        Sources.push_back(SelectedColumns->GetItem(I)->GetSourceColumn());
    return WithProgress(Session, [&] {
        TTextOutput Output(*this, Stream, FileName, Encoding == BVX_TEXT_UNICODE);
        if (Encoding == BVX_TEXT_UNICODE) Output.WriteMark();
        std::string& Text = Output.Text;
        if (IncludeHeaders) {
            if (Xml) {
                Text += "<columns>\r\n";
                for (TBVXColumn* Column : Sources) {
                    Text += "<column>";
                    AppendName(Text, Column->Name, Forms);
                    Text += "</column>\r\n";
                }
                Text += "</columns>\r\n";
            } else {
                for (size_t I = 0; I < Sources.size(); ++I) {
                    if (I > 0) Text += Forms.DelimiterChar;
                    AppendName(Text, Sources[I]->Name, Forms);
                }
                Text += "\r\n";
            }
        }
        // The read lock for the whole run: no other session changes the
        // table while its rows are written.
        const bool Locked = Manager->LockObject(LOCK_READ);
        HoldingReadLock = true;
        bool Continue = true;
        try {
            const int32_t Limit = MaxRows < 0 ? GetRowCount() : MaxRows;
            int32_t Written = 0;
            std::unique_ptr<TBVXCursorRow> Row = CreateRow();
            if (Limit > 0) First();
            while (Limit > 0 && Continue && !GetEOF()) {
                GetCurrentRow(*Row, false);
                if (Row->Status != 1) {
                    if (Xml) Text += "<row>\r\n";
                    for (size_t I = 0; I < Sources.size(); ++I) {
                        TBVXColumn* Column = Sources[I];
                        TBVXRowValue& Value = *Row->RowValues->RowValue(Column->Position);
                        if (Xml) {
                            Text += '<';
                            Text += Column->Name;
                            Text += '>';
                            AppendValueText(Text, Value, Forms);
                            Text += "</";
                            Text += Column->Name;
                            Text += ">\r\n";
                        } else {
                            if (I > 0) Text += Forms.DelimiterChar;
                            AppendValueText(Text, Value, Forms);
                        }
                    }
                    Text += Xml ? "</row>\r\n" : "\r\n";
                    ++Written;
                    Output.FlushIfFull();
                    if (Written >= Limit) break;
                }
                Continue = Session.ProgressStep(PercentOf(Written, Limit));
                if (Continue) Next();
            }
            Output.Flush();
        } catch (...) {
            HoldingReadLock = false;
            if (Locked) {
                try {
                    Manager->UnlockObject(LOCK_READ);
                } catch (...) {  // the export's own failure is the one reported
                }
            }
            throw;
        }
        HoldingReadLock = false;
        if (Locked) Manager->UnlockObject(LOCK_READ);
        return Continue;
    });
}

void TBVXLocalCursor::RaiseImportError(const std::string& FileName, const std::string& Message,
                                       int32_t Column, int32_t Line) {
    RaiseError(TBVXErrorMessage::ImportError,
               {FileName, Manager->SchemaObject->GetTypeName(), Manager->SchemaObject->Name,
                std::to_string(Line), std::to_string(Column), Message});
}

void TBVXLocalCursor::RaiseExportError(const std::string& FileName, const std::string& Message) {
    RaiseError(TBVXErrorMessage::ExportError, {Manager->SchemaObject->GetTypeName(),
                                               Manager->SchemaObject->Name, FileName, Message});
}

}  // namespace dbengine
