// The attribute side of paragraphs: inherited look-ups through the parent
// paragraph, copies between documents, typing attributes, tag names and the
// small queries of layout, formats and the cursor.
#include <algorithm>
#include <climits>
#include <map>
#include <vector>

#include "platform/system/sysutils.h"
#include "richtext/model/attrinterfaces.h"
#include "richtext/model/attrtext.h"
#include "richtext/model/docprops.h"
#include "richtext/model/document.h"
#include "richtext/model/numbering.h"
#include "richtext/model/pagesetup.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/stylesheet.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// A word of another properties' table in this one's, through the entry's
// character-attribute text: the font by name, colours by their values. The
// flag bits are kept.
uint32_t WordThroughText(uint32_t word, TLXORTFProps* from, TLXORTFProps* to) {
    // With a table missing, both tables the same, or index 0, which stands for no character
    // attributes, the word is returned as it is.
    if (!from || !to || from == to || (word & kAttrWordIndexMask) == 0) return word;
    TLXOStoredCharAttrInterface source(from);
    source.SetCharAttrIndex(word);
    TLXOStoredCharAttrInterface target(to);
    SetCharAttrText(target, GetCharAttrText(source, false, false), false, false);
    // The flags come from the word passed in and the index from the target table. Both sides are
    // masked, so flag bits in the target's index cannot leak into the result.
    return (word & kAttrWordFlagMask) | (target.GetCharAttrIndex() & kAttrWordIndexMask);
}

// The bit IsHiddenPar looks for in both the ON slot and the mask slot of a character entry.
constexpr uint16_t kHiddenStyleBit = 1u << 6;

}  // namespace

// A cell of a header row is looked up as "td" too, although GetTagName calls it "th".
std::string TParagraph::StyleLookupElement() const {
    return FState.Has(kParCell) ? "td" : "p";
}

// ---- Holder overrides ----

void TParagraph::ClearCharAttrs(bool deep) {
    // Only a deep clear reaches the character attributes kept by the base class; otherwise just
    // the words of the text are touched.
    if (deep) TLXOTextStyle::ClearCharAttrs(false);
    // Index 0 means no attributes, so masking drops the attributes and keeps the flags. The second
    // bound covers a word array shorter than the text.
    for (int32_t i = 0; i < FCount && i < static_cast<int32_t>(FWords.size()); ++i)
        FWords[static_cast<size_t>(i)] &= kAttrWordFlagMask;
    // Unlike the words of the text, the paragraph end loses its flag bits as well.
    FParEndWord = 0;
    FState.Include(kParChanged);
}

// The changed mark is set before the document is asked to reformat, and it stays on the paragraph
// when there is no document to ask.
void TParagraph::Reformat() {
    FState.Include(kParChanged);
    if (TLXORTFDataCollection* doc = Doc()) doc->ReformatBlock(FOwner);
}

void TParagraph::CalcBorderHash() {
    TLXOTextStyle::CalcBorderHash();
}

void TParagraph::AttrChanged() {
    TLXOTextStyle::AttrChanged();
}

// Two passes: upward through the parents, asking each paragraph's own attributes and styles, then
// back down through the block styles. The first value found in the upward pass wins, so a block
// style counts only when no paragraph asked has a value.
bool TParagraph::FindAttrInherited(uint8_t code, int32_t& value) const {
    // Whether P's look-up goes on to its parent once its own attributes and
    // styles have no value.
    auto asksParent = [code](const TParagraph* p) {
        const TParagraph* parent = p->FParent;
        // The top of the tree and a report group both end the inheritance; nothing is taken from a
        // group.
        if (!parent || parent->FType == kParTypeReportGroup) return false;
        // Alignment stays with the paragraph whatever its type, so for this code the chain is one
        // paragraph long.
        if (code == AttrCode::Alignment) return false;
        int32_t dummy = 0;
        // A paragraph with a shading value or colour of its own does not take the shading type
        // from outside, which would otherwise mix its colours with the parent's pattern.
        if (code == AttrCode::ShadingType &&
            (p->FindAttr(AttrCode::ShadingValue, dummy) || p->FindAttr(AttrCode::FGColor, dummy) ||
             p->FindAttr(AttrCode::BGColor, dummy)))
            return false;
        if (p->FState.Has(kParCell)) {
            TLXORTFDataCollection* doc = p->Doc();
            // With this document option a cell takes nothing at all from its row or table.
            if (doc && doc->HasFormatOption(TLXOFormatOption::lxoDontInheritCellAttr)) return false;
            // Without the option a cell still keeps indents, spacing and vertical alignment to
            // itself, while other codes go on to the row.
            if ((code >= AttrCode::IndentLeft && code <= AttrCode::SpaceBetween) ||
                code == AttrCode::Alignment || code == AttrCode::VertAlignment)
                return false;
        }
        if (p->FType == kParTypeTable &&
            (code == AttrCode::Alignment || code == AttrCode::VertAlignment))
            return false;
        return true;
    };
    // The paragraphs asked, from this one up, walked without recursion so
    // that deep nesting needs no stack; a short chain stays off the heap.
    constexpr size_t kInline = 16;
    // Holds the chain while it has at most 16 paragraphs; beyond that the vector holds all of it,
    // not just the rest.
    const TParagraph* inlineChain[kInline];
    std::vector<const TParagraph*> longChain;
    size_t count = 0;
    auto push = [&](const TParagraph* p) {
        if (count < kInline) {
            inlineChain[count] = p;
        } else {
            // The 17th paragraph moves the first 16 into the vector and is then added behind them.
            // The count becomes 17, and from there on the accessor below reads only the vector.
            if (longChain.empty()) longChain.assign(inlineChain, inlineChain + kInline);
            longChain.push_back(p);
        }
        ++count;
    };
    auto at = [&](size_t i) { return count <= kInline ? inlineChain[i] : longChain[i]; };
    // A paragraph that is its own parent ends the walk without asking its
    // block's style.
    bool lastAsksBlock = true;
    for (const TParagraph* p = this;;) {
        // The qualified call asks this one paragraph through the base class; an unqualified one
        // would start this whole walk again.
        if (p->TLXOTextStyle::FindAttrInherited(code, value)) return true;
        if (p->FParent == p) {
            // The link to itself is cut even though the method is const, so later walks up from
            // here end at a null parent.
            const_cast<TParagraph*>(p)->FParent = nullptr;
            lastAsksBlock = false;
            push(p);
            break;
        }
        push(p);
        // The paragraph is pushed before this test, so the last one asked still takes part in the
        // block style pass.
        if (!asksParent(p)) break;
        p = p->FParent;
    }
    // Then the style of each paragraph's block, from the outermost asked
    // paragraph back to this one.
    for (size_t i = count; i-- > 0;) {
        const TParagraph* p = at(i);
        if (i == count - 1 && !lastAsksBlock) continue;
        // A block's style stands in only for paragraphs without a style of their own, and needs a
        // style sheet to be found in.
        if (p->FStyleID == 0 && p->FOwner && p->FOwner->StyleNumber != 0 && p->FProps &&
            p->FProps->StyleSheet()) {
            TLXOTextStyle* blockStyle =
                p->FProps->StyleSheet()->GetTextStyle(p->FOwner->StyleNumber);
            // The first block style found settles the search: its answer is returned even when it
            // is false, and paragraphs further in are not tried.
            if (blockStyle && blockStyle != p) return blockStyle->FindAttrInherited(code, value);
        }
    }
    return false;
}

// Bits add up instead of the nearest value winning: own bits 1 and parent bits 4 give 5. The stops
// that FindAttrInherited makes at cells, tables and report groups do not apply here.
bool TParagraph::FindAttrBitsInherited(uint8_t code, int32_t& value) const {
    // The bits of this paragraph and of every enclosing one, walked without
    // recursion.
    bool found = TLXOTextStyle::FindAttrBitsInherited(code, value);
    // The bits of the parents are ORed into the value, so it has to start at 0 when this paragraph
    // has none.
    if (!found) value = 0;
    for (const TParagraph* p = this; p->FParent && p->FParent != p;) {
        p = p->FParent;
        int32_t bits = 0;
        if (p->TLXOTextStyle::FindAttrBitsInherited(code, bits)) {
            value |= bits;
            found = true;
        }
    }
    return found;
}

// The base class handles the paragraph's own attributes; the words of the text are then stripped,
// but only of values equal to the style's.
void TParagraph::RemoveAttrsOfStyle(const TLXOTextStyle* style) {
    TLXOTextStyle::RemoveAttrsOfStyle(style);
    RemoveCharAttrsOfStyle(style, true, nullptr);
}

bool TParagraph::GetKeep(bool keepWithNext) const {
    const bool keep = TLXOTextStyle::GetKeep(keepWithNext);
    // A table or row without the attribute answers for its first child. The call repeats from
    // table to row to first cell, so the first cell can keep the whole table with what follows.
    if (keepWithNext && !keep && (FType == kParTypeTable || FType == kParTypeRow) && FFirstChild)
        return FFirstChild->GetKeep(true);
    return keep;
}

void TParagraph::ApplyStyleElement(TLXORTFStyleElement* element, bool parCodes, bool charCodes) {
    // The old style's attributes are taken out before the new style is applied, while the style
    // number still leads to the old one. Paragraph and character attributes are removed
    // separately, as the two switches ask.
    if ((parCodes || charCodes) && FStyleID != 0) {
        if (TLXOTextStyle* old = GetNamedStyle()) {
            if (parCodes) TLXOTextStyle::RemoveAttrsOfStyle(old);
            if (charCodes) RemoveCharAttrsOfStyle(old, true, nullptr);
        }
    }
    TLXOTextStyle::ApplyStyleElement(element, parCodes, charCodes);
    // Here equality is not asked for: each font, size or colour slot the new style also sets is
    // cleared from the text, so that the style's value shows through.
    if (charCodes && element && element->TextStyle())
        RemoveCharAttrsOfStyle(element->TextStyle(), false, nullptr);
    FState.Include(kParChanged);
    FState.Include(kParLinesOutdated);
}

// Zero is stored only when it has to override something. If the parent yields an indent of 720,
// storing 0 keeps this paragraph at 0, while deleting would bring the 720 back; with no value
// above, the attribute is simply deleted.
void TParagraph::SetAttrOrDelete(uint8_t code, int32_t value) {
    if (value != 0) {
        SetAttr(code, value);
        return;
    }
    int32_t parentValue = 0;
    if (FParent && FParent != this && FParent->FindAttrInherited(code, parentValue))
        SetAttr(code, 0);
    else
        DeleteAttr(code);
}

int32_t TParagraph::GetTextAreaWidth() const {
    if (const TParagraph* cell = Cell()) {
        // A cell that has been measured gives the width. A result of 0 means not measured yet, or
        // no known resolution, and the page is used instead.
        const int32_t w = cell->MeasuredWidthTwips();
        if (w != 0) return w;
    }
    TLXORTFDataCollection* doc = Doc();
    if (!doc) return TLXOTextStyle::GetTextAreaWidth();
    const TLXORTFSectionProps* section = GetSectionHeader();
    // Text before the first section start uses the document's own header as its section.
    if (!section) section = doc->Header();
    if (!section) return TLXOTextStyle::GetTextAreaWidth();
    // All in twips: a page of 12240 with margins of 1440 on both sides leaves 9360.
    return section->PageWidth() - section->LeftMargin() - section->RightMargin();
}

// ---- Attribute queries ----

bool TParagraph::FindCellAttr(uint8_t code, int32_t& value) const {
    // Inside a cell the cell is asked in place of this paragraph, so an attribute set only on a
    // paragraph within the cell is not seen here.
    const TParagraph* cell = Cell();
    const TParagraph* holder = cell ? cell : this;
    if (holder->FindAttr(code, value)) return true;
    // The named style is this paragraph's own, not the cell's, and it is asked only for what it
    // sets itself.
    if (FStyleID != 0 && FProps && FProps->StyleSheet()) {
        TLXOTextStyle* named = FProps->StyleSheet()->GetTextStyle(FStyleID);
        if (named && named != this) return named->FindAttr(code, value);
    }
    return false;
}

bool TParagraph::FindShadingColors(int32_t& foreground, int32_t& background) const {
    foreground = 0;
    background = 0;
    const bool ownBG = FindAttr(AttrCode::BGColor, background);
    const bool ownFG = FindAttr(AttrCode::FGColor, foreground);
    // One own colour is enough to settle the pair; the other is not filled in from a style or
    // parent.
    if (ownBG || ownFG) return true;
    // Both look-ups run before the test. Joined directly with "or", a background found first would
    // leave the foreground unasked.
    const bool bg = FindAttrInherited(AttrCode::BGColor, background);
    const bool fg = FindAttrInherited(AttrCode::FGColor, foreground);
    if (bg || fg) return true;
    // The parent is asked as a whole, its own colours first, and a report group ends the climb as
    // it does in FindAttrInherited.
    if (FParent && FParent != this && FParent->FType != kParTypeReportGroup)
        return FParent->FindShadingColors(foreground, background);
    return false;
}

// Gives each word of the text an index whose entry lacks what the style sets. Shared entries are
// not altered: a stripped copy is added to the cache and the word is pointed at it. With
// onlyEqual, a font, size or colour slot goes only if its value matches the style's.
void TParagraph::RemoveCharAttrsOfStyle(const TLXOTextStyle* style, bool onlyEqual,
                                        const TLXOTextStyle* otherStyle) {
    if (!style || !FProps) return;
    TLXOAttrCache& cache = FProps->AttrCache();
    // The last translation is kept with the properties, so it outlives this call and serves the
    // next paragraph that asks for the same one.
    TLXOStyleTranslation& last = FProps->LastStyleTranslation;
    // Translations made during this call, by old index, so that a long text with few different
    // indexes does the work once for each.
    std::map<uint32_t, uint32_t> done;
    auto translate = [&](uint32_t index) -> uint32_t {
        if (index == 0) return 0;
        // The kept result holds only for the same two styles, the same mode and the same index; a
        // difference in one of them would give another entry.
        if (last.Valid && last.Style == style && last.OtherStyle == otherStyle &&
            last.OnlyEqual == onlyEqual && last.OldIndex == index)
            return last.NewIndex;
        auto it = done.find(index);
        if (it != done.end()) return it->second;
        TLXOCharAttrEntry entry;
        uint32_t result = index;
        // An index the cache does not know is left as it is and maps to itself.
        if (cache.GetEntry(index, entry)) {
            for (int32_t code : {1, 2, 3, 8, 9}) {
                int32_t styleValue = 0, otherValue = 0;
                if (!entry.Has(code) || !style->FindAttr(static_cast<uint8_t>(code), styleValue))
                    continue;
                // An attribute that the other style also sets stays in the text.
                if (otherStyle && otherStyle->FindAttr(static_cast<uint8_t>(code), otherValue))
                    continue;
                int32_t entryValue = entry.Slot(code);
                // The slot counts in hundreds of the style's unit: a slot of 11 matches a style
                // value of 1100.
                if (code == AttrCode::CharFontSize) entryValue *= 100;
                if (onlyEqual && entryValue != styleValue) continue;
                entry.ClearSlot(code);
            }
            int32_t mask = 0;
            if (style->FindAttr(AttrCode::CharStyleMask, mask) && mask != 0) {
                int32_t on = 0;
                style->FindAttr(AttrCode::CharStyleON, on);
                const uint16_t decided =
                    static_cast<uint16_t>(entry.Slot(AttrCode::CharStyleMask) & ~mask);
                const uint16_t onBits =
                    static_cast<uint16_t>(entry.Slot(AttrCode::CharStyleON) & ~mask);
                TLXOCharAttrEntry stripped = entry;
                stripped.ClearSlot(AttrCode::CharStyleMask);
                stripped.ClearSlot(AttrCode::CharStyleON);
                // The two slots were cleared first and are written back only if bits are left, so
                // an entry with nothing left to decide equals one that had no style bits and can
                // share its index.
                if (decided != 0 || onBits != 0) {
                    stripped.SetSlot(AttrCode::CharStyleMask, decided);
                    stripped.SetSlot(AttrCode::CharStyleON,
                                     static_cast<uint16_t>(onBits & decided));
                }
                entry = stripped;
            }
            result = static_cast<uint32_t>(cache.AddEntry(entry));
        }
        done[index] = result;
        last = TLXOStyleTranslation{style, otherStyle, onlyEqual, index, result, true};
        return result;
    };
    // Only the index part is translated. The paragraph is marked as changed only if an index
    // really differs, which spares untouched paragraphs a new layout.
    auto apply = [&](uint32_t& word) {
        const uint32_t index = word & kAttrWordIndexMask;
        const uint32_t result = translate(index);
        if (result != index) {
            word = (word & kAttrWordFlagMask) | (result & kAttrWordIndexMask);
            FState.Include(kParChanged);
        }
    };
    // The word of the paragraph end is translated too, since an empty paragraph has no other.
    apply(FParEndWord);
    for (int32_t i = 0; i < FCount && i < static_cast<int32_t>(FWords.size()); ++i)
        apply(FWords[static_cast<size_t>(i)]);
}

// A word of another properties' table in this paragraph's table: the font
// by name, the colours by their RGB values.
uint32_t TParagraph::TranslateWord(uint32_t word, TLXORTFProps* from) {
    const uint32_t index = word & kAttrWordIndexMask;
    // Index 0 needs no translation, and within the same table the index already means the right
    // entry.
    if (index == 0 || !from || !FProps || from == FProps) return word;
    TLXOCharAttrEntry entry;
    // An index unknown to the source table cannot be carried over: the attributes are dropped and
    // the flags stay.
    if (!from->AttrCache().GetEntry(index, entry)) return word & kAttrWordFlagMask;
    if (entry.Has(AttrCode::CharFont)) {
        const int32_t font = FProps->GetFontNr(from->GetFontName(entry.Slot(AttrCode::CharFont)));
        // A font number is only valid in its own table, hence the way through the name. When no
        // number comes back the slot is cleared, and the font is then inherited.
        if (font >= 0)
            entry.SetSlot(AttrCode::CharFont, static_cast<uint16_t>(font));
        else
            entry.ClearSlot(AttrCode::CharFont);
    }
    // Colour slots hold numbers in the source's colour table, so the colour value is fetched there
    // and numbered again here.
    for (int32_t code :
         {static_cast<int32_t>(AttrCode::CharColor), static_cast<int32_t>(AttrCode::CharBGColor)})
        if (entry.Has(code))
            entry.SetSlot(
                code, static_cast<uint16_t>(FProps->GetColorNr(from->GetColor(entry.Slot(code)))));
    return (word & kAttrWordFlagMask) | static_cast<uint32_t>(FProps->AttrCache().AddEntry(entry));
}

// Copies the attributes from a style or a paragraph and, if asked, the text with its objects. A
// source that is not a paragraph has no text or end word, so only its attributes arrive.
void TParagraph::CopyFrom(const TLXOTextStyle* source, bool withText, TLXOTextObjTypes excluded) {
    if (!source || source == this) return;
    AssignAttrs(source);
    const auto* src = dynamic_cast<const TParagraph*>(source);
    if (src) {
        uint32_t word = src->FParEndWord;
        // Without the text, the paragraph end takes the word of the first character that is not an
        // object, so the look of the text carries over. If there is none, the source's own end
        // word is used.
        if (!withText)
            for (int32_t i = 0; i < src->FCount; ++i)
                if (!src->HasObjectAt(i)) {
                    word = src->WordAt(i);
                    break;
                }
        FParEndWord = WordThroughText(word, src->FProps, FProps);
    }
    if (withText && src) {
        // The attached objects held so far are released even when the source has none to replace
        // them.
        FAttached.reset();
        std::vector<std::unique_ptr<TLXOParAttachedObject>> clones;
        for (TLXOParAttachedObject* o = src->FAttached.get(); o; o = o->Next.get())
            clones.push_back(o->Clone());
        for (auto it = clones.rbegin(); it != clones.rend(); ++it)
            AddAttachedObject(std::move(*it));
        const bool otherProps = src->FProps != FProps;
        // The arrays can be copied whole only if both paragraphs share one table, as an index
        // means nothing in another, and if no object has to be left out.
        if (otherProps || (!src->FTextObjects.empty() && !excluded.Empty())) {
            GrowCapacity(FCount + src->FCount + 4);
            // Each index is translated once and then looked up here. The key leaves out the flags,
            // which are put back from each source word below.
            std::map<uint32_t, uint32_t> translated;
            for (int32_t i = 0; i < src->FCount; ++i) {
                const uint32_t srcWord = src->WordAt(i);
                const uint32_t index = srcWord & kAttrWordIndexMask;
                auto it = translated.find(index);
                if (it == translated.end())
                    it = translated
                             .emplace(index, TranslateWord(index, src->FProps) & kAttrWordIndexMask)
                             .first;
                const uint32_t newWord = (srcWord & kAttrWordFlagMask) | it->second;
                const char16_t c = src->FText[static_cast<size_t>(i)];
                if (const TLXOTextObj* obj = src->ObjectAt(i)) {
                    // Leaving out an object also leaves out its character, so text and objects
                    // stay in step.
                    if (excluded.Contains(obj->Type)) continue;
                    TLXOTextObj* clone = obj->CloneTo(this);
                    clone->SetParagraph(nullptr);
                    // A negative result means the clone was not taken in, so it still belongs to
                    // this method and is deleted here.
                    if (InsertObject(FCount, clone, c, newWord) < 0) delete clone;
                } else {
                    // Plain characters lose the flag bits in this mask on the way; objects above
                    // are inserted with all their flags.
                    AppendChar(c, newWord & ~kAttrWordCopyCleared);
                }
            }
        } else {
            // The old objects have to go first, because the clones are appended to the same list
            // below.
            ClearObjects();
            FWords = src->FWords;
            FText = src->FText;
            for (TLXOTextObj* obj : src->FTextObjects) {
                // An empty place in the source list is copied as an empty place. The object
                // numbers are copied unchanged and would point at the wrong objects if the list
                // closed up.
                TLXOTextObj* clone = obj ? obj->CloneTo(this) : nullptr;
                FTextObjects.push_back(clone);
            }
            FObjNumbers = src->FObjNumbers;
            FMetrics = src->FMetrics;
            // Lines and right-to-left positions are not taken over; the outdated mark set below
            // has them built anew. The character metrics are copied.
            FRTLPos.clear();
            FLines.clear();
            FCount = src->FCount;
            // The copied array can be longer than the text, so the capacity follows its size and
            // not the count.
            FCapacity = static_cast<int32_t>(FText.size());
            if (src->FExtraStrings)
                EnsureExtraStrings().Assign(src->FExtraStrings.get());
            else
                FExtraStrings.reset();
        }
        FState.Include(kParLinesOutdated);
    }
    FState.Include(kParChanged);
}

// Sets the attribute on a whole table column. From the second cell in a row of three, the second
// cell of each three-cell row gets it, this one included, and a row of two is passed over. Outside
// a table only this paragraph is set.
void TParagraph::SetAttrInCells(uint8_t code, int32_t value) {
    TParagraph* cell = Cell();
    TParagraph* row = cell ? cell->Row() : nullptr;
    TParagraph* table = row ? row->Table() : nullptr;
    if (!table) {
        SetAttr(code, value);
        return;
    }
    const int32_t column = cell->CellIndex();
    const int32_t cells = row->ChildCount();
    for (TParagraph* r = table->FirstRow(); r; r = r->FNext) {
        // A cell number means the same column only in rows with as many cells, so rows of another
        // length are left alone.
        if (r->FType != kParTypeRow || r->ChildCount() != cells) continue;
        if (TParagraph* c = r->ChildAt(column)) c->SetAttr(code, value);
    }
}

// The counterpart of SetAttrInCells, choosing the rows in the same way, so that it reaches the
// cells a set from the same place would reach.
void TParagraph::DeleteAttrInCells(uint8_t code) {
    TParagraph* cell = Cell();
    TParagraph* row = cell ? cell->Row() : nullptr;
    TParagraph* table = row ? row->Table() : nullptr;
    if (!table) {
        DeleteAttr(code);
        return;
    }
    const int32_t column = cell->CellIndex();
    const int32_t cells = row->ChildCount();
    for (TParagraph* r = table->FirstRow(); r; r = r->FNext) {
        if (r->FType != kParTypeRow || r->ChildCount() != cells) continue;
        if (TParagraph* c = r->ChildAt(column)) c->DeleteAttr(code);
    }
}

// Without the attribute the answer is 0, so an id of 0 cannot be told from none.
int32_t TParagraph::GetParID() const {
    return GetAttr(AttrCode::ParID, 0);
}
void TParagraph::SetParID(int32_t id) {
    SetAttr(AttrCode::ParID, id);
}

// Drops attributes and tabs only; the style number and the words of the text stay. Whether there
// was something to drop is noted first, so an already bare paragraph is not marked as changed.
void TParagraph::ClearParAttrs() {
    const bool had = !FAttrs.empty() || !FTabs.empty();
    FAttrs.clear();
    FTabs.clear();
    if (had) FState.Include(kParChanged);
}

// Finds the smallest left and right indents among neighbouring paragraphs that share one border
// box, so that one frame can enclose them all. It is false, with both at 0, for other types,
// inside tables and without border flags.
bool TParagraph::GetBorderBoxIndents(int32_t& left, int32_t& right) const {
    left = 0;
    right = 0;
    int32_t flags = 0;
    if (FType != kParTypeDiv || Table() || !FindAttr(AttrCode::BorderFlags, flags) || flags == 0)
        return false;
    // Starts at the largest value so that the first paragraph's indents replace it.
    left = INT_MAX;
    right = INT_MAX;
    auto lower = [&](const TParagraph* p) {
        right = std::min(right, p->GetAttr(AttrCode::IndentRight, 0));
        const int32_t indentLeft = p->GetAttr(AttrCode::IndentLeft, 0);
        // A negative left indent counts as 0. A hanging first line reaches further out and widens
        // the box: left 720 with first -360 gives 360.
        int32_t l = indentLeft <= 0 ? 0 : indentLeft;
        const int32_t first = p->GetAttr(AttrCode::IndentFirst, 0);
        if (indentLeft > 0 && first < 0) l += first;
        left = std::min(left, l);
    };
    lower(this);
    // With both sides at 0 or below, the neighbours are no longer asked.
    if (left <= 0 && right <= 0) return true;
    // A paragraph that carries the end flag closes its box, so what follows is not part of it.
    if (!(flags & kBorderFlagBoxEnd)) {
        for (const TParagraph* p = FNext; p && !(left <= 0 && right <= 0); p = p->FNext) {
            int32_t g = 0;
            if (p->FType != kParTypeDiv || !p->FindAttr(AttrCode::BorderFlags, g)) break;
            if (g == flags) {
                lower(p);
            } else if ((g & ~kBorderFlagBoxEnd) == flags && (g & kBorderFlagBoxEnd)) {
                // The same flags plus the end flag mark the last paragraph of the box: it still
                // counts, and the walk stops behind it.
                lower(p);
                break;
            } else {
                break;
            }
        }
    }
    const int32_t base = flags & ~kBorderFlagBoxEnd;
    for (const TParagraph* p = FPrev; p && !(left <= 0 && right <= 0); p = p->FPrev) {
        int32_t g = 0;
        if (p->FType != kParTypeDiv || !p->FindAttr(AttrCode::BorderFlags, g) ||
            (g & ~kBorderFlagBoxEnd) != base)
            break;
        lower(p);
    }
    return true;
}

bool TParagraph::CharHasStyle(int32_t position, uint16_t styleBits) const {
    // A position outside the text, or a paragraph without owner or properties, answers true, so
    // callers have to check the range if they need a real answer.
    if (position < 0 || position >= FCount || !FOwner || !FProps) return true;
    TLXOCharAttrEntry entry;
    FProps->AttrCache().GetEntry(WordAt(position), entry);
    // One matching bit is enough: ON bits 4 tested against 6 give true. Only the character's own
    // entry is asked, not the styles.
    return entry.Has(AttrCode::CharStyleON) && (entry.Slot(AttrCode::CharStyleON) & styleBits) != 0;
}

int32_t TParagraph::CharFontSizeAt(int32_t position) const {
    // A position past the end takes the last character: 9 in a text of 5 becomes 4. An empty
    // paragraph gives -1 and so uses the word of its end.
    position = std::min(position, FCount - 1);
    const uint32_t word = position < 0 ? FParEndWord : WordAt(position);
    TLXOCharAttrEntry entry;
    if (FProps && FProps->AttrCache().GetEntry(word, entry) && entry.Has(AttrCode::CharFontSize))
        return entry.Slot(AttrCode::CharFontSize);
    return GetAttrInherited(AttrCode::CharFontSize, 1100);
}

namespace {

// The word text typed at Position of Par takes from Par's own text; false
// when Par has no character to take it from and leaves it to its
// neighbours.
bool OwnEffectiveWord(const TParagraph* par, int32_t position, const TLXOSkipCharTest& skip,
                      TLXORTFEngineBasis* engine, uint32_t& word) {
    const int32_t count = par->Count();
    word = 0;
    // Text without character attributes is an answer too: word 0, and the neighbours are not
    // asked.
    if (count > 0 && !par->HasCharAttrs()) return true;
    // The position behind the last character becomes that character, so text typed at the end
    // continues its attributes.
    position = std::clamp(position, 0, std::max(count - 1, 0));
    auto skipped = [&](int32_t p) { return skip && skip(par, p, engine); };
    if (skip && count > 0) {
        int32_t p = position;
        // On a skipped character the one before it is tried first, then the search runs forward.
        // With 3 skipped and 2 not, 2 is taken.
        if (skipped(p) && p > 0) --p;
        while (p < count && skipped(p)) ++p;
        if (p < count) {
            position = p;
        } else {
            // Nothing usable lies ahead, so the search goes back from the starting position. It
            // can end at 0 on a character that is itself skipped, which the test for position 0
            // below turns into no answer.
            p = position;
            while (p > 0 && skipped(p)) --p;
            position = p;
        }
    }
    const char16_t* text = par->Text();
    if (position > 0 && position < count) {
        const char16_t c = text[position];
        const char16_t prev = text[position - 1];
        // At a blank or control character that follows visible text, the text before it decides.
        // In "ab cd", position 2 is the space and takes the word of "b", while position 3 takes
        // that of "c".
        word = c > 32 || prev < 33 || skipped(position - 1) ? par->WordAt(position)
                                                            : par->WordAt(position - 1);
        return true;
    }
    if (position == 0 && count > 0 && !skipped(0)) {
        word = par->WordAt(0);
        return true;
    }
    return false;
}

}  // namespace

uint32_t TParagraph::EffectiveWordAt(int32_t position, const TLXOSkipCharTest& skip,
                                     TLXORTFEngineBasis* engine) const {
    uint32_t word = 0;
    if (OwnEffectiveWord(this, position, skip, engine, word)) return word;
    // The end of the previous paragraph in document order, walking back over
    // empty ones (a loop: a file of many empty lines must not nest a call
    // per line); where that walk runs out, position 0 of the paragraph after
    // the one it stopped at.
    const TParagraph* p = this;
    for (;;) {
        const TParagraph* prev = p->PrevPar();
        if (!prev) break;
        // The skip test applies only to the paragraph asked for; neighbours are read with an empty
        // one. The position at the count is clamped to the last character there.
        if (OwnEffectiveWord(prev, prev->FCount, TLXOSkipCharTest(), engine, word)) return word;
        p = prev;
    }
    if (const TParagraph* next = p->NextPar())
        if (next->FCount > 0 && OwnEffectiveWord(next, 0, TLXOSkipCharTest(), engine, word))
            return word;
    // No text was found in either direction, so typing starts without character attributes.
    return 0;
}

void TParagraph::GetCharAttrEntryAt(int32_t position, TLXOCharAttrEntry& entry,
                                    const TLXOSkipCharTest& skip,
                                    TLXORTFEngineBasis* engine) const {
    // Cleared first, so that the caller gets an empty entry when no look-up succeeds.
    entry = TLXOCharAttrEntry{};
    // Text without a word array has no attributes to look up and takes the document's default
    // entry. An empty paragraph goes through its neighbours instead.
    if (!FWords.empty() || FCount == 0) {
        if (FProps)
            FProps->AttrCache().GetEntry(
                EffectiveWordAt(position, skip, engine) & kAttrWordIndexMask, entry);
        return;
    }
    if (TLXORTFDataCollection* doc = Doc()) doc->GetDefaultCharEntry(entry);
}

// ---- Tag names and types ----

std::string TParagraph::GetTagName() const {
    // A name of its own is kept as a number in the document's list; 0 means none, and without a
    // document the name cannot be read.
    TLXORTFDataCollection* doc = Doc();
    const std::string own =
        doc && FTagNameIndex > 0 ? doc->TagNameAt(FTagNameIndex) : std::string();
    switch (FType) {
        case kParTypeDiv:
            // The cell state counts only directly below a row; elsewhere the paragraph goes by its
            // own name.
            if (FState.Has(kParCell) && FParent && FParent->FType == kParTypeRow)
                return FState.Has(kParHeaderRow) ? "th" : "td";
            return own;
        case kParTypeNamed:
        case kParTypeTag:
            return own;
        case kParTypeListItem:
            return "li";
        case kParTypeCode:
            return own.empty() ? "CODE" : own;
        case kParTypeComment:
            return "COMMENT";
        case kParTypeTable:
            return "table";
        case kParTypeRow:
            return "tr";
        case kParTypeLevelA:
        case kParTypeLevelB:
        case kParTypeLevelC:
            return own.empty() ? GetName() : own;
        case kParTypeReportGroup:
            return "REP_GROUP";
        case kParTypeReportHeader:
            return "REP_HEADER";
        case kParTypeReportData:
            return "REP_DATA";
        case kParTypeReportFooter:
            return "REP_FOOTER";
        case kParTypeListContainer: {
            TLXORTFNumberStyleCollection* numbering = FProps ? FProps->NumberStyles() : nullptr;
            int32_t level = 0;
            bool noNumber = false;
            TLXORTFNumberingStyle* style =
                numbering ? numbering->NumberStyleOf(const_cast<TParagraph*>(this), level, noNumber)
                          : nullptr;
            // A container whose items have no numbering style, or are set to no number, is a plain
            // directory.
            if (!style || noNumber || !style->TextStyle()) return "DIR";
            const int32_t mode = style->TextStyle()->GetAttr(AttrCode::NumberMode, 0);
            // Number modes 19 and 24 give an unordered list, all others an ordered one.
            return mode == 19 || mode == 24 ? "UL" : "OL";
        }
        default:
            return std::string();
    }
}

void TParagraph::SetParType(uint8_t type) {
    if (FType == type) return;
    // A change to or from a row is reported as a change of paragraph order, before the type is
    // replaced. SectionStartPar ties its remembered answers to the epoch of that order.
    if (FType == kParTypeRow || type == kParTypeRow) NoteParagraphOrderChange();
    FType = type;
    FState.Include(kParChanged);
}

// Turns a name into a type and states, the reverse of GetTagName. Known names leave the name
// number at 0, as the type alone yields them again; other names are kept in the document's list.
// Null makes a plain paragraph.
void TParagraph::SetTagName(const char* name) {
    if (!name) {
        SetParType(kParTypeDiv);
        FTagNameIndex = 0;
        return;
    }
    const std::string n(name);
    auto is = [&](const char* s) { return platform::SameText(n, s); };
    if (is("table"))
        SetParType(kParTypeTable);
    else if (is("tr"))
        SetParType(kParTypeRow);
    else if (is("td") || is("th")) {
        // Cells have no type of their own: they are plain paragraphs with the cell state. The
        // header state is set or cleared each time, so going from "th" to "td" removes it.
        SetParType(kParTypeDiv);
        FState.Include(kParCell);
        FState.Set(kParHeaderRow, is("th"));
    } else if (is("REP_GROUP"))
        SetParType(kParTypeReportGroup);
    else if (is("REP_HEADER"))
        SetParType(kParTypeReportHeader);
    else if (is("REP_DATA"))
        SetParType(kParTypeReportData);
    else if (is("REP_FOOTER"))
        SetParType(kParTypeReportFooter);
    else if (is("dir") || is("ol") || is("ul"))
        SetParType(kParTypeListContainer);
    else if (is("li")) {
        // A cell stays a cell: as a list item it would lose the type that GetTagName needs to call
        // it one.
        if (!FState.Has(kParCell)) SetParType(kParTypeListItem);
    } else if (is("CODE"))
        SetParType(kParTypeCode);
    else {
        SetParType(kParTypeNamed);
        TLXORTFDataCollection* doc = Doc();
        // Without a document there is no list to keep the name in, and GetTagName will return an
        // empty one. The return below keeps the number from being reset.
        FTagNameIndex = doc ? doc->TagNameIndex(n, true) : 0;
        return;
    }
    FTagNameIndex = 0;
}

// ---- State and classification ----

bool TParagraph::IsProtected() const {
    // The inherited look-up covers protection set further out; only tables and rows go on to look
    // inside.
    if (GetAttrInherited(AttrCode::ParProtected, 0) != 0) return true;
    if (FType != kParTypeTable && FType != kParTypeRow) return false;
    // Any descendant: cells and what they hold, nested tables included.
    for (const TParagraph* p = FFirstChild; p;) {
        if (p->GetAttrInherited(AttrCode::ParProtected, 0) != 0) return true;
        // Depth first without recursion: down to the first child, otherwise to the next sibling,
        // otherwise up to the nearest ancestor that has one. Coming back to this paragraph ends
        // the walk.
        if (p->FFirstChild) {
            p = p->FFirstChild;
            continue;
        }
        while (p && p != this && !p->FNext) p = p->FParent;
        p = p && p != this ? p->FNext : nullptr;
    }
    return false;
}

bool TParagraph::IsHiddenPar() const {
    // The state or either of the two option bits hides the paragraph whatever its text and the
    // document's format options.
    if (FState.Has(kParHidden) || (FOptions & ((1u << 8) | (1u << 9))) != 0) return true;
    TLXORTFDataCollection* doc = Doc();
    if (!doc || !doc->HasFormatOption(TLXOFormatOption::lxofHideParagraphWithHiddenText) || !FProps)
        return false;
    auto hiddenWord = [&](uint32_t word) {
        TLXOCharAttrEntry entry;
        FProps->AttrCache().GetEntry(word, entry);
        // The mask bit says that the entry decides the style, the ON bit that it is switched on;
        // hidden needs both.
        return entry.Has(AttrCode::CharStyleON) && entry.Has(AttrCode::CharStyleMask) &&
               (entry.Slot(AttrCode::CharStyleON) & kHiddenStyleBit) &&
               (entry.Slot(AttrCode::CharStyleMask) & kHiddenStyleBit);
    };
    // With no characters to judge by, the paragraph end decides.
    if (FCount == 0) return hiddenWord(FParEndWord);
    // The test below relies on measured widths, which may not fit the text of a changed paragraph,
    // so until it is formatted again it counts as visible.
    if (FState.Has(kParChanged)) return false;
    for (int32_t i = 0; i < FCount; ++i) {
        const uint16_t width =
            static_cast<size_t>(i) < FMetrics.size() ? FMetrics[static_cast<size_t>(i)].Width : 0;
        // One character wider than 1 makes the paragraph visible. A character without metrics
        // counts as width 0.
        if (width > 1) return false;
        // Characters from code 4 up are judged by their width alone; those below 4 must also carry
        // the hidden style.
        if (FText[static_cast<size_t>(i)] >= 4) continue;
        if (!hiddenWord(WordAt(i))) return false;
    }
    return true;
}

bool TParagraph::IsFirstInBlock() const {
    if (!FOwner) return false;
    const TParagraph* first = FOwner->FirstPar;
    if (first == this) return true;
    // In a block that begins with a table, the first cell counts as first as well as the table
    // itself.
    return first && first->FType == kParTypeTable && first->FirstCell() == this;
}

bool TParagraph::IsLastInBlock() const {
    if (!FParent && !FNext) return true;
    return NextPar() == nullptr;
}

TLXORTFSectionProps* TParagraph::GetSectionHeader() const {
    TLXORTFDataCollection* doc = Doc();
    if (!doc) return nullptr;
    // Null when no section starts at or before this paragraph; GetTextAreaWidth then falls back to
    // the document header.
    const TParagraph* start = SectionStartPar();
    return start ? doc->GetSectionByID(start->SectionID) : nullptr;
}

const TParagraph* TParagraph::SectionStartPar() const {
    // Back in document order to a paragraph that starts a section or still
    // knows its answer; every paragraph passed learns the answer, so a walk
    // through the block in order costs about one step a paragraph.
    const uint64_t epoch = ParagraphOrderEpoch();
    const TParagraph* start = nullptr;
    const TParagraph* stop = nullptr;
    for (const TParagraph* p = this; p; p = p->PrevPar()) {
        // A remembered answer holds only for the current order and the same block. It may be null,
        // which means that no section was found, and is then just as final.
        if (p->FSectionEpoch == epoch && p->FOwner == FOwner) {
            start = p->FSectionStart;
            stop = p;
            break;
        }
        if (p->FState.Has(kParSectionStart) && p->SectionID != 0) {
            start = p;
            break;
        }
    }
    // The second pass leaves the answer on the paragraphs passed, up to the one that already knew
    // it or the start itself. If the walk goes from 9 back to 5, then 6 to 9 learn what 5 knew.
    for (const TParagraph* p = this; p && p != stop; p = p->PrevPar()) {
        p->FSectionEpoch = epoch;
        p->FSectionStart = start;
        if (p == start) break;
    }
    return start;
}

TLXORTFSectionProps* TParagraph::StartNewSection() {
    TLXORTFDataCollection* doc = Doc();
    if (!doc) return nullptr;
    uint32_t id = 0;
    TLXORTFSectionProps* section = doc->NewSection(id);
    TParagraph* holder = this;
    // A section cannot start in the middle of a row, so inside a table the nearest enclosing row
    // carries it. Elsewhere it is the outermost paragraph above this one.
    if (Table()) {
        holder = nullptr;
        for (TParagraph* p = this; p && !holder; p = p->FParent)
            if (p->FType == kParTypeRow) holder = p;
        if (!holder) holder = this;
    } else {
        while (holder->FParent) holder = holder->FParent;
    }
    // SectionStartPar needs both the number and the state to recognise a start, so they are set
    // together.
    holder->SectionID = id;
    holder->FState.Include(kParSectionStart);
    return section;
}

bool TParagraph::SetStateDeep(int32_t bit) {
    // Valid state bits run from 0 to 39; others change nothing and report false.
    if (bit < 0 || bit >= 40) return false;
    bool changed = !FState.Has(bit);
    FState.Include(bit);
    // The call stands before the "or" so that it runs for each child; the other way round, the
    // first change would leave the remaining children without the bit.
    for (TParagraph* c = FFirstChild; c; c = c->FNext) changed = c->SetStateDeep(bit) || changed;
    return changed;
}

bool TParagraph::ClearStateDeep(int32_t bit) {
    if (bit < 0 || bit >= 40) return false;
    bool changed = FState.Has(bit);
    FState.Exclude(bit);
    for (TParagraph* c = FFirstChild; c; c = c->FNext) changed = c->ClearStateDeep(bit) || changed;
    return changed;
}

// Looks at this paragraph and its direct children only, not at deeper levels as the two methods
// above do.
bool TParagraph::HasStateInChildren(int32_t bit) const {
    if (FState.Has(bit)) return true;
    for (const TParagraph* c = FFirstChild; c; c = c->FNext)
        if (c->FState.Has(bit)) return true;
    return false;
}

int32_t TParagraph::PageOfLine(int32_t line) const {
    TLXORTFDataCollection* doc = Doc();
    if (!doc) return PageIndex;
    const int32_t pages = doc->BlockPageCount(FOwner);
    const TParagraph* row = FType == kParTypeRow ? this : Row();
    // Header and footer states are kept on the row, so a paragraph in a cell asks its row for
    // them.
    const TParagraph* stateHolder = row ? row : this;
    auto holds = [&](int32_t page) { return doc->PageHoldsLine(FOwner, page, this, line); };
    if (stateHolder->FState.Has(kParFooterRow)) {
        // A line of a footer row is looked for from the last page back, so the last page that
        // holds it is returned.
        for (int32_t p = pages - 1; p >= 0; --p)
            if (holds(p)) return p;
        return PageIndex;
    }
    // The stored page is the best guess, so the search begins one page before it: with page 5 of
    // 10 it tries 4 to 9, then 3 down to 0. A header row is searched from the first page on.
    const int32_t from = stateHolder->FState.Has(kParHeaderRow) ? 0 : std::max(PageIndex - 1, 0);
    for (int32_t p = from; p < pages; ++p)
        if (holds(p)) return p;
    for (int32_t p = std::min(PageIndex - 2, pages - 1); p >= 0; --p)
        if (holds(p)) return p;
    return PageIndex;
}

// Walks the block from its start, so the cost grows with the position. 0 is returned for the first
// paragraph and also when this one is not found.
int32_t TParagraph::IndexInBlock() const {
    if (!FOwner) return 0;
    int32_t index = 0;
    for (const TParagraph* p = FOwner->FirstPar; p; p = p->NextPar(), ++index)
        if (p == this) return index;
    return 0;
}

bool TParagraph::NextCharPos(TParagraph*& par, int32_t& position) const {
    int32_t pos = position;
    // A position at or behind the end is taken as the last character, so the step from there leads
    // into the next paragraph.
    if (pos >= FCount) pos = FCount > 0 ? FCount - 1 : 0;
    if (pos + 1 < FCount) {
        par = const_cast<TParagraph*>(this);
        position = pos + 1;
        return true;
    }
    // Empty paragraphs are passed over. When no text follows, the result is false and the caller's
    // paragraph and position stay as they were.
    for (TParagraph* p = NextPar(); p; p = p->NextPar())
        if (p->FCount > 0) {
            par = p;
            position = 0;
            return true;
        }
    return false;
}

bool TParagraph::PrevCharPos(TParagraph*& par, int32_t& position) const {
    int32_t pos = position;
    if (pos >= FCount) pos = FCount > 0 ? FCount - 1 : 0;
    if (pos > 0) {
        par = const_cast<TParagraph*>(this);
        position = pos - 1;
        return true;
    }
    // From position 0 the step leads to the last character of the nearest earlier paragraph that
    // has text; without one, the caller's values are left alone.
    for (TParagraph* p = PrevPar(); p; p = p->PrevPar())
        if (p->FCount > 0) {
            par = p;
            position = p->FCount - 1;
            return true;
        }
    return false;
}

int32_t TParagraph::MeasuredWidthTwips() const {
    const int32_t resolution = FProps ? FProps->ResolutionX() : 0;
    // Without a known resolution the width cannot be converted; GetTextAreaWidth takes the 0 as
    // not measured.
    if (resolution <= 0) return 0;
    // There are 1440 twips to an inch: 192 pixels at a resolution of 96 give 2880.
    return platform::MulDiv(FMeasuredWidth, 1440, resolution);
}

// Stores the minimum and natural widths only; the width that MeasuredWidthTwips converts is a
// separate field and stays as it is.
void TParagraph::SetMeasuredWidths(int32_t minimum, int32_t natural) {
    FMinWidth = minimum;
    FNaturalWidth = natural;
}

}  // namespace richtext
