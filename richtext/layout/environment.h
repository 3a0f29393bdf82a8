// The rich-text engine's global environment: registries of reader, writer
// and embedded-object classes, reference canvases, the shared paint bitmap.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/system/classes.h"
#include "platform/system/classref.h"
#include "platform/system/sysutils.h"

namespace richtext {

class TLXORTFDataCollection;
class TLettrixReaderWriter;
class TLXOObject;
class TLXOMMInsertTextContents;
class ILettrixCustomLanguage;

// Whether Name is ClassName or one of Names, ignoring case.
inline bool NamesClass(const std::string& name, const std::string& className,
                       const std::vector<std::string>& names) {
    if (platform::SameText(name, className)) return true;
    for (const std::string& n : names)
        if (platform::SameText(name, n)) return true;
    return false;
}

// Class references: readers and writers are made for a document, embedded
// objects likewise. A reader or writer descriptor also carries the class
// functions of format choice: CanRead gets the first 500 bytes of the input
// (without a test the class reads nothing by content); SupportsFormat
// accepts the class name and the format names given, ignoring case.
class TLettrixReaderWriterClass
    : public platform::TClassRef<TLettrixReaderWriter, TLXORTFDataCollection*> {
  public:
    TLettrixReaderWriterClass(std::string name, const TLettrixReaderWriterClass* parent,
                              Factory factory, std::vector<std::string> names = {},
                              std::function<bool(const std::string& data)> canRead = {})
        : TClassRef(std::move(name), parent, std::move(factory)),
          FNames(std::move(names)),
          FCanRead(std::move(canRead)) {}
    bool CanRead(const std::string& data) const { return FCanRead ? FCanRead(data) : false; }
    bool SupportsFormat(const std::string& name) const {
        return NamesClass(name, ClassName(), FNames);
    }

  private:
    std::vector<std::string> FNames;
    std::function<bool(const std::string&)> FCanRead;
};
// An embedded-object class: constructed for a document; SupportsFileType
// accepts the class name and the file types given (pictures), ignoring case.
class TLXOObjectClass : public platform::TClassRef<TLXOObject, TLXORTFDataCollection*> {
  public:
    TLXOObjectClass(std::string name, const TLXOObjectClass* parent, Factory factory,
                    std::vector<std::string> fileTypes = {})
        : TClassRef(std::move(name), parent, std::move(factory)),
          FFileTypes(std::move(fileTypes)) {}
    bool SupportsFileType(const std::string& name) const {
        return NamesClass(name, ClassName(), FFileTypes);
    }

  private:
    std::vector<std::string> FFileTypes;
};

using TLettrixEnviromentCreateObjectEvent =
    std::function<void(TLXORTFDataCollection* rtfData, const std::string& fileExtension,
                       const TLXOObjectClass*& newObjectClass)>;
using TLXOMailMergeGetTextEvent = std::function<void(
    platform::TObject* sender, const std::string& inspname, TLXOMMInsertTextContents* contents)>;

// The process-wide format-with-screen-resolution flag: layout works at eight
// times the screen's resolution instead of 600 dots per inch. Off at start.
bool& FormatWithScreenResolution();

// The one current environment (GlobalEnviroment). The registries keep
// registration order.
//
// Ownership: the model's start-up makes the global environment and its
// shut-down (or SetGlobalEnviroment) frees it. It owns the registries, the
// shared bitmap and the layout reference, never the classes (descriptors
// live for the process) nor the reference canvases of descendants; the
// shared bitmap's owner engine is only compared.
// Threading: used on the user-interface thread; no lock of its own: the
// start-ups fill the registries, and registering while another thread looks
// a class up is not safe.
// Failures: raises nothing of its own; unknown classes are skipped or
// answered with nil.
class TLettrixBasicEnviroment : public platform::TComponent {
  public:
    explicit TLettrixBasicEnviroment(platform::TComponent* owner);
    ~TLettrixBasicEnviroment() override;
    std::string ClassName() const override { return "TLettrixBasicEnviroment"; }

    // Virtual operations in slot order. The basic environment has no
    // reference canvases and answers the model's screen resolution, eight
    // times that while FormatWithScreenResolution is set.
    virtual platform::TCanvas* GetScreenReference();
    virtual platform::TCanvas* GetPrinterReference();
    virtual int32_t GetScreenResX();
    virtual int32_t GetScreenResY();
    virtual int32_t GetPrinterResX();
    virtual int32_t GetPrinterResY();
    // The object class for a file extension or class name (a leading "."
    // ignored): OnCreateObject's answer when it gives one; else the last
    // registered class that supports the name; else TLXOObject for that
    // name (ignoring case); else nil.
    virtual const TLXOObjectClass* FindObjectClass(TLXORTFDataCollection* rtfData,
                                                   const std::string& name);

    platform::TCanvas* ScreenReference() { return GetScreenReference(); }
    platform::TCanvas* PrinterReference() { return GetPrinterReference(); }
    // The layout reference: a reference canvas of the graphics backend at
    // the layout resolution (GetLayoutResX by GetLayoutResY dots per inch),
    // made on first use with the backend installed then, made again when
    // the resolution changed, and owned by the environment. Documents
    // outside screen mode measure on it.
    platform::TCanvas* GetLayoutReference();
    // 600 dots per inch both ways here; the editor's environment answers
    // its own.
    virtual int32_t GetLayoutResX() const { return kLayoutResolution; }
    virtual int32_t GetLayoutResY() const { return kLayoutResolution; }
    static constexpr int32_t kLayoutResolution = 600;

    // Appends every class in order; duplicates are not checked.
    void RegisterReaders(const std::vector<const TLettrixReaderWriterClass*>& classes);
    void RegisterWriters(const std::vector<const TLettrixReaderWriterClass*>& classes);
    void RegisterObjectClasses(const std::vector<const TLXOObjectClass*>& classes);
    // Removes the first occurrence of each class; unknown classes are skipped.
    void UnregisterReaders(const std::vector<const TLettrixReaderWriterClass*>& classes);
    void UnregisterObjectClasses(const std::vector<const TLXOObjectClass*>& classes);

    const std::vector<const TLettrixReaderWriterClass*>& Readers() const { return FReaders; }
    const std::vector<const TLettrixReaderWriterClass*>& Writers() const { return FWriters; }
    const std::vector<const TLXOObjectClass*>& ObjectClasses() const { return FObjectClasses; }

    // From another environment only (anything else is ignored): the three
    // registries are replaced by copies of the source's, and OnCreate and
    // OnCreateObject are copied; nothing else.
    void Assign(const platform::TPersistent* source) override;

    // The shared double buffer of the screen painters and the engine whose
    // picture it holds (only compared, never followed).
    platform::TBitmap& SharedBitmap() { return *FSharedBitmap; }
    const void* SharedBitmapOwner() const { return FSharedBitmapOwner; }
    void SetSharedBitmapOwner(const void* engine) { FSharedBitmapOwner = engine; }

    // While MonochromeOutput is on and OutputCounter is above 0 (callers
    // count their running outputs), palette colours other than black and
    // white read as black. Off and 0 unless a caller sets them.
    bool MonochromeOutput = false;
    int32_t OutputCounter = 0;
    bool LockedDC = false;
    int32_t CombinedPrintPageCount = 0;
    int32_t PrintingPageNumber = 0;
    intptr_t LastPrinterHandle = 0;

    // The language object of the engine's texts. Setting it fills the
    // process-wide language holder that dialogs and messages read and runs
    // the registered language procedures (nullptr empties the holder).
    const std::shared_ptr<ILettrixCustomLanguage>& LettrixCustomLanguage() const {
        return FLettrixCustomLanguage;
    }
    void SetLettrixCustomLanguage(std::shared_ptr<ILettrixCustomLanguage> language);

    platform::TNotifyEvent OnCreate;
    TLettrixEnviromentCreateObjectEvent OnCreateObject;
    TLXOMailMergeGetTextEvent OnMailMergeGetText;

  protected:
    // After loading, fires OnCreate.
    void Loaded() override;

    platform::TCanvas* FScreenReference = nullptr;
    platform::TCanvas* FPrinterReference = nullptr;

  private:
    std::vector<const TLettrixReaderWriterClass*> FReaders;
    std::vector<const TLettrixReaderWriterClass*> FWriters;
    std::vector<const TLXOObjectClass*> FObjectClasses;
    std::unique_ptr<platform::TBitmap> FSharedBitmap;
    const void* FSharedBitmapOwner = nullptr;
    std::unique_ptr<platform::TCanvas> FLayoutReference;
    std::shared_ptr<ILettrixCustomLanguage> FLettrixCustomLanguage;
};

}  // namespace richtext
