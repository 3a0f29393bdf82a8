// The document's named variables: named texts and named blocks of binary
// data, which RTF keeps as document information and user properties.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/set.h"
#include "platform/system/streams.h"

namespace richtext {

// What a text variable holds.
enum class TLXORTFExtraSubType : uint8_t {
    lxoxDefault = 0,
    lxoxString = 1,
    lxoxNumber = 2,
    lxoxBoolean = 3,
    lxoxDate = 4,
};

enum class TLXORTFExtraDataOption : uint8_t {
    lxoxSaveToRTF = 0,
    lxoxLoadFromRTF = 1,
    // Clearing the document keeps the variable as it is.
    lxoxDoNotClear = 2,
    // Clearing the document empties the variable but keeps it.
    lxoxDoNotRemoveOnClear = 3,
    lxoxInvisible = 4,
};
using TLXORTFExtraDataOptions = platform::TSet<TLXORTFExtraDataOption, 8>;

// A variable holds a text or binary data.
enum class TLXORTFExtraDataKind : uint8_t { lxoxkText = 0, lxoxkBinary = 1 };

// One variable.
//
// Ownership: owns its data stream; owned by its collection.
// Threading: used on the thread of the document that holds it.
// Failures: Assign from anything but a variable raises the platform's
// platform::EConvertError.
class TLXORTFExtraDataItem : public platform::TCollectionItem {
  public:
    // A text variable with Options {lxoxSaveToRTF, lxoxLoadFromRTF}.
    explicit TLXORTFExtraDataItem(platform::TCollection* collection);
    static const platform::TCollectionItemClass& ItemClass();
    std::string ClassName() const override { return "TLXORTFExtraDataItem"; }

    // Empties Text and the data.
    void Clear();
    // 'Name= "Text"' for a text variable with text, 'Name (n Bytes)' for a
    // binary one with data, else 'Name <empty>'.
    std::string GetDisplayName() const override;
    // From another variable: name, text, kind, options and subtype; the data
    // is emptied and, for a binary variable, copied.
    void Assign(const platform::TPersistent* source) override;
    platform::TMemoryStream& GetData() { return *FData; }
    const platform::TMemoryStream& GetData() const { return *FData; }

    std::string Name;
    TLXORTFExtraSubType SubType = TLXORTFExtraSubType::lxoxDefault;
    TLXORTFExtraDataOptions Options{TLXORTFExtraDataOption::lxoxSaveToRTF,
                                    TLXORTFExtraDataOption::lxoxLoadFromRTF};
    std::string Text;
    TLXORTFExtraDataKind Kind = TLXORTFExtraDataKind::lxoxkText;

  private:
    std::unique_ptr<platform::TMemoryStream> FData;
};

// The variables of a document (or of the editor that hands them to it).
// Names are compared ignoring case.
//
// Ownership: owns its items, never its owner.
// Threading: used on the thread of the document that holds it; no lock of
// its own.
// Failures: raises only where the base collection does (an index outside
// the list).
class TLXORTFExtraDataCollection : public platform::TCollection {
  public:
    explicit TLXORTFExtraDataCollection(platform::TPersistent* owner);
    std::string ClassName() const override { return "TLXORTFExtraDataCollection"; }

    platform::TPersistent* GetOwner() const { return FOwner; }
    void SetOwner(platform::TPersistent* owner) { FOwner = owner; }

    TLXORTFExtraDataItem* GetItem(int32_t index) const;
    // The first variable of that kind and name; nil when none.
    TLXORTFExtraDataItem* Find(const std::string& name, TLXORTFExtraDataKind kind) const;
    // The text of the text variable of that name; empty when none.
    std::string GetText(const std::string& name) const;
    // Sets the text of the text variable; a missing one is added only for a
    // non-empty value.
    void SetText(const std::string& name, const std::string& value);
    // Sets, or with Append extends, the text of the text variable; a missing
    // one is added.
    void AddText(const std::string& name, const std::string& value, bool append);
    // The binary variable of that name, added when missing.
    TLXORTFExtraDataItem* GetDataItem(const std::string& name);
    // Whether the name is one RTF keeps as document information ("Title",
    // "Subject", "Author" ...); the others are user properties.
    static bool IsInfoName(const TLXORTFExtraDataItem& item);

    // Clearing the document's text: from the last variable to the first,
    // those with lxoxDoNotClear stay, those with lxoxDoNotRemoveOnClear are
    // emptied, every other is deleted.
    void ClearVariables();
    // While set, clearing the document leaves the variables alone.
    bool Locked = false;

  private:
    TLXORTFExtraDataItem* AddItem(const std::string& name, TLXORTFExtraDataKind kind);

    platform::TPersistent* FOwner;
};

}  // namespace richtext
