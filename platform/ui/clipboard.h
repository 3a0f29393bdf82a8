// The clipboard: formats by number, several set at once, their availability
// and their bytes. Standard formats: 8-bit text (CF_TEXT, in the system code
// page), 16-bit text (CF_UNICODETEXT) and images (CF_BITMAP). Names
// registered with RegisterClipboardFormat get numbers of their own; "HTML
// Format" and "Rich Text Format" are HTML and RTF as other programs know
// them, any other name is a format of our own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system/object.h"

namespace platform {

class TBitmap;

constexpr uint32_t CF_TEXT = 1;
constexpr uint32_t CF_BITMAP = 2;
constexpr uint32_t CF_UNICODETEXT = 13;

// A clipboard that cannot be read as asked: a format that is not (or no
// longer) there.
class EClipboardException : public Exception {
  public:
    using Exception::Exception;
};

// The number of a format name: the same for the same name (ignoring case)
// throughout the process, from 0xC000 on.
uint32_t RegisterClipboardFormat(const std::string& name);
// The name a number was registered with; empty for others.
std::string ClipboardFormatName(uint32_t format);

// The clipboard of the installed user interface. Between Open and Close the
// formats set are collected and put on the clipboard together at Close;
// outside, each set replaces the clipboard's content. Reads see what the
// clipboard holds now, ours or another program's. Not thread-safe.
class TClipboard {
  public:
    virtual ~TClipboard() = default;
    // Opens (nested opens are counted; the last Close puts the collected
    // formats on the clipboard).
    virtual void Open() = 0;
    virtual void Close() = 0;
    // Empties the clipboard (while open: drops what was collected and
    // empties it at Close).
    virtual void Clear() = 0;
    virtual bool HasFormat(uint32_t format) = 0;
    // A format's bytes: 8-bit text in the system code page and 16-bit text
    // (little-endian) each with a terminating zero; HTML, RTF and our own
    // formats as they are. Raises EClipboardException "Clipboard format
    // %d is not available" when the format is not there (also when it went
    // away after HasFormat), and for CF_BITMAP (read it with GetBitmap).
    virtual std::vector<uint8_t> GetAsBlock(uint32_t format) = 0;
    // Sets a format's bytes (text up to a first zero byte or character).
    virtual void SetAsBlock(uint32_t format, const std::vector<uint8_t>& data) = 0;
    // The image on the clipboard into Bitmap; raises EClipboardException
    // when there is none.
    virtual void GetBitmap(TBitmap& bitmap) = 0;
    virtual void SetBitmap(const TBitmap& bitmap) = 0;
};

// The installed backend's clipboard.
TClipboard& Clipboard();
// The clipboard's 16-bit text (empty when it holds none), and text put on
// it in place of what it held.
std::u16string ClipboardText();
void SetClipboardText(const std::u16string& text);

}  // namespace platform
