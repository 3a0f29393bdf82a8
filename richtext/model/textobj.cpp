// Text objects: serial numbers and pair tags, entering and leaving a
// paragraph's object array, fields, copies, embedded objects, the text form.
#include "richtext/model/textobj.h"

#include <algorithm>
#include <atomic>
#include <iterator>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/attrholder.h"
#include "richtext/model/cursor.h"
#include "richtext/model/document.h"
#include "richtext/model/helpers.h"
#include "richtext/model/object.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stringbuilder.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

using M = TLXOTextObjMode;

// A function-local static is made on first use, so a text object built during static
// initialisation elsewhere still finds a working counter. The constructor increments before
// reading, so the first serial number is 1.
std::atomic<uint32_t>& SerialCounter() {
    static std::atomic<uint32_t> counter{0};
    return counter;
}

// Mode bits and their text-form values.
struct ModeValue {
    M Bit;
    int32_t Value;
};
// Read in both directions by ModeToTextValue and ModeFromTextValue, so one row serves writing and
// reading. A mode without a row, such as lxomAnnounced or lxomLinkIsText, does not reach the text
// form. The values are part of stored text and must not be renumbered.
constexpr ModeValue kModeValues[] = {
    {M::lxomPaired, 1},         {M::lxomDisplay1, 32},      {M::lxomDisplay2, 64},
    {M::lxomOpening, 2},        {M::lxomClosing, 4},        {M::lxomAnchorPar, 8},
    {M::lxomAnchorPage, 16},    {M::lxomEditable, 128},     {M::lxomProtected, 256},
    {M::lxomAlignRight, 512},   {M::lxomAlignCenter, 1024}, {M::lxomInMargin, 4096},
    {M::lxomFixedPos, 8192},    {M::lxomAutoName, 2048},    {M::lxomNoSizing, 16384},
    {M::lxomKeepAspect, 32768}, {M::lxomBehindText, 65536}, {M::lxomNoAutoSize, 131072},
    {M::lxomMailMerge, 262144},
};

constexpr int32_t kNotifyObjectGone = 1016;
constexpr int32_t kTextFormCodePage = 1252;
// The upper bound for the type numbers ReadText accepts; a larger number leaves Type as it was.
constexpr uint8_t kHighestKind = static_cast<uint8_t>(TLXOTextObjType::lxoobjHorizontalLine);
const char* const kStyleNeedsParagraph = "Textobject must be attached to paragraph!";

}  // namespace

// Ors together the value of each mode present: a paired opening object gives 1 | 2 = 3. Modes
// without a row in kModeValues are dropped silently.
int32_t ModeToTextValue(const TLXOTextObjModes& mode) {
    int32_t value = 0;
    for (const ModeValue& m : kModeValues)
        if (mode.Contains(m.Bit)) value |= m.Value;
    return value;
}

// Starts from an empty set, so a mode without a row comes out cleared and unknown bits of the
// value are ignored. For example 131 = 128 + 2 + 1 gives editable, opening and paired.
TLXOTextObjModes ModeFromTextValue(int32_t value) {
    TLXOTextObjModes mode;
    for (const ModeValue& m : kModeValues)
        if (value & m.Value) mode.Include(m.Bit);
    return mode;
}

// Tags lie between 1 and 0x7FFFFFFF. Zero is skipped because FindPartner reads a zero tag as "no
// tag" and then matches by type and nesting instead. The mask keeps the tag positive as an
// int32_t; once the 31 bits are used up the numbers start again at 1.
int32_t NewPairTag() {
    static std::atomic<uint32_t> counter{0};
    uint32_t tag;
    do {
        tag = ++counter & 0x7FFFFFFFu;
    } while (tag == 0);
    return static_cast<int32_t>(tag);
}

TLXOTextObj::TLXOTextObj() : FSerial(++SerialCounter()) {}

// OnDestroy runs before Detach, so the handler still finds the object in its paragraph. Exceptions
// end here because one leaving a destructor would terminate the program.
TLXOTextObj::~TLXOTextObj() {
    try {
        if (OnDestroy) OnDestroy(this);
        Detach();
    } catch (...) {
    }
}

// ---- Paragraph ----

int32_t TLXOTextObj::Attach(TParagraph* par) {
    // Answers the object's number in the paragraph, which is its array index plus one, or 0 when
    // the paragraph does not take it. Zero can serve as the refusal because it also means "no
    // object" in FObjNumbers.
    if (!par) throw platform::Exception("par=nil in TLXOTextObj.Attach()");
    std::vector<TLXOTextObj*>& objects = par->FTextObjects;
    // FParagraph may name this paragraph although the array does not hold the object: CloneTo sets
    // the field alone. If the search finds no slot, the field is cleared so that the normal entry
    // below goes ahead.
    if (FParagraph == par) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i] == this) return static_cast<int32_t>(i) + 1;
        FParagraph = nullptr;
    }
    // An object still held by another paragraph is refused; the caller must Detach it first.
    if (FParagraph) return 0;
    // Slots emptied by Detach are used again before the array grows, which keeps the object
    // numbers low.
    for (size_t i = 0; i < objects.size(); ++i)
        if (!objects[i]) {
            objects[i] = this;
            FParagraph = par;
            return static_cast<int32_t>(i) + 1;
        }
    // Object numbers are 16 bits wide: a paragraph refuses an object it
    // could not address.
    if (objects.size() >= static_cast<size_t>(TParagraph::kMaxObjectNumber)) return 0;
    objects.push_back(this);
    FParagraph = par;
    return static_cast<int32_t>(objects.size());
}

void TLXOTextObj::Detach() {
    // Done before the paragraph test, so an embedded object leaves the engine even when the text
    // object is in no paragraph.
    if (Object) Object->ReleaseFromEngine();
    TParagraph* par = FParagraph;
    if (!par) return;
    TLXORTFDataCollection* doc = par->Doc();
    // While the document is being destroyed, neither the engines nor the cursor are touched; only
    // the paragraph's own arrays are still put in order.
    if (doc && !doc->Destroying()) {
        if (Mode.Contains(M::lxomAnnounced)) {
            // The flag goes before the notification, so a Detach re-entered from there does not
            // announce the loss a second time.
            Mode.Exclude(M::lxomAnnounced);
            doc->NotifyEngines(kNotifyObjectGone, this, nullptr);
        }
        // The cursor holds a plain pointer to its selected object, which would dangle once this
        // object is freed.
        if (TLXORTFDataCursor* cursor = doc->Cursor())
            if (cursor->SelectedObject == this) cursor->SelectedObject = nullptr;
    }
    FParagraph = nullptr;
    std::vector<TLXOTextObj*>& objects = par->FTextObjects;
    for (size_t slot = 0; slot < objects.size(); ++slot) {
        if (objects[slot] != this) continue;
        // Characters refer to objects by slot index plus one: the object in slot 2 is number 3.
        const uint16_t number = static_cast<uint16_t>(slot + 1);
        // FObjNumbers and FWords may be shorter than the text, so each is checked against its own
        // size. The whole text is walked, and each character that carries the number loses it.
        for (int32_t i = 0; i < par->Count() && i < static_cast<int32_t>(par->FObjNumbers.size());
             ++i) {
            if (par->FObjNumbers[static_cast<size_t>(i)] != number) continue;
            par->FObjNumbers[static_cast<size_t>(i)] = 0;
            // A character code below 8 is an object's placeholder here and is only marked for
            // removal. The text keeps its length during this loop, so the positions stay valid;
            // kParMarkedChars records that marked characters are waiting.
            if (par->Text()[i] < 8 && static_cast<size_t>(i) < par->FWords.size()) {
                par->FWords[static_cast<size_t>(i)] |= kAttrWordRemove;
                par->FState.Include(kParMarkedChars);
            }
            par->FState.Include(kParChanged);
        }
        // The slot is emptied, not erased: erasing would shift the later objects and make their
        // numbers in FObjNumbers point at the wrong ones.
        objects[slot] = nullptr;
    }
}

TLXORTFDataCollection* TLXOTextObj::OwnerDocument() const {
    // The paragraph's document takes precedence; the Document field serves an object that is in no
    // paragraph, or whose paragraph has no document.
    if (FParagraph)
        if (TLXORTFDataCollection* doc = FParagraph->Doc()) return doc;
    return Document;
}

int32_t TLXOTextObj::GetCharPos() const {
    // -1 also stands for an object outside a paragraph; GetEmbeddedText relies on a negative
    // answer to give up.
    return FParagraph ? FParagraph->IndexOfObject(this) : -1;
}

// ---- Fields ----

void TLXOTextObj::Remeasure() {
    // Only marks the paragraph as changed. No reformat is requested here; SetPositionMode and
    // EmbedSized do that themselves.
    if (FParagraph) FParagraph->FState.Include(kParChanged);
}

void TLXOTextObj::SetWidth(int32_t twips) {
    // Setting the present value again returns early, so the paragraph is not marked as changed for
    // nothing. The setters below follow the same pattern.
    if (Width == twips) return;
    Width = twips;
    Remeasure();
}

void TLXOTextObj::SetHeight(int32_t twips) {
    if (Height == twips) return;
    Height = twips;
    Remeasure();
}

void TLXOTextObj::SetRelX(int32_t value) {
    if (RelX == value) return;
    RelX = value;
    Remeasure();
}

void TLXOTextObj::SetRelY(int32_t value) {
    if (RelY == value) return;
    RelY = value;
    Remeasure();
}

void TLXOTextObj::SetWrap(uint8_t value) {
    // The value 5 is ignored and keeps the present wrap.
    if (value == 5 || Wrap == value) return;
    Wrap = value;
    Remeasure();
}

void TLXOTextObj::SetFrame(uint8_t value) {
    if (Frame == value) return;
    Frame = value;
    Remeasure();
}

void TLXOTextObj::SetModeFlags(const TLXOTextObjModes& mode) {
    // Compared before Mode is overwritten. Only a change of anchor marks the paragraph; the other
    // mode bits are exchanged without a new measurement.
    const bool anchorsChanged =
        mode.Contains(M::lxomAnchorPar) != Mode.Contains(M::lxomAnchorPar) ||
        mode.Contains(M::lxomAnchorPage) != Mode.Contains(M::lxomAnchorPage);
    Mode = mode;
    if (anchorsChanged) Remeasure();
}

namespace {

// The mode bit of each bit of the packed mode form, bit 0 upwards.
constexpr M kPackedModes[] = {
    M::lxomPaired,      M::lxomOpening,    M::lxomClosing,    M::lxomAnchorPar, M::lxomAnchorPage,
    M::lxomDisplay1,    M::lxomDisplay2,   M::lxomEditable,   M::lxomProtected, M::lxomAlignRight,
    M::lxomAlignCenter, M::lxomAutoName,   M::lxomInMargin,   M::lxomFixedPos,  M::lxomNoSizing,
    M::lxomKeepAspect,  M::lxomBehindText, M::lxomNoAutoSize, M::lxomMailMerge,
};

}  // namespace

void TLXOTextObj::SetPackedFrame(int32_t flags) {
    // Only the low four bits count, the same range ReadText keeps for "Frame:". For example 19 &
    // 15 gives frame 3.
    SetFrame(static_cast<uint8_t>(flags & 15));
}

void TLXOTextObj::SetPackedMode(int32_t flags) {
    // Starts from the present mode, not from an empty set, so modes without a packed bit, such as
    // lxomAnnounced and lxomLinkIsText, survive. ModeFromTextValue differs in this, although both
    // forms use the same number for a mode: lxomMailMerge is bit 18 here and 262144 there.
    TLXOTextObjModes mode = Mode;
    for (size_t bit = 0; bit < std::size(kPackedModes); ++bit) {
        // A zero bit clears its mode, so the caller must pass the full set of packed flags and not
        // just those to add.
        if (flags & (1 << bit))
            mode.Include(kPackedModes[bit]);
        else
            mode.Exclude(kPackedModes[bit]);
    }
    SetModeFlags(mode);
}

void TLXOTextObj::SetObjType(TLXOTextObjType kind) {
    Type = kind;
    // Text protection brings the protected mode with it unless the object is marked editable. A
    // later change to another type does not take the mode away again.
    if (kind == TLXOTextObjType::lxoobjTextProtection && !Mode.Contains(M::lxomEditable))
        Mode.Include(M::lxomProtected);
}

int32_t TLXOTextObj::GetPositionMode() const {
    // A paired object answers 0 whatever its anchor bits say. With both anchor bits set the page
    // wins, in the same order as the tests here.
    if (Mode.Contains(M::lxomPaired)) return 0;
    if (Mode.Contains(M::lxomAnchorPage)) return 2;
    return Mode.Contains(M::lxomAnchorPar) ? 1 : 0;
}

void TLXOTextObj::SetPositionMode(int32_t mode) {
    // Paired objects have no position mode to set, which matches the 0 GetPositionMode answers for
    // them.
    if (Mode.Contains(M::lxomPaired)) return;
    // 0 removes both anchors, 2 anchors to the page, and each other value counts as 1, the
    // paragraph. One anchor is excluded whenever the other is included, so the two are not set
    // together here.
    if (mode == 0) {
        Mode.Exclude(M::lxomAnchorPar);
        Mode.Exclude(M::lxomAnchorPage);
    } else if (mode == 2) {
        Mode.Include(M::lxomAnchorPage);
        Mode.Exclude(M::lxomAnchorPar);
    } else {
        Mode.Include(M::lxomAnchorPar);
        Mode.Exclude(M::lxomAnchorPage);
    }
    Remeasure();
    if (TLXORTFDataCollection* doc = FParagraph ? FParagraph->Doc() : nullptr)
        doc->RequestReformat(false);
}

std::string TLXOTextObj::GetIdentName() const {
    std::string name = Name;
    // Control characters and blanks become underscores, so "my mark" gives "my_mark". The cast
    // matters where char is signed: characters from 128 up would otherwise be negative and be
    // replaced too.
    for (char& c : name)
        if (static_cast<uint8_t>(c) <= 32) c = '_';
    return name;
}

std::string TLXOTextObj::GetSource() const {
    // With lxomLinkIsText the target is the text between the pair, so the Source field is not
    // consulted. The text is converted to code page 1252.
    if (!Mode.Contains(M::lxomLinkIsText)) return Source;
    std::string text = WideToAnsi(kTextFormCodePage, GetEmbeddedText());
    // Text with an at sign counts as a mail address and gets the "mailto:" prefix, unless it
    // already holds one in any letter case.
    if (text.find('@') != std::string::npos &&
        platform::LowerCase(text).find("mailto:") == std::string::npos)
        text = "mailto:" + text;
    return text;
}

std::u16string TLXOTextObj::GetEmbeddedText() const {
    TParagraph* startPar = nullptr;
    int32_t startPos = 0;
    TParagraph* endPar = nullptr;
    int32_t endPos = 0;
    if (!FParagraph) return std::u16string();
    // Either half of a pair can be asked: the own position gives one end and the partner search
    // the other. Without a partner, or for an object that is neither opening nor closing, the text
    // is empty.
    if (Mode.Contains(M::lxomOpening)) {
        startPar = FParagraph;
        startPos = GetCharPos();
        if (startPos < 0 || !FindClosingPos(endPar, endPos)) return std::u16string();
    } else if (Mode.Contains(M::lxomClosing)) {
        endPar = FParagraph;
        endPos = GetCharPos();
        if (endPos < 0 || !FindOpeningPos(startPar, startPos)) return std::u16string();
    } else {
        return std::u16string();
    }
    std::u16string text;
    TParagraph* p = startPar;
    TParagraph* last = startPar;
    int32_t i = startPos;
    // NextCharPos moves p and i together, across paragraph ends too. The walk begins on the
    // opening object, so the first step already leaves it and its own character is not collected.
    while (p->NextCharPos(p, i)) {
        if (p != last) {
            text += u'\n';
            last = p;
        }
        // Tested after the line feed is added and before the character is. The closing object's
        // character stays out, but a closing object at the start of the next paragraph still
        // yields the line feed: "ab" before it gives "ab" and a line feed.
        if (p == endPar && i == endPos) break;
        text += p->Text()[i];
    }
    return text;
}

platform::TStringList* TLXOTextObj::GetExtra() {
    // The list is made on the first call. WriteText writes an "Extra:" entry as soon as the list
    // exists, even an empty one, so this is not a neutral read; DropExtra takes it back.
    if (!FExtra) FExtra = std::make_unique<platform::TStringList>();
    return FExtra.get();
}

void TLXOTextObj::DropExtra() {
    FExtra.reset();
}

// ---- Embedded object ----

void TLXOTextObj::SetObject(TLXOObject* obj) {
    // The document must be found through the paragraph or the Document field; without one the
    // object is referred to but enters no document list.
    EmbedFor(obj, OwnerDocument());
}

void TLXOTextObj::EmbedFor(TLXOObject* obj, TLXORTFDataCollection* doc) {
    // An object of custom type turns into an image when something is embedded; other types keep
    // theirs. A null object only clears the pointer.
    if (obj && Type == TLXOTextObjType::lxoobjCustom) Type = TLXOTextObjType::lxoobjImage;
    Object = obj;
    if (!obj) return;
    // A text box is taken out of the layer behind the text whatever the mode said before.
    if (obj->ClassName() == "TLXOORTFTextBox") Mode.Exclude(M::lxomBehindText);
    if (doc) {
        doc->Objects()->Add(obj);
        obj->SetDocument(doc);
    }
}

TLXOObject* TLXOTextObj::LoadEmbedded(const std::string& name, platform::TStream* stream,
                                      const std::string& extension) {
    if (!FParagraph) return nullptr;
    TLXORTFDataCollection* doc = OwnerDocument();
    const TLXOObjectClass* cls = FindObjectClassFor(doc, name);
    if (!cls) return nullptr;
    std::unique_ptr<TLXOObject> obj = cls->Create(doc);
    if (!obj) return nullptr;
    // Name and extension are set before LoadData, so the object already has them while it reads
    // its data.
    obj->CreatedForName = name;
    if (!extension.empty()) obj->FileExtension = extension;
    try {
        obj->LoadData(stream, Mode.Contains(M::lxomAutoName));
    } catch (const std::exception&) {
        // The new object goes; the present one stays.
        return nullptr;
    }
    // Ownership is given up only after loading has succeeded; on each earlier return the
    // unique_ptr frees the new object and Object is unchanged.
    TLXOObject* raw = obj.release();
    SetObject(raw);
    return raw;
}

TLXOObject* TLXOTextObj::LoadObjectFromStream(const std::string& className,
                                              platform::TStream* stream) {
    // An empty extension leaves the FileExtension the new object was created with.
    return LoadEmbedded(className, stream, std::string());
}

TLXOObject* TLXOTextObj::LoadObjectFromBase64(const std::string& typeName,
                                              const std::string& text) {
    if (!FParagraph) return nullptr;
    platform::TMemoryStream stream;
    const std::string data = DecodeBase64(text);
    if (!data.empty()) stream.Write(data.data(), static_cast<int32_t>(data.size()));
    // Writing left the position at the end, so reading has to start from the beginning again.
    stream.SetPosition(0);
    std::string extension;
    // The type name itself selects the class; the extension is given in addition for these three
    // types. For other names it stays empty and LoadEmbedded does not set it.
    if (platform::SameText(typeName, "JPEG")) extension = "JPG";
    if (platform::SameText(typeName, "GIF")) extension = "GIF";
    if (platform::SameText(typeName, "PNG")) extension = "PNG";
    return LoadEmbedded(typeName, &stream, extension);
}

namespace {

bool StartsWithText(const std::string& text, const char* prefix) {
    const std::string p(prefix);
    return text.size() >= p.size() && platform::SameText(text.substr(0, p.size()), p);
}

}  // namespace

bool TLXOTextObj::LoadObjectData(const std::string& format, platform::TStream* stream,
                                 TLXORTFDataCollection* doc) {
    // Without a given document the object must sit in a paragraph, whose document is used;
    // otherwise this raises, which LoadObjectFromFile turns into false.
    if (!doc) {
        if (!FParagraph) throw platform::Exception("TLXOTextObj must be embedded in TParagraph!");
        doc = FParagraph->Doc();
    }
    // Format has three forms: "clear:" empties the present object, "add:name=kind" gives it
    // further data under a name, and anything else is a kind or file name for a new object.
    // Clearing is handled before the stream is touched, so the stream may be null.
    if (StartsWithText(format, "clear:")) return Object ? Object->ClearData() : false;
    const bool adding = StartsWithText(format, "add:");
    std::string name;
    std::string kind = format;
    if (adding) {
        if (!Object) return false;
        // Skips the four characters of "add:". For example "add:logo=.png" gives the name "logo"
        // and the kind ".png"; without an equals sign the whole rest is the name and the kind is
        // empty.
        const std::string rest = format.substr(4);
        const size_t eq = rest.find('=');
        name = rest.substr(0, eq);
        kind = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
    } else {
        std::replace(kind.begin(), kind.end(), '/', '\\');
    }
    // Only a kind with a dot is cut down to its extension; a bare kind such as "PNG" is passed on
    // as it is.
    if (kind.find('.') != std::string::npos) kind = platform::ExtractFileExt(kind);
    if (stream) stream->SetPosition(0);
    std::unique_ptr<TLXOObject> obj = TLXOObject::CreateForName(doc, kind);
    if (!obj) return false;
    obj->FileExtension = kind;
    try {
        obj->LoadData(stream, Mode.Contains(M::lxomAutoName));
    } catch (const std::exception&) {
        return false;
    }
    // Added data goes into the object already present, so neither Object nor the text object's
    // width and height change on this path.
    if (adding) return Object->AddData(name, std::move(obj));
    EmbedSized(obj.release(), doc);
    return true;
}

void TLXOTextObj::EmbedSized(TLXOObject* obj, TLXORTFDataCollection* doc) {
    // Embedded first, so that the object knows its document when it is asked for its content size.
    EmbedFor(obj, doc);
    int32_t w = 0, h = 0;
    obj->GetContentSize(w, h);
    // The fields are written directly, so that the paragraph is marked and the reformat requested
    // once for both.
    Width = w;
    Height = h;
    Remeasure();
    if (doc) doc->RequestReformat(false);
}

bool TLXOTextObj::SetGraphicObject(const platform::TGraphic* graphic, TLXORTFDataCollection* doc) {
    if (!graphic) return false;
    if (!doc) doc = OwnerDocument();
    // Metafiles and other graphics need different object classes, which are chosen through the
    // kind names "WMF" and "BMP".
    const bool metafile = IsMetafileGraphic(graphic);
    std::unique_ptr<TLXOObject> obj = TLXOObject::CreateForName(doc, metafile ? "WMF" : "BMP");
    if (!obj) return false;
    try {
        obj->AssignGraphic(const_cast<platform::TGraphic*>(graphic));
    } catch (const std::exception&) {
        return false;
    }
    // An object that holds no graphic after the assignment is dropped. Type and Object are changed
    // only below this point, so a refusal leaves the text object as it was.
    if (!obj->GetGraphic()) return false;
    Type = TLXOTextObjType::lxoobjImage;
    EmbedSized(obj.release(), doc);
    return true;
}

bool TLXOTextObj::LoadObjectFromFile(const std::string& path) {
    try {
        std::string prefix;
        std::string file = path;
        if (StartsWithText(path, "clear:")) return LoadObjectData(path, nullptr, nullptr);
        if (StartsWithText(path, "add:")) {
            // Splits at the first equals sign, so the file name may hold others.
            // "add:logo=pic.png" gives the prefix "add:logo=" and the file "pic.png", and
            // LoadObjectData then receives "add:logo=.png".
            const size_t eq = path.find('=');
            if (eq == std::string::npos) return false;
            prefix = path.substr(0, eq + 1);
            file = path.substr(eq + 1);
        }
        if (!platform::FileExists(file)) return false;
        platform::TFileStream stream(file, platform::fmOpenRead | platform::fmShareDenyWrite);
        return LoadObjectData(prefix + platform::ExtractFileExt(file), &stream, nullptr);
    } catch (const std::exception&) {
        return false;
    }
}

// Collects four characters of six bits into 24 bits and writes three bytes: "TWFu" has the values
// 19, 22, 5 and 46 and gives "Man".
std::string DecodeBase64(const std::string& text) {
    std::string out;
    uint32_t group = 0;
    int32_t count = 0;
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        int32_t v;
        if (c >= 'A' && c <= 'Z') {
            v = c - 'A';
        } else if (c >= 'a' && c <= 'z') {
            v = c - 'a' + 26;
        } else if (c >= '0' && c <= '9') {
            v = c - '0' + 52;
        } else if (c == '+') {
            v = 62;
        } else if (c == '/') {
            v = 63;
        } else {
            // Line breaks, blanks, the padding sign and other foreign characters are skipped
            // without an error and do not count towards a group.
            continue;
        }
        group = (group << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out += static_cast<char>((group >> 16) & 0xFF);
            out += static_cast<char>((group >> 8) & 0xFF);
            out += static_cast<char>(group & 0xFF);
            group = 0;
            count = 0;
        }
    }
    // A padded last group still carries one or two bytes.
    if (count == 2) {
        // Two characters carry 12 bits, of which the upper 8 are the byte: "TQ==" gives 19 * 64 +
        // 16 = 1232, and 1232 >> 4 is 77, "M". A single leftover character has too few bits for a
        // byte and is dropped.
        out += static_cast<char>((group >> 4) & 0xFF);
    } else if (count == 3) {
        // Three characters carry 18 bits: two bytes and two spare low bits, hence the shifts by 10
        // and 2.
        out += static_cast<char>((group >> 10) & 0xFF);
        out += static_cast<char>((group >> 2) & 0xFF);
    }
    return out;
}

uint16_t HotStyleBit(const TLXOTextObj& obj) {
    switch (obj.Type) {
        case TLXOTextObjType::lxoobjMergeField:
            // A merge field whose name contains "_TOC_" gets its own bit, so the two sorts can be
            // told apart in one mask.
            return obj.Name.find("_TOC_") != std::string::npos ? 4096 : 32;
        case TLXOTextObjType::lxoobjHyperlink:
            return 8;
        case TLXOTextObjType::lxoobjBookmark:
            return 128;
        case TLXOTextObjType::lxoobjTextProtection:
            return 64;
        default:
            return 0;
    }
}

void UpdateHotStyleMask(uint16_t& mask, const TLXOTextObj& obj) {
    // Meant to be called for the objects in text order with a running mask: an opening hyperlink
    // turns 0 into 8 and its closing object turns it back to 0. Kinds without a bit, and objects
    // that are neither opening nor closing, leave the mask alone.
    const uint16_t bit = HotStyleBit(obj);
    if (obj.HasMode(M::lxomOpening)) {
        mask = static_cast<uint16_t>(mask | bit);
    } else if (obj.HasMode(M::lxomClosing)) {
        mask = static_cast<uint16_t>(mask & ~bit);
    }
}

namespace {

bool ChainHasObject(const TLXOObject* object, const TParagraph* par) {
    // Siblings are walked in the loop and children by recursion, so the depth of the calls follows
    // the nesting and not the number of paragraphs. Emptied slots of the object array are null and
    // are passed over.
    for (const TParagraph* p = par; p; p = p->Next()) {
        for (const TLXOTextObj* obj : p->TextObjects())
            if (obj && obj->Object == object) return true;
        if (ChainHasObject(object, p->FirstChild())) return true;
    }
    return false;
}

}  // namespace

bool IsObjectInBlock(const TLXOObject* object, const TLXORTFDataBlock* block) {
    return object && block && ChainHasObject(object, block->FirstPar);
}

// ---- Style ----

TLXOTextStyle* TLXOTextObj::GetStyle() {
    // Makes the style on the first call, on the paragraph's properties if there is a paragraph and
    // on none otherwise. SetStyleHolder, in contrast, raises without a paragraph.
    if (!FStyle)
        FStyle = std::make_unique<TLXOTextStyle>(FParagraph ? FParagraph->Props() : nullptr);
    return FStyle.get();
}

void TLXOTextObj::DropStyle() {
    FStyle.reset();
}

void TLXOTextObj::SetStyleHolder(bool on) {
    if (!on) {
        FStyle.reset();
        return;
    }
    if (!FParagraph) throw platform::Exception(kStyleNeedsParagraph);
    // Switching on keeps a style that already exists together with its attributes.
    if (!FStyle) FStyle = std::make_unique<TLXOTextStyle>(FParagraph->Props());
}

// ---- Copies ----

void TLXOTextObj::TakeStyleAndObject(const TLXOTextObj* other, TParagraph* par) {
    if (other->FStyle) {
        // The style is built anew on the target paragraph's properties and the attributes are then
        // assigned, so it does not stay tied to the source's properties.
        FStyle = std::make_unique<TLXOTextStyle>(par ? par->Props() : nullptr);
        FStyle->AssignAttrs(other->FStyle.get());
    } else {
        FStyle.reset();
    }
    if (!other->Object || !par) return;
    TLXORTFDataCollection* target = par->Doc();
    TLXORTFDataCollection* source = other->OwnerDocument();
    // Within one document both text objects refer to the same embedded object; only a copy into
    // another document needs a duplicate of its own, entered in that document's list.
    if (!target || target == source) {
        Object = other->Object;
        return;
    }
    std::unique_ptr<TLXOObject> copy = other->Object->Duplicate(target);
    // When duplicating fails, the text object is still copied, but Object keeps its previous
    // value.
    if (!copy) return;
    TLXOObject* raw = copy.release();
    target->Objects()->Add(raw);
    Object = raw;
}

void TLXOTextObj::Assign(const TLXOTextObj* other) {
    if (!other || other == this) return;
    Type = other->Type;
    Mode = other->Mode;
    Name = other->Name;
    // GetSource and not the field: for a link whose text is its target the address is worked out
    // now, while the other object can still reach its pair.
    Source = other->GetSource();
    Class = other->Class;
    Tag = other->Tag;
    Width = other->Width;
    Height = other->Height;
    IParam = other->IParam;
    CParam = other->CParam;
    Params = other->Params;
    OnPaint = other->OnPaint;
    OnDestroy = other->OnDestroy;
    RelX = other->RelX;
    RelY = other->RelY;
    Wrap = other->Wrap;
    if (other->FStyle) {
        // GetStyle makes the style on this object's own paragraph, so only the attributes come
        // from the other one.
        GetStyle()->AssignAttrs(other->FStyle.get());
    } else {
        FStyle.reset();
    }
    if (other->FExtra) {
        GetExtra()->Assign(other->FExtra.get());
    } else {
        FExtra.reset();
    }
    // The embedded object is taken over only when this object is in a paragraph, since the
    // paragraph's document decides between sharing and duplicating.
    if (other->Object && FParagraph) {
        TLXORTFDataCollection* target = FParagraph->Doc();
        if (!target || target == other->OwnerDocument()) {
            Object = other->Object;
        } else if (std::unique_ptr<TLXOObject> copy = other->Object->Duplicate(target)) {
            SetObject(copy.release());
        }
    }
}

// The caller owns the copy. Style and embedded object are taken only when a paragraph is given,
// since they depend on its document.
TLXOTextObj* TLXOTextObj::CloneTo(TParagraph* par) const {
    auto* copy = new TLXOTextObj();
    copy->Type = Type;
    copy->Mode = Mode;
    copy->Name = Name;
    copy->Source = GetSource();
    copy->Class = Class;
    if (FExtra) copy->GetExtra()->Assign(FExtra.get());
    copy->Params = Params;
    copy->IParam = IParam;
    copy->CParam = CParam;
    copy->Tag = Tag;
    copy->Width = Width;
    copy->Height = Height;
    copy->OnPaint = OnPaint;
    copy->OnDestroy = OnDestroy;
    copy->RelX = RelX;
    copy->RelY = RelY;
    copy->Wrap = Wrap;
    copy->Frame = Frame;
    copy->Page = 0;
    // Sets the field only; the copy is not yet in the paragraph's object array and has no number.
    // A following Attach to the same paragraph notices this and enters it.
    copy->FParagraph = par;
    if (par) copy->TakeStyleAndObject(this, par);
    return copy;
}

// ---- Text form ----

std::string TLXOTextObj::WriteText(bool omitClassAndStyle) const {
    TLXOStringBuilder b(255, kTextFormCodePage);
    // Writes one numeric entry, for example "Width:1440;".
    auto entry = [&](const char* key, int32_t value) {
        b.AddString(key);
        b.AddInteger(value);
        b.AddChar(';');
    };
    // Values between "[[" and "]]" are escaped so that they never hold the
    // pair; zero bytes are never written, so escaping must not see them.
    auto bracketed = [&](const char* key, const std::string& value) {
        b.AddString(key);
        b.AddString("[[");
        std::string text = value;
        std::erase(text, '\0');
        b.AddBracketed(text);
        b.AddString("]];");
    };
    entry("Type:", static_cast<int32_t>(Type));
    // A zero mode or frame is left out. ReadText changes only what it finds, so it is meant for an
    // object that still has its initial values.
    if (const int32_t mode = ModeToTextValue(Mode)) entry("Mode:", mode);
    if (Frame) entry("Frame:", Frame);
    if (!Name.empty()) {
        b.AddString("Name:\"");
        b.AddStringNoDoubleQuotes(Name);
        b.AddString("\";");
    }
    if (!omitClassAndStyle && !Class.empty()) {
        b.AddString("Class:\"");
        b.AddStringNoDoubleQuotes(Class);
        b.AddString("\";");
    }
    const std::string source = GetSource();
    if (!source.empty()) bracketed("Source:", source);
    // The attribute text is escaped too: a font name may hold "]]".
    if (!omitClassAndStyle && FStyle)
        bracketed("Style:", FStyle->WriteAttrString(false, true, false, false, true));
    if (FExtra) bracketed("Extra:", FExtra->CommaText());
    if (!Params.empty()) bracketed("Params:", Params);
    if (IParam) entry("IParam:", IParam);
    if (CParam) entry("CParam:", CParam);
    const uint8_t kind = static_cast<uint8_t>(Type);
    // Kinds 1 to 5, and a text object named "UNICODEC", are written without size, offset and wrap.
    // For the rest, width, height and wrap are written even when zero.
    const bool sizeless = (kind >= 1 && kind <= 5) ||
                          (Type == TLXOTextObjType::lxoobjTextObject && Name == "UNICODEC");
    if (!sizeless) {
        entry("Width:", Width);
        entry("Height:", Height);
        if (RelX) entry("RelX:", RelX);
        if (RelY) entry("RelY:", RelY);
        entry("Wrap:", Wrap);
    }
    if (Object) {
        // The object's place in its document's list: the same document
        // always writes the same text.
        const TLXOObjectList* list = Object->OwnerList();
        entry("Object:", list ? list->IndexOf(Object) : -1);
    }
    return b.GetString();
}

void TLXOTextObj::ReadText(const std::string& text) {
    TLXOStringBuilder b(static_cast<int32_t>(text.size()) + 1, kTextFormCodePage);
    // The text is copied into the builder byte by byte, since the property parser works on the
    // builder's own buffer.
    for (char c : text) b.AddCharAlways(static_cast<uint8_t>(c));
    if (!b.StartCSSParse()) return;
    for (int32_t kind = b.NextCSSProperty(); kind != 0; kind = b.NextCSSProperty()) {
        const std::string& key = b.PropName;
        // Kind 2 delivers a text value in PropText and kind 3 a number in PropNumber; 0 ends the
        // loop. Unknown keys are passed over.
        if (kind == 2) {
            const std::string& value = b.PropText;
            if (platform::SameText(key, "Name")) {
                Name = value;
            } else if (platform::SameText(key, "Class")) {
                Class = value;
            } else if (platform::SameText(key, "Source")) {
                SetSource(value);
            } else if (platform::SameText(key, "Style")) {
                // A style needs the paragraph's properties, so a "Style:" entry raises for an
                // object in no paragraph. Entries read before it have already taken effect.
                if (!FParagraph) throw platform::Exception(kStyleNeedsParagraph);
                GetStyle()->ReadAttrString(value, false, false);
            } else if (platform::SameText(key, "Extra")) {
                GetExtra()->SetCommaText(value);
            } else if (platform::SameText(key, "Params")) {
                Params = value;
            }
        } else if (kind == 3) {
            const int32_t n = b.PropNumber;
            if (platform::SameText(key, "Type")) {
                // A kind this system does not know is skipped.
                if (static_cast<uint8_t>(n) <= kHighestKind)
                    Type = static_cast<TLXOTextObjType>(static_cast<uint8_t>(n));
            } else if (platform::SameText(key, "Wrap")) {
                // The geometry fields are set directly and not through the setters, so reading
                // does not mark the paragraph as changed.
                Wrap = static_cast<uint8_t>(n);
            } else if (platform::SameText(key, "RelX")) {
                RelX = n;
            } else if (platform::SameText(key, "RelY")) {
                RelY = n;
            } else if (platform::SameText(key, "Width")) {
                Width = n;
            } else if (platform::SameText(key, "Height")) {
                Height = n;
            } else if (platform::SameText(key, "IParam")) {
                IParam = n;
            } else if (platform::SameText(key, "CParam")) {
                CParam = n;
            } else if (platform::SameText(key, "Mode")) {
                // Replaces the whole mode set, so modes outside the text form are cleared.
                Mode = ModeFromTextValue(n);
            } else if (platform::SameText(key, "Frame")) {
                Frame = static_cast<uint8_t>(n & 15);
            }
        }
    }
}

// ---- Text-object list ----

TLXOTextObjList::TLXOTextObjList() {
    FItems.reserve(static_cast<size_t>(FCapacity));
}

void TLXOTextObjList::Check(int32_t index) const {
    // Shared by the methods that take an index; they raise here before touching the vector.
    if (index < 0 || index >= Count())
        throw platform::Exception("Index value " + platform::IntToStr(index) +
                                  " for this TLXOTextObjList is incorrect");
}

int32_t TLXOTextObjList::Add(TLXOTextObj* obj) {
    // FCapacity is only the list's own figure, raised in steps of 50; the vector grows by itself.
    // The new entry starts with both values at 0, and the answer is its index.
    if (Count() >= FCapacity) FCapacity += 50;
    FItems.push_back(Entry{obj, 0, 0});
    return Count() - 1;
}

TLXOTextObj* TLXOTextObjList::GetItem(int32_t index) const {
    Check(index);
    return FItems[static_cast<size_t>(index)].Object;
}

int32_t TLXOTextObjList::GetValue(int32_t index) const {
    Check(index);
    // Each entry carries two numbers: GetValue and SetValue work on B, GetValueA and SetKey on A.
    return FItems[static_cast<size_t>(index)].B;
}

void TLXOTextObjList::SetValue(int32_t index, int32_t value) {
    Check(index);
    FItems[static_cast<size_t>(index)].B = value;
}

int32_t TLXOTextObjList::GetValueA(int32_t index) const {
    Check(index);
    return FItems[static_cast<size_t>(index)].A;
}

void TLXOTextObjList::SetKey(int32_t index, int32_t key) {
    Check(index);
    FItems[static_cast<size_t>(index)].A = key;
}

void TLXOTextObjList::Delete(int32_t index) {
    Check(index);
    // Later entries move down by one, so indices held elsewhere shift. The text object itself is
    // not freed.
    FItems.erase(FItems.begin() + index);
}

TLXOTextObj* TLXOTextObjList::Last() const {
    // An empty list answers nil here, whereas GetItem raises for a bad index.
    return FItems.empty() ? nullptr : FItems.back().Object;
}

namespace {

// The walk of FindClosingPos (Forward) and FindOpeningPos.
bool FindPartner(const TLXOTextObj* self, bool forward, TParagraph*& par, int32_t& pos) {
    const TLXOTextObjMode own =
        forward ? TLXOTextObjMode::lxomOpening : TLXOTextObjMode::lxomClosing;
    const TLXOTextObjMode other =
        forward ? TLXOTextObjMode::lxomClosing : TLXOTextObjMode::lxomOpening;
    // Without a tag the search depends on nesting, which only makes sense from an object that is
    // itself an opening (or, backwards, a closing) one. A tagged object may search in either
    // direction.
    if (self->Tag == 0 && !self->HasMode(own)) return false;
    TParagraph* p = par;
    int32_t i = pos;
    // Without a start paragraph the walk begins at the object itself; otherwise it begins at the
    // given place, and the character there is not examined because the step comes first.
    if (!p) {
        p = self->Paragraph();
        if (!p) return false;
        i = p->IndexOfObject(self);
        if (i < 0) return false;
    }
    int32_t depth = 1;
    while (forward ? p->NextCharPos(p, i) : p->PrevCharPos(p, i)) {
        const TLXOTextObj* obj = p->ObjectAt(i);
        if (!obj || obj == self) continue;
        // A shared tag decides alone: the first other object with it is the partner, and neither
        // its type nor its mode is looked at.
        if (self->Tag != 0) {
            if (obj->Tag != self->Tag) continue;
        } else {
            // Without tags, pairs of the same type nest. In open A, open B, close B, close A, a
            // search from A goes to depth 2 at B, back to 1 at B's end, and finds A's end at depth
            // 1.
            if (obj->Type != self->Type) continue;
            if (obj->HasMode(own)) {
                ++depth;
                continue;
            }
            if (!obj->HasMode(other)) continue;
            if (depth != 1) {
                --depth;
                continue;
            }
        }
        // The caller's place is written only on success; after a failed search par and pos keep
        // their values.
        par = p;
        pos = i;
        return true;
    }
    return false;
}

}  // namespace

bool TLXOTextObj::FindClosingPos(TParagraph*& par, int32_t& pos) const {
    return FindPartner(this, true, par, pos);
}

TLXOTextObj* TLXOTextObj::FindClosing() const {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    // The condition is evaluated first, so par and pos already name the partner when ObjectAt is
    // called.
    return FindPartner(this, true, par, pos) ? par->ObjectAt(pos) : nullptr;
}

bool TLXOTextObj::FindOpeningPos(TParagraph*& par, int32_t& pos) const {
    // The same walk backwards: closing objects on the way raise the depth and opening ones lower
    // it.
    return FindPartner(this, false, par, pos);
}

TLXOTextObj* TLXOTextObj::FindOpening() const {
    TParagraph* par = nullptr;
    int32_t pos = 0;
    return FindPartner(this, false, par, pos) ? par->ObjectAt(pos) : nullptr;
}

}  // namespace richtext
