// Fuzzing configuration list images, as the configuration and catalog files
// hold them: any bytes read into an empty list or merge into a filled one, or
// are refused with the metadata error 100, never a crash or a leak. A list
// read keeps every item at its index, no two items share an ID, and its image
// reads back into an equal list.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/exceptions.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Check;
using fuzzing::Fill;
using fuzzing::TFuzzConfig;

// A lockable item with attributes and two fields of its own, one of them a
// sub-list of the same kind (as a user holds its privileges).
class TFuzzItem : public dbengine::TBVXLockableConfigObject {
  public:
    explicit TFuzzItem(dbengine::TBVXConfig* ARoot, int32_t ADepth);

    std::string GetTypeName() const override { return "item"; }
    bool HasAttributes() const override { return true; }
    void SaveToStream(dbengine::TBVXMemoryStream& Stream, bool StructureOnly) override;
    void LoadFromStream(dbengine::TBVXMemoryStream& Stream) override;
    bool Equals(const dbengine::TBVXConfigObject& Other) const override;

    int32_t Weight = 0;
    std::unique_ptr<dbengine::TBVXConfigObjects> Parts;  // below the top level only
};

class TFuzzItems : public dbengine::TBVXConfigObjects {
  public:
    TFuzzItems(dbengine::TBVXConfig* ARoot, int32_t ADepth)
        : dbengine::TBVXConfigObjects(ARoot), FDepth(ADepth) {}

    std::string GetTypeName() const override { return "item"; }
    std::unique_ptr<dbengine::TBVXConfigObject> CreateItem() override {
        return std::make_unique<TFuzzItem>(Root, FDepth);
    }

  private:
    int32_t FDepth;
};

TFuzzItem::TFuzzItem(dbengine::TBVXConfig* ARoot, int32_t ADepth)
    : dbengine::TBVXLockableConfigObject(ARoot) {
    if (ADepth > 0) {
        Parts = std::make_unique<TFuzzItems>(ARoot, ADepth - 1);
        Parts->Parent = this;
    }
}

void TFuzzItem::SaveToStream(dbengine::TBVXMemoryStream& Stream, bool StructureOnly) {
    dbengine::TBVXLockableConfigObject::SaveToStream(Stream, StructureOnly);
    Stream.WriteInteger(Weight);
    if (Parts) Parts->SaveToStream(Stream, StructureOnly);
}

void TFuzzItem::LoadFromStream(dbengine::TBVXMemoryStream& Stream) {
    dbengine::TBVXLockableConfigObject::LoadFromStream(Stream);
    Weight = Stream.ReadInteger();
    if (Parts) Parts->LoadFromStream(Stream);
}

bool TFuzzItem::Equals(const dbengine::TBVXConfigObject& Other) const {
    const auto* o = dynamic_cast<const TFuzzItem*>(&Other);
    return o && dbengine::TBVXLockableConfigObject::Equals(Other) && Weight == o->Weight &&
           (!Parts || Parts->Equals(*o->Parts));
}

// Every item at its index, no two of one ID (0 aside), and so below.
void CheckList(const dbengine::TBVXConfigObjects& List) {
    Check(List.Count == static_cast<int32_t>(List.Items.size()));
    std::set<int32_t> ids;
    for (int32_t i = 0; i < List.Count; ++i) {
        const auto* item = static_cast<const TFuzzItem*>(List.Items[static_cast<size_t>(i)]);
        Check(item->Position == i);
        Check(item->Parent == &List);
        Check(item->ID == 0 || ids.insert(item->ID).second);
        if (item->Parts) CheckList(*item->Parts);
    }
}

bool Read(dbengine::TBVXConfigObjects& List, dbengine::TBVXMemoryStream& Stream) {
    try {
        List.LoadFromStream(Stream);
        return true;
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 100);
        return false;
    }
}

}  // namespace

// The first byte chooses the image version and where the image of a second
// read (merged into the list the first one made) begins.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1u << 20)) return 0;
    TFuzzConfig config;
    config.Version = (Data[0] & 1) ? dbengine::BVX_CONFIG_IMAGE_VERSION : 20000;
    const size_t split = 1 + std::min<size_t>((Data[0] >> 1) * 8u, Size - 1);
    dbengine::TBVXMemoryStream first;
    Fill(first, Data + 1, split - 1);

    TFuzzItems list(&config, 2);
    if (Read(list, first)) {
        CheckList(list);
        // Written (as the engine writes: the current version) and read back:
        // an equal list.
        config.Version = dbengine::BVX_CONFIG_IMAGE_VERSION;
        dbengine::TBVXMemoryStream image;
        list.SaveToStream(image, false);
        image.SetPosition(0);
        TFuzzItems copy(&config, 2);
        Check(Read(copy, image));
        Check(image.Remaining() == 0);
        Check(copy.Equals(list));
        try {
            list.Validate();
        } catch (const dbengine::EBVXException& e) {
            Check(e.ErrorCode == 100 || e.ErrorCode == 400 || e.ErrorCode == 406);
        }
    } else {
        CheckList(list);
        Check(list.Count == 0);  // reading into an empty list is all or nothing
    }

    // The rest merges into what the first read left.
    dbengine::TBVXMemoryStream second;
    Fill(second, Data + split, Size - split);
    Read(list, second);
    CheckList(list);
    return 0;
}
