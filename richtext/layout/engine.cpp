// The view engine's protection questions: what the protection options,
// protected paragraphs, characters, fields and objects forbid at a place.
#include "richtext/layout/engine.h"

#include <algorithm>

#include "platform/system/object.h"
#include "richtext/model/charattrs.h"
#include "richtext/model/docprops.h"
#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext {

namespace {

using M = TLXOProtectedModeItem;
using P = TProtectPropItem;

// Answers what protection forbids at a text position as a set of bans on overwriting, inserting
// and deleting. CheckProtection builds that set in stages: paragraph marks, character styles,
// enclosing object pairs, the single object at the position, then end-of-text and
// start-of-paragraph adjustments, and lastly the handler. The order matters because later stages
// subtract bans or test what earlier ones added. FindOpenPair supplies the enclosing pair, and
// ContainsProtection repeats the check over the paragraphs below a given one. DisableProtection
// and EnableProtection share a counter that, while at 1 or more, makes both questions answer
// "nothing forbidden".
TLXOProtectedMode FullSet() {
    return {M::lxoNoOverwrite, M::lxoNoInsertPar, M::lxoNoInsertChar, M::lxoNoDeletePar,
            M::lxoNoDeleteChar};
}
TLXOProtectedMode CharSet() {
    return {M::lxoNoOverwrite, M::lxoNoDeleteChar};
}

// The paragraph, or a normal paragraph, cell or row above it, or the named
// style one of them refers to, holds a protection mark.
bool ParIsProtected(TParagraph* par) {
    // Tables and rows answer for themselves; no parent is consulted.
    if (par->ParType() == kParTypeTable || par->ParType() == kParTypeRow) return par->IsProtected();
    // The climb ends at the first parent that is neither a normal paragraph nor a row. An explicit
    // value of 0 does not stop it, so a mark further up still protects the paragraph.
    for (TParagraph* p = par; p && (p->ParType() == kParTypeDiv || p->ParType() == kParTypeRow);
         p = p->Parent()) {
        int32_t value = 0;
        if (p->FindAttr(AttrCode::ParProtected, value) && value != 0) return true;
        if (TLXOTextStyle* style = p->GetNamedStyle())
            if (style->GetAttrInherited(AttrCode::ParProtected, 0) != 0) return true;
    }
    return false;
}

// The character's style bits mark it protected (or hidden) under the options.
bool CharIsProtected(TLXORTFEngineBasis* engine, TParagraph* par, int32_t pos) {
    TLXOCharAttrEntry entry;
    // Outside the text, including the position just behind the last character, the entry stays
    // empty and the answer is false.
    if (pos >= 0 && pos < par->Count()) {
        if (engine->ProtectedProp.Contains(P::ppNoEditAfterProtection))
            par->GetCharAttrEntryAt(pos, entry, TLXOSkipCharTest(), engine);
        else if (par->HasCharAttrs() && par->Props())
            par->Props()->AttrCache().GetEntry(
                par->Words()[static_cast<size_t>(pos)] & static_cast<uint32_t>(kMaxAttrIndex),
                entry);
    }
    if (!entry.Has(AttrCode::CharStyleMask) || !entry.Has(AttrCode::CharStyleON)) return false;
    // A style counts only when the mask names it and the ON bits set it: mask 0110 with ON 0011
    // leaves 0010.
    const uint16_t on = entry.Slot(AttrCode::CharStyleMask) & entry.Slot(AttrCode::CharStyleON);
    auto bit = [](TOneWrtStyle s) { return static_cast<uint16_t>(1u << static_cast<int>(s)); };
    return (engine->ProtectedProp.Contains(P::ppProtected) &&
            (on & bit(TOneWrtStyle::afsProtected)) != 0) ||
           (engine->ProtectedProp.Contains(P::ppHidden) &&
            (on & bit(TOneWrtStyle::afsHidden)) != 0);
}

bool IsPairObject(const TLXOTextObj* obj) {
    return obj->HasMode(TLXOTextObjMode::lxomOpening) || obj->HasMode(TLXOTextObjMode::lxomClosing);
}

// The object names of text objects that show computed values and stay
// editable under ppIsTextObjectCustom.
bool IsComputedTextObject(const std::string& name) {
    for (const char* n :
         {"ERROR", "PAGE", "NUMPAGES", "NEXTPAGE", "PRIORPAGE", "SECTIONPAGES", "DATE"})
        if (name == n) return true;
    return false;
}

}  // namespace

// Calls nest: after two DisableProtection calls from 0, the first EnableProtection leaves the
// counter at 1 and checks stay suspended.
void TLXORTFEngineBasis::EnableProtection() {
    --FProtectionCounter;
    if (FProtectionCounter < 0) {
        FProtectionCounter = -1;
        throw platform::Exception("too many EnableProtection()!");
    }
}

// Scans backwards with a nesting depth that carries over paragraph borders. For "open A, open B,
// close B, position", close B raises the depth to 1, open B lowers it to 0, and open A is
// returned.
TLXOTextObj* TLXORTFEngineBasis::FindOpenPair(TParagraph* par, int32_t pos,
                                              platform::TSet<TLXOTextObjType, 16> types) {
    if (!par) return nullptr;
    int32_t depth = 0;
    int32_t i = std::min(pos, par->Count());
    for (TParagraph* p = par; p; p = p->PrevPar()) {
        if (p != par) i = p->Count();
        if (!p->HasTextObjects(false, types)) continue;
        // The decrement comes first, so the object at pos itself is not looked at. A position on a
        // closing object therefore still lies inside its pair, which closesPair in CheckProtection
        // relies on.
        while (--i >= 0) {
            TLXOTextObj* obj = p->ObjectAt(i);
            if (!obj || !types.Contains(obj->Type) || !IsPairObject(obj)) continue;
            if (obj->HasMode(TLXOTextObjMode::lxomClosing)) {
                ++depth;
            } else if (depth == 0) {
                return obj;
            } else {
                --depth;
            }
        }
    }
    return nullptr;
}

int32_t TLXORTFEngineBasis::CompareDirection(TParagraph* curPar, TParagraph* newPar, int32_t curPos,
                                             int32_t newPos) {
    if (!curPar || !newPar || curPar->Block() != newPar->Block()) return 0;
    // Offsets matter only within one paragraph: from 5 to 3 gives 2, from 5 to 5 gives 1.
    if (curPar == newPar) return newPos < curPos ? 2 : 1;
    for (TParagraph* p = curPar->NextPar(); p; p = p->NextPar())
        if (p == newPar) return 1;
    return 2;
}

// The early returns for suspended checks, protected paragraphs and negative positions bypass
// OnCheckProtection.
TLXOProtectedMode TLXORTFEngineBasis::CheckProtection(TParagraph* par, int32_t posinpar,
                                                      bool checkClearSelection) {
    TLXOProtectedMode result;
    if (FProtectionCounter >= 1 || !par) return result;
    const TProtectProp& opts = ProtectedProp;
    if (opts.Contains(P::ppParProtected) && ParIsProtected(par)) return FullSet();
    if (posinpar < 0) return result;

    if (opts.Contains(P::ppProtected) || opts.Contains(P::ppHidden)) {
        if (CharIsProtected(this, par, posinpar)) {
            result += CharSet();
            // Inserting is banned only between two protected characters, so text can still be
            // typed in front of a protected run. At position 0 the neighbour is the last character
            // of the previous paragraph, and a new paragraph remains allowed there.
            if (posinpar > 0 && posinpar < par->Count()) {
                if (CharIsProtected(this, par, posinpar - 1))
                    result += {M::lxoNoInsertPar, M::lxoNoInsertChar};
            } else if (posinpar == 0) {
                TParagraph* prev = par->PrevPar();
                if (prev && prev->Count() > 0 && CharIsProtected(this, prev, prev->Count() - 1))
                    result.Include(M::lxoNoInsertChar);
            }
        }
    }

    // Set once a pair rule has settled the place; the later object tests are then skipped.
    bool decided = false;
    const platform::TSet<TLXOTextObjType, 16> mergeFields{TLXOTextObjType::lxoobjMergeField};
    TLXOTextObj* atPos = posinpar < par->Count() ? par->ObjectAt(posinpar) : nullptr;
    auto closesPair = [&](TLXOTextObj* opening) {
        return atPos && opening && atPos->HasMode(TLXOTextObjMode::lxomClosing) &&
               opening->FindClosing() == atPos;
    };
    if (opts.Contains(P::ppAllExceptForEditFields) ||
        opts.Contains(P::ppNoNewParagraphsInEditFields)) {
        TLXOTextObj* field = FindOpenPair(par, posinpar, mergeFields);
        if (opts.Contains(P::ppAllExceptForEditFields)) {
            decided = true;
            if (!field || !field->HasMode(TLXOTextObjMode::lxomEditable))
                result += FullSet();
            else if (closesPair(field))
                result += {M::lxoNoOverwrite, M::lxoNoDeletePar, M::lxoNoDeleteChar};
        }
        if (opts.Contains(P::ppNoNewParagraphsInEditFields) && field) {
            decided = true;
            result += {M::lxoNoInsertPar, M::lxoNoDeletePar};
        }
    } else if (opts.Contains(P::ppIsMergedText)) {
        if (TLXOTextObj* field = FindOpenPair(par, posinpar, mergeFields)) {
            decided = true;
            result += FullSet();
            if (closesPair(field) && !opts.Contains(P::ppIsInsertpoint))
                result -= {M::lxoNoDeletePar, M::lxoNoDeleteChar};
        }
    }
    if (!decided && opts.Contains(P::ppProtectionTextObjects)) {
        const platform::TSet<TLXOTextObjType, 16> kinds{
            TLXOTextObjType::lxoobjCustom,    TLXOTextObjType::lxoobjHyperlink,
            TLXOTextObjType::lxoobjBookmark,  TLXOTextObjType::lxoobjTextProtection,
            TLXOTextObjType::lxoobjSPANStyle, TLXOTextObjType::lxoobjCode};
        TLXOTextObj* pair = FindOpenPair(par, posinpar, kinds);
        if (pair && pair->HasMode(TLXOTextObjMode::lxomProtected)) {
            decided = true;
            result += FullSet();
        }
    }
    if (!decided && atPos) {
        bool protectedObj = false;
        switch (atPos->Type) {
            case TLXOTextObjType::lxoobjMergeField:
                protectedObj = opts.Contains(P::ppIsInsertpoint);
                break;
            case TLXOTextObjType::lxoobjBookmark:
                protectedObj = opts.Contains(P::ppIsBookmark);
                break;
            case TLXOTextObjType::lxoobjHyperlink:
                protectedObj = opts.Contains(P::ppIsHyperlink);
                break;
            case TLXOTextObjType::lxoobjTextObject:
                // With ppIsTextObjectCustom set, ppIsTextObject is not consulted: "PAGE" stays
                // editable, while a name outside the list is protected.
                protectedObj = opts.Contains(P::ppIsTextObjectCustom)
                                   ? !IsComputedTextObject(atPos->Name)
                                   : opts.Contains(P::ppIsTextObject);
                break;
            case TLXOTextObjType::lxoobjImage:
                protectedObj = opts.Contains(P::ppIsImageObject);
                break;
            default:
                break;
        }
        if (atPos->HasMode(TLXOTextObjMode::lxomProtected) &&
            opts.Contains(P::ppProtectionTextObjects))
            protectedObj = true;
        if (protectedObj) result += CharSet();
    }
    // The size test is needed because the metrics may hold fewer entries than the paragraph has
    // characters.
    if (opts.Contains(P::ppIsInvisible) && posinpar < par->Count() &&
        static_cast<size_t>(posinpar) < par->Metrics().size() &&
        par->Metrics()[static_cast<size_t>(posinpar)].Width == 0)
        result += CharSet();
    // Lifts the insert bans whichever stage added them; the bans on overwriting and deleting
    // remain.
    if (opts.Contains(P::ppAllowEditAtTextEnd) && !result.Empty() && par->IsLastInBlock() &&
        !par->HasChildren() && posinpar >= par->Count())
        result -= {M::lxoNoInsertPar, M::lxoNoInsertChar};
    // Must follow the end-of-text step: in an empty last paragraph position 0 is also the end, so
    // with both options on, the character ban lifted above is put back here.
    if (opts.Contains(P::ppNoEditBeforeProtection) && posinpar == 0 &&
        result.Contains(M::lxoNoOverwrite))
        result.Include(M::lxoNoInsertChar);
    // Without ppCheckAllText the handler is not asked about places that are still free, so it
    // cannot add bans there.
    if ((opts.Contains(P::ppCheckAllText) || !result.Empty()) && OnCheckProtection)
        OnCheckProtection(this, par, posinpar, result, checkClearSelection);
    return result;
}

// Par itself is not tested. OnlySelected filters the children only; every child of a selected
// child is examined.
bool TLXORTFEngineBasis::ContainsProtection(TParagraph* par, bool OnlySelected) {
    if (!par || FProtectionCounter >= 1) return false;
    auto holds = [this](TParagraph* p) {
        if (CheckProtection(p, 0, false).Contains(M::lxoNoDeletePar)) return true;
        // The end position is included, since it can lie inside a protected pair that is still
        // open there.
        for (int32_t i = 0; i <= p->Count(); ++i)
            if (CheckProtection(p, i, false).Contains(M::lxoNoDeleteChar)) return true;
        return false;
    };
    for (TParagraph* c = par->FirstChild(); c; c = c->Next()) {
        if (OnlySelected && !c->State().Has(kParSelected)) continue;
        if (holds(c)) return true;
        for (TParagraph* g = c->FirstChild(); g; g = g->Next())
            if (holds(g)) return true;
    }
    return false;
}

}  // namespace richtext
