// The request catalogue of the client/server protocol: for every request a
// remote session sends, the fields of its payload and of its successful reply,
// in order; the server's call-backs and the client's answers; the failure
// reply. The remote classes write requests and read replies with these, the
// server reads requests and writes replies with the same field lists.
//
// Each call type holds the request's and the reply's fields, its code, and
// two templates naming the fields in order: Request(f) and Reply(f), run over
// a TBVXFieldWriter to write or a TBVXFieldReader to read. Gated fields
// follow the peer's version (the other side's, from the handshake).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dbengine/foundation/funccodes.h"
#include "dbengine/net/commsstream.h"
#include "dbengine/net/requestfields.h"

namespace dbengine {

// ---- writing and reading one payload at the stream's position ----

template <class C>
void WriteRequest(TBVXMemoryStream& Stream, C& Call, int64_t PeerVersion) {
    TBVXFieldWriter f(Stream, PeerVersion);
    Call.Request(f);
}

template <class C>
void ReadRequest(TBVXMemoryStream& Stream, C& Call, int64_t PeerVersion) {
    TBVXFieldReader f(Stream, PeerVersion, C::Code);
    Call.Request(f);
}

template <class C>
void WriteReply(TBVXMemoryStream& Stream, C& Call, int64_t PeerVersion) {
    TBVXFieldWriter f(Stream, PeerVersion);
    Call.Reply(f);
}

template <class C>
void ReadReply(TBVXMemoryStream& Stream, C& Call, int64_t PeerVersion) {
    TBVXFieldReader f(Stream, PeerVersion, C::Code);
    Call.Reply(f);
}

// A call whose request and reply carry nothing (Ping and Logout get no reply
// at all).
template <int32_t ACode>
struct TBVXEmptyCall {
    static constexpr int32_t Code = ACode;
    template <class F>
    void Request(F&) {}
    template <class F>
    void Reply(F&) {}
};

// A call that sends one handle and gets an empty reply.
template <int32_t ACode>
struct TBVXHandleCall {
    static constexpr int32_t Code = ACode;
    int32_t Handle = 0;
    template <class F>
    void Request(F& f) {
        f.I32(Handle);
    }
    template <class F>
    void Reply(F&) {}
};

// A call that sends a handle and one text and gets an empty reply.
template <int32_t ACode>
struct TBVXHandleTextCall {
    static constexpr int32_t Code = ACode;
    int32_t Handle = 0;
    std::string Text;
    template <class F>
    void Request(F& f) {
        f.I32(Handle);
        f.Str(Text);
    }
    template <class F>
    void Reply(F&) {}
};

// A call that sends a handle and two texts and gets an empty reply.
template <int32_t ACode>
struct TBVXHandleTwoTextsCall {
    static constexpr int32_t Code = ACode;
    int32_t Handle = 0;
    std::string Text1;
    std::string Text2;
    template <class F>
    void Request(F& f) {
        f.I32(Handle);
        f.Str(Text1);
        f.Str(Text2);
    }
    template <class F>
    void Reply(F&) {}
};

// ---- session and connection ----

// 2 "Connect Session". The reply ends with the session's reconnect secret,
// which a reconnect sends back.
struct TBVXConnectSessionCall {
    static constexpr int32_t Code = fcConnectSession;
    int64_t ClientVersion = BVX_PROTOCOL_VERSION;
    int32_t ClientBuild = BVX_PROTOCOL_BUILD;
    std::string EditionTag;
    bool Encrypted = false;
    std::string ClientID;
    std::string SessionName;
    std::string SessionDescription;
    int32_t ClientThreadID = 0;
    bool KeepTablesOpen = false;
    uint8_t RecordLockProtocol = 0;
    int32_t RecordLockRetryCount = 15;
    int32_t RecordLockWaitTime = 100;
    bool RecordChangeDetection = false;
    bool ForceBufferFlush = false;
    uint32_t ProgressTimeInterval = 1000;
    int32_t SessionSetting = 3;
    // reply
    int64_t ServerVersion = BVX_PROTOCOL_VERSION;
    int32_t ServerBuild = BVX_PROTOCOL_BUILD;
    std::string ServerEditionTag;
    int32_t ServerSessionID = 0;
    std::string ReconnectSecret;

    // The peer version of the request is the client's own version field:
    // the server reads the session setting only from clients of 2.01 on.
    template <class F>
    void Request(F& f) {
        f.Dec(ClientVersion);
        f.I32(ClientBuild);
        f.Str(EditionTag);
        f.Bool(Encrypted);
        f.Str(ClientID);
        f.Str(SessionName);
        f.Str(SessionDescription);
        f.I32(ClientThreadID);
        f.Bool(KeepTablesOpen);
        f.Byte(RecordLockProtocol);
        f.I32(RecordLockRetryCount);
        f.I32(RecordLockWaitTime);
        f.Bool(RecordChangeDetection);
        f.Bool(ForceBufferFlush);
        f.U32(ProgressTimeInterval);
        if (ClientVersion >= BVX_PROTOCOL_2_01) f.I32(SessionSetting);
    }
    template <class F>
    void Reply(F& f) {
        f.Dec(ServerVersion);
        f.I32(ServerBuild);
        f.Str(ServerEditionTag);
        f.I32(ServerSessionID);
        f.Str(ReconnectSecret);
    }
};

// The proof a reconnect shows instead of the secret the connect reply gave:
// the keyed MD5 digest (HMAC-MD5, RFC 2104) of the secret, the session's ID
// and the reconnect's count, keyed with the 16-byte digest of the encryption
// password (Key). Whoever saw the connect reply and lacks the password cannot
// make it, and the server takes each count once, so a recorded reconnect
// cannot be sent again. 16 raw bytes.
std::string MakeReconnectProof(const TBVXDigest& Key, const std::string& Secret, int32_t SessionID,
                               int32_t Count);

// 5 "Reconnect Session": ends with the reconnect's count, higher than any
// count the server took for the session before, and its proof.
struct TBVXReconnectSessionCall {
    static constexpr int32_t Code = fcReconnectSession;
    int64_t ClientVersion = BVX_PROTOCOL_VERSION;
    int32_t ClientBuild = BVX_PROTOCOL_BUILD;
    std::string EditionTag;
    bool Encrypted = false;
    std::string ClientID;
    std::string SessionName;
    int32_t ClientThreadID = 0;
    int32_t ServerSessionID = 0;
    int32_t ReconnectCount = 0;
    std::string ReconnectProof;

    template <class F>
    void Request(F& f) {
        f.Dec(ClientVersion);
        f.I32(ClientBuild);
        f.Str(EditionTag);
        f.Bool(Encrypted);
        f.Str(ClientID);
        f.Str(SessionName);
        f.I32(ClientThreadID);
        f.I32(ServerSessionID);
        f.I32(ReconnectCount);
        f.Str(ReconnectProof);
    }
    template <class F>
    void Reply(F&) {}
};

// 3 "Login to Session".
struct TBVXLoginToSessionCall {
    static constexpr int32_t Code = fcLoginToSession;
    std::string UserName;
    std::string Password;
    template <class F>
    void Request(F& f) {
        f.Str(UserName);
        f.Str(Password);
    }
    template <class F>
    void Reply(F&) {}
};

// The longest user name or password the server takes from a login.
constexpr int32_t BVX_LOGIN_TEXT_LIMIT = 40;
// The server's reading of a login: each text only when its length prefix lies
// between 0 and 40; Valid false otherwise (the server then logs in with a new
// GUID's text, which fails). Never reads past the message.
struct TBVXLoginTexts {
    bool Valid = false;
    std::string UserName;
    std::string Password;
};
TBVXLoginTexts ReadLoginTexts(TBVXMemoryStream& Stream);

using TBVXLogoutFromSessionCall = TBVXEmptyCall<fcLogoutFromSession>;
using TBVXPingServerCall = TBVXEmptyCall<fcPingServer>;

// 33 "Open Database" and 38 "Open Store": a name and a flag, a handle back.
template <int32_t ACode>
struct TBVXOpenByNameCall {
    static constexpr int32_t Code = ACode;
    std::string Name;
    uint8_t Flag = 0;
    int32_t Handle = 0;  // reply
    template <class F>
    void Request(F& f) {
        f.Str(Name);
        f.Byte(Flag);
    }
    template <class F>
    void Reply(F& f) {
        f.I32(Handle);
    }
};
using TBVXOpenDatabaseCall = TBVXOpenByNameCall<fcOpenDatabase>;
using TBVXOpenStoreCall = TBVXOpenByNameCall<fcOpenStore>;
using TBVXCloseDatabaseCall = TBVXHandleCall<fcCloseDatabase>;
using TBVXCloseStoreCall = TBVXHandleCall<fcCloseStore>;

// 300, 301: a text back.
template <int32_t ACode>
struct TBVXServerTextCall {
    static constexpr int32_t Code = ACode;
    std::string Text;
    template <class F>
    void Request(F&) {}
    template <class F>
    void Reply(F& f) {
        f.Str(Text);
    }
};
using TBVXGetServerNameCall = TBVXServerTextCall<fcGetServerName>;
using TBVXGetServerDescriptionCall = TBVXServerTextCall<fcGetServerDescription>;

// 303, 304: a date-time back (days since 1899-12-30).
template <int32_t ACode>
struct TBVXServerDateTimeCall {
    static constexpr int32_t Code = ACode;
    double DateTime = 0;
    template <class F>
    void Request(F&) {}
    template <class F>
    void Reply(F& f) {
        f.Dbl(DateTime);
    }
};
using TBVXGetServerDateTimeCall = TBVXServerDateTimeCall<fcGetServerDateTime>;
using TBVXGetServerUTCDateTimeCall = TBVXServerDateTimeCall<fcGetServerUTCDateTime>;

// ---- database ----

// 40 "Start Transaction".
struct TBVXStartTransactionCall {
    static constexpr int32_t Code = fcStartTransaction;
    int32_t Database = 0;
    std::vector<std::string> Tables;
    int32_t Option = -1;  // the second argument, -1 when not given
    template <class F>
    void Request(F& f) {
        f.I32(Database);
        f.StrList(Tables);
        if (f.Reaches(BVX_PROTOCOL_2_03)) f.I32(Option);
    }
    template <class F>
    void Reply(F&) {}
};

// 41 "Commit Transaction".
struct TBVXCommitTransactionCall {
    static constexpr int32_t Code = fcCommitTransaction;
    int32_t Database = 0;
    bool Flag1 = false;
    bool Flag2 = false;
    template <class F>
    void Request(F& f) {
        f.I32(Database);
        f.Bool(Flag1);
        f.Bool(Flag2);
    }
    template <class F>
    void Reply(F&) {}
};

using TBVXRollbackTransactionCall = TBVXHandleCall<fcRollbackTransaction>;

// 123 "Open Table".
struct TBVXOpenTableCall {
    static constexpr int32_t Code = fcOpenTable;
    int32_t Database = 0;
    std::string SchemaName;
    std::string TableName;
    bool ReadOnly = false;
    bool Exclusive = false;
    // reply
    int32_t Cursor = 0;
    bool CursorReadOnly = false;
    TBVXConfigObjects* Columns = nullptr;
    TBVXConfigObjects* CursorColumns = nullptr;  // absent before 2.03
    TBVXConfigObjects* Indexes = nullptr;
    TBVXCursorState State;

    // Points the three lists at a cursor's own.
    void AttachCursorLists(TBVXCursor& Cursor);

    template <class F>
    void Request(F& f) {
        f.I32(Database);
        f.Str(SchemaName);
        f.Str(TableName);
        f.Bool(ReadOnly);
        f.Bool(Exclusive);
    }
    template <class F>
    void Reply(F& f) {
        f.I32(Cursor);
        if (f.Reaches(BVX_PROTOCOL_1_06)) f.Bool(CursorReadOnly);
        f.Objects(Columns, "columns");
        if (f.Reaches(BVX_PROTOCOL_2_03)) f.Objects(CursorColumns, "cursor columns");
        f.Objects(Indexes, "indexes");
        State.Fields(f);
    }
};

// 250, 260, 360: a text, a handle and the parameter list back.
template <int32_t ACode>
struct TBVXPrepareCall {
    static constexpr int32_t Code = ACode;
    int32_t Database = 0;
    std::string Text;  // SQL text, procedure name or script text
    int32_t Handle = 0;
    TBVXParamValues* Params = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Database);
        f.Str(Text);
    }
    template <class F>
    void Reply(F& f) {
        f.I32(Handle);
        f.Params(Params);
    }
};
using TBVXPrepareStatementCall = TBVXPrepareCall<fcPrepareStatement>;
using TBVXPrepareProcedureCall = TBVXPrepareCall<fcPrepareProcedure>;
using TBVXPrepareScriptCall = TBVXPrepareCall<fcPrepareScript>;

// ---- statements, procedures and scripts ----

// The three "want" flags: forward progress, status and log messages.
struct TBVXWantFlags {
    bool Progress = false;
    bool StatusMessages = false;
    bool LogMessages = false;
    template <class F>
    void Fields(F& f) {
        f.Bool(Progress);
        f.Bool(StatusMessages);
        f.Bool(LogMessages);
    }
};

// 251 "Execute Statement".
struct TBVXExecuteStatementCall {
    static constexpr int32_t Code = fcExecuteStatement;
    int32_t Statement = 0;
    bool RequestSensitive = false;
    bool Constrained = false;
    bool RequestFlag3 = false;
    int32_t Unused = 0;
    TBVXWantFlags Want;
    TBVXParamValues* Params = nullptr;
    // reply
    TBVXParamValues* OutParams = nullptr;  // from 1.06 on
    bool Sensitive = false;
    std::string Plan;
    int32_t RowsAffected = 0;
    int32_t ExecutionTime = 0;
    TBVXCursorOpen Result;

    template <class F>
    void Request(F& f) {
        f.I32(Statement);
        f.Bool(RequestSensitive);
        f.Bool(Constrained);
        f.Bool(RequestFlag3);
        f.I32(Unused);
        Want.Fields(f);
        f.Params(Params);
    }
    template <class F>
    void Reply(F& f) {
        if (f.Reaches(BVX_PROTOCOL_1_06)) f.OutParams(OutParams);
        f.Bool(Sensitive);
        f.Str(Plan);
        f.I32(RowsAffected);
        f.I32(ExecutionTime);
        Result.Fields(f);
    }
};

// 261 "Execute Procedure".
struct TBVXExecuteProcedureCall {
    static constexpr int32_t Code = fcExecuteProcedure;
    int32_t Procedure = 0;
    TBVXWantFlags Want;  // from 1.02 on
    TBVXParamValues* Params = nullptr;
    TBVXParamValues* OutParams = nullptr;
    int32_t ExecutionTime = 0;  // from 1.06 on
    TBVXCursorOpen Result;

    template <class F>
    void Request(F& f) {
        f.I32(Procedure);
        if (f.Reaches(BVX_PROTOCOL_1_02)) Want.Fields(f);
        f.Params(Params);
    }
    template <class F>
    void Reply(F& f) {
        f.OutParams(OutParams);
        if (f.Reaches(BVX_PROTOCOL_1_06)) f.I32(ExecutionTime);
        Result.Fields(f);
    }
};

// 361 "Execute Script".
struct TBVXExecuteScriptCall {
    static constexpr int32_t Code = fcExecuteScript;
    int32_t Script = 0;
    TBVXWantFlags Want;
    TBVXParamValues* Params = nullptr;
    TBVXParamValues* OutParams = nullptr;
    int32_t ExecutionTime = 0;  // from 1.06 on
    TBVXCursorOpen Result;

    template <class F>
    void Request(F& f) {
        f.I32(Script);
        Want.Fields(f);
        f.Params(Params);
    }
    template <class F>
    void Reply(F& f) {
        f.OutParams(OutParams);
        if (f.Reaches(BVX_PROTOCOL_1_06)) f.I32(ExecutionTime);
        Result.Fields(f);
    }
};

// 363 "Debug Script": the empty reply follows the run's first 9004 or 9005.
struct TBVXDebugScriptCall {
    static constexpr int32_t Code = fcDebugScript;
    int32_t Script = 0;
    TBVXWantFlags Want;
    bool WantDebuggerEvents = false;
    bool DebugOption = false;  // from 2.02 on
    TBVXParamValues* Params = nullptr;

    template <class F>
    void Request(F& f) {
        f.I32(Script);
        Want.Fields(f);
        f.Bool(WantDebuggerEvents);
        if (f.Reaches(BVX_PROTOCOL_2_02)) f.Bool(DebugOption);
        f.Params(Params);
    }
    template <class F>
    void Reply(F&) {}
};

// 364 "Get Script Cursor".
struct TBVXGetScriptCursorCall {
    static constexpr int32_t Code = fcGetScriptCursor;
    int32_t Script = 0;
    TBVXParamValues* OutParams = nullptr;
    int32_t ExecutionTime = 0;
    TBVXCursorOpen Result;

    template <class F>
    void Request(F& f) {
        f.I32(Script);
    }
    template <class F>
    void Reply(F& f) {
        f.OutParams(OutParams);
        f.I32(ExecutionTime);
        Result.Fields(f);
    }
};

// 365, 366, 367: a line, a Boolean back.
template <int32_t ACode>
struct TBVXScriptLineCall {
    static constexpr int32_t Code = ACode;
    int32_t Script = 0;
    int32_t Line = 0;
    bool Result = false;
    template <class F>
    void Request(F& f) {
        f.I32(Script);
        f.I32(Line);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Result);
    }
};
using TBVXSetScriptBreakpointCall = TBVXScriptLineCall<fcSetScriptBreakpoint>;
using TBVXScriptBreakpointCall = TBVXScriptLineCall<fcScriptBreakpoint>;
using TBVXRemoveScriptBreakpointCall = TBVXScriptLineCall<fcRemoveScriptBreakpoint>;

using TBVXFreeStatementCall = TBVXHandleCall<fcFreeStatement>;
using TBVXFreeProcedureCall = TBVXHandleCall<fcFreeProcedure>;
using TBVXFreeScriptCall = TBVXHandleCall<fcFreeScript>;
// 368-372: the empty reply follows the next 9004 or 9005.
using TBVXPauseScriptCall = TBVXHandleCall<fcPauseScript>;
using TBVXStepOverScriptCall = TBVXHandleCall<fcStepOverScript>;
using TBVXStepIntoScriptCall = TBVXHandleCall<fcStepIntoScript>;
using TBVXResumeScriptCall = TBVXHandleCall<fcResumeScript>;
using TBVXStopScriptCall = TBVXHandleCall<fcStopScript>;

// 373 "Get Script Variable Names".
struct TBVXGetScriptVariableNamesCall {
    static constexpr int32_t Code = fcGetScriptVariableNames;
    int32_t Script = 0;
    std::vector<std::string> Names;
    template <class F>
    void Request(F& f) {
        f.I32(Script);
    }
    template <class F>
    void Reply(F& f) {
        f.StrList(Names);
    }
};

// 374 "Get Script Variable Data".
struct TBVXGetScriptVariableDataCall {
    static constexpr int32_t Code = fcGetScriptVariableData;
    int32_t Script = 0;
    std::string VariableName;
    // reply
    std::string Name;
    int32_t Kind = 0;
    int32_t Line = 0;
    int32_t Column = 0;
    std::string TypeText;
    int32_t Count = 0;
    std::string ValueText;

    template <class F>
    void Request(F& f) {
        f.I32(Script);
        f.Str(VariableName);
    }
    template <class F>
    void Reply(F& f) {
        f.Str(Name);
        f.I32(Kind);
        f.I32(Line);
        f.I32(Column);
        f.Str(TypeText);
        f.I32(Count);
        f.Str(ValueText);
    }
};

// ---- stores ----

// 401 "List Store Files".
struct TBVXListStoreFilesCall {
    static constexpr int32_t Code = fcListStoreFiles;
    int32_t Store = 0;
    std::string Pattern;
    TBVXStoreFilesList* Files = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Store);
        f.Str(Pattern);
    }
    template <class F>
    void Reply(F& f) {
        f.StoreFiles(Files);
    }
};

// 402 "Begin Reading File from Store".
struct TBVXBeginReadingFileCall {
    static constexpr int32_t Code = fcBeginReadingFileFromStore;
    int32_t Store = 0;
    std::string FileName;
    int64_t FileSize = 0;
    template <class F>
    void Request(F& f) {
        f.I32(Store);
        f.Str(FileName);
    }
    template <class F>
    void Reply(F& f) {
        f.I64(FileSize);
    }
};

// 403 "Read File from Store".
struct TBVXReadFileCall {
    static constexpr int32_t Code = fcReadFileFromStore;
    int32_t Store = 0;
    int32_t Wanted = 0;
    std::string Data;
    template <class F>
    void Request(F& f) {
        f.I32(Store);
        f.I32(Wanted);
    }
    template <class F>
    void Reply(F& f) {
        f.Bytes(Data);
    }
};

// 407 "Write File to Store".
struct TBVXWriteFileCall {
    static constexpr int32_t Code = fcWriteFileToStore;
    int32_t Store = 0;
    std::string Data;
    int32_t Written = 0;
    template <class F>
    void Request(F& f) {
        f.I32(Store);
        f.Bytes(Data);
    }
    template <class F>
    void Reply(F& f) {
        f.I32(Written);
    }
};

using TBVXCancelReadingFileCall = TBVXHandleCall<fcCancelReadingFileFromStore>;
using TBVXEndReadingFileCall = TBVXHandleCall<fcEndReadingFileFromStore>;
using TBVXBeginWritingFileCall = TBVXHandleTextCall<fcBeginWritingFileToStore>;
using TBVXCancelWritingFileCall = TBVXHandleCall<fcCancelWritingFileToStore>;
using TBVXEndWritingFileCall = TBVXHandleCall<fcEndWritingFileToStore>;
using TBVXCopyFileCall = TBVXHandleTwoTextsCall<fcCopyFileInStore>;
using TBVXRenameFileCall = TBVXHandleTwoTextsCall<fcRenameFileInStore>;
using TBVXDeleteFileCall = TBVXHandleTextCall<fcDeleteFileInStore>;

// ---- cursors ----

// The reply State+Block shared by the cursor moves.
struct TBVXStateBlock {
    TBVXCursorState State;
    TBVXRowBlock Block;
    template <class F>
    void Fields(F& f) {
        State.Fields(f);
        Block.Fields(f);
    }
};

// A cursor move: I32 cursor, the move's own fields (Extra), CursorPosition
// when Positioned, RowsPerFetch; State+Block back, then Bool found when
// Found. Backward moves read their block from its last entry.
template <int32_t ACode, bool APositioned, bool AFound = false, bool ABackward = false>
struct TBVXCursorMoveCall {
    static constexpr int32_t Code = ACode;
    static constexpr bool Backward = ABackward;
    int32_t Cursor = 0;
    TBVXCursorPosition Position;
    int32_t RowsPerFetch = 1;
    TBVXStateBlock Result;
    bool Found = false;

    template <class F>
    void Tail(F& f) {
        if constexpr (APositioned) Position.Fields(f);
        f.I32(RowsPerFetch);
    }
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        Tail(f);
    }
    template <class F>
    void Reply(F& f) {
        Result.Fields(f);
        if constexpr (AFound) f.Bool(Found);
    }
};

// 180 "Refresh Cursor": from 2.01 on Bool changed before State+Block.
struct TBVXRefreshCursorCall : TBVXCursorMoveCall<fcRefreshCursor, true> {
    bool Changed = false;
    template <class F>
    void Reply(F& f) {
        if (f.Reaches(BVX_PROTOCOL_2_01)) f.Bool(Changed);
        Result.Fields(f);
    }
};

// 183 "Empty Cursor".
struct TBVXEmptyCursorCall : TBVXCursorMoveCall<fcEmptyCursor, false> {
    bool Flag = false;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Bool(Flag);
        Tail(f);
    }
};

using TBVXFlushCursorCall = TBVXHandleCall<fcFlushCursor>;
using TBVXFreeCursorCall = TBVXHandleCall<fcFreeCursor>;

// 190 "Read BLOB".
struct TBVXReadBlobCall {
    static constexpr int32_t Code = fcReadBLOB;
    int32_t Cursor = 0;
    int32_t Arg1 = 0;
    int32_t Arg2 = 0;
    bool Arg3 = false;
    std::string Data;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.I32(Arg1);
        f.I32(Arg2);
        f.Bool(Arg3);
    }
    template <class F>
    void Reply(F& f) {
        f.Bytes(Data);
    }
};

// Moves with one I32 argument before the position (200, 214, 215, 223-225).
template <int32_t ACode, bool APositioned>
struct TBVXCursorNumberMoveCall : TBVXCursorMoveCall<ACode, APositioned> {
    int32_t Number = 0;
    template <class F>
    void Request(F& f) {
        f.I32(this->Cursor);
        f.I32(Number);
        this->Tail(f);
    }
};
using TBVXSetActiveIndexCall = TBVXCursorNumberMoveCall<fcSetActiveIndex, true>;
using TBVXSetToSequenceNumberCall = TBVXCursorNumberMoveCall<fcSetToSequenceNumber, false>;
using TBVXSetToRowNumberCall = TBVXCursorNumberMoveCall<fcSetToRowNumber, false>;
using TBVXDropFilterCall = TBVXCursorNumberMoveCall<fcDropFilter, true>;
using TBVXActivateFilterCall = TBVXCursorNumberMoveCall<fcActivateFilter, true>;
using TBVXDeactivateFilterCall = TBVXCursorNumberMoveCall<fcDeactivateFilter, true>;

using TBVXFirstRowCall = TBVXCursorMoveCall<fcFirstRow, false>;
using TBVXLastRowCall = TBVXCursorMoveCall<fcLastRow, false, false, true>;
using TBVXNextRowCall = TBVXCursorMoveCall<fcNextRow, true>;
using TBVXPriorRowCall = TBVXCursorMoveCall<fcPriorRow, true, false, true>;
using TBVXCancelRangeCall = TBVXCursorMoveCall<fcCancelRange, true>;
using TBVXCancelSequenceRangeCall = TBVXCursorMoveCall<fcCancelSequenceRange, true>;

// 216 "Set to Row Values": column values stream form.
struct TBVXSetToRowValuesCall : TBVXCursorMoveCall<fcSetToRowValues, false> {
    TBVXValues* RowValues = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Values(RowValues);
        Tail(f);
    }
};

// 217 "Set to Row Bookmark".
struct TBVXSetToRowBookmarkCall : TBVXCursorMoveCall<fcSetToRowBookmark, false, true> {
    TBVXValues* Bookmark = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Values(Bookmark);
        Tail(f);
    }
};

// 218 "Locate Row".
struct TBVXLocateRowCall : TBVXCursorMoveCall<fcLocateRow, true, true> {
    TBVXConfigObjects* LocateColumns = nullptr;  // mapped cursor columns
    TBVXValues* LocateValues = nullptr;
    int32_t PartialLength = 0;
    bool IgnoreCase = false;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Objects(LocateColumns, "locate columns");
        f.Values(LocateValues);
        f.I32(PartialLength);
        f.Bool(IgnoreCase);
        Tail(f);
    }
};

// 219 "Find Row by Key".
struct TBVXFindRowByKeyCall : TBVXCursorMoveCall<fcFindRowByKey, true, true> {
    TBVXValues* KeyValues = nullptr;
    bool PartialKey = false;
    bool IgnoreCase = false;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Values(KeyValues);
        f.Bool(PartialKey);
        f.Bool(IgnoreCase);
        Tail(f);
    }
};

// 220 "Set Range".
struct TBVXSetRangeCall : TBVXCursorMoveCall<fcSetRange, true> {
    TBVXValues* StartValues = nullptr;
    TBVXValues* EndValues = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Values(StartValues);
        f.Values(EndValues);
        Tail(f);
    }
};

// 222 "Create Filter".
struct TBVXCreateFilterCall {
    static constexpr int32_t Code = fcCreateFilter;
    int32_t Cursor = 0;
    std::string Expression;
    bool Option1 = false;
    bool Option2 = false;
    bool Option3 = false;
    int32_t Filter = 0;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Str(Expression);
        f.Bool(Option1);
        f.Bool(Option2);
        f.Bool(Option3);
    }
    template <class F>
    void Reply(F& f) {
        f.I32(Filter);
    }
};

// 226 "Set Sequence Range".
struct TBVXSetSequenceRangeCall : TBVXCursorMoveCall<fcSetSequenceRange, true> {
    int32_t First = 0;
    int32_t Last = 0;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.I32(First);
        f.I32(Last);
        Tail(f);
    }
};

// 230 "Lock Row": from 2.04 on the two lock arguments (-1 and -1 for older
// clients).
struct TBVXLockRowCall {
    static constexpr int32_t Code = fcLockRow;
    int32_t Cursor = 0;
    TBVXRowField Row;
    int32_t LockArg1 = -1;
    int32_t LockArg2 = -1;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        Row.Fields(f);
        if (f.Reaches(BVX_PROTOCOL_2_04)) {
            f.I32(LockArg1);
            f.I32(LockArg2);
        } else if constexpr (F::Reading) {
            LockArg1 = -1;
            LockArg2 = -1;
        }
    }
    template <class F>
    void Reply(F&) {}
};

// 231, 238: a row, an empty reply.
template <int32_t ACode>
struct TBVXCursorRowCall {
    static constexpr int32_t Code = ACode;
    int32_t Cursor = 0;
    TBVXRowField Row;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        Row.Fields(f);
    }
    template <class F>
    void Reply(F&) {}
};
using TBVXUnlockRowCall = TBVXCursorRowCall<fcUnlockRow>;
using TBVXCancelRowCall = TBVXCursorRowCall<fcCancelRow>;
using TBVXUnlockAllRowsCall = TBVXHandleCall<fcUnlockAllRows>;

// 233 "Initialize Row": the row back, flagged from 2.05 on.
struct TBVXInitializeRowCall {
    static constexpr int32_t Code = fcInitializeRow;
    int32_t Cursor = 0;
    TBVXCursorRow* Row = nullptr;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
    }
    template <class F>
    void Reply(F& f) {
        f.Row(Row, f.Reaches(BVX_PROTOCOL_2_05));
    }
};

// 234, 236, 237: a row and the position; 235 without the position. Insert
// and Update send the row's changed BLOB columns.
template <int32_t ACode, bool APositioned, bool ABlobs>
struct TBVXCursorRowMoveCall : TBVXCursorMoveCall<ACode, APositioned> {
    TBVXCursorRowMoveCall() { Row.WithBlobs = ABlobs; }
    TBVXRowField Row;
    template <class F>
    void Request(F& f) {
        f.I32(this->Cursor);
        Row.Fields(f);
        this->Tail(f);
    }
};
using TBVXGetCurrentRowCall = TBVXCursorRowMoveCall<fcGetCurrentRow, true, false>;
using TBVXInsertRowCall = TBVXCursorRowMoveCall<fcInsertRow, false, true>;
using TBVXUpdateRowCall = TBVXCursorRowMoveCall<fcUpdateRow, true, true>;
using TBVXDeleteRowCall = TBVXCursorRowMoveCall<fcDeleteRow, true, false>;

// 240 "Load From Stream": the cursor binary stream.
struct TBVXLoadFromStreamCall : TBVXCursorMoveCall<fcLoadFromStream, true> {
    std::string Data;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Bytes(Data);
        Tail(f);
    }
};

// 241 "Save To Stream": the cursor binary stream before State+Block.
struct TBVXSaveToStreamCall : TBVXCursorMoveCall<fcSaveToStream, true> {
    std::string Data;
    template <class F>
    void Reply(F& f) {
        f.Bytes(Data);
        Result.Fields(f);
    }
};

// 243 "Apply Cached Updates".
struct TBVXApplyCachedUpdatesCall : TBVXCursorMoveCall<fcApplyCachedUpdates, true> {
    bool Flag = false;
    std::string Updates;
    template <class F>
    void Request(F& f) {
        f.I32(Cursor);
        f.Bool(Flag);
        f.Bytes(Updates);
        Tail(f);
    }
};

// ---- call-backs and their answers ----

// 9000 login prompt, answered with 9998.
struct TBVXLoginPromptCallback {
    static constexpr int32_t Code = BVX_MESSAGE_LOGIN_PROMPT;
    static constexpr int32_t AnswerCode = fcLoginCallbackResponse;
    std::string UserName;
    std::string Password;
    bool Continue = false;
    // answer
    bool Handled = false;
    std::string AnswerUserName;
    std::string AnswerPassword;
    bool AnswerContinue = false;

    template <class F>
    void Request(F& f) {
        f.Str(UserName);
        f.Str(Password);
        f.Bool(Continue);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Handled);
        f.Str(AnswerUserName);
        f.Str(AnswerPassword);
        f.Bool(AnswerContinue);
    }
};

// 9001 progress, answered with 9999 Bool continue.
struct TBVXProgressCallback {
    static constexpr int32_t Code = BVX_MESSAGE_PROGRESS;
    static constexpr int32_t AnswerCode = fcGeneralCallbackResponse;
    int32_t PercentDone = 0;
    bool Continue = true;
    template <class F>
    void Request(F& f) {
        f.I32(PercentDone);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Continue);
    }
};

// 9002 status message and 9003 log message, answered with 9999 Bool True.
template <int32_t ACode>
struct TBVXMessageCallback {
    static constexpr int32_t Code = ACode;
    static constexpr int32_t AnswerCode = fcGeneralCallbackResponse;
    std::string Text;
    bool Answer = true;
    template <class F>
    void Request(F& f) {
        f.Str(Text);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Answer);
    }
};
using TBVXStatusMessageCallback = TBVXMessageCallback<BVX_MESSAGE_STATUS>;
using TBVXLogMessageCallback = TBVXMessageCallback<BVX_MESSAGE_LOG>;

// 9004 script break: the error's text and place only with an error code.
struct TBVXScriptBreakCallback {
    static constexpr int32_t Code = BVX_MESSAGE_DEBUGGER_STOPPED;
    static constexpr int32_t AnswerCode = fcGeneralCallbackResponse;
    int32_t Line = 0;
    int32_t ErrorCode = 0;
    std::string ErrorMessage;
    int32_t ErrorLine = 0;
    int32_t ErrorColumn = 0;
    bool Answer = true;
    template <class F>
    void Request(F& f) {
        f.I32(Line);
        f.I32(ErrorCode);
        if (ErrorCode == 0) return;
        f.Str(ErrorMessage);
        f.I32(ErrorLine);
        f.I32(ErrorColumn);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Answer);
    }
};

// 9005 script end.
struct TBVXScriptEndCallback {
    static constexpr int32_t Code = BVX_MESSAGE_DEBUGGER_FINISHED;
    static constexpr int32_t AnswerCode = fcGeneralCallbackResponse;
    bool Flag = false;
    bool Answer = true;
    template <class F>
    void Request(F& f) {
        f.Bool(Flag);
    }
    template <class F>
    void Reply(F& f) {
        f.Bool(Answer);
    }
};

// ---- the failure reply ----

// Code: the engine error's code (9999 for any other exception); Message the
// error's own text; line and column for clients of 1.09 on. A reply that
// carries its message only (the 1103 of an unknown request) reads line and
// column 0.
struct TBVXFailureReply {
    int32_t Code = 0;  // the message code; not in the payload
    std::string Message;
    int32_t Line = 0;
    int32_t Column = 0;
    template <class F>
    void Reply(F& f) {
        f.Str(Message);
        if (!f.Reaches(BVX_PROTOCOL_1_09)) return;
        f.TrailingI32(Line);
        f.TrailingI32(Column);
    }
};
void WriteFailureReply(TBVXMemoryStream& Stream, TBVXFailureReply& Reply, int64_t PeerVersion);
// Raises the corrupt-message error (under Reply.Code) for a damaged payload.
void ReadFailureReply(TBVXMemoryStream& Stream, TBVXFailureReply& Reply, int64_t PeerVersion);
// The engine exception a failure reply stands for.
[[noreturn]] void RaiseFailureReply(const TBVXFailureReply& Reply);

}  // namespace dbengine
