// The label-sheet definition of a document: rows and columns of equal labels
// on a sheet, with margins, gaps and padding, and its hexadecimal text form.
#pragma once

#include <cstdint>
#include <string>

#include "platform/system/classes.h"

namespace richtext {

class TLXORTFDataCollection;

// The geometry of a label sheet. Lengths are in centimetres, or in inches
// when Unit is not 0. Stored as 40 bytes, little-endian, in field order.
struct TLXOLabelRecord {
    uint8_t Columns = 3;
    uint8_t Rows = 6;
    uint8_t Unit = 0;
    uint8_t Reserved = 0;
    float LeftMargin = 0.5f;
    float RightMargin = 0.5f;
    float TopMargin = 1.5f;
    float BottomMargin = 1.5f;
    float HorizontalGap = 0.0f;
    float VerticalGap = 0.0f;
    float SheetWidth = 21.0f;
    float SheetHeight = 29.7f;
    float Padding = 0.4f;
};
constexpr int32_t kLabelRecordSize = 40;

// A document's label sheet.
//
// Ownership: the document owns it and is told of changes while the
// definition is active; it never owns the document.
// Threading: used on the document's thread; no lock of its own.
// Failures: nothing here raises except Assign from an object that is not a
// label definition (the platform's platform::EConvertError).
class TLXOLabelDef : public platform::TComponent {
  public:
    explicit TLXOLabelDef(platform::TComponent* owner);
    std::string ClassName() const override { return "TLXOLabelDef"; }

    TLXORTFDataCollection* Document() const { return FDocument; }
    void SetDocument(TLXORTFDataCollection* document) { FDocument = document; }

    // The label layout is switched on. Changes of the switch, the first
    // label and the caption call NotifyChange.
    bool GetActive() const { return FActive != 0; }
    void SetActive(bool value);
    // Labels left empty at the start of the first sheet.
    int32_t FirstLabel() const { return FFirstLabel; }
    void SetFirstLabel(int32_t value);
    // Painted on every label when not empty.
    const std::u16string& Caption() const { return FCaption; }
    void SetCaption(const std::u16string& value);
    // The definition's name ("2x6 - Din A4" at first).
    const std::u16string& LabelName() const { return FName; }

    const TLXOLabelRecord& Definition() const { return FDefinition; }
    int32_t Columns() const { return FDefinition.Columns; }
    int32_t Rows() const { return FDefinition.Rows; }
    bool Inches() const { return FDefinition.Unit != 0; }
    float LeftMargin() const { return FDefinition.LeftMargin; }
    float RightMargin() const { return FDefinition.RightMargin; }
    float TopMargin() const { return FDefinition.TopMargin; }
    float BottomMargin() const { return FDefinition.BottomMargin; }
    float HorizontalGap() const { return FDefinition.HorizontalGap; }
    float VerticalGap() const { return FDefinition.VerticalGap; }
    float SheetWidth() const { return FDefinition.SheetWidth; }
    float SheetHeight() const { return FDefinition.SheetHeight; }
    float Padding() const { return FDefinition.Padding; }
    // The radius of the label corners (in the definition's unit); not part
    // of the stored record.
    float Radius = 0.0f;

    // The name, "=" and the record as 80 upper-case hexadecimal digits.
    std::u16string GetDefinitionText() const;
    // Without "=" nothing happens. Otherwise the name is the text before the
    // first "="; the first 80 characters after it, when there are 80 and all
    // are hexadecimal digits, give the record. A record in the other unit
    // keeps this definition's unit and has its lengths converted. A record
    // taken calls NotifyChange; digits that give none (too few, not all
    // hexadecimal, lengths that are not finite) change only the name.
    void SetDefinitionText(const std::u16string& text);
    // From another label definition through its definition text.
    void Assign(const platform::TPersistent* source) override;
    // Asks an attached document to reformat while the definition is active.
    void NotifyChange();

  private:
    TLXORTFDataCollection* FDocument = nullptr;
    uint16_t FActive = 0;
    int32_t FFirstLabel = 0;
    std::u16string FName = u"2x6 - Din A4";
    std::u16string FCaption;
    TLXOLabelRecord FDefinition;
};

}  // namespace richtext
