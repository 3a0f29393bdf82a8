// Embedded-object classes for tests: a sized object that loads its bytes as
// data, and a picture class that answers file types and adjusts sizes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/graphtypes.h"
#include "platform/system/streams.h"
#include "richtext/model/object.h"

namespace richtext::testing {

// Content size is fixed at construction; LoadData keeps the stream's bytes;
// Assign copies size, names and data from another test object.
class TTestObject : public TLXOObject {
  public:
    explicit TTestObject(TLXORTFDataCollection* document) : TLXOObject(document) {}
    std::string ClassName() const override { return "TTestObject"; }
    static const TLXOObjectClass& Class() {
        static const TLXOObjectClass kClass(
            "TTestObject", &TLXOObject::Class(),
            platform::MakeFactory<TTestObject, TLXOObject, TLXORTFDataCollection*>());
        return kClass;
    }
    const TLXOObjectClass& ObjectClass() const override { return Class(); }

    void GetContentSize(int32_t& width, int32_t& height) override {
        width = ContentWidth;
        height = ContentHeight;
    }
    void LoadData(platform::TStream* stream, bool autoName) override {
        (void)autoName;
        Data.clear();
        if (!stream) return;
        stream->SetPosition(0);
        Data.resize(static_cast<size_t>(stream->Size()));
        if (!Data.empty()) stream->Read(Data.data(), static_cast<int32_t>(Data.size()));
    }
    void Assign(const platform::TPersistent* source) override {
        auto* other = dynamic_cast<const TTestObject*>(source);
        if (!other) {
            TLXOObject::Assign(source);
            return;
        }
        WidthTW = other->WidthTW;
        HeightTW = other->HeightTW;
        StreamName = other->StreamName;
        ObjName = other->ObjName;
        ContentWidth = other->ContentWidth;
        ContentHeight = other->ContentHeight;
        Data = other->Data;
    }
    void SetParam(int32_t id, int32_t value) override {
        if (id == 101) ParamWidth = value;
        if (id == 102) ParamHeight = value;
    }

    int32_t ContentWidth = 0;
    int32_t ContentHeight = 0;
    int32_t ParamWidth = 0;
    int32_t ParamHeight = 0;
    std::string Data;
};

// A picture class for "PNG" and "JPEG" that keeps sizes within 3000 twips
// wide (the aspect kept) and records what it painted again.
class TTestPicture : public TTestObject {
  public:
    explicit TTestPicture(TLXORTFDataCollection* document) : TTestObject(document) {}
    std::string ClassName() const override { return "TTestPicture"; }
    static const TLXOObjectClass& Class() {
        static const TLXOObjectClass kClass(
            "TTestPicture", &TTestObject::Class(),
            platform::MakeFactory<TTestPicture, TLXOObject, TLXORTFDataCollection*>(),
            {"PNG", "JPEG"});
        return kClass;
    }
    const TLXOObjectClass& ObjectClass() const override { return Class(); }
    void AdjustSize(int32_t& width, int32_t& height) override {
        if (width > 3000) {
            height = static_cast<int32_t>(static_cast<int64_t>(height) * 3000 / width);
            width = 3000;
        }
    }
    bool RepaintPlaced(platform::TCanvas* canvas, const platform::TRect& rect) override {
        (void)canvas;
        Repainted.push_back(rect);
        return true;
    }
    std::vector<platform::TRect> Repainted;
};

}  // namespace richtext::testing
