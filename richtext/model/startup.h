// Start-up and shut-down of the rich-text model and its process-wide
// values: the global environment, screen resolution, decoding tables, word
// delimiters, version, security defaults and the clipboard key.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "platform/system/classes.h"
#include "platform/system/set.h"

namespace richtext {

class TLettrixBasicEnviroment;

// Counted: the first call starts the model, later calls only count; the
// shut-down call that brings the count back to 0 shuts it down. Called on
// the main thread before and after all forms.
void StartupRichTextModel();
void ShutdownRichTextModel();
bool RichTextModelStarted();

// The unit lock: serialises the creation of embedded objects by class name;
// never taken again inside that creation.
std::mutex& ModelUnitLock();

// The class the documents make their blocks with (TLXORTFDataBlock from
// start-up on; nullptr before).
const platform::TCollectionItemClass* DefaultBlockClass();

// The current global environment (nullptr outside start-up .. shut-down).
TLettrixBasicEnviroment* GlobalEnviroment();
// Replaces the global environment (the editor's start-up); the caller
// assigns the old one to the new one first; the old one is freed.
void SetGlobalEnviroment(TLettrixBasicEnviroment* enviroment);

// The entity look-up hook the HTML tag parser calls.
using TLXOEntityLookup = int32_t (*)(const std::string& name);
TLXOEntityLookup EntityLookupHook();

// Vertical pixels per inch of the screen (96 until start-up).
int32_t ScreenResolution();
// The engine's default ANSI code page (1252, the system's; the editor's
// start-up sets it again from the system).
int32_t& DefaultAnsiCodePage();
// The system's decimal separator at start-up.
char SystemDecimalSeparator();

// The model's own number format: "." and no thousands separator.
struct TLXONumberFormat {
    char DecimalSeparator = '.';
    char ThousandSeparator = 0;
};
const TLXONumberFormat& LXONumberFormat();

// Bullet defaults of the default numbering styles.
constexpr int32_t kBulletChar = 108;
constexpr const char* kBulletFont = "Wingdings";
constexpr int32_t kNumberingIndent = 360;

// The base64 alphabet (RFC 4648): whether a code is in it and its value.
bool IsBase64Char(uint8_t c);
uint8_t Base64Value(uint8_t c);

// The 256 word-delimiter flags and the insert-point characters.
bool IsWordDelimiterCode(uint8_t c);
constexpr uint8_t kInsertPointOpen = 171;
constexpr uint8_t kInsertPointClose = 187;

constexpr const char* kLettrixVersion = "6.16";
constexpr int32_t kLettrixVersionNumber = 61601;

enum class TLXOSecurityMode : uint8_t {
    lxoSecDontUseGlobalSettings = 0,
    lxoSecDontAllowPaste = 1,
    lxoSecDontAllowCopy = 2,
    lxoSecOnlyInternalClipboard = 3,
    lxoSecNoSaveDialog = 4,
    lxoSecNoLoadDialog = 5,
    lxoSecNoPrintDialog = 6,
};
using TLXOSecurityModes = platform::TSet<TLXOSecurityMode, 8>;

// The process-wide security set (empty unless the application fills it) and
// the switch that forbids downloads.
TLXOSecurityModes& GlobalSecurityModes();
bool& ForbidDownloads();
// With lxoSecDontUseGlobalSettings in EditorModes: whether EditorModes holds
// Mode; otherwise whether the process-wide set does. Modes above 7: false.
bool HasSecurityMode(const TLXOSecurityModes& editorModes, TLXOSecurityMode mode);

// The clipboard key of this process: 20 characters "A".."`" (empty outside
// start-up .. shut-down).
const std::string& ClipboardKey();
// RC4 with the clipboard key, in place; false (and nothing changed) for a
// length of 0 or less.
bool RC4Crypt(uint8_t* buffer, int32_t length);

}  // namespace richtext
