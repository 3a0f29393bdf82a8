// The rich-text engine's global environment.
#include "richtext/layout/environment.h"

#include <algorithm>
#include <utility>

#include "richtext/model/object.h"
#include "richtext/model/startup.h"
#include "richtext/ui/language.h"

namespace richtext {

namespace {

// Erases one entry per listed class, so a class registered twice stays registered once unless it
// is listed twice. The remaining entries keep their order, on which the last-match rule of
// FindObjectClass depends.
template <class T>
void RemoveFirst(std::vector<const T*>& registry, const std::vector<const T*>& classes) {
    for (const T* c : classes) {
        auto it = std::find(registry.begin(), registry.end(), c);
        if (it != registry.end()) registry.erase(it);
    }
}

}  // namespace

TLettrixBasicEnviroment::TLettrixBasicEnviroment(platform::TComponent* owner)
    : platform::TComponent(owner), FSharedBitmap(platform::GraphicsBackend().CreateBitmap()) {}

TLettrixBasicEnviroment::~TLettrixBasicEnviroment() {
    FSharedBitmapOwner = nullptr;
}

platform::TCanvas* TLettrixBasicEnviroment::GetScreenReference() {
    return FScreenReference;
}
platform::TCanvas* TLettrixBasicEnviroment::GetPrinterReference() {
    return FPrinterReference;
}
platform::TCanvas* TLettrixBasicEnviroment::GetLayoutReference() {
    const int32_t x = GetLayoutResX();
    const int32_t y = GetLayoutResY();
    // A change in either direction drops the canvas, so a pointer returned by an earlier call
    // dangles afterwards; callers must ask again instead of keeping it.
    if (FLayoutReference &&
        (FLayoutReference->PixelsPerInchX() != x || FLayoutReference->PixelsPerInchY() != y))
        FLayoutReference.reset();
    if (!FLayoutReference)
        FLayoutReference = platform::GraphicsBackend().CreateReferenceCanvas(x, y);
    return FLayoutReference.get();
}

namespace {

// The flag is read on each call, so switching it takes effect at once: a screen of 96 dots per
// inch answers 96, or 768 with the flag set.
int32_t BasicResolution() {
    return FormatWithScreenResolution() ? 8 * ScreenResolution() : ScreenResolution();
}

}  // namespace

bool& FormatWithScreenResolution() {
    static bool flag = false;
    return flag;
}

int32_t TLettrixBasicEnviroment::GetScreenResX() {
    return BasicResolution();
}
int32_t TLettrixBasicEnviroment::GetScreenResY() {
    return BasicResolution();
}
int32_t TLettrixBasicEnviroment::GetPrinterResX() {
    return BasicResolution();
}
int32_t TLettrixBasicEnviroment::GetPrinterResY() {
    return BasicResolution();
}

const TLXOObjectClass* TLettrixBasicEnviroment::FindObjectClass(TLXORTFDataCollection* rtfData,
                                                                const std::string& name) {
    // Only one leading dot goes: ".png" becomes "png", and the handler as well as the registry get
    // the name without it.
    const std::string key = !name.empty() && name[0] == '.' ? name.substr(1) : name;
    if (OnCreateObject) {
        // A handler that leaves chosen at nullptr declines, and the search goes on with the
        // registered classes.
        const TLXOObjectClass* chosen = nullptr;
        OnCreateObject(rtfData, key, chosen);
        if (chosen) return chosen;
    }
    // An empty name, or a lone ".", skips the registry and ends in nullptr unless the handler
    // chose a class.
    if (!key.empty()) {
        // Every class is asked: the last one registered that accepts wins.
        const TLXOObjectClass* found = nullptr;
        for (const TLXOObjectClass* c : FObjectClasses)
            if (c && c->SupportsFileType(key)) found = c;
        if (found) return found;
    }
    // Reached only when no registered class accepted the name, so the base class is found even
    // with an empty registry.
    if (platform::SameText(key, "TLXOObject")) return &TLXOObject::Class();
    return nullptr;
}

void TLettrixBasicEnviroment::RegisterReaders(
    const std::vector<const TLettrixReaderWriterClass*>& classes) {
    FReaders.insert(FReaders.end(), classes.begin(), classes.end());
}

void TLettrixBasicEnviroment::RegisterWriters(
    const std::vector<const TLettrixReaderWriterClass*>& classes) {
    FWriters.insert(FWriters.end(), classes.begin(), classes.end());
}

void TLettrixBasicEnviroment::RegisterObjectClasses(
    const std::vector<const TLXOObjectClass*>& classes) {
    FObjectClasses.insert(FObjectClasses.end(), classes.begin(), classes.end());
}

void TLettrixBasicEnviroment::UnregisterReaders(
    const std::vector<const TLettrixReaderWriterClass*>& classes) {
    RemoveFirst(FReaders, classes);
}

void TLettrixBasicEnviroment::UnregisterObjectClasses(
    const std::vector<const TLXOObjectClass*>& classes) {
    RemoveFirst(FObjectClasses, classes);
}

void TLettrixBasicEnviroment::Assign(const platform::TPersistent* source) {
    // The cast gives nullptr for a null source as well as for a foreign type, so one test covers
    // both.
    auto* other = dynamic_cast<const TLettrixBasicEnviroment*>(source);
    if (!other || other == this) return;
    FReaders = other->FReaders;
    FWriters = other->FWriters;
    FObjectClasses = other->FObjectClasses;
    OnCreate = other->OnCreate;
    OnCreateObject = other->OnCreateObject;
}

void TLettrixBasicEnviroment::Loaded() {
    platform::TComponent::Loaded();
    if (OnCreate) OnCreate(this);
}

void TLettrixBasicEnviroment::SetLettrixCustomLanguage(
    std::shared_ptr<ILettrixCustomLanguage> language) {
    // The member takes its copy first; after the move the parameter is empty, so the reverse order
    // would store nullptr here.
    FLettrixCustomLanguage = language;
    SetLXOLanguage(std::move(language));
}

}  // namespace richtext
