// The localisation contract of the rich-text engine: the language object's
// interface, the process-wide holders and switches through which dialogs
// and the engine reach it, and the procedure that replaces the engine's
// message texts, page-property names and default unit by its texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {
class TForm;
class TStrings;
}  // namespace platform

namespace richtext {

// A language object: the texts of dialogs and messages by key. The keys:
// "LRXDlg/" + a dialog form's key, "LXOAction/" + an action style's name,
// "LXOString/" + a message's name, "LXOString/HFK/" and "LXOString/HFR/" +
// a page-property kind's or range's name. Where the texts are kept is the
// object's own affair. Shared (reference counted) by its holders.
class ILettrixCustomLanguage {
  public:
    static constexpr const char* kIID = "{5A0C8E31-6F42-4B7D-9E1A-3C2D7B8F4E60}";
    virtual ~ILettrixCustomLanguage() = default;
    // Writes the form's texts (captions, hints, item lists as flagged)
    // under Key.
    virtual void SaveForm(const std::string& Key, platform::TForm* Form, bool Captions, bool Hints,
                          bool Items) = 0;
    // Reads the texts stored under Key into the form.
    virtual void LoadForm(const std::string& Key, platform::TForm* Form, bool Captions, bool Hints,
                          bool Items) = 0;
    // Fills List with the Name=Value lines stored under Key; false when
    // there are none.
    virtual bool GetStrings(const std::string& Key, platform::TStrings& List, int32_t Reserved) = 0;
    // The text stored under Key; false (Text unchanged) when there is none.
    virtual bool GetString(const std::string& Key, std::string& Text, int32_t Reserved) = 0;
};

// A process-wide holder of a language object.
struct TLXOLanguageHolder {
    std::shared_ptr<ILettrixCustomLanguage> Language;
};

// The holder every localisation reads; empty until the environment's
// LettrixCustomLanguage (or the application) fills it.
TLXOLanguageHolder& LXOLanguage();
// The optional second holder, tried first when a dialog form loads its
// texts; empty unless the application fills it.
TLXOLanguageHolder& LXOFormLanguage();
// Whether dialog forms load their texts when created, and save them when
// destroyed. Both off at start.
bool& LocalizeFormsOnCreate();
bool& SaveLocalizationOnDestroy();

// Fills the process-wide holder with Language (nullptr empties it) and runs
// every registered language procedure in slot order.
void SetLXOLanguage(std::shared_ptr<ILettrixCustomLanguage> Language);

// The engine's message procedure: with a language object in the holder,
// replaces every message that "LXOString/" + its name has a text for, the
// kinds' and ranges' display names ("LXOString/HFK/", "LXOString/HFR/" +
// the member name), then takes the default unit from the message
// meDefaultUnit_INCH_or_CM ("INCH" or "CM", ignoring case; any other text
// leaves it). Does nothing without a language object.
void LocalizeLXOStrings();

// The member names by which messages, kinds and ranges are keyed
// ("meUnitInch", "lxoIsBody", "lxoraOnAllPages"); "" outside the
// enumerations.
const char* LXOStringName(int32_t Index);
const char* PagePropertyKindMemberName(int32_t Index);
const char* PagePropertyRangeMemberName(int32_t Index);

}  // namespace richtext
