// Layers, edit levels, quoting and the book filter of the help database.
#include "help/helpdatabase.h"

#include "platform/system/sysutils.h"

namespace help {

// Turns layer numbers, edit levels and book lists into the codes, permissions and SQL text used
// with the help database. Results depend only on the arguments and constants, with no stored
// state. LayerOfCode reverses LayerCode by calling it for each layer, and BookFilter passes each
// book code through Trim and QuotedStr before it enters the statement.
std::string LayerCode(int32_t Layer, const std::string& User) {
    switch (Layer) {
        case LAYER_DEVELOPER:
            return DEVELOPER_LAYER_CODE;
        case LAYER_COMPANY:
            return COMPANY_LAYER_CODE;
        case LAYER_PERSONAL:
            return User;
        default:
            return std::string();
    }
}

std::string LayerCaption(int32_t Layer) {
    switch (Layer) {
        case LAYER_DEVELOPER:
            return "Developer";
        case LAYER_COMPANY:
            return "Company";
        case LAYER_PERSONAL:
            return "Personal";
        default:
            return std::string();
    }
}

int32_t LayerOfCode(const std::string& Code, const std::string& User) {
    // The shared layers are tried first, so a user id of "!" or "&" resolves to that shared layer,
    // not to the personal one.
    for (int32_t Layer = LAYER_DEVELOPER; Layer <= LAYER_PERSONAL; ++Layer)
        if (platform::SameText(Code, LayerCode(Layer, User))) return Layer;
    return 0;
}

bool MayEditLayer(int32_t EditLevel, int32_t Layer) {
    // Level 1 below accepts without looking at the layer, so numbers outside 1 to 3 have to be
    // refused first.
    if (Layer < LAYER_DEVELOPER || Layer > LAYER_PERSONAL) return false;
    switch (EditLevel) {
        case EDIT_LEVEL_DEVELOPER:
            return true;
        case EDIT_LEVEL_COMPANY:
            return Layer != LAYER_DEVELOPER;
        case EDIT_LEVEL_PERSONAL:
            return Layer == LAYER_PERSONAL;
        default:
            return false;
    }
}

bool CreatesMissingEntries(int32_t EditLevel) {
    return EditLevel == EDIT_LEVEL_COMPANY;
}

bool AsksForDeveloperEntry(int32_t EditLevel) {
    return EditLevel == EDIT_LEVEL_DEVELOPER;
}

bool DeveloperEntriesFixed(int32_t EditLevel) {
    return EditLevel != EDIT_LEVEL_DEVELOPER;
}

int32_t MergeLimit(int32_t EditLevel) {
    return EditLevel == EDIT_LEVEL_DEVELOPER ? 0 : 100;
}

// O'Brien becomes 'O''Brien'; a single inner quote would end the SQL literal early.
std::string QuotedStr(const std::string& Value) {
    std::string Result = "'";
    for (char C : Value) {
        Result += C;
        if (C == '\'') Result += '\'';
    }
    return Result + "'";
}

// For "guide, p1" the result is " WHERE (NOT _Developer) OR _Book = 'guide' OR _Book = 'p1'". The
// OR terms have no parentheses around them, so a condition appended with AND would bind to the
// last term alone.
std::string BookFilter(const std::string& ShowBooks) {
    std::string Filter = " WHERE (NOT _Developer)";
    if (ShowBooks.empty()) return Filter;
    if (ShowBooks.find(',') == std::string::npos)
        return Filter + " OR _Book = " + QuotedStr(platform::Trim(ShowBooks));
    Filter += " OR ";
    size_t Start = 0;
    for (;;) {
        const size_t Comma = ShowBooks.find(',', Start);
        const std::string Code =
            ShowBooks.substr(Start, Comma == std::string::npos ? std::string::npos : Comma - Start);
        // The first code's " OR " was added before the loop, when Start is still 0.
        if (Start > 0) Filter += " OR ";
        Filter += "_Book = " + QuotedStr(platform::Trim(Code));
        if (Comma == std::string::npos) break;
        Start = Comma + 1;
    }
    return Filter;
}

}  // namespace help
