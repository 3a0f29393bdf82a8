// The compact dump by which the formats' tests compare paragraph trees:
// "(type [states] [attributes] text children)", objects as "@" and their
// type.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "richtext/model/paragraph.h"
#include "richtext/model/textblock.h"
#include "richtext/model/textobj.h"

namespace richtext::formats_dump {

// The paragraph and its children. States: the state bits to show (as
// "s<bit>"); Attrs: the paragraph's attribute text in brackets after them.
inline void Tree(const TParagraph* p, std::string& out, bool attrs = false,
                 std::initializer_list<int32_t> states = {0, 10, 16, 26}) {
    out += "(" + std::to_string(p->ParType());
    for (int32_t bit : states)
        if (p->HasState(bit)) out += " s" + std::to_string(bit);
    if (attrs && !p->Attrs().empty())
        out += " [" + p->WriteAttrString(false, true, true, false, true) + "]";
    out += " ";
    for (int32_t i = 0; i < p->Count(); ++i) {
        if (TLXOTextObj* obj = p->ObjectAt(i)) {
            out += "@" + std::to_string(static_cast<int>(obj->Type));
            continue;
        }
        const char16_t c = p->Text()[i];
        out += c < 128 && c >= 32 ? std::string(1, static_cast<char>(c)) : "#" + std::to_string(c);
    }
    for (const TParagraph* c = p->FirstChild(); c; c = c->Next()) Tree(c, out, attrs, states);
    out += ")";
}

// Every top-level paragraph of a block in turn.
inline std::string BlockTree(const TLXORTFDataBlock* block, bool attrs = false,
                             std::initializer_list<int32_t> states = {0, 10, 16, 26}) {
    std::string out;
    for (const TParagraph* p = block ? block->FirstPar : nullptr; p; p = p->Next())
        Tree(p, out, attrs, states);
    return out;
}

}  // namespace richtext::formats_dump
