// Picture files: the numbered names under which pictures are saved beside
// a written text.
#include "richtext/formats/customimage.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>

#include "platform/system/paths.h"
#include "platform/system/sysutils.h"

namespace richtext {

namespace {

// Serialises the numbering of picture files of the whole process.
std::mutex& ExportLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

const TLXOObjectClass& TLXOOCustomImage::Class() {
    static const TLXOObjectClass kClass(
        "TLXOOCustomImage", &TLXOObject::Class(),
        platform::MakeFactory<TLXOOCustomImage, TLXOObject, TLXORTFDataCollection*>());
    return kClass;
}

std::string FormatNameTemplate(const std::string& nameTemplate, int32_t n) {
    std::string out;
    for (size_t i = 0; i < nameTemplate.size(); ++i) {
        if (nameTemplate[i] != '%' || i + 1 >= nameTemplate.size()) {
            out += nameTemplate[i];
            continue;
        }
        if (nameTemplate[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        int32_t width = 0;
        if (nameTemplate[j] == '.') {
            ++j;
            while (j < nameTemplate.size() && nameTemplate[j] >= '0' && nameTemplate[j] <= '9' &&
                   width < 100)
                width = width * 10 + (nameTemplate[j++] - '0');
        }
        if (j < nameTemplate.size() && nameTemplate[j] == 'd') {
            std::string digits = platform::IntToStr(n < 0 ? -static_cast<int64_t>(n) : n);
            while (static_cast<int32_t>(digits.size()) < width) digits.insert(0, "0");
            out += (n < 0 ? "-" : "") + digits;
            i = j;
        } else {
            out += '%';
        }
    }
    return out;
}

std::string TLXOOCustomImage::MakeExportFileName(const std::string& folder, const std::string& name,
                                                 const std::string& nameTemplate) {
    if (!folder.empty()) platform::ForceDirectories(folder);
    const std::string extension = "." + GetFileExtension();
    if (nameTemplate.empty()) return folder + name + extension;
    std::string previous;
    std::string path;
    for (int32_t n = 1; n < INT32_MAX; ++n) {
        const std::string suffix = FormatNameTemplate(nameTemplate, n);
        path = folder + name + suffix + extension;
        if (suffix == previous || !platform::FileExists(path)) break;
        previous = suffix;
    }
    return path;
}

bool TLXOOCustomImage::SaveAsFile(const std::string& folder, const std::string& name,
                                  const std::string& nameTemplate, bool convert,
                                  platform::TStream* target, std::string& path) {
    (void)convert;
    std::lock_guard<std::mutex> guard(ExportLock());
    if (folder == FLastFolder && name == FLastName && !FLastPath.empty() &&
        platform::FileExists(FLastPath)) {
        path = FLastPath;
        return true;
    }
    FLastFolder = folder;
    FLastName = name;
    FLastPath.clear();
    std::string dir = folder;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    std::string base = name;
    if (const size_t dot = base.rfind('.'); dot != std::string::npos) base.resize(dot);
    try {
        platform::TMemoryStream data;
        SaveData(&data);
        path = MakeExportFileName(dir, base, nameTemplate);
        if (target) {
            data.SetPosition(0);
            target->CopyFrom(data, data.Size());
        } else {
            platform::TFileStream file(path, platform::fmCreate);
            file.WriteBuffer(data.Memory(), static_cast<int32_t>(data.Size()));
        }
    } catch (const std::exception&) {
        path.clear();
    }
    FLastPath = path;
    return !path.empty();
}

}  // namespace richtext
