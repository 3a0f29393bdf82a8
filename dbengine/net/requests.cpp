#include "dbengine/net/requests.h"

#include "dbengine/foundation/cursor.h"
#include "dbengine/foundation/exceptions.h"

namespace dbengine {

namespace {

// One login text: its length prefix must lie between 0 and the limit and its
// bytes must be there.
bool ReadLoginText(TBVXMemoryStream& Stream, std::string& Text) {
    if (Stream.Remaining() < 4) return false;
    const int32_t length = Stream.ReadInteger();
    if (length < 0 || length > BVX_LOGIN_TEXT_LIMIT || length > Stream.Remaining()) return false;
    Stream.ReadFixedString(Text, length);
    return true;
}

}  // namespace

void TBVXOpenTableCall::AttachCursorLists(TBVXCursor& Cursor) {
    Columns = Cursor.Columns.get();
    CursorColumns = Cursor.CursorColumns.get();
    Indexes = Cursor.Indexes.get();
}

TBVXLoginTexts ReadLoginTexts(TBVXMemoryStream& Stream) {
    TBVXLoginTexts texts;
    texts.Valid = ReadLoginText(Stream, texts.UserName) && ReadLoginText(Stream, texts.Password);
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
    TBVXFieldReader f(Stream, PeerVersion, Reply.Code);
    Reply.Reply(f);
}

void RaiseFailureReply(const TBVXFailureReply& Reply) {
    throw EBVXException(Reply.Code, Reply.Message, Reply.Line, Reply.Column);
}

}  // namespace dbengine
