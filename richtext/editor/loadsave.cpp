// The editor's loading, saving and inserting by stream, file and string,
// emptying the document, copying another editor, and undo and redo.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/system/codepage.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "platform/ui/application.h"
#include "richtext/editor/rtfedit.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/cursor.h"
#include "richtext/model/docprops.h"
#include "richtext/model/numbering.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/specialtext.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"
#include "richtext/model/undo.h"

namespace richtext {

namespace {

// The selection writer's treatment of a cell selection as text.
constexpr uint32_t kCellSelectionAsText = 8388608;
// The looks AssignViewSettings copies: insert point, hyperlink, bookmark,
// SPAN object, automatic, protected and field object text.
constexpr int32_t kViewLooks[] = {2, 3, 7, 4, 5, 6, 11};

// Restores a value when the scope ends, also after an exception.
template <typename T>
class TRestore {
  public:
    // FOld copies the old value in the initializer list, before the body overwrites the place. The
    // place is held by reference, so it must outlive this object.
    TRestore(T& place, T value) : FPlace(place), FOld(place) { FPlace = std::move(value); }
    ~TRestore() { FPlace = std::move(FOld); }
    TRestore(const TRestore&) = delete;
    TRestore& operator=(const TRestore&) = delete;

  private:
    T& FPlace;
    T FOld;
};

// The screen cursor shows the hourglass until the scope ends.
class THourglass {
  public:
    // The cursor found here is the one put back, so with nested scopes the inner one restores the
    // outer hourglass and the outer one the original cursor.
    THourglass() : FOld(platform::Screen().Cursor()) {
        platform::Screen().SetCursor(platform::crHourGlass);
    }
    ~THourglass() { platform::Screen().SetCursor(FOld); }
    THourglass(const THourglass&) = delete;
    THourglass& operator=(const THourglass&) = delete;

  private:
    platform::TCursor FOld;
};

// Lets switches inside a format string be found in any letter case; the text searched for must
// itself be written in lower case.
std::string LowerCaseOf(const std::string& text) {
    return platform::LowerCase(text);
}

// Writes Bytes to a new file beside FileName, flushes it to the disk and
// renames it over FileName, so that FileName is always either its old or
// its new content. The new file takes the old one's permissions. Raises
// EFCreateError when the file cannot be made, EWriteError when it cannot
// be written; the half-written file is removed then.
void ReplaceFileWith(const std::string& fileName, const uint8_t* bytes, size_t size) {
    // The temporary file sits in the target's own folder because rename cannot move a file between
    // file systems. mkstemp needs the six X at the end and overwrites them with the name it
    // picked, so temp holds the real name afterwards.
    std::string temp = fileName + ".XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw platform::EFCreateError("Cannot create file \"" + fileName + "\". " +
                                      std::strerror(errno));
    bool ok = true;
    // Keeps errno of the step that failed first; the close and unlink that follow could change
    // errno before the message is built.
    int error = 0;
    struct stat old {};
    // mkstemp makes the file readable and writable for its owner only, so the mode has to be set
    // in either case. The mask 07777 keeps the permission bits with setuid, setgid and sticky, and
    // drops the file type. A mode that cannot be set does not stop the save.
    if (::stat(fileName.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
    else
        (void)::fchmod(
            fd, 0666 & ~[] {
                // The mask can only be read by setting it, so it is set to 0 and put back at once.
                // With a mask of 022 a new file gets 0666 & ~022 = 0644, as if it had been created
                // in the ordinary way.
                const mode_t mask = ::umask(0);
                ::umask(mask);
                return mask;
            }());
    // write may take fewer bytes than offered. Of 10000 bytes it may take 4096; done is then 4096
    // and the next round offers the remaining 5904. With size 0 the loop is skipped and an empty
    // file results.
    for (size_t done = 0; ok && done < size;) {
        const ssize_t n = ::write(fd, bytes + done, size - done);
        // A signal came before anything was written, so the same piece is offered again.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 also counts as failure; otherwise done would not advance and the loop
        // could run forever.
        if (n <= 0) {
            ok = false;
            error = errno;
        } else {
            done += static_cast<size_t>(n);
        }
    }
    // The content must be on the disk before the rename. In the other order a crash could leave
    // the final name pointing at data that was never written.
    if (ok && ::fdatasync(fd) != 0) {
        ok = false;
        error = errno;
    }
    // The descriptor is closed after a failure too. close can itself report a delayed write error,
    // which counts only if nothing failed earlier, so that the first error is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    // rename swaps the file in one step: a reader opening fileName gets the old content or the
    // new, not a mixture.
    if (ok && ::rename(temp.c_str(), fileName.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.c_str());
        throw platform::EWriteError("Cannot write file \"" + fileName + "\". " +
                                    std::strerror(error));
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = platform::ExtractFileDir(fileName);
    // An empty folder means a bare file name, which lies in the current directory. If the folder
    // cannot be opened or flushed, no error is raised, since the new content is already in place
    // under its name.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

// ---- Streams ----

bool TLXOCustomRtfEdit::SaveToStream(platform::TStream& stream, const std::string& formatStr) {
    return FPaintEngine->SaveToStream(stream, formatStr);
}

bool TLXOCustomRtfEdit::SaveSelectionToStream(platform::TStream& stream,
                                              const std::string& formatStr) {
    return FPaintEngine->SaveSelectionToStream(stream, formatStr);
}

// Only body, header and footer blocks count; content in a block of another kind still leaves the
// document empty in this sense. The loading methods use the answer to choose between inserting
// into the text and loading a document whole.
bool TLXOCustomRtfEdit::DocumentIsEmpty() {
    if (!FPaintEngine->HasRTFData()) return true;
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    for (int32_t i = 0; i < doc->Count(); ++i) {
        TLXORTFDataBlock* block = doc->Blocks(i);
        const TLXOPagePropertyKind kind = block->Kind();
        if ((kind == TLXOPagePropertyKind::lxoIsBody || kind == TLXOPagePropertyKind::lxoIsHeader ||
             kind == TLXOPagePropertyKind::lxoIsFooter) &&
            !block->IsEmpty())
            return false;
    }
    return true;
}

// Moves display and cursor together, so that the block shown is also the one being edited.
void TLXOCustomRtfEdit::ShowBodyBlock() {
    TLXORTFDataBlock* body = FPaintEngine->GetBodyBlock();
    FPaintEngine->SetDisplayedBlock(body);
    FPaintEngine->SetCursorBlock(body);
}

bool TLXOCustomRtfEdit::LoadFromStream(platform::TStream& stream, const std::string& formatStr,
                                       bool clearFirst) {
    std::string format = formatStr;
    // A colon marks the argument as a file name with a drive, such as "C:\texts\a.rtf", and only
    // its extension is used as the format.
    if (format.find(':') != std::string::npos) format = platform::ExtractFileExt(format);
    TLXORTFEnginePaint& e = *FPaintEngine;
    TLXORTFDataBlock* shown = e.GetDisplayedBlock();
    // Has to be worked out before Clear, which may drop both the displayed block and the cursor's
    // block. It is true only if the body was shown and the cursor stood in that same block.
    const bool bodyEdited = shown && shown->Kind() == TLXOPagePropertyKind::lxoIsBody && Cursor() &&
                            Cursor()->Block == shown;
    if (clearFirst) Clear();
    // Empties the numbering styles before reading, so that those in the stream do not add to the
    // ones already there. This happens without clearFirst as well; locked properties keep their
    // styles.
    if (LowerCaseOf(format).find("-allnumberstyles") != std::string::npos) {
        TLXORTFDataCollection* doc = e.GetRTFData();
        TLXORTFProps* props = doc->DocumentProps();
        if (props && !props->Locked && props->NumberStyles()) props->NumberStyles()->Clear();
    }
    // DocumentIsEmpty is asked here, after Clear, so the answer describes the document the stream
    // is really read into.
    const bool loaded =
        e.LoadFromStream(stream, !DocumentIsEmpty(), format, false, nullptr, 0, nullptr);
    if (bodyEdited) ShowBodyBlock();
    if (TLXORTFDataCursor* cursor = Cursor()) cursor->SetSelecting(false);
    DoChangeCursorPos();
    // Passes true if no editor is current or this one is, so loading into an editor in the
    // background does not claim the focus from another.
    FocusChanged(!CurrentEditor() || CurrentEditor() == this);
    return loaded;
}

// Replaces the selection, if there is one, with the stream's content. Returns false without
// reading anything if there is no body to insert into.
bool TLXOCustomRtfEdit::InsertFromStream(platform::TStream& stream, const std::string& formatStr) {
    if (!CheckHasBody()) return false;
    TLXORTFDataCursor* cursor = GetCursor();
    // The caret goes to the start of the selection first, so that ReadCPAttr picks up the
    // attributes found there. Both must come before ClearSelection, which removes the text those
    // attributes belong to.
    if (HasSelection()) {
        int32_t pos = 0;
        if (TParagraph* start = cursor->GetSelStart(pos)) {
            cursor->CaretPar = start;
            cursor->CaretPos = pos;
        }
    }
    cursor->ReadCPAttr();
    ClearSelection(false);
    // Inserted into a document without text, a page is loaded whole: its
    // page setup, sections, header and footer come with it (the help
    // viewer's page switch empties the editor and inserts the page).
    const bool loaded = FPaintEngine->LoadFromStream(stream, !DocumentIsEmpty(), formatStr, false,
                                                     nullptr, 0, nullptr);
    DoChangeCursorPos();
    return loaded;
}

// ---- Files ----

bool TLXOCustomRtfEdit::SaveToFile(const std::string& fileName, bool selectionOnly,
                                   const std::string& formatStr) {
    // The handler is asked only if the file exists already. It receives the format as the caller
    // passed it, possibly empty, and can stop the save before anything is written.
    if (BeforeOverwriteFile && platform::FileExists(fileName)) {
        bool abort = false;
        BeforeOverwriteFile(this, fileName, formatStr,
                            selectionOnly ? TLXOSaveToFileState::lxoInSaveSelectionToFile
                                          : TLXOSaveToFileState::lxoInSaveTextToFile,
                            abort);
        if (abort) return false;
    }
    TLXORTFDataCollection* doc = GetDataCollection();
    // The format is the argument, else the engine's SaveFormat; if that gives nothing or "AUTO",
    // the file name's extension decides. With an empty argument, SaveFormat "AUTO" and
    // "letter.rtf", the extension is used.
    std::string format = formatStr.empty() ? FPaintEngine->SaveFormat : formatStr;
    if (format.empty() || platform::SameText(format, "AUTO"))
        format = platform::ExtractFileExt(fileName);
    // The text is written into memory first; only a complete save replaces
    // the file, so a save that fails leaves an existing file as it was.
    platform::TMemoryStream memory;
    bool saved = false;
    {
        // The document carries the target's name only while it is being written. The inner braces
        // end that before the file is replaced, and an exception from the writer ends it too.
        TRestore<std::string> current(doc->FileName, fileName);
        saved =
            selectionOnly ? SaveSelectionToStream(memory, format) : SaveToStream(memory, format);
    }
    // A writer that reports failure gives false here, with the file untouched; trouble with the
    // file itself comes out of ReplaceFileWith as an exception. In both cases the remembered
    // folder and file name stay as they were.
    if (!saved) return false;
    ReplaceFileWith(fileName, memory.Memory(), static_cast<size_t>(memory.Size()));
    // Saving a selection exports a part, so the document keeps its own name and folder.
    if (!selectionOnly) {
        FLastFolder = platform::ExcludeTrailingPathDelimiter(platform::ExtractFilePath(fileName));
        SetLastFileName(fileName);
    }
    return true;
}

bool TLXOCustomRtfEdit::LoadFromFile(const std::string& fileName, bool clearFirst,
                                     const std::string& formatStr) {
    THourglass hourglass;
    TLXORTFEnginePaint& e = *FPaintEngine;
    const std::string format = formatStr.empty() ? e.LoadFormat : formatStr;
    e.SetBasePath(platform::ExtractFilePath(fileName));
    e.LastFileName = fileName;
    // Opened before Clear, so a file that cannot be opened raises its exception while the present
    // text is still there.
    platform::TFileStream file(fileName, platform::fmOpenRead | platform::fmShareDenyWrite);
    bool showBody = false;
    if (clearFirst) {
        Clear();
        showBody = true;
    } else {
        // Without clearing, the body is brought up only if neither the cursor nor the display is
        // in another kind of block. A user working in a header therefore stays there; a missing
        // block counts as body.
        TLXORTFDataBlock* edited = Cursor() ? Cursor()->Block : nullptr;
        TLXORTFDataBlock* shown = e.GetDisplayedBlock();
        showBody = (!edited || edited->Kind() == TLXOPagePropertyKind::lxoIsBody) &&
                   (!shown || shown->Kind() == TLXOPagePropertyKind::lxoIsBody);
    }
    // Must be taken after Clear and before the load, which changes the answer; it is needed again
    // below to decide about the file name.
    const bool wasEmpty = DocumentIsEmpty();
    // With "-ignorepagesize" the file is inserted even into an empty document, instead of being
    // loaded whole with its page setup.
    const bool insert =
        !wasEmpty || LowerCaseOf(format).find("-ignorepagesize") != std::string::npos;
    const bool loaded = e.LoadFromStream(file, insert, format, false, nullptr, 0, nullptr);
    if (showBody) ShowBodyBlock();
    // The document takes the file's name only if the file became its whole content. A file added
    // to existing text leaves the name alone.
    if (loaded && wasEmpty) {
        FLastFolder = platform::ExcludeTrailingPathDelimiter(platform::ExtractFilePath(fileName));
        SetLastFileName(fileName);
    }
    PostUpdate(UpdateCode::Reformat);
    TLXORTFDataCursor* cursor = Cursor();
    if (cursor) cursor->SetSelecting(false);
    DoChangeCursorPos();
    // Clear leaves CaretPar null, and it may still be null here, so the attributes are read only
    // if there is a paragraph to read them from.
    if (cursor && cursor->CaretPar) cursor->ReadCPAttr();
    FocusChanged(!CurrentEditor() || CurrentEditor() == this);
    return loaded;
}

// ---- Strings ----

bool TLXOCustomRtfEdit::SaveToString(const std::string& formatStr, bool selectionOnly,
                                     std::string& text, bool cellSelectionAsText) {
    platform::TStringStream stream;
    const uint32_t options = FPaintEngine->WriteOptions;
    // The flag is added to the options already set: 3 becomes 8388611. The engine's own options
    // come back when the method ends, also if the writer throws.
    TRestore<uint32_t> restore(FPaintEngine->WriteOptions,
                               cellSelectionAsText ? options | kCellSelectionAsText : options);
    const bool saved =
        selectionOnly ? SaveSelectionToStream(stream, formatStr) : SaveToStream(stream, formatStr);
    // The caller's text is overwritten even if saving failed, so the return value has to be
    // checked before the text is used.
    text = stream.DataString();
    return saved;
}

// An empty format means "AUTO" here; the engine's LoadFormat is not consulted, unlike in
// SetAsString. With replaceAll the document is cleared first, otherwise the text goes in at the
// cursor.
bool TLXOCustomRtfEdit::InsertText(const std::string& text, const std::string& formatStr,
                                   bool replaceAll) {
    platform::TStringStream stream(text);
    const std::string format = formatStr.empty() ? "AUTO" : formatStr;
    if (replaceAll) return LoadFromStream(stream, format, true);
    return InsertFromStream(stream, format);
}

void TLXOCustomRtfEdit::SetAsString(const std::string& text) {
    BeginUpdate();
    try {
        platform::TStringStream stream(text);
        const std::string format =
            FPaintEngine->LoadFormat.empty() ? "AUTO" : FPaintEngine->LoadFormat;
        LoadFromStream(stream, format, true);
    } catch (...) {
        // BeginUpdate and EndUpdate must balance, so the update is closed before the exception
        // travels on.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TLXOCustomRtfEdit::InsertStringAuto(const std::string& text) {
    platform::TStringStream stream(text);
    InsertFromStream(stream, "AUTO");
}

void TLXOCustomRtfEdit::GetPlainText(std::string& text) {
    // A keyboard code page of 0 means none is known, and the system's code page takes its place.
    // With 1252 the format passed on is "ANSI-codepage1252".
    const int32_t codePage = FPaintEngine->KeyboardCodePage() != 0
                                 ? FPaintEngine->KeyboardCodePage()
                                 : static_cast<int32_t>(platform::GetACP());
    SaveToString("ANSI-codepage" + std::to_string(codePage), false, text, false);
}

void TLXOCustomRtfEdit::SetLastFileName(const std::string& fileName) {
    if (!FPaintEngine->HasRTFData()) return;
    TLXORTFDataCollection* doc = FPaintEngine->GetRTFData();
    // Setting the same name again posts no update and raises no event, so a handler hears of real
    // changes only.
    if (doc->LastFileName == fileName) return;
    doc->LastFileName = fileName;
    PostUpdate(UpdateCode::LastFileNameChanged);
    if (OnChangeLastFileName) OnChangeLastFileName(this);
}

std::string TLXOCustomRtfEdit::GetLastFileName() {
    return FPaintEngine->HasRTFData() ? FPaintEngine->GetRTFData()->LastFileName : std::string();
}

// ---- Emptying ----

void TLXOCustomRtfEdit::Clear() {
    // With all three flags false, ClearEx takes its last branch and calls doc->Clear(true, true,
    // false), so styles, headers and footers are not kept.
    ClearEx(false, false, false);
}

// Empties the document in one of three ways. keepHeaderFooter is tested first, so keepStyles has
// no effect beside it. Listeners are told 0 before the change and 1 once document, scroll position
// and cursor agree again.
void TLXOCustomRtfEdit::ClearEx(bool keepStyles, bool keepHeaderFooter, bool resetWritingAttr) {
    TLXORTFEnginePaint& e = *FPaintEngine;
    e.ClearDesktopPages();
    NotifyListeners(0);
    TLXORTFDataCollection* doc = e.GetRTFData();
    if (resetWritingAttr) doc->WritingAttributes()->Clear();
    TLXORTFProps* props = doc->DocumentProps();
    if (keepHeaderFooter) {
        // Only the blocks that are neither header nor footer go; the text
        // kept refers to the style sheet and attributes, which stay.
        doc->NotifyEngines(kNotifyClearStart, nullptr, nullptr);
        // Runs backwards because a deletion shifts the later blocks down. Deleting block 2 of 0 to
        // 3 moves block 3 to index 2, and that one has been visited already.
        for (int32_t i = doc->Count() - 1; i >= 0; --i) {
            TLXORTFDataBlock* block = doc->Blocks(i);
            if (block->Kind() != TLXOPagePropertyKind::lxoIsHeader &&
                block->Kind() != TLXOPagePropertyKind::lxoIsFooter)
                doc->DeleteBlock(block);
        }
        // The body was among the deleted blocks, so the remembered pointer to it must go, and with
        // it the undo steps recorded for text that no longer exists.
        doc->ForgetCurrentBody();
        doc->ClearUndo();
        doc->NotifyEngines(kNotifyCleared, nullptr, nullptr);
    } else if (keepStyles && props && props->DocumentCount() <= 1 && props->StyleSheet()) {
        // The style sheet survives as text: it is written out, everything is cleared, and it is
        // read back in. This is done only if no second document uses the same properties, since
        // clearing them would empty that one's styles too.
        const std::string sheet = props->StyleSheet()->GetStyleSheetText();
        doc->Clear(true, true, false);
        props->StyleSheet()->SetStyleSheetText(sheet, false, TLXORTFStyleCollection::kAnyUser);
    } else {
        // Also reached with keepStyles set, if the properties are shared or there is no style
        // sheet; the first argument is then false.
        doc->Clear(!keepStyles, true, false);
    }
    // The display keeps its block if that survived, for example a header kept by keepHeaderFooter.
    // Otherwise the engine would hold a pointer to a deleted block.
    if (e.GetDisplayedBlock() && !doc->HasBlock(e.GetDisplayedBlock())) e.ForgetDisplayedBlock();
    if (resetWritingAttr) doc->WritingAttributes()->SetEntry(doc->DefaultAttributes()->Entry());
    e.SetVertScrollPos(0);
    e.SetHorzScrollPos(0);
    e.SetDesktopBufferValid(false);
    // The paragraphs these pointers named may be gone, so they are all reset, while the block is
    // dropped only if the document no longer has it. Code running after a clear must therefore
    // expect CaretPar to be null.
    if (TLXORTFDataCursor* cursor = doc->Cursor()) {
        if (cursor->Block && !doc->HasBlock(cursor->Block)) cursor->Block = nullptr;
        cursor->CaretPar = nullptr;
        cursor->CaretPos = 0;
        cursor->AnchorPar = nullptr;
        cursor->EndPar = nullptr;
        cursor->CellSelCount = 0;
        cursor->DragLinePar = nullptr;
        cursor->MouseSizePar = nullptr;
    }
    NotifyListeners(1);
    Invalidate();
    FocusChanged(CurrentEditor() == this);
}

// Empties the body alone; headers, footers and styles are not touched. Unlike ClearEx it leaves
// the cursor on the body's first paragraph, ready for typing.
void TLXOCustomRtfEdit::ResetBody() {
    TLXORTFEnginePaint& e = *FPaintEngine;
    TLXORTFDataBlock* body = e.GetBodyBlock();
    body->Clear(false);
    if (TParagraph* first = body->GetFirstPar()) first->ClearParAttrs();
    // A cursor standing in another block, such as a header, points to text that still exists and
    // keeps its place.
    if (TLXORTFDataCursor* cursor = Cursor(); cursor && cursor->Block == body) {
        cursor->CaretPar = body->GetFirstPar();
        cursor->CaretPos = 0;
        cursor->AnchorPar = nullptr;
        cursor->EndPar = nullptr;
    }
    e.SetVertScrollPos(0);
    e.SetDesktopBufferValid(false);
    Invalidate();
}

// ---- Copies ----

void TLXOCustomRtfEdit::Assign(const platform::TPersistent* source) {
    // The const is cast away because the calls made on the source below are not const. An object
    // of another type gives null here and is left to the base class.
    auto* other = const_cast<TLXOCustomRtfEdit*>(dynamic_cast<const TLXOCustomRtfEdit*>(source));
    if (!other) {
        TLXOCustomRTFControl::Assign(source);
        return;
    }
    BeginUpdate();
    try {
        // The block to show afterwards: this editor's, else the source's.
        TLXORTFDataBlock* shown = FPaintEngine->GetDisplayedBlock();
        if (!shown) shown = other->FPaintEngine->GetDisplayedBlock();
        const bool haveShown = shown != nullptr;
        // Name, range and kind are copied as values because the load below clears this document,
        // after which the block behind the pointer may be gone. They serve to find its counterpart
        // in the new text.
        const std::string name = shown ? shown->Name : std::string();
        const TLXOPagePropertyRange range = shown ? shown->Range : TLXOPagePropertyRange{};
        const TLXOPagePropertyKind kind = shown ? shown->Kind() : TLXOPagePropertyKind::lxoIsBody;

        TLXORTFDataCollection* doc = GetDataCollection();
        TLXORTFDataCollection* from = other->GetDataCollection();
        for (int32_t i = 0; i < kSpecialTextAttrCount; ++i)
            if (TCharacterAttr* look = doc->SpecialTextAttr(i))
                look->Assign(from->SpecialTextAttr(i));
        FPaintEngine->SetViewOptions(other->FPaintEngine->GetViewOptions());
        SetFormatOptions(other->FormatOptions());
        SetFormatOptionsEx(other->FormatOptionsEx());
        doc->FormatOptions = from->FormatOptions;
        doc->FormatOptionsEx = from->FormatOptionsEx;

        // The source's whole text, whichever block it shows.
        platform::TMemoryStream stream;
        TLXORTFEnginePaint& s = *other->FPaintEngine;
        from->SaveToStream(nullptr, stream, s.WriteValue, s.WriteOptions, s.FileExtension,
                           "LETTRIX-lrxembbin-AllNumberstyles");
        // Writing left the position at the end; without this the load would find nothing to read.
        stream.SetPosition(0);
        // Clears this document first. LoadFromStream finds the number style switch whatever its
        // case and empties the old numbering styles, so the source's replace them.
        LoadFromStream(stream, "LETTRIX-AllNumberstyles", true);

        if (haveShown) {
            // If the new text has no block of that kind, range and name, the display stays as the
            // load left it.
            if (TLXORTFDataBlock* again = doc->FindBlock(kind, range, 0, name)) {
                FPaintEngine->SetDisplayedBlock(again);
                FPaintEngine->SetCursorBlock(again);
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TLXOCustomRtfEdit::AssignViewSettings(TLXOCustomRtfEdit* source) {
    if (!source) return;
    TLXORTFEnginePaint& e = *FPaintEngine;
    TLXORTFEnginePaint& s = *source->FPaintEngine;
    TLXORTFDataCollection* doc = GetDataCollection();
    TLXORTFDataCollection* from = source->GetDataCollection();
    // Two editors may show the same document. Looks and format options kept in it are then common
    // to both already, and only the engine's settings below need copying.
    if (doc != from) {
        // Copies just the looks listed in kViewLooks, where Assign goes through the whole range.
        for (int32_t look : kViewLooks)
            if (TCharacterAttr* mine = doc->SpecialTextAttr(look))
                mine->Assign(from->SpecialTextAttr(look));
        SetFormatOptions(source->FormatOptions());
        SetFormatOptionsEx(source->FormatOptionsEx());
        doc->FormatOptions = from->FormatOptions;
        doc->FormatOptionsEx = from->FormatOptionsEx;
    }
    e.SetViewOptions(s.GetViewOptions());
    // The handlers are taken over as they are, so one that is unset in the source becomes unset
    // here as well.
    e.OnCustomLinePaintBefore = s.OnCustomLinePaintBefore;
    e.OnCustomLinePaintAfter = s.OnCustomLinePaintAfter;
    e.OnGetAttributeColor = s.OnGetAttributeColor;
    e.OnTextObjGetTextEx = s.OnTextObjGetTextEx;
    e.OnPaintWatermark = s.OnPaintWatermark;
}

// ---- Undo and redo ----

bool TLXOCustomRtfEdit::Undo() {
    TLXORTFDataCollection* doc = GetDataCollection();
    // Set before each step, since the option may have changed since the last one and the document
    // needs it while it undoes.
    doc->RedoRecording = FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateRedo);
    const int32_t caret = GetCPPosition();
    if (!doc->Undo()) return false;
    // If the step dropped the caret to the start although it stood elsewhere, it goes back to its
    // old position: from 120 to 0 it returns to 120. A caret that the undo placed at 35 stays
    // there.
    if (GetCursor()->CaretPar && GetCPPosition() == 0 && caret != 0) {
        GetCursor()->SetSelecting(false);
        GetCursor()->MoveToTextPos(caret);
    }
    CheckHasBody();
    AfterUndoStep();
    return true;
}

bool TLXOCustomRtfEdit::Redo() {
    TLXORTFDataCollection* doc = GetDataCollection();
    doc->RedoRecording = FPaintEngine->EditOptions.Contains(TLXOEditOption::lxoActivateRedo);
    // With nothing to redo it returns before AfterUndoStep, so no change is reported.
    if (!doc->GetUndoStack()->CanRedo()) return false;
    doc->Redo();
    AfterUndoStep();
    return true;
}

void TLXOCustomRtfEdit::ForgetGoneObjects() {
    TLXORTFDataCollection* doc = GetDataCollection();
    // Asks the document whether it still has the object and does not look into the object itself,
    // which may have been deleted. A null pointer does not count as gone.
    auto gone = [doc](const TLXOTextObj* obj) { return obj && !doc->HasTextObject(obj); };
    if (gone(FHoveredObject)) FHoveredObject = nullptr;
    if (gone(FHintedObject)) FHintedObject = nullptr;
    if (gone(FObjectMoved)) FObjectMoved = nullptr;
    // The edit field is looked up again where the caret was.
    if (gone(FFocusField)) FFocusField = nullptr;
    // The frame holds more than the pointer, so it is ended through its own method instead of just
    // being set to null.
    if (gone(FDrawFrame.WorkObject)) EndHoverFrame();
}

void TLXOCustomRtfEdit::AfterUndoStep() {
    // Comes first, because the calls below can lead to code that uses these pointers, and the undo
    // or redo may have deleted what they point to.
    ForgetGoneObjects();
    TLXORTFDataCursor* cursor = GetCursor();
    if (cursor->CaretPar) cursor->ReadCPAttr();
    FocusChanged(true);
    DoChange();
    PostUpdate(UpdateCode::UndoState);
    // Only the editor with the keyboard focus updates its caret; an undo called from elsewhere
    // must not bring one up here.
    if (Focused()) FCaret->UpdateCaret();
    DoChangeCursorPos();
    Invalidate();
}

}  // namespace richtext
