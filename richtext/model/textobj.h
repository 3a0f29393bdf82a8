// Text objects: fields, links, bookmarks, pictures and other things that sit
// in running text as one placeholder character of a paragraph.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace platform {
class TGraphic;
class TStringList;
class TStream;
}  // namespace platform

namespace richtext {

class TParagraph;
class TLXOTextStyle;
class TLXOObject;
class TLXORTFDataCollection;

enum class TLXOTextObjType : uint8_t {
    lxoobjCustom = 0,
    lxoobjMergeField = 1,
    lxoobjHyperlink = 2,
    lxoobjBookmark = 3,
    lxoobjTextProtection = 4,
    lxoobjSPANStyle = 5,
    lxoobjCode = 6,
    lxoobjTextObject = 7,
    lxoobjReference = 8,
    lxoobjPageSize = 9,
    lxoobjPageProps = 10,
    lxoobjFootnote = 11,
    lxoobjImage = 12,
    lxoobjHorizontalLine = 13,
};
using TLXOTextObjTypes = platform::TSet<TLXOTextObjType, 16>;

// Mode bits as held in memory (bit numbers).
enum class TLXOTextObjMode : uint8_t {
    lxomPaired = 0,
    lxomDisplay1 = 1,
    lxomDisplay2 = 2,
    lxomOpening = 3,
    lxomClosing = 4,
    lxomDataMissing = 5,
    lxomAnchorPar = 6,
    lxomAnchorPage = 7,
    lxomEditable = 8,
    lxomProtected = 9,
    lxomAlignRight = 10,
    lxomAlignCenter = 11,
    lxomInMargin = 12,
    lxomFixedPos = 13,
    lxomAutoName = 14,
    lxomNoSizing = 15,
    lxomKeepAspect = 16,
    lxomBehindText = 17,
    lxomLinkIsText = 18,
    lxomNoAutoSize = 19,
    lxomMailMerge = 20,
    lxomSizeFromContent = 21,
    lxomAnchorChar = 22,
    lxomScratch = 23,  // scratch mark of PurgeObjects
    lxomAnnounced = 24,
    lxomFixedWidth = 25,
    lxomTextLocked = 26,
};
using TLXOTextObjModes = platform::TSet<TLXOTextObjMode, 32>;

// The mode as the text form writes it, and the set such a value reads back
// as (bits without a text-form value are never written).
int32_t ModeToTextValue(const TLXOTextObjModes& mode);
TLXOTextObjModes ModeFromTextValue(int32_t value);
// A new pair tag from the process-wide counter (never 0).
int32_t NewPairTag();

class TLXOTextObj;

// Standard base64: groups of four characters of the alphabet; "=" and other
// characters do not count; a last group of two or three characters gives
// its one or two bytes, a single last character nothing.
std::string DecodeBase64(const std::string& text);

// The hot-style bit a pair end of Obj's kind sets (opening) or clears
// (closing) while text is laid out or painted: merge fields 32 (4096 for a
// name holding "_TOC_"), hyperlinks 8, bookmarks 128, text protection 64;
// 0 for other kinds.
uint16_t HotStyleBit(const TLXOTextObj& obj);
// Applies a pair end to the mask of open pairs; other objects leave it.
void UpdateHotStyleMask(uint16_t& mask, const TLXOTextObj& obj);

class TLXORTFDataBlock;
// Whether a text object of Block (its paragraphs and their children) embeds
// Object.
bool IsObjectInBlock(const TLXOObject* object, const TLXORTFDataBlock* block);

class TLXOTextObj;
using TLXOTextObjEvent = std::function<void(TLXOTextObj*)>;

// A text object.
//
// Ownership: owned by the paragraph whose object array holds it; owns its
// Style holder and Extra lines. The embedded object (when any) belongs to the
// document's object list and is never freed here.
// Threading: used on the user-interface thread; serial numbers and pair tags
// come from process-wide atomic counters.
// Failures: platform::Exception "par=nil in TLXOTextObj.Attach()" from
// Attach, and "TLXOTextObj must be embedded in TParagraph!" or "Textobject
// must be attached to paragraph!" when data or a style needs a paragraph.
class TLXOTextObj : public platform::TObject {
  public:
    TLXOTextObj();
    // Fires OnDestroy, then detaches from its paragraph.
    ~TLXOTextObj() override;
    TLXOTextObj(const TLXOTextObj&) = delete;
    TLXOTextObj& operator=(const TLXOTextObj&) = delete;

    // ---- Virtual operations, in slot order ----
    // Both mark the paragraph for re-measuring when the size changes.
    virtual void SetWidth(int32_t twips);
    virtual void SetHeight(int32_t twips);
    virtual int32_t GetWidth() const { return Width; }
    virtual int32_t GetHeight() const { return Height; }
    // Told after a change of the object; the base does nothing.
    virtual void Changed() {}
    // Copies kind, mode, names (Source through GetSource), tag, size,
    // parameters, the paint and destroy events, position, Style and Extra;
    // not frame, page, paragraph or serial. An embedded object is shared
    // within one document and duplicated for another (only when this object
    // sits in a paragraph).
    virtual void Assign(const TLXOTextObj* other);
    // What a code view shows of the object; the base has none.
    virtual int32_t GetCodeValue() const { return 0; }
    virtual bool IsVisible() const { return true; }
    virtual std::string GetCodeText() const { return std::string(); }

    // ---- Paragraph ----
    // Enters the object into the paragraph's object array: its 1-based
    // number there (the first empty slot, else appended). 0 when it is
    // attached to another paragraph or when the paragraph's 16-bit object
    // numbers cannot address another object. Raises for nil.
    int32_t Attach(TParagraph* par);
    // Leaves its paragraph: an engine that placed the embedded object drops
    // it; an announced object is announced gone (1016); the cursor forgets
    // it as its selected object; characters that referred to it get object
    // number 0 (those with a code below 8 are marked for removal) and its
    // slot is emptied.
    void Detach();
    // A new detached object with the same kind, mode, names, parameters,
    // size, position, events and frame, page 0, naming Par without entering
    // its array. With Par the Style attributes are copied too and the
    // embedded object is shared (same document) or duplicated.
    TLXOTextObj* CloneTo(TParagraph* par) const;
    TLXOTextObj* Clone() const { return CloneTo(nullptr); }

    uint32_t SerialNumber() const { return FSerial; }
    TParagraph* Paragraph() const { return FParagraph; }
    // Sets the paragraph link without touching any array.
    void SetParagraph(TParagraph* par) { FParagraph = par; }
    // The document of the paragraph, else the Document reference.
    TLXORTFDataCollection* OwnerDocument() const;
    bool HasMode(TLXOTextObjMode m) const { return Mode.Contains(m); }
    bool IsPlainImage() const { return Type == TLXOTextObjType::lxoobjImage; }
    // The placeholder's position in its paragraph; -1 without one.
    int32_t GetCharPos() const;

    // ---- Fields ----
    // Each stores and, when the value changed and the object sits in a
    // paragraph, marks the paragraph for re-measuring (SetModeFlags only
    // when an anchor bit changed; SetWrap ignores 5).
    void SetRelX(int32_t value);
    void SetRelY(int32_t value);
    void SetWrap(uint8_t value);
    void SetFrame(uint8_t value);
    void SetModeFlags(const TLXOTextObjModes& mode);
    // The frame set from a packed value: bits 0 to 3 give frame bits 1, 2,
    // 4 and 8.
    void SetPackedFrame(int32_t flags);
    // The mode bits of the packed form (bits 0 to 18, as the engine's files
    // carry them) replaced by those Flags has; other bits stay.
    void SetPackedMode(int32_t flags);
    // These store only.
    void SetName(const std::string& value) { Name = value; }
    void SetParams(const std::string& value) { Params = value; }
    void SetSource(const std::string& value) { Source = value; }
    void SetTag(int32_t value) { Tag = value; }
    // A new pair tag from the process-wide counter, kept and answered.
    int32_t NewTag() {
        Tag = NewPairTag();
        return Tag;
    }
    void SetPage(int32_t value) { Page = value; }
    // A text-protection object also becomes protected unless editable.
    void SetObjType(TLXOTextObjType kind);
    // 0 in line, 1 relative to the paragraph, 2 relative to the page (the
    // page anchor wins); always 0 for a pair end.
    int32_t GetPositionMode() const;
    // Ignored for a pair end; 0 clears both anchors, 2 anchors to the page,
    // any other value to the paragraph; then re-measure and reformat.
    void SetPositionMode(int32_t mode);
    // Name with every character of code 32 or below as "_".
    std::string GetIdentName() const;
    // The link target: with lxomLinkIsText the text between the pair's ends
    // (with "mailto:" in front of an address that lacks it), else Source.
    std::string GetSource() const;
    // The text between this pair end and its partner, paragraph ends as LF;
    // empty without partner or for an unpaired object.
    std::u16string GetEmbeddedText() const;
    // The Extra list, made on first use; nil until then from Extra().
    platform::TStringList* GetExtra();
    platform::TStringList* Extra() const { return FExtra.get(); }
    void DropExtra();

    // ---- Embedded object ----
    TLXOObject* GetObject() const { return Object; }
    // Stores the object (a kind-0 object becomes an image) and enters it
    // once into the object list of the paragraph's document, else of the
    // Document reference.
    void SetObject(TLXOObject* obj);

    // An object of the class the environment finds for ClassName, loaded
    // from Stream (named automatically with lxomAutoName) and embedded. Nil
    // without paragraph, when no class answers or when loading fails (the
    // new object is freed, the present one stays).
    TLXOObject* LoadObjectFromStream(const std::string& className, platform::TStream* stream);
    // As LoadObjectFromStream with base64 text; the type names "JPEG",
    // "GIF" and "PNG" give the file extensions "JPG", "GIF" and "PNG".
    TLXOObject* LoadObjectFromBase64(const std::string& typeName, const std::string& text);

    // Loads data of Format from Stream for Doc (the paragraph's document
    // when nil; without both raises "TLXOTextObj must be embedded in
    // TParagraph!"). "clear:" clears the embedded object's data;
    // "add:<name>=<format>" hands a new object to the embedded one under the
    // name; any other format makes a new embedded object of the class for
    // the format (a name with a dot: its extension) sized from its content.
    // Whether data was taken; a failed load frees the new object.
    bool LoadObjectData(const std::string& format, platform::TStream* stream,
                        TLXORTFDataCollection* doc);
    // As LoadObjectData with the existing file at Path (format: its
    // extension, after the "add:<name>=" of an adding format); false for a
    // missing file or any failure.
    bool LoadObjectFromFile(const std::string& path);
    // Embeds a new object of the registry name "WMF" for a metafile, else
    // "BMP", that takes a copy of Graphic; the object becomes an image
    // sized from the content, and Doc (the paragraph's document when nil)
    // reformats. False (the new object freed) when no class answers or the
    // object takes no graphic.
    bool SetGraphicObject(const platform::TGraphic* graphic, TLXORTFDataCollection* doc);

    // ---- Pairs ----
    // The partner of a pair end: walks forward (backward) character by
    // character across paragraphs from (Par, Pos), or from this object. With
    // a tag the first other object with that tag answers; without one the
    // matching end of the same kind, counting nested pairs. Only for an
    // opening (closing) end or a tagged object; false (nil) when none.
    bool FindClosingPos(TParagraph*& par, int32_t& pos) const;
    TLXOTextObj* FindClosing() const;
    bool FindOpeningPos(TParagraph*& par, int32_t& pos) const;
    TLXOTextObj* FindOpening() const;

    // ---- Style ----
    // The attribute holder, created on demand on the paragraph's properties.
    TLXOTextStyle* GetStyle();
    TLXOTextStyle* Style() const { return FStyle.get(); }
    void DropStyle();
    // On: the object gets its own attribute holder on its paragraph's
    // properties when it has none; raises "Textobject must be attached to
    // paragraph!" without a paragraph. Off: the holder is freed.
    void SetStyleHolder(bool on);

    // ---- Text form ----
    // The "key:value;" text of the object (without Class and Style when
    // OmitClassAndStyle). An embedded object is written as its place in its
    // document's object list.
    std::string WriteText(bool omitClassAndStyle) const;
    // Sets what the text names; other fields stay. Unknown keys, values of
    // the wrong form and unknown kinds are skipped. Raises "Textobject must
    // be attached to paragraph!" for a Style entry without paragraph.
    void ReadText(const std::string& text);

    TLXOTextObjType Type = TLXOTextObjType::lxoobjCustom;
    TLXOObject* Object = nullptr;
    TLXOTextObjModes Mode;
    uint8_t Frame = 0;
    int32_t Page = -1;
    std::string Name;
    std::string Source;
    std::string Class;
    std::string Params;
    int32_t IParam = 0;
    int32_t CParam = 0;
    int32_t Tag = 0;
    int32_t Width = 0;   // twips
    int32_t Height = 0;  // twips
    int32_t RelX = 0;
    int32_t RelY = 0;
    uint8_t Wrap = 0;
    TLXORTFDataCollection* Document = nullptr;
    TLXOTextObjEvent OnPaint;
    TLXOTextObjEvent OnDestroy;
    // Kept for the views; never copied.
    TLXOTextObjEvent OnUserEvent;

  private:
    // Stores Obj as SetObject does, entering it into Doc's list.
    void EmbedFor(TLXOObject* obj, TLXORTFDataCollection* doc);
    // EmbedFor, then the size of Obj's content; the paragraph is measured
    // again and Doc reformats.
    void EmbedSized(TLXOObject* obj, TLXORTFDataCollection* doc);
    // An object of the class for Name loaded from Stream and embedded; nil
    // as LoadObjectFromStream says.
    TLXOObject* LoadEmbedded(const std::string& name, platform::TStream* stream,
                             const std::string& extension);
    // Marks the paragraph for re-measuring.
    void Remeasure();
    // Copies Style and the embedded object of Other for Par's document.
    void TakeStyleAndObject(const TLXOTextObj* other, TParagraph* par);

    uint32_t FSerial;
    TParagraph* FParagraph = nullptr;
    std::unique_ptr<TLXOTextStyle> FStyle;
    std::unique_ptr<platform::TStringList> FExtra;
};

// A growable list of text objects with two values per entry (A set to 0 by
// Add; B read and written by index).
//
// Ownership: does not own the objects.
// Threading: used on the thread of the document whose objects it lists.
// Failures: the index operations raise platform::Exception (see below).
class TLXOTextObjList {
  public:
    TLXOTextObjList();
    // Appends; the capacity grows by 50 when full. The entry's index.
    int32_t Add(TLXOTextObj* obj);
    // Each raises "Index value <i> for this TLXOTextObjList is incorrect"
    // outside 0 .. Count-1.
    TLXOTextObj* GetItem(int32_t index) const;
    int32_t GetValue(int32_t index) const;
    void SetValue(int32_t index, int32_t value);
    int32_t GetValueA(int32_t index) const;
    // The entry's key (A: 0 from Add); raise as GetItem.
    int32_t GetKey(int32_t index) const { return GetValueA(index); }
    void SetKey(int32_t index, int32_t key);
    void Delete(int32_t index);
    // The last object; nil when empty.
    TLXOTextObj* Last() const;
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    int32_t Capacity() const { return FCapacity; }

  private:
    struct Entry {
        TLXOTextObj* Object;
        int32_t A;
        int32_t B;
    };
    void Check(int32_t index) const;
    std::vector<Entry> FItems;
    int32_t FCapacity = 20;
};

}  // namespace richtext
