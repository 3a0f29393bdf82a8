/*
 * Implements the non-template side of the protocol calls: reading a login within its limits,
 * building the reconnect proof, lending a cursor's lists to an open-table reply, and moving
 * failure replies between stream and exception. A failure reply is written and read through one
 * shared field list, then raised as an engine exception from the fields read.
 */
#include "dbengine/net/requests.h"

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/digest.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

// One login text: its length prefix must lie between 0 and the limit and its
// bytes must be there.
bool ReadLoginText(TBVXMemoryStream& Stream, std::string& Text) {
    if (Stream.Remaining() < 4) return false;
    const int32_t length = Stream.ReadInteger();
    // The prefix is already consumed, so Remaining counts text bytes only: a prefix of 10 with 9
    // bytes left is refused before any text is read.
    if (length < 0 || length > BVX_LOGIN_TEXT_LIMIT || length > Stream.Remaining()) return false;
    Stream.ReadFixedString(Text, length);
    return true;
}

// The block size of MD5, over which HMAC pads its key.
constexpr size_t kDigestBlock = 64;

std::string DigestOf(const std::string& Text) {
    TBVXDigest Digest;
    Digest.DigestText(Text);
    return std::string(Digest.Digest.begin(), Digest.Digest.end());
}

// Low byte first on any host, so both ends hash the same bytes: 258 appends 02 01 00 00.
void AppendInt32(std::string& To, int32_t Value) {
    const auto Bits = static_cast<uint32_t>(Value);
    for (int Shift = 0; Shift < 32; Shift += 8) To += static_cast<char>((Bits >> Shift) & 0xFF);
}

}  // namespace

std::string MakeReconnectProof(const TBVXDigest& Key, const std::string& Secret, int32_t SessionID,
                               int32_t Count) {
    std::string Inner(kDigestBlock, '\x36');
    std::string Outer(kDigestBlock, '\x5c');
    // Pad bytes past the key's end stay as they are, which equals XOR with a zero-padded key.
    for (size_t i = 0; i < Key.Digest.size() && i < kDigestBlock; ++i) {
        Inner[i] = static_cast<char>(static_cast<uint8_t>(Inner[i]) ^ Key.Digest[i]);
        Outer[i] = static_cast<char>(static_cast<uint8_t>(Outer[i]) ^ Key.Digest[i]);
    }
    std::string Message = Secret;
    AppendInt32(Message, SessionID);
    AppendInt32(Message, Count);
    return DigestOf(Outer + DigestOf(Inner + Message));
}

// The pointers are borrowed, so the cursor must outlive their use in Reply.
void TBVXOpenTableCall::AttachCursorLists(TBVXCursor& Cursor) {
    Columns = Cursor.Columns.get();
    CursorColumns = Cursor.CursorColumns.get();
    Indexes = Cursor.Indexes.get();
}

TBVXLoginTexts ReadLoginTexts(TBVXMemoryStream& Stream) {
    TBVXLoginTexts texts;
    texts.Valid = ReadLoginText(Stream, texts.UserName) && ReadLoginText(Stream, texts.Password);
    // A bad password can follow a good user name, so both are cleared.
    if (!texts.Valid) {
        texts.UserName.clear();
        texts.Password.clear();
    }
    return texts;
}

void WriteFailureReply(TBVXMemoryStream& Stream, TBVXFailureReply& Reply, int64_t PeerVersion) {
    TBVXFieldWriter f(Stream, PeerVersion);
    Reply.Reply(f);
}

void ReadFailureReply(TBVXMemoryStream& Stream, TBVXFailureReply& Reply, int64_t PeerVersion) {
    // Reply.Code is not in the payload; the caller sets it beforehand.
    TBVXFieldReader f(Stream, PeerVersion, Reply.Code);
    Reply.Reply(f);
}

void RaiseFailureReply(const TBVXFailureReply& Reply) {
    throw EBVXException(Reply.Code, Reply.Message, Reply.Line, Reply.Column);
}

}  // namespace dbengine
