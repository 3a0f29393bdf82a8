// The picture object's published properties, loading from an address at
// once or on a load thread, and the registration of the object classes.
#include "richtext/formats/image.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

#include "platform/system/filer.h"
#include "platform/system/paths.h"
#include "platform/system/streams.h"
#include "richtext/formats/shape.h"
#include "richtext/layout/environment.h"
#include "richtext/model/document.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/startup.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

// Atomic because Execute raises it on the load thread while ImageLoadCount and Uncount may run on
// another. A thread adds itself at most once and leaves through Uncount, so the value is the
// number of loads begun and neither finished nor detached.
std::atomic<int32_t> gLoadCount{0};

// Whether downloaded data is a markup page (an error page): a "<" among its
// first 10 bytes when more than 30 came, else among all of them.
bool LooksLikeMarkup(const std::string& data) {
    // With 31 bytes or more a "<" at index 9 still marks a page and one at index 10 does not.
    // Empty data gives n = 0, and a failed find answers npos, which is below no n, so both answer
    // false.
    const size_t n = data.size() > 30 ? 10 : data.size();
    return data.find('<') < n;
}

// Reads up to Length bytes through the read hook.
std::string ReadAll(void* handle, int32_t length) {
    // Allocates the full Length before reading, so callers check it against kMaxDownload first. A
    // hook that reads less shortens the result, and a negative count is clamped to 0 and gives an
    // empty string.
    TLXOUrlRequestHooks& hooks = UrlRequestHooks();
    std::string data(static_cast<size_t>(length), '\0');
    int32_t got = hooks.Read ? hooks.Read(handle, data.data(), length) : 0;
    data.resize(static_cast<size_t>(std::clamp(got, 0, length)));
    return data;
}

// The largest download taken (the data is read into memory at once).
constexpr int32_t kMaxDownload = 256 * 1024 * 1024;

// Loads downloaded data into Picture unless it is a markup page; whether a
// graphic was loaded.
bool LoadDownloaded(TLXOOCustomImage& picture, const std::string& data) {
    if (LooksLikeMarkup(data)) return false;
    platform::TMemoryStream stream;
    if (!data.empty()) stream.WriteBuffer(data.data(), static_cast<int32_t>(data.size()));
    // Writing left the position at the end; without the rewind the picture would read nothing.
    stream.SetPosition(0);
    return picture.LoadFromStream(&stream) > 0;
}

}  // namespace

// One table for the whole process, built at the first call and handed out by reference so that its
// hooks can be filled in. The loaders below test a hook before calling it, since an entry may be
// empty.
TLXOUrlRequestHooks& UrlRequestHooks() {
    static TLXOUrlRequestHooks hooks;
    return hooks;
}

std::string& UrlAgentText() {
    static std::string agent;
    return agent;
}

int32_t ImageLoadCount() {
    return gLoadCount.load();
}

// ---- TLXOOImage ----

const TLXOObjectClass& TLXOOImage::Class() {
    // Built once, so RegisterPictureClasses and UnregisterPictureClasses pass the same address to
    // the environment.
    static const TLXOObjectClass kClass(
        "TLXOOImage", &TLXOOCustomImage::Class(),
        platform::MakeFactory<TLXOOImage, TLXOObject, TLXORTFDataCollection*>(),
        {"WMF", "EMF", "BMP", "GIF", "PNG", "JPG", "JPEG"});
    return kClass;
}

// The list is built at the first call and then shared by all pictures. That works because the
// getters and setters receive the object as a parameter and keep nothing of the instance that
// happened to ask first.
const platform::TPropList& TLXOOImage::PublishedProperties() const {
    using platform::MakeProp;
    using platform::TPropKind;
    using platform::TPropValue;
    using O = TLXOOImage;
    static const platform::TPropList kProps = [this] {
        platform::TPropList list = TLXOObject::PublishedProperties();
        list.push_back(MakeProp<O>(
            "FileName", TPropKind::pkString, [](const O& o) { return TPropValue(o.FileName); },
            [](O& o, const TPropValue& v) { o.FileName = std::get<std::string>(v); },
            TPropValue(std::string())));
        list.push_back(MakeProp<O>(
            "URL", TPropKind::pkString, [](const O& o) { return TPropValue(o.URL); },
            [](O& o, const TPropValue& v) { o.URL = std::get<std::string>(v); },
            TPropValue(std::string())));
        list.push_back(MakeProp<O>(
            "Transparent", TPropKind::pkBoolean,
            [](const O& o) { return TPropValue(o.Transparent); },
            [](O& o, const TPropValue& v) { o.Transparent = std::get<bool>(v); },
            TPropValue(false)));
        platform::TPropInfo colour = MakeProp<O>(
            "TransparentColor", TPropKind::pkInteger,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.TransparentColor)); },
            [](O& o, const TPropValue& v) {
                o.TransparentColor = static_cast<platform::TColor>(std::get<int64_t>(v));
            });
        // The colour has no default value to compare with; this test decides instead, so it is
        // stored exactly while Transparent is set.
        colour.Stored = [](const platform::TPersistent& p) {
            return static_cast<const O&>(p).Transparent;
        };
        list.push_back(std::move(colour));
        list.push_back(MakeProp<O>(
            "Rotation", TPropKind::pkInteger,
            [](const O& o) { return TPropValue(static_cast<int64_t>(o.Rotation())); },
            [](O& o, const TPropValue& v) {
                // The remainder is taken in 64 bits before narrowing, so a huge value cannot be
                // cut to a wrong angle. It keeps the sign: 450 becomes 90 and -450 becomes -90.
                o.SetRotation(static_cast<int32_t>(std::get<int64_t>(v) % 360));
            },
            TPropValue(int64_t{0})));
        return list;
    }();
    return kProps;
}

// ---- Loading from an address ----

int32_t TLXOOCustomImage::LoadFromURL(const std::string& url) {
    return LoadFromURL(Document(), false, url) ? 1 : 0;
}

// Clears the link before telling the thread, and is harmless when no load is running. The thread
// object is not deleted here, because it frees itself after its finish.
void TLXOOCustomImage::DetachThread() {
    TLXOOImageThread* thread = FThread;
    FThread = nullptr;
    if (thread) thread->Detach();
}

// With UseThread the answer true means only that a thread was started; the result arrives later in
// DoTerminate. Without it the whole request runs here and true means that a graphic was loaded.
bool TLXOOCustomImage::LoadFromURL(TLXORTFDataCollection* document, bool useThread,
                                   const std::string& url) {
    TLXOUrlRequestHooks& hooks = UrlRequestHooks();
    if (useThread) {
        // A picture follows one load at a time: an earlier thread is cut loose first, so its late
        // finish cannot overwrite what the new one brings.
        DetachThread();
        if (!hooks.Open) return false;
        void* handle = hooks.Open(UrlAgentText(), document);
        if (!handle) return false;
        Location = FileName;
        auto* thread = new TLXOOImageThread(this, document, handle, FileName);
        thread->Priority = platform::TThreadPriority::tpLower;
        // Set, like FThread below, before Start, because the thread may finish and free itself at
        // any time after that.
        thread->FreeOnTerminate = true;
        FThread = thread;
        try {
            thread->Start();
        } catch (const std::exception&) {
            // A thread that did not start never reaches DoTerminate, so the link, the request
            // handle and the thread object are cleaned up here.
            FThread = nullptr;
            if (hooks.Close) hooks.Close(handle);
            delete thread;
            return false;
        }
        return true;
    }
    if (!hooks.Open) return false;
    if (hooks.Status) hooks.Status(2, url);
    // A name that is already set is kept together with its extension. Otherwise both come from the
    // address: one ending in "photo.png" gives the extension "png", without the dot.
    if (FileName.empty()) {
        FileName = url;
        std::string ext = platform::ExtractFileExt(url);
        if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
        FileExtension = ext;
    }
    void* handle = hooks.Open(UrlAgentText(), document);
    if (!handle) return false;
    bool loaded = false;
    try {
        const int32_t length = hooks.Request ? hooks.Request(handle, url, 0) : 0;
        // A length of 0 or less means no data, and the upper limit bounds the memory that ReadAll
        // takes in one piece.
        if (length > 0 && length <= kMaxDownload) {
            Location = FileName;
            loaded = LoadDownloaded(*this, ReadAll(handle, length));
            if (loaded) GetContentSize(WidthTW, HeightTW);
        }
    } catch (const std::exception&) {
        // Swallowed so that control still reaches the Close call below; the handle is open on
        // every path from here.
        loaded = false;
    }
    if (hooks.Close) hooks.Close(handle);
    return loaded;
}

// ---- The load thread ----

TLXOOImageThread::TLXOOImageThread(TLXOOCustomImage* picture, TLXORTFDataCollection* document,
                                   void* handle, const std::string& url)
    : FPicture(picture), FDocument(document), FHandle(handle), FURL(url) {}

TLXOOImageThread::~TLXOOImageThread() {
    Uncount();
}

void TLXOOImageThread::Uncount() {
    // Detach, DoTerminate and the destructor all come here; FCounted, tested and cleared under the
    // lock, lets only the first of them lower the counter.
    std::lock_guard<std::mutex> guard(FLock);
    if (!FCounted) return;
    FCounted = false;
    --gLoadCount;
}

void TLXOOImageThread::Detach() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        FPicture = nullptr;
    }
    // Called after the guarded block has ended, since Uncount takes the same lock and std::mutex
    // is not recursive.
    Uncount();
    Terminate();
}

TLXOOCustomImage* TLXOOImageThread::Picture() {
    std::lock_guard<std::mutex> guard(FLock);
    return FPicture;
}

void TLXOOImageThread::Execute() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        // A picture that went before the thread ran is not counted.
        if (FPicture) {
            // Counting under the lock that Detach uses leaves two orders: Detach came first and
            // nothing is counted, or it comes later and finds FCounted set.
            FCounted = true;
            ++gLoadCount;
        }
    }
    TLXOUrlRequestHooks& hooks = UrlRequestHooks();
    // Only the length is fetched on this thread. FLength stays 0 when the thread was already asked
    // to end, and DoTerminate then reads no data.
    if (!Terminated() && hooks.Request) FLength = hooks.Request(FHandle, FURL, 0);
}

void TLXOOImageThread::DoTerminate() {
    TLXOUrlRequestHooks& hooks = UrlRequestHooks();
    try {
        if (hooks.Status) hooks.Status(2, FURL);
        const int32_t length = FLength;
        // Null once Detach has run; the data is then left unread, but the request is still closed
        // below.
        TLXOOCustomImage* picture = Picture();
        if (length > 0 && length <= kMaxDownload && picture) {
            const std::string data = ReadAll(FHandle, length);
            if (!LooksLikeMarkup(data)) {
                (void)LoadDownloaded(*picture, data);  // a picture that fails stays empty
                if (FDocument) {
                    int32_t w = 0, h = 0;
                    picture->GetContentSize(w, h);
                    for (TParagraph* par = FDocument->GetFirstPar(); par;
                         par = par->NextParAllBlocks()) {
                        for (TLXOTextObj* obj : par->TextObjects()) {
                            // Only objects that show this picture and still wait for data take its
                            // size; others showing it keep the size they have.
                            if (!obj || obj->GetObject() != picture ||
                                !obj->HasMode(TLXOTextObjMode::lxomDataMissing))
                                continue;
                            obj->Width = w;
                            obj->Height = h;
                            obj->Mode.Exclude(TLXOTextObjMode::lxomDataMissing);
                            // Marked before the views are notified below, so that they find the
                            // changed paragraphs when they reformat.
                            par->State().Include(kParChanged);
                        }
                    }
                    FDocument->NotifyEngines(1006, nullptr, nullptr);
                }
            }
        }
    } catch (const std::exception&) {
        // A picture that cannot be loaded stays as it was.
    }
    if (hooks.Close) hooks.Close(FHandle);
    // The picture's link is cleared only if it still names this thread, which frees itself after
    // the finish and would leave a dangling pointer.
    if (TLXOOCustomImage* picture = Picture(); picture && picture->FThread == this)
        picture->FThread = nullptr;
    Uncount();
}

// ---- Registration ----

void RegisterPictureClasses() {
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    if (!env) return;
    // The export lock exists before any class can be made.
    (void)LockImageExport();
    env->RegisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()});
}

void UnregisterPictureClasses() {
    // At shut-down the environment may already be gone; there is nothing to take out then.
    TLettrixBasicEnviroment* env = GlobalEnviroment();
    if (env) env->UnregisterObjectClasses({&TLXOOImage::Class(), &TLXOOShape::Class()});
}

}  // namespace richtext
