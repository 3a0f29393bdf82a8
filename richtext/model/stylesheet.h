// Style sheets: named styles, each with an attribute holder, referred to by
// number from paragraphs and other styles.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "richtext/model/attrholder.h"

namespace richtext {

// A style of a style sheet; owns its attribute holder.
class TLXORTFStyleElement : public platform::TCollectionItem {
  public:
    explicit TLXORTFStyleElement(platform::TCollection* collection) : TCollectionItem(collection) {}
    std::string ClassName() const override { return "TLXORTFStyleElement"; }

    // The style number, unique within its collection.
    int32_t ID() const { return FID; }
    TLXOTextStyle* TextStyle() const { return FTextStyle.get(); }

    // Numbering styles: 0 a simple numbering style, 1 and up an outline group.
    int32_t Group = 0;
    int32_t LevelInGroup = 0;

  protected:
    int32_t FID = 0;
    std::unique_ptr<TLXOTextStyle> FTextStyle;
};

// A style sheet. Look-ups never raise; they answer nil, 0 or an empty name.
class TLXORTFStyleCollection : public platform::TCollection {
  public:
    explicit TLXORTFStyleCollection(const platform::TCollectionItemClass& itemClass)
        : TCollection(itemClass) {}
    std::string ClassName() const override { return "TLXORTFStyleCollection"; }

    // The attribute holder of the style with that ID; nil when none.
    virtual TLXOTextStyle* GetTextStyle(int32_t id) = 0;
    virtual TLXORTFStyleElement* FindByID(int32_t id) = 0;
    // The name of the style with that ID; empty when none.
    virtual std::string GetStyleName(int32_t id) = 0;
    // The ID of the style owning a holder; 0 for nil or none.
    virtual int32_t FindIDByTextStyle(const TLXOTextStyle* holder) = 0;
    // The style of a name, optionally under an element name, among the
    // styles whose users share a bit with UsedBy (0xFFFFFFFF = any).
    virtual TLXORTFStyleElement* FindStyle(const std::string& name, const std::string& element,
                                           uint32_t usedBy) = 0;
    // 0 when Holder may refer to style ID; non-zero when the reference would
    // be missing (1) or circular (2).
    virtual int32_t CheckStyleChain(const TLXOTextStyle* holder, int32_t id) = 0;
    // The default style's ID; -1 (or an ID no style has) when none.
    virtual int32_t DefaultStyleID() = 0;
    // The style of that name (found first), else a new one; an empty name
    // always makes a new nameless style.
    virtual TLXORTFStyleElement* AddStyle(const std::string& name, uint32_t usedBy) = 0;
};

}  // namespace richtext
