// Start-up and shut-down of the rich-text model and its process-wide values.
#include "richtext/model/startup.h"

#include <array>
#include <chrono>
#include <clocale>
#include <random>
#include <utility>

#include "platform/system/graphtypes.h"
#include "richtext/layout/environment.h"
#include "richtext/model/helpers.h"
#include "richtext/model/mailmerge.h"
#include "richtext/model/object.h"
#include "richtext/model/textblock.h"

namespace richtext {

namespace {

// Keeps the process-wide values of the model in one object and fills or empties them as the
// start-up count leaves or returns to zero. The accessors read that object through Unit, so before
// start-up they give the defaults set here. The lookup tables, the security set and the download
// switch live in function statics of their own. RC4Crypt takes its key from the same object, so
// its result depends on the current start-up period.
struct ModelUnit {
    int32_t StartupCount = 0;
    TLettrixBasicEnviroment* Enviroment = nullptr;
    const platform::TCollectionItemClass* DefaultBlockClass = nullptr;
    TLXOEntityLookup EntityLookup = nullptr;
    int32_t ScreenResolution = 96;
    char DecimalSeparator = '.';
    std::string ClipboardKey;
};

// Made on first use, so other static initialisers can call the accessors without depending on the
// order of initialisation.
ModelUnit& Unit() {
    static ModelUnit unit;
    return unit;
}

// Signed entries let -1 mean "not in the alphabet" beside the valid value 0. 'A' gives 0, 'a' 26,
// '0' 52 and '/' 63, while '=' stays at -1.
const std::array<int16_t, 256>& Base64Table() {
    static const std::array<int16_t, 256> kTable = [] {
        std::array<int16_t, 256> t;
        t.fill(-1);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int16_t i = 0; i < 64; ++i) t[static_cast<uint8_t>(alphabet[i])] = i;
        return t;
    }();
    return kTable;
}

// Codes 0 to 64 delimit except the digits, so control characters, blanks and '@' do, and 'A' (65)
// is the first letter left out. The last list holds 8-bit codes, among them the insert-point
// characters 171 and 187.
const std::array<bool, 256>& DelimiterTable() {
    static const std::array<bool, 256> kTable = [] {
        std::array<bool, 256> t{};
        for (int c = 0; c < 65; ++c) t[c] = !(c >= '0' && c <= '9');
        for (uint8_t c : {'[', '\\', ']', '_', '{', '}', '~'}) t[c] = true;
        for (int c : {128, 130, 132, 133, 139, 145, 146, 147, 148, 155, 160, 171, 187}) t[c] = true;
        return t;
    }();
    return kTable;
}

}  // namespace

std::mutex& ModelUnitLock() {
    static std::mutex lock;
    return lock;
}

void StartupRichTextModel() {
    ModelUnit& unit = Unit();
    if (unit.StartupCount++ > 0) return;
    unit.EntityLookup = &HTMLEntityToChar;
    // The mutex is not recursive, so nothing called from here to the end of the function may take
    // it.
    std::lock_guard<std::mutex> hold(ModelUnitLock());
    const std::lconv* lc = std::localeconv();
    // Takes the first byte of the C locale's separator as it is now; a later setlocale call does
    // not change the stored value.
    unit.DecimalSeparator =
        (lc && lc->decimal_point && *lc->decimal_point) ? *lc->decimal_point : '.';
    unit.ScreenResolution = platform::ScreenPixelsPerInch();
    unit.DefaultBlockClass = &TLXORTFDataBlock::BlockClass();
    unit.Enviroment = new TLettrixBasicEnviroment(nullptr);
    // Paired with UnregisterObjectClasses in the shut-down, which must name the same class.
    unit.Enviroment->RegisterObjectClasses({&TLXOTempSaveTextObjHelper::Class()});
    SetFieldCommandHook(&ApplyFieldCommands);
    // The constant tables are built now rather than on first use.
    Base64Table();
    DelimiterTable();
    LXONumberFormat();
    CharsetToCodePage(0);
    // The clipboard key: 20 characters of codes 65..96 from a clock-seeded
    // generator, new in every process.
    std::mt19937 random(
        static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count() ^
                              std::chrono::system_clock::now().time_since_epoch().count()));
    std::uniform_int_distribution<int> draw(0, 31);
    unit.ClipboardKey.clear();
    for (int i = 0; i < 20; ++i) unit.ClipboardKey += static_cast<char>(65 + draw(random));
}

// A surplus call returns before the decrement, so the count cannot fall below 0. After two starts
// the first call goes from 2 to 1 and returns, the second reaches 0 and cleans up. The block
// class, resolution and decimal separator keep their values.
void ShutdownRichTextModel() {
    ModelUnit& unit = Unit();
    if (unit.StartupCount <= 0 || --unit.StartupCount > 0) return;
    SetFieldCommandHook(nullptr);
    // Overwritten first, because clear alone may leave the characters in the string's buffer.
    unit.ClipboardKey.assign(unit.ClipboardKey.size(), '\0');
    unit.ClipboardKey.clear();
    // The editor's shut-down may have freed the global environment already.
    if (unit.Enviroment)
        unit.Enviroment->UnregisterObjectClasses({&TLXOTempSaveTextObjHelper::Class()});
    // The exchange empties the pointer before the destructor runs, so GlobalEnviroment gives
    // nullptr during the destruction.
    delete std::exchange(unit.Enviroment, nullptr);
    ForgetRefusedObjectNames();
    unit.EntityLookup = nullptr;
    GlobalSecurityModes().Clear();
    ForbidDownloads() = false;
}

const platform::TCollectionItemClass* DefaultBlockClass() {
    return Unit().DefaultBlockClass;
}

bool RichTextModelStarted() {
    return Unit().StartupCount > 0;
}

TLettrixBasicEnviroment* GlobalEnviroment() {
    return Unit().Enviroment;
}

// Takes ownership. The equality test keeps the current environment from being freed while it stays
// in use.
void SetGlobalEnviroment(TLettrixBasicEnviroment* enviroment) {
    ModelUnit& unit = Unit();
    if (unit.Enviroment == enviroment) return;
    delete std::exchange(unit.Enviroment, enviroment);
}

TLXOEntityLookup EntityLookupHook() {
    return Unit().EntityLookup;
}

int32_t ScreenResolution() {
    return Unit().ScreenResolution;
}

int32_t& DefaultAnsiCodePage() {
    static int32_t codePage = 1252;
    return codePage;
}

char SystemDecimalSeparator() {
    return Unit().DecimalSeparator;
}

const TLXONumberFormat& LXONumberFormat() {
    static const TLXONumberFormat format;
    return format;
}

bool IsBase64Char(uint8_t c) {
    return Base64Table()[c] >= 0;
}

// Gives 0 both for 'A' and for codes outside the alphabet; only IsBase64Char tells them apart.
uint8_t Base64Value(uint8_t c) {
    return Base64Table()[c] >= 0 ? static_cast<uint8_t>(Base64Table()[c]) : 0;
}

bool IsWordDelimiterCode(uint8_t c) {
    return DelimiterTable()[c];
}

TLXOSecurityModes& GlobalSecurityModes() {
    static TLXOSecurityModes modes;
    return modes;
}

bool& ForbidDownloads() {
    static bool forbid = false;
    return forbid;
}

// The two sets are never merged. An editor set with only lxoSecDontAllowCopy and an empty
// process-wide set answers false for that mode, since the editor set counts only with
// lxoSecDontUseGlobalSettings.
bool HasSecurityMode(const TLXOSecurityModes& editorModes, TLXOSecurityMode mode) {
    if (static_cast<int>(mode) > 7) return false;
    if (editorModes.Contains(TLXOSecurityMode::lxoSecDontUseGlobalSettings))
        return editorModes.Contains(mode);
    return GlobalSecurityModes().Contains(mode);
}

const std::string& ClipboardKey() {
    return Unit().ClipboardKey;
}

// The same call encrypts and decrypts, as it XORs with a key stream. The state is rebuilt on each
// call, so data must be decrypted in the same pieces in which it was encrypted.
bool RC4Crypt(uint8_t* buffer, int32_t length) {
    if (length <= 0) return false;
    const std::string& key = Unit().ClipboardKey;
    std::array<uint8_t, 256> state;
    for (int i = 0; i < 256; ++i) state[i] = static_cast<uint8_t>(i);
    // The key length is the divisor below, so an empty key must skip the mixing. A 20-character
    // key repeats: step 20 uses character 0 again.
    if (!key.empty()) {
        uint8_t j = 0;
        for (int i = 0; i < 256; ++i) {
            j = static_cast<uint8_t>(
                j + state[i] + static_cast<uint8_t>(key[static_cast<size_t>(i) % key.size()]));
            std::swap(state[i], state[j]);
        }
    }
    uint8_t i = 0, j = 0;
    for (int32_t k = 0; k < length; ++k) {
        // The casts to uint8_t give the arithmetic modulo 256 that keeps the indexes inside the
        // table.
        i = static_cast<uint8_t>(i + 1);
        j = static_cast<uint8_t>(j + state[i]);
        std::swap(state[i], state[j]);
        buffer[k] ^= state[static_cast<uint8_t>(state[i] + state[j])];
    }
    return true;
}

}  // namespace richtext
