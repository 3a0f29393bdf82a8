// Embedded objects as the text objects, the object environment and the class
// registry use them, and the document's list that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/graphtypes.h"
#include "platform/system/streams.h"
#include "platform/system/strings.h"
#include "richtext/layout/environment.h"

namespace platform {
class TBitmap;
class TCanvas;
class TGraphic;
class TPicture;
class TStream;
struct TRect;
}  // namespace platform

namespace richtext {

class TLXORTFDataCollection;
class TLXORTFEngineBasis;
class TLXOObjectList;
class TLXOCustomTextReader;
class TLXOCustomTextWriter;
class TLXOReadPictData;
class TLXOTextObj;

// Which forms an object writes into RTF.
enum class TLXOObjectWriteRTFMode : uint8_t {
    lxoWriteAuto = 0,
    lxoWriteStandard = 1,
    lxoWriteRTF = 2,
    lxoWriteBoth = 3,
};

// The marker that opens an object data stream.
constexpr uint16_t kObjectStreamMarker = 3601;
// The longest class name a stream header carries (a zero byte follows).
constexpr int32_t kObjectStreamNameMax = 98;

// One data block of an RTF object: the bytes, with the format ID and the two
// name lengths that followed the class name in its header.
class TLXOObjectDataStream : public platform::TMemoryStream {
  public:
    uint32_t FormatID = 0;
    uint32_t TopicLength = 0;
    uint32_t ItemLength = 0;
};

// The content behind an image text object: a picture, a shape or another
// thing that can size, paint and load itself. Pictures and shapes derive
// from it.
//
// Ownership: owned by the object list it was entered into (the document's);
// freeing it removes it from that list and from the engine that placed it.
// Owns its data blocks, picture and shape parameters; the document and the
// placing engine are only referred to.
// Threading: used on the user-interface thread; CreateForName alone is
// serialised by the model's unit lock and may run on any thread.
// Failures: Assign from anything but a bitmap, recorded drawing or object
// raises platform::EConvertError; MakeAutoName raises platform::Exception "No
// automatic object name is left"; CreateForName and Duplicate pass on what
// construction or Assign raises. Loading from files and object streams
// answers false or nil.
class TLXOObject : public platform::TComponent {
  public:
    // For a document (may be nil); the object has no owner component.
    explicit TLXOObject(TLXORTFDataCollection* document);
    ~TLXOObject() override;
    std::string ClassName() const override { return "TLXOObject"; }

    // The descriptor of TLXOObject itself and of this object's class.
    static const TLXOObjectClass& Class();
    virtual const TLXOObjectClass& ObjectClass() const { return Class(); }

    // A new object of the same class for Document (this object's document
    // when nil) that took this object's state through Assign; a failing
    // Assign frees the copy and passes the exception on. Nil for a class
    // without constructor.
    std::unique_ptr<TLXOObject> Duplicate(TLXORTFDataCollection* document) const;

    // From a bitmap or recorded drawing: the picture's graphic. From
    // another object: its published properties, then the data it saves
    // (when it saves any) loaded under its data kind. Anything else raises
    // platform::EConvertError.
    void Assign(const platform::TPersistent* source) override;

    // Virtual operations. The base answers as a plain object does.
    // May change a requested display size (twips); the base keeps it.
    virtual void AdjustSize(int32_t& width, int32_t& height);
    // Numbered settings (101 width, 102 height after insertion); the base
    // ignores them.
    virtual void SetParam(int32_t id, int32_t value);
    // The size of the content in twips; both 0 without content.
    virtual void GetContentSize(int32_t& width, int32_t& height);
    // Loads the object's data from Stream: when the stream opens with a
    // header naming this object's class, its properties and data kind come
    // first; otherwise the whole stream is raw data. With AutoName the
    // object gets an automatic name. Nothing is read without a stream.
    virtual void LoadData(platform::TStream* stream, bool autoName);
    // Clears the data; false when there is nothing the object can clear.
    virtual bool ClearData();
    // Takes Object as further data under Name; the base frees it and
    // answers false.
    virtual bool AddData(const std::string& name, std::unique_ptr<TLXOObject> object);
    // Takes a graphic (a bitmap or a recorded drawing) as its content; the
    // base ignores it.
    virtual void AssignGraphic(platform::TPersistent* graphic);
    // Paints a placed object again into Rect; whether it painted. The base
    // paints nothing.
    virtual bool RepaintPlaced(platform::TCanvas* canvas, const platform::TRect& rect);

    // Hooks around loading and saving the data; the base does nothing.
    virtual void BeforeLoadData() {}
    virtual void BeforeSaveData() {}
    virtual void AfterSaveData() {}
    // The data kind of an object without one: "???".
    virtual std::string GetDefaultExtension() const { return "???"; }
    // Name and Tag, then CustomHTMLWriteAttribute, WidthTW, HeightTW,
    // WriteRTFMode, StreamName, Extra, ObjName, ObjTag and UsePageWidth;
    // each left out of a stream while empty, 0 or false.
    const platform::TPropList& PublishedProperties() const override;
    // Reads the published properties from Stream; errors are swallowed
    // (the properties read so far stay). Always true.
    virtual bool ReadFromStream(platform::TStream* stream);
    // Writes the published properties to Stream.
    virtual void WriteToStream(platform::TStream* stream);
    // Reads the object's data from Stream's position; the count of objects
    // made (the base reads nothing: 0).
    virtual int32_t LoadFromStream(platform::TStream* stream);
    // Writes the object's data; the count written (the base: 0).
    virtual int32_t SaveData(platform::TStream* stream);
    // Whether the object can be scaled to the size of its pixels.
    virtual bool HasPixelGraphic() const { return false; }
    // Whether the registry may make this object's class for Name (a class
    // name or a file type), ignoring case; the base: its class descriptor's
    // answer.
    virtual bool SupportsFileType(const std::string& name) const;
    // Whether the object also writes a standard RTF picture (WriteRTF); the
    // base does not.
    virtual bool CanWriteRTF() const { return false; }
    // Loads the object from the picture record the RTF reader filled; the
    // base loads nothing: false.
    virtual bool LoadFromRTFPicture(TLXOCustomTextReader* reader, TLXOReadPictData& pict);
    // Writes the object as an RTF picture of TextObject through Writer
    // (binary data allowed or hexadecimal; FileName links a picture file);
    // whether anything was written. The base writes nothing.
    virtual bool WriteRTF(TLXOCustomTextWriter* writer, TLXOTextObj* textObject, bool binaryAllowed,
                          const std::string& fileName);
    virtual bool ForceSmoothPaint() const { return false; }
    virtual std::string GetDisplayText() const { return std::string(); }
    // Back to a fresh object: no data blocks, no picture, resolutions 96.
    virtual void Initialize();
    // Called before the data is needed; the base has nothing to prepare.
    virtual void PrepareData() {}
    // Loads the data from an address; the count of objects made (the base
    // loads nothing: 0).
    virtual int32_t LoadFromURL(const std::string& url);
    // Whether the selection frame may be drawn around the object.
    virtual void SetAllowFrame(bool on) { FAllowFrame = on; }
    bool AllowFrame() const { return FAllowFrame; }
    // Saves the data as a file in Folder under a name made from Name (and
    // Template); Path is the file written. The base saves nothing: false
    // with an empty Path.
    virtual bool SaveAsFile(const std::string& folder, const std::string& name,
                            const std::string& nameTemplate, bool convert,
                            platform::TStream* target, std::string& path);
    // SaveAsFile with FullName split into its folder (up to the last path
    // separator) and its name.
    virtual bool SaveToFile(const std::string& fullName, const std::string& nameTemplate,
                            bool convert, platform::TStream* target, std::string& path);
    // The shape parameters, made on first use.
    platform::TStringList* GetShapeParams();

    // Degrees 0-359. Setting brings any value into that range; a change is
    // reported to the document's views as 1000.
    int32_t Rotation() const { return FRotation; }
    void SetRotation(int32_t value);
    // ObjName becomes "_AUTO_" and the document's next automatic-name
    // number that no object of the document (or its shared objects) has as
    // ObjName. Nothing without document.
    void MakeAutoName();
    // Text written into a memory stream and loaded with LoadFromStream.
    int32_t LoadFromString(const std::string& text);
    // Loads an existing file; its extension (without the dot) becomes the
    // data kind. False when the file is missing or loading raised. A zero
    // WidthTW or HeightTW is then taken from the content size.
    bool LoadFromFile(const std::string& path);

    // Scales WidthTW and HeightTW (or the content size with FromContent)
    // to fit inside Width x Height with the aspect kept; a requested side
    // of 0 or less does not limit.
    void ScaleTo(int32_t width, int32_t height, bool fromContent);
    // GetContentSize started from WidthTW and HeightTW.
    int32_t GetContentWidth();
    int32_t GetContentHeight();
    // The stored data kind, else GetDefaultExtension.
    std::string GetFileExtension() const;

    // The data stream: marker, name length, class name with zero byte
    // (cut to 98 characters).
    static void WriteStreamHeader(const std::string& className, platform::TStream* stream);
    // Reads the header at Stream's position; the class name, empty when
    // the marker is missing or the name length is 0 or above 99 or the
    // stream ends early.
    static std::string ReadStreamHeader(platform::TStream* stream);
    // Writes the whole data stream: header, properties, data kind and data
    // (the data only when the object is not linked through StreamName, or
    // the writer asks for linked data as well).
    void SaveWithHeader(platform::TStream* stream, bool embedLinked = false);

    // Makes the object of the class registered for Name, created for
    // Document. Nil when no class answers or Name failed before; a
    // constructor that raises is raised again and its name never tried
    // again in the process. Serialised by the model's unit lock, so any
    // thread may call it.
    static std::unique_ptr<TLXOObject> CreateForName(TLXORTFDataCollection* document,
                                                     const std::string& name);
    // Reads a data stream written by SaveWithHeader: the object of the
    // named class with its properties and data, reporting ObjTag, ObjName,
    // WidthTW and HeightTW. Nil for a stream without class name, a class
    // that nothing answers, or any failure while loading.
    static std::unique_ptr<TLXOObject> LoadFromObjectStream(TLXORTFDataCollection* document,
                                                            platform::TStream* stream, int32_t& tag,
                                                            int32_t& height, int32_t& width,
                                                            std::string& name);

    // RTF object data: named data blocks. AddDataBlock replaces the block
    // of that name (ignoring case) or adds one, owning Stream.
    void AddDataBlock(const std::string& name, std::unique_ptr<TLXOObjectDataStream> stream);
    void ClearDataBlocks();
    int32_t DataBlockCount() const { return static_cast<int32_t>(FDataBlocks.size()); }
    const std::string& DataBlockName(int32_t index) const {
        return FDataBlocks[static_cast<size_t>(index)].first;
    }
    TLXOObjectDataStream* DataBlock(int32_t index) const {
        return FDataBlocks[static_cast<size_t>(index)].second.get();
    }
    // Reads the data blocks of an RTF object from Data (from its start):
    // version 1281, format ID, name length L and L name bytes, two name
    // lengths, data size D and D bytes each. Stops at the first block that
    // does not fit in what remains or has no name. Whether any was read.
    bool ReadOLEData(platform::TStream* data);

    // --- Content and painting ---
    // The picture, made on first use; the graphic it holds (nil without).
    platform::TPicture* GetPicture();
    platform::TGraphic* GetGraphic() const;
    // A copy of Graphic becomes the picture's graphic; nil empties a
    // picture that exists.
    void SetGraphic(const platform::TGraphic* graphic);
    // Removes the picture's graphic.
    virtual void ClearContents();
    // Stretches the graphic into Rect (nothing without canvas or graphic).
    virtual void Paint(platform::TCanvas* canvas, const platform::TRect& rect, int32_t modes,
                       int32_t extra);
    // Paints clipped to Rect at the given resolutions. Flags: 1 tiles the
    // rectangle, 2 fits the picture with its aspect kept, 4 takes the
    // rectangle's width, 8 its height (4 and 8 together fill it), 16
    // centres horizontally, 32 aligns right (and bottom unless 128
    // centres vertically). PassThrough reaches Paint as its extra value.
    void PaintClipped(platform::TCanvas* canvas, const platform::TRect& rect, int32_t resX,
                      int32_t resY, int32_t passThrough, int32_t flags);

    // Paints into Rect at the given resolutions. Without paint option 1 or
    // without mode bit 1 (an editor paint) this is Paint. Otherwise the
    // object is painted in device pixels at the rectangle: rotated, or
    // (with paint option 2) a large picture shrunk or the document's
    // smoothing asked for, through 32-bit bitmaps (RotateBitmap, white
    // background); else directly, a placed object (an engine with
    // UsePlacedObjects, IsPlacedObject true) being recorded by Engine. The
    // canvas state is restored in every case.
    virtual void PaintEx(platform::TCanvas* canvas, const platform::TRect& rect,
                         TLXORTFEngineBasis* engine, int32_t resY, int32_t resX, int32_t modes,
                         int32_t extra);
    // Whether PaintEx records the object with an engine that places
    // objects; the base: false.
    virtual bool IsPlacedObject() const { return false; }
    // Bit 1: PaintEx paints at device resolution in editor paints; bit 2:
    // it smooths large pictures.
    uint8_t PaintOptions = 0;

    // The engine that recorded this object as placed (nil when none); set
    // by that engine.
    TLXORTFEngineBasis* PlacingEngine() const { return FPlacingEngine; }
    void SetPlacingEngine(TLXORTFEngineBasis* engine) { FPlacingEngine = engine; }
    // The placing engine drops the object and the link is cleared.
    void ReleaseFromEngine();

    TLXORTFDataCollection* Document() const { return FDocument; }
    void SetDocument(TLXORTFDataCollection* document) { FDocument = document; }
    // The list that owns the object (nil while none does).
    TLXOObjectList* OwnerList() const { return FOwnerList; }

    // The registry name the object was made for.
    std::string CreatedForName;
    // The kind of the object's data ("JPG", "PNG", ...).
    std::string FileExtension;
    int32_t WidthTW = 0;
    int32_t HeightTW = 0;
    std::string StreamName;
    // The file the data came from (published by pictures).
    std::string FileName;
    // The address the data is to come from (published by pictures) and the
    // address it last came from.
    std::string URL;
    std::string Location;
    // The background is not painted (published by pictures).
    bool Transparent = false;
    std::string ObjName;
    int32_t ObjTag = 0;
    std::string Extra;
    std::string CustomHTMLWriteAttribute;
    TLXOObjectWriteRTFMode WriteRTFMode = TLXOObjectWriteRTFMode::lxoWriteAuto;
    bool UsePageWidth = false;
    // The data has been loaded or need not be.
    bool DataLoaded = false;
    // Set while SaveWithHeader writes the data.
    bool SavingData = false;
    // Pixels per inch of the last paint target.
    int32_t CanvasResX = 96;
    int32_t CanvasResY = 96;

  private:
    std::unique_ptr<platform::TPicture> FPicture;
    std::unique_ptr<platform::TStringList> FShapeParams;
    int32_t FRotation = 0;
    bool FAllowFrame = false;
    // Takes the data after the data kind: LoadFromStream when there is a
    // data kind; else linked data counts as loaded without StreamName or
    // when the document embeds linked data, and is asked of the document's
    // OnRequestObjectData otherwise (once at a time, while not loaded).
    void TakeData(platform::TStream* stream);
    std::vector<std::pair<std::string, std::unique_ptr<TLXOObjectDataStream>>> FDataBlocks;
    friend class TLXOObjectList;
    TLXORTFDataCollection* FDocument;
    TLXOObjectList* FOwnerList = nullptr;
    TLXORTFEngineBasis* FPlacingEngine = nullptr;
    // Set while the document's data request for this object runs.
    bool FRequestingData = false;
};

// Derive from TLXOObject without additions: the helper used while text is
// saved, and the stand-in for a horizontal line stored as an object.
class TLXOTempSaveTextObjHelper : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    std::string ClassName() const override { return "TLXOTempSaveTextObjHelper"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
};
class TLXOODummyObject : public TLXOObject {
  public:
    using TLXOObject::TLXOObject;
    std::string ClassName() const override { return "TLXOODummyObject"; }
    static const TLXOObjectClass& Class();
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
};

// Weight 0 gives A, 255 gives B, and colours of equal red, green and blue
// give A; otherwise each byte is (a * (255 - w) + 128) / 256 +
// (b * w + 128) / 256.
platform::TColor BlendColor(platform::TColor a, platform::TColor b, uint8_t weight);

// The background that stands for the source's transparent colour (its
// bottom-left pixel).
constexpr platform::TColor kSourceTransparentColor = 0x1FFFFFFF;
// How RotateBitmap sizes the destination.
enum class TLXORotateSizing : uint8_t {
    lxoKeepSize = 0,     // unchanged
    lxoBoundingBox = 1,  // the rotated and scaled source's bounding box
    lxoDiagonal = 2,     // a square of scale x the source's diagonal
};
// Draws Source turned by Angle degrees (clockwise on the screen) and scaled
// about both centres into Destination, both made 32-bit; points outside the
// source get Background, others mix their four neighbours. A source without
// pixels or a scale of 0 fills Destination (size kept) with Background.
void RotateBitmap(platform::TBitmap& source, platform::TBitmap& destination,
                  platform::TColor background, TLXORotateSizing sizing, double scale, double angle);

// Whether Graphic is a metafile: a recorded drawing or a metafile file.
bool IsMetafileGraphic(const platform::TGraphic* graphic);

// Forgets the registry names whose construction raised (the model's
// shut-down).
void ForgetRefusedObjectNames();

// The object class for a registry name or file extension, asked of the
// environment of Document's properties (the global one without them); nil
// when none answers.
const TLXOObjectClass* FindObjectClassFor(TLXORTFDataCollection* document, const std::string& name);

// The objects of a document, in the order they were entered.
//
// Ownership: owns its objects: Clear and the list's end free them; an object
// freed by someone else leaves the list by itself; Remove hands one back
// unfreed.
// Threading: the thread of the document (or properties) that owns the list.
// Failures: raises nothing of its own.
class TLXOObjectList {
  public:
    TLXOObjectList() = default;
    ~TLXOObjectList();
    TLXOObjectList(const TLXOObjectList&) = delete;
    TLXOObjectList& operator=(const TLXOObjectList&) = delete;

    // Enters Object once (taking ownership) and makes this list its owner;
    // an object owned by another list moves here. Its position.
    int32_t Add(TLXOObject* object);
    // The 0-based position of Object, -1 when it is not listed.
    int32_t IndexOf(const TLXOObject* object) const;
    // Takes Object out without freeing it.
    void Remove(TLXOObject* object);
    // Frees every object.
    void Clear();
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    TLXOObject* Items(int32_t index) const { return FItems[static_cast<size_t>(index)]; }

  private:
    std::vector<TLXOObject*> FItems;
};

}  // namespace richtext
