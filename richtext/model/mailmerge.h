// Mail merge: the fields of a text block filled with values the application
// gives through the environment's event or a call-back, the contents object
// that carries a value, and the field commands run around each insertion.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/streams.h"
#include "richtext/layout/environment.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/charattrs.h"

namespace richtext {

class TParagraph;
class TLXORTFDataBlock;
class TLXORTFDataCollection;
class TLXORTFDataCursor;
class TLXOTextObj;
class TLXOObject;
enum class TLXOTextObjType : uint8_t;

// Bit N of the option word (bits 1 to 20, as the application sets them).
constexpr uint32_t MergeOption(int32_t n) {
    return 1u << n;
}
constexpr uint32_t kMergeTrim = MergeOption(1);
constexpr uint32_t kMergeSetParAttr = MergeOption(2);
constexpr uint32_t kMergeSetParAttrAfterBlanks = MergeOption(3);
constexpr uint32_t kMergeAllParCodes = MergeOption(4);
constexpr uint32_t kMergeKeepParAttr = MergeOption(5);
constexpr uint32_t kMergeKeepCharAttr = MergeOption(6);
constexpr uint32_t kMergeIgnoreFonts = MergeOption(7);
constexpr uint32_t kMergeIgnoreFontSize = MergeOption(8);
constexpr uint32_t kMergeIgnoreFontStyle = MergeOption(9);
constexpr uint32_t kMergeTextIsRTF = MergeOption(10);
constexpr uint32_t kMergeTextIsHTML = MergeOption(11);
constexpr uint32_t kMergeTextIsNative = MergeOption(12);
constexpr uint32_t kMergeRemoveObjects = MergeOption(17);
constexpr uint32_t kMergeNoTabs = MergeOption(18);
constexpr uint32_t kMergeKeepStyle = MergeOption(19);
constexpr uint32_t kMergeCollapse = MergeOption(20);
// Bit 1 of MergeText's flags: only objects with lxomMailMerge.
constexpr uint32_t kMergeOnlyMarked = 1u << 1;

// Replace modes and value states of the contents.
constexpr int32_t kReplaceNone = 0;
constexpr int32_t kReplaceText = 1;
constexpr int32_t kReplaceWideText = 2;
constexpr int32_t kReplaceObject = 3;
constexpr int32_t kReplaceStream = 4;
constexpr int32_t kValueGiven = 0;
constexpr int32_t kValueUndefined = 1;
constexpr int32_t kValueNull = 2;
constexpr int32_t kValueZero = 3;

// The value of one field and how it goes in. Made by MergeText for a
// document and block and handed to the application's event for each field.
//
// Ownership: owns its attributes, its stream and an object given to
// SetObject that no object list owns yet (until the object is inserted); it
// never owns the document, block, text objects, paragraphs or the current
// object.
// Threading: user-interface thread only.
// Failures: LoadTextFile raises platform::EFOpenError for a file that cannot
// be opened; nothing else raises of its own.
class TLXOMMInsertTextContents : public platform::TComponent {
  public:
    TLXOMMInsertTextContents(TLXORTFDataCollection* document, TLXORTFDataBlock* block);
    ~TLXOMMInsertTextContents() override;
    std::string ClassName() const override { return "TLXOMMInsertTextContents"; }

    // Replace mode 0; stream and an owned object freed; text, name, command
    // and display name emptied; the merge place, object, options, integer
    // parameter, current objects and the two field objects reset.
    virtual void Clear();
    // Replace mode 3 (0 for nil).
    void SetObject(TLXOObject* obj);
    // Replace mode 1 or 2 with the text.
    void SetText(const std::string& text);
    void SetWideText(const std::u16string& text);
    // A copy of Stream from its start; replace mode 4.
    void SetStream(platform::TStream& stream);
    // The whole file as the stream; replace mode 4. Raises
    // platform::EFOpenError for a file that cannot be opened.
    void LoadTextFile(const std::string& fileName);
    // A picture file into the current text object's embedded object, else
    // into a new object of the class for its extension given to SetObject;
    // negative sizes (twips) take the object's own. False when the file is
    // missing, no class answers or loading failed.
    bool LoadImage(const std::string& fileName, int32_t width, int32_t height);
    // The value as 8-bit text: the text (mode 1), the wide text (mode 2),
    // else the field's current text.
    std::string GetText() const;

    TLXOStoredCharAttrInterface* Attributes() const { return FAttributes.get(); }
    TLXOObject* Object() const { return FObject; }
    platform::TMemoryStream* Stream() const { return FStream.get(); }

    TLXORTFDataCollection* Document;
    TLXORTFDataBlock* Block;
    std::u16string WideText;
    bool Modified = false;
    int32_t ReplaceMode = kReplaceNone;
    TLXOTextObj* OpeningObject = nullptr;
    TLXOTextObj* ClosingObject = nullptr;
    // The code page of Text; 0: the process code page.
    uint32_t CodePage = 0;
    std::string Text;
    TParagraph* MergePar = nullptr;
    int32_t MergePos = 0;
    // Every character of the field text has FirstAttr.
    bool SameAttr = true;
    TLXOCharAttrEntry FirstAttr;
    // Field name (trailing blanks removed), display name, and command (the
    // opening object's source).
    std::string Name;
    std::string DisplayName;
    std::string Command;
    uint32_t Options = 0;
    int32_t IParam = 0;
    // The first object inside the field text and its embedded object.
    TLXOTextObj* CurrentObject = nullptr;
    TLXOObject* CurrentTextObject = nullptr;
    char16_t InsertPointChar = 171;
    // When set, the value is wrapped in a hyperlink pair.
    std::string Hyperlink;
    std::string HyperlinkName;
    int32_t ValueState = kValueGiven;

  private:
    std::unique_ptr<TLXOStoredCharAttrInterface> FAttributes;
    TLXOObject* FObject = nullptr;
    std::unique_ptr<TLXOObject> FOwnedObject;
    std::unique_ptr<platform::TMemoryStream> FStream;
    friend class TMailMerge;
};

// Makes the contents object of a merge (ContentsClass).
using TLXOMMContentsClass = std::function<std::unique_ptr<TLXOMMInsertTextContents>(
    TLXORTFDataCollection* document, TLXORTFDataBlock* block)>;

// Fills the fields (opening objects of TypeFilter, with the name and
// command filters when not empty and, with flag bit 1, lxomMailMerge) from
// FromPar (nil: the block's first paragraph) through ToPar (nil: the end)
// with the values the environment's OnMailMergeGetText and Callback give;
// DontInsert only asks. Needs the document's cursor. Answers whether a
// value was inserted. Errors of readers and events pass on.
bool MergeText(TLXORTFDataBlock* block, platform::TObject* sender, bool dontInsert, uint32_t flags,
               TLXOTextObjType typeFilter, const TLXOMMContentsClass& contentsClass,
               TParagraph* fromPar, TParagraph* toPar, const std::string& nameFilter,
               const std::string& commandFilter, const TLXOMailMergeGetTextEvent& callback);

// The field commands of the opening object's extra lines for Phase (0
// before, 1 after the value goes in); whether text was inserted.
bool ApplyFieldCommands(TLXORTFDataBlock* block, int32_t phase, TLXOMMInsertTextContents* contents,
                        TLXORTFDataCursor* cursor);

// The process-wide field-command hook the merge calls (installed by the
// model's start-up, removed by its shut-down; nullptr: none).
using TLXOFieldCommandHook = bool (*)(TLXORTFDataBlock* block, int32_t phase,
                                      TLXOMMInsertTextContents* contents,
                                      TLXORTFDataCursor* cursor);
TLXOFieldCommandHook FieldCommandHook();
void SetFieldCommandHook(TLXOFieldCommandHook hook);

}  // namespace richtext
