// Embedded objects: the base answers, duplication through the class
// descriptor, and the document's owning object list.
#include "richtext/model/object.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <vector>

#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "platform/system/sysutils.h"
#include "richtext/layout/engine.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/linked.h"
#include "richtext/model/startup.h"

namespace richtext {

// Supplies the default behaviour of embedded objects, most of it plain refusals that derived
// classes override, together with their creation, naming, sizing and ownership. Creation by name
// looks up a class descriptor in an environment and lets it construct the object, while
// duplication asks the object's own descriptor and then copies state through Assign. An object and
// its owning list point at each other, and an object may also be linked to the engine that placed
// it; destruction undoes both links. The names that failed construction are shared by the whole
// process and guarded by the model's unit lock.
TLXOObject::TLXOObject(TLXORTFDataCollection* document) : TComponent(nullptr), FDocument(document) {
    // Virtual dispatch inside a constructor stops at this class, so a derived Initialize does not
    // run here; the qualified call makes that plain.
    TLXOObject::Initialize();
}

void TLXOObject::Initialize() {
    ClearDataBlocks();
    FPicture.reset();
    CanvasResX = 96;
    CanvasResY = 96;
}

int32_t TLXOObject::LoadFromURL(const std::string& /*url*/) {
    return 0;
}

bool TLXOObject::SupportsFileType(const std::string& name) const {
    // Goes through the virtual ObjectClass, so a derived object is judged by its own descriptor.
    return ObjectClass().SupportsFileType(name);
}

bool TLXOObject::LoadFromRTFPicture(TLXOCustomTextReader* /*reader*/, TLXOReadPictData& /*pict*/) {
    return false;
}

bool TLXOObject::WriteRTF(TLXOCustomTextWriter* /*writer*/, TLXOTextObj* /*textObject*/,
                          bool /*binaryAllowed*/, const std::string& /*fileName*/) {
    return false;
}

bool TLXOObject::SaveAsFile(const std::string& /*folder*/, const std::string& /*name*/,
                            const std::string& /*nameTemplate*/, bool /*convert*/,
                            platform::TStream* /*target*/, std::string& path) {
    path.clear();
    return false;
}

bool TLXOObject::SaveToFile(const std::string& fullName, const std::string& nameTemplate,
                            bool convert, platform::TStream* target, std::string& path) {
    const std::string folder = platform::ExtractFilePath(fullName);
    const std::string name = platform::ExtractFileName(fullName);
    return SaveAsFile(folder, name, nameTemplate, convert, target, path);
}

platform::TStringList* TLXOObject::GetShapeParams() {
    if (!FShapeParams) FShapeParams = std::make_unique<platform::TStringList>();
    return FShapeParams.get();
}

TLXOObject::~TLXOObject() {
    // An exception leaving a destructor would end the process, so failures while unlinking are
    // swallowed. When the list itself is deleting the object, FOwnerList is already nil and Remove
    // is skipped.
    try {
        ReleaseFromEngine();
        if (FOwnerList) FOwnerList->Remove(this);
    } catch (...) {
    }
}

const TLXOObjectClass& TLXOObject::Class() {
    static const TLXOObjectClass kClass(
        "TLXOObject", nullptr,
        platform::MakeFactory<TLXOObject, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

const TLXOObjectClass& TLXOTempSaveTextObjHelper::Class() {
    static const TLXOObjectClass kClass(
        "TLXOTempSaveTextObjHelper", &TLXOObject::Class(),
        platform::MakeFactory<TLXOTempSaveTextObjHelper, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

const TLXOObjectClass& TLXOODummyObject::Class() {
    static const TLXOObjectClass kClass(
        "TLXOODummyObject", &TLXOObject::Class(),
        platform::MakeFactory<TLXOODummyObject, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

namespace {

// Registry names whose construction raised; touched only under the unit lock.
std::vector<std::string>& RefusedNames() {
    static std::vector<std::string> names;
    return names;
}

}  // namespace

void ForgetRefusedObjectNames() {
    std::lock_guard<std::mutex> guard(ModelUnitLock());
    RefusedNames().clear();
}

std::unique_ptr<TLXOObject> TLXOObject::CreateForName(TLXORTFDataCollection* document,
                                                      const std::string& name) {
    // The lock stays held while the object is constructed. It is not recursive, so a constructor
    // reached from here must not call CreateForName or ForgetRefusedObjectNames on the same
    // thread.
    std::lock_guard<std::mutex> guard(ModelUnitLock());
    std::vector<std::string>& refused = RefusedNames();
    for (const std::string& n : refused)
        if (platform::SameText(n, name)) return nullptr;
    const TLXOObjectClass* cls = FindObjectClassFor(document, name);
    // An unknown name is not put on the refused list, so it is looked up again next time and can
    // succeed once a class answers for it.
    if (!cls) return nullptr;
    std::unique_ptr<TLXOObject> obj;
    try {
        obj = cls->Create(document);
    } catch (...) {
        // Only a raising constructor gets its name recorded. Later calls with that name, in any
        // letter case, return nil before the class lookup until ForgetRefusedObjectNames runs.
        refused.push_back(name);
        throw;
    }
    if (obj) obj->CreatedForName = name;
    return obj;
}

int32_t TLXOObject::GetContentWidth() {
    int32_t width = WidthTW;
    int32_t height = HeightTW;
    // The sizes go in by reference, so a GetContentSize that leaves them untouched yields the
    // display size.
    GetContentSize(width, height);
    return width;
}

int32_t TLXOObject::GetContentHeight() {
    int32_t width = WidthTW;
    int32_t height = HeightTW;
    GetContentSize(width, height);
    return height;
}

void TLXOObject::ScaleTo(int32_t width, int32_t height, bool fromContent) {
    const double w = fromContent ? GetContentWidth() : WidthTW;
    const double h = fromContent ? GetContentHeight() : HeightTW;
    const double rw = width > 0 ? w / width : 1.0;
    const double rh = height > 0 ? h / height : 1.0;
    // The larger ratio belongs to the tighter side, and dividing both sides by it keeps the
    // aspect. For 2000 x 1000 into 500 x 500 the ratios are 4 and 2, giving 500 x 250; 100 x 50
    // into 400 x 400 grows to 400 x 200.
    const double r = std::max(rw, rh);
    if (!(r > 0)) return;  // an empty object keeps its size
    WidthTW = static_cast<int32_t>(std::lround(w / r));
    HeightTW = static_cast<int32_t>(std::lround(h / r));
}

namespace {

bool ListHasObjName(const TLXOObjectList* list, const std::string& name) {
    if (!list) return false;
    for (int32_t i = 0; i < list->Count(); ++i)
        if (platform::SameText(list->Items(i)->ObjName, name)) return true;
    return false;
}

}  // namespace

void TLXOObject::SetRotation(int32_t value) {
    // The remainder is taken first so that adding 360 cannot overflow.
    int32_t r = value % 360;
    // The remainder takes the sign of the value: -90 becomes 270, while 725 has already become 5.
    if (r < 0) r += 360;
    // Compared after reduction, so setting 360 on an unrotated object notifies nobody.
    if (r == FRotation) return;
    FRotation = r;
    if (FDocument) FDocument->NotifyEngines(1000, this, nullptr);
}

void TLXOObject::MakeAutoName() {
    if (!FDocument) return;
    TLXORTFProps* props = FDocument->DocumentProps();
    std::string name;
    do {
        // Tested before the increment, because overflowing a signed counter is undefined.
        if (FDocument->AutoNameCounter == std::numeric_limits<int32_t>::max())
            throw platform::Exception("No automatic object name is left");
        ++FDocument->AutoNameCounter;
        // The counter lives in the document and moves on even when a name is taken: from 4, with
        // "_AUTO_5" in use, the result is "_AUTO_6" and the counter stays at 6.
        name = "_AUTO_" + std::to_string(FDocument->AutoNameCounter);
    } while (ListHasObjName(FDocument->Objects(), name) ||
             (props && ListHasObjName(props->SharedObjects(), name)));
    ObjName = name;
}

std::string TLXOObject::GetFileExtension() const {
    return FileExtension.empty() ? GetDefaultExtension() : FileExtension;
}

int32_t TLXOObject::LoadFromStream(platform::TStream* stream) {
    (void)stream;
    return 0;
}

int32_t TLXOObject::SaveData(platform::TStream* stream) {
    (void)stream;
    return 0;
}

int32_t TLXOObject::LoadFromString(const std::string& text) {
    platform::TMemoryStream stream;
    if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
    // Writing leaves the position at the end, and LoadFromStream reads from the current position.
    stream.SetPosition(0);
    return LoadFromStream(&stream);
}

bool TLXOObject::LoadFromFile(const std::string& path) {
    std::string ext = platform::ExtractFileExt(path);
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    // Set before loading so that LoadFromStream can consult it; it keeps the new value even when
    // the load fails.
    FileExtension = ext;
    // Only a regular file, opened without waiting on a named pipe.
    std::string bytes;
    if (!ReadRegularFile(path, bytes)) return false;
    try {
        platform::TMemoryStream file;
        if (!bytes.empty()) file.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
        file.SetPosition(0);
        // The returned count is ignored: a load that makes 0 objects without raising still counts
        // as success.
        LoadFromStream(&file);
    } catch (...) {
        return false;
    }
    // One zero side is enough to hand over both, so a nonzero side may be replaced as well.
    if (WidthTW == 0 || HeightTW == 0) GetContentSize(WidthTW, HeightTW);
    return true;
}

void TLXOObject::AddDataBlock(const std::string& name,
                              std::unique_ptr<TLXOObjectDataStream> stream) {
    for (auto& block : FDataBlocks)
        if (platform::SameText(block.first, name)) {
            // The block keeps its index, but the old stream is freed, so pointers obtained earlier
            // from DataBlock become invalid.
            block.second = std::move(stream);
            return;
        }
    FDataBlocks.emplace_back(name, std::move(stream));
}

void TLXOObject::ClearDataBlocks() {
    FDataBlocks.clear();
}

std::unique_ptr<TLXOObject> TLXOObject::Duplicate(TLXORTFDataCollection* document) const {
    std::unique_ptr<TLXOObject> copy = ObjectClass().Create(document ? document : FDocument);
    // The copy is already held by its unique_ptr, so it is freed if Assign raises.
    if (copy) copy->Assign(this);
    return copy;
}

void TLXOObject::AdjustSize(int32_t& width, int32_t& height) {
    (void)width;
    (void)height;
}

void TLXOObject::SetParam(int32_t id, int32_t value) {
    (void)id;
    (void)value;
}

bool TLXOObject::ClearData() {
    return false;
}

bool TLXOObject::AddData(const std::string& name, std::unique_ptr<TLXOObject> object) {
    (void)name;
    object.reset();
    return false;
}

void TLXOObject::AssignGraphic(platform::TPersistent* graphic) {
    (void)graphic;
}

bool TLXOObject::RepaintPlaced(platform::TCanvas* canvas, const platform::TRect& rect) {
    (void)canvas;
    (void)rect;
    return false;
}

void TLXOObject::ReleaseFromEngine() {
    TLXORTFEngineBasis* engine = FPlacingEngine;
    // Makes a repeated call harmless, since the link is cleared below.
    if (!engine) return;
    engine->RemovePlacedObject(this);
    FPlacingEngine = nullptr;
}

const TLXOObjectClass* FindObjectClassFor(TLXORTFDataCollection* document,
                                          const std::string& name) {
    TLXORTFProps* props = document ? document->DocumentProps() : nullptr;
    // The global environment serves only when there are no properties; properties that return no
    // environment lead to nil.
    TLettrixBasicEnviroment* env = props ? props->GetEnviroment() : GlobalEnviroment();
    return env ? env->FindObjectClass(document, name) : nullptr;
}

TLXOObjectList::~TLXOObjectList() {
    Clear();
}

int32_t TLXOObjectList::Add(TLXOObject* object) {
    if (!object) return -1;
    const int32_t at = IndexOf(object);
    if (at >= 0) return at;
    // Must come before the new owner is set, because Remove clears FOwnerList. Leaving the object
    // in both lists would free it twice.
    if (object->FOwnerList) object->FOwnerList->Remove(object);
    FItems.push_back(object);
    object->FOwnerList = this;
    return Count() - 1;
}

int32_t TLXOObjectList::IndexOf(const TLXOObject* object) const {
    auto it = std::find(FItems.begin(), FItems.end(), object);
    return it == FItems.end() ? -1 : static_cast<int32_t>(it - FItems.begin());
}

void TLXOObjectList::Remove(TLXOObject* object) {
    auto it = std::find(FItems.begin(), FItems.end(), object);
    // An object not listed here keeps its owner link untouched.
    if (it == FItems.end()) return;
    FItems.erase(it);
    object->FOwnerList = nullptr;
}

void TLXOObjectList::Clear() {
    // Each object leaves the list as it goes.
    while (!FItems.empty()) {
        TLXOObject* last = FItems.back();
        FItems.pop_back();
        // Unlinked before deletion so the destructor does not call back into Remove. The loop
        // tests the list afresh each time, so it copes with a destructor that frees other listed
        // objects.
        last->FOwnerList = nullptr;
        delete last;
    }
}

}  // namespace richtext
