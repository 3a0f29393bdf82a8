// The label-sheet definition: its 40-byte record, the hexadecimal text form
// and the conversion between centimetres and inches.
#include "richtext/model/labeldef.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "richtext/model/document.h"
#include "richtext/model/helpers.h"

namespace richtext {

namespace {

// Turns a label sheet's geometry into one line of text and back, and asks the attached document
// for a new layout after a change. GetDefinitionText passes the record through ToBytes and writes
// the bytes as hex digits; SetDefinitionText decodes such digits, rebuilds a record with FromBytes
// and converts its lengths when the units differ. Assign copies through the same text, so it
// follows the same checks. The setters ignore an equal value, which avoids needless reformatting.
constexpr int32_t kDefinitionDigits = kLabelRecordSize * 2;
constexpr double kCmPerInch = 2.54;

// The nine lengths in record order.
constexpr float TLXOLabelRecord::*kLengths[] = {
    &TLXOLabelRecord::LeftMargin,   &TLXOLabelRecord::RightMargin,   &TLXOLabelRecord::TopMargin,
    &TLXOLabelRecord::BottomMargin, &TLXOLabelRecord::HorizontalGap, &TLXOLabelRecord::VerticalGap,
    &TLXOLabelRecord::SheetWidth,   &TLXOLabelRecord::SheetHeight,   &TLXOLabelRecord::Padding};

void PutFloat(uint8_t* at, float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int32_t i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(bits >> (8 * i));
}

float GetFloat(const uint8_t* at) {
    uint32_t bits = 0;
    for (int32_t i = 0; i < 4; ++i) bits |= static_cast<uint32_t>(at[i]) << (8 * i);
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ToBytes(const TLXOLabelRecord& record, uint8_t* bytes) {
    bytes[0] = record.Columns;
    bytes[1] = record.Rows;
    bytes[2] = record.Unit;
    bytes[3] = record.Reserved;
    // Four single bytes come first; the nine 4-byte lengths then end at 4 + 9 * 4 = 40, the record
    // size.
    int32_t offset = 4;
    for (float TLXOLabelRecord::*length : kLengths) {
        PutFloat(bytes + offset, record.*length);
        offset += 4;
    }
}

TLXOLabelRecord FromBytes(const uint8_t* bytes) {
    TLXOLabelRecord record;
    record.Columns = bytes[0];
    record.Rows = bytes[1];
    record.Unit = bytes[2];
    record.Reserved = bytes[3];
    int32_t offset = 4;
    for (float TLXOLabelRecord::*length : kLengths) {
        record.*length = GetFloat(bytes + offset);
        offset += 4;
    }
    return record;
}

// Converts a length into the other unit; false when the result is not a
// finite single-precision number.
bool ConvertLength(float from, bool toInches, float& to) {
    const double value = toInches ? from / kCmPerInch : from * kCmPerInch;
    // The range is checked before the cast, because narrowing a double that no float can hold is
    // undefined. 21 cm gives about 8.27 inches.
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) return false;
    to = static_cast<float>(value);
    return true;
}

}  // namespace

TLXOLabelDef::TLXOLabelDef(platform::TComponent* owner) : TComponent(owner) {}

void TLXOLabelDef::SetActive(bool value) {
    if (GetActive() == value) return;
    FActive = value ? 1 : 0;
    // Switching off must also reach the document, so it is told directly.
    if (FDocument) FDocument->RequestReformat(false);
}

void TLXOLabelDef::SetFirstLabel(int32_t value) {
    if (FFirstLabel == value) return;
    FFirstLabel = value;
    NotifyChange();
}

void TLXOLabelDef::SetCaption(const std::u16string& value) {
    if (FCaption == value) return;
    FCaption = value;
    NotifyChange();
}

std::u16string TLXOLabelDef::GetDefinitionText() const {
    static const char kDigits[] = "0123456789ABCDEF";
    uint8_t bytes[kLabelRecordSize];
    ToBytes(FDefinition, bytes);
    std::u16string text = FName;
    text += u'=';
    for (uint8_t b : bytes) {
        text += static_cast<char16_t>(kDigits[b >> 4]);
        text += static_cast<char16_t>(kDigits[b & 15]);
    }
    return text;
}

void TLXOLabelDef::SetDefinitionText(const std::u16string& text) {
    const size_t equals = text.find(u'=');
    if (equals == std::u16string::npos) return;
    FName = text.substr(0, equals);
    if (text.size() - equals - 1 < static_cast<size_t>(kDefinitionDigits)) return;
    // Characters beyond 8 bits can be no digit: they become a blank.
    std::string digits(static_cast<size_t>(kDefinitionDigits), ' ');
    for (int32_t i = 0; i < kDefinitionDigits; ++i) {
        const char16_t c = text[equals + 1 + static_cast<size_t>(i)];
        if (c < 128) digits[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    uint8_t bytes[kLabelRecordSize];
    int32_t offset = 0;
    // Decoding stops at the first pair with a bad digit, so a short count leaves FDefinition
    // untouched, though the name is already replaced.
    if (HexDecodeBuffer(digits, offset, bytes, kLabelRecordSize, 0) != kLabelRecordSize) return;
    const TLXOLabelRecord read = FromBytes(bytes);
    TLXOLabelRecord next = read;
    // Units are compared as flags, since each non-zero Unit means inches. On a mismatch the
    // lengths are converted into this definition's unit, which stays.
    if ((read.Unit != 0) != Inches()) {
        next.Unit = FDefinition.Unit;
        for (float TLXOLabelRecord::*length : kLengths)
            if (!ConvertLength(read.*length, Inches(), next.*length)) return;
    }
    // Any bit pattern can arrive as hex, including NaN and infinity; this also covers records that
    // needed no conversion.
    for (float TLXOLabelRecord::*length : kLengths)
        if (!std::isfinite(next.*length)) return;
    // Assigned last, so a rejected text never leaves a half-changed record.
    FDefinition = next;
    NotifyChange();
}

void TLXOLabelDef::Assign(const platform::TPersistent* source) {
    const auto* other = dynamic_cast<const TLXOLabelDef*>(source);
    if (!other) {
        TComponent::Assign(source);
        return;
    }
    // Carries over the name and the record only: the active switch, first label, caption and
    // Radius keep their values.
    if (other != this) SetDefinitionText(other->GetDefinitionText());
}

void TLXOLabelDef::NotifyChange() {
    if (FDocument && GetActive()) FDocument->RequestReformat(false);
}

}  // namespace richtext
