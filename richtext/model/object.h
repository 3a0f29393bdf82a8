// Embedded objects as the text objects, the object environment and the class
// registry use them, and the document's list that owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "richtext/layout/environment.h"

namespace platform {
class TCanvas;
class TStream;
struct TRect;
}  // namespace platform

namespace richtext {

class TLXORTFDataCollection;
class TLXORTFEngineBasis;
class TLXOObjectList;

// The content behind an image text object: a picture, a shape or another
// thing that can size, paint and load itself. Pictures and shapes derive
// from it. An object is owned by the object list it was entered into (the
// document's); freeing it removes it from that list and from the engine that
// placed it. Used on the user-interface thread.
class TLXOObject : public platform::TComponent {
  public:
    // For a document (may be nil); the object has no owner component.
    explicit TLXOObject(TLXORTFDataCollection* document);
    ~TLXOObject() override;
    std::string ClassName() const override { return "TLXOObject"; }

    // The descriptor of TLXOObject itself (abstract until objects can load
    // and size themselves) and of this object's class.
    static const TLXOObjectClass& Class();
    virtual const TLXOObjectClass& ObjectClass() const { return Class(); }

    // A new object of the same class for Document (this object's document
    // when nil) that took this object's state through Assign; a failing
    // Assign frees the copy and passes the exception on. Nil for a class
    // without constructor.
    std::unique_ptr<TLXOObject> Duplicate(TLXORTFDataCollection* document) const;

    // Virtual operations. The base answers as a plain object does.
    // May change a requested display size (twips); the base keeps it.
    virtual void AdjustSize(int32_t& width, int32_t& height);
    // Numbered settings (101 width, 102 height after insertion); the base
    // ignores them.
    virtual void SetParam(int32_t id, int32_t value);
    // The size of the content in twips; both 0 without content.
    virtual void GetContentSize(int32_t& width, int32_t& height) = 0;
    // Loads the object's data from Stream (header and properties when the
    // stream carries them, else raw data); with AutoName the object gets an
    // automatic name.
    virtual void LoadData(platform::TStream* stream, bool autoName) = 0;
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
    std::string ObjName;
    int32_t ObjTag = 0;

  private:
    friend class TLXOObjectList;
    TLXORTFDataCollection* FDocument;
    TLXOObjectList* FOwnerList = nullptr;
    TLXORTFEngineBasis* FPlacingEngine = nullptr;
};

// The object class for a registry name or file extension, asked of the
// environment of Document's properties (the global one without them); nil
// when none answers.
const TLXOObjectClass* FindObjectClassFor(TLXORTFDataCollection* document, const std::string& name);

// The objects of a document, in the order they were entered. The list owns
// its objects: Clear and the list's end free them; an object freed by
// someone else leaves the list by itself.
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
