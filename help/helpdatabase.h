// The help database's rules that every help window follows: the layers of a
// page and their codes, what each edit level may do, the book filter built
// from the books a host shows, and how values are written into statements.
#pragma once

#include <cstdint>
#include <string>

namespace help {

// The layers of a page, numbered as the viewer's layer buttons are tagged.
constexpr int32_t LAYER_DEVELOPER = 1;
constexpr int32_t LAYER_COMPANY = 2;
constexpr int32_t LAYER_PERSONAL = 3;

// The `_fkUser` codes of the shared layers; a personal layer's code is the
// user id.
constexpr const char* DEVELOPER_LAYER_CODE = "!";
constexpr const char* COMPANY_LAYER_CODE = "&";

// The text of every page made by an automatic entry begins with the native
// page format's header.
constexpr const char* PAGE_FORMAT_HEADER = "<!Lettrix_Format V=610/>";

// The `_fkUser` code of Layer: "!", "&" or User; empty for a number that is
// not a layer.
std::string LayerCode(int32_t Layer, const std::string& User);
// The caption of Layer's button ("Developer", "Company", "Personal"); empty
// for a number that is not a layer.
std::string LayerCaption(int32_t Layer);
// The layer whose code Code is for User, compared without regard to case
// (as the viewer locates a layer's row); 0 when it is none of the three.
int32_t LayerOfCode(const std::string& Code, const std::string& User);

// The edit levels of the help component: 1 developer, 2 company, 3
// personal; 0 and below read only; 4 and above no named level (every command
// through the actions menu, as at level 1, but none of level 1's questions
// or automatic entries).
constexpr int32_t EDIT_LEVEL_DEVELOPER = 1;
constexpr int32_t EDIT_LEVEL_COMPANY = 2;
constexpr int32_t EDIT_LEVEL_PERSONAL = 3;

// Whether a user at EditLevel may edit Layer: all three at level 1, company
// and personal at level 2, personal at level 3, none at any other level.
bool MayEditLayer(int32_t EditLevel, int32_t Layer);
// Missing context entries are offered for creation on look-up (level 2).
bool CreatesMissingEntries(int32_t EditLevel);
// A new entry asks whether it is a developer entry (level 1).
bool AsksForDeveloperEntry(int32_t EditLevel);
// Developer entries are fixed in the organise dialog (every level but 1).
bool DeveloperEntriesFixed(int32_t EditLevel);
// The most word-search results a merge takes: 0 (no limit) at level 1, else
// 100.
int32_t MergeLimit(int32_t EditLevel);

// The longest title an entry holds (`_Title`).
constexpr int32_t MAX_TITLE_LENGTH = 50;

// Value in single quotes with each inner quote doubled.
std::string QuotedStr(const std::string& Value);

// The book filter: " WHERE (NOT _Developer)", followed for each code of the
// comma-separated ShowBooks (trimmed) by " OR _Book = " and the quoted code.
// It shows every entry that is not a developer entry, and the developer
// entries of the books listed.
std::string BookFilter(const std::string& ShowBooks);

}  // namespace help
