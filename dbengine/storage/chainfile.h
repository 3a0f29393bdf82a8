// A table file as the chain walks of blobchain.h see it: its cached blocks,
// pinned and released through the file's cache, and the session's reports.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>

#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/localsession.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine {

// The block source of blobchain.h over File, whose blocks are of class
// TBlock; a file kind with its own header lengths or texts derives from it
// and adds them. Holds File for the length of one operation.
template <class TBlock>
class TTableFileChainBlocks {
  public:
    using Block = TBlock;

    explicit TTableFileChainBlocks(TBVXTableFileManager& AFile) : File(AFile) {
        File.GetBlockNoun(FNoun);
    }

    Block* GetChainBlock(int32_t N, int32_t Count, bool& Retry) {
        return static_cast<Block*>(File.GetBlockEx(N, Count > 1, Retry, Count, BVX_READ_FORWARD));
    }
    Block* AllocateChainBlock() { return static_cast<Block*>(File.AllocateBlock()); }
    void ReleaseChainBlock(Block* B) { File.ReleaseBlock(B); }
    int32_t NumberOf(Block* B) const { return B->BlockNumber; }
    int32_t LinkOf(Block* B) const { return B->Link; }
    void SetLinkOf(Block* B, int32_t Link) { B->SetLink(Link); }
    uint8_t* PayloadOf(Block* B) const { return B->DataStream->Memory + B->GetHeaderLength(); }
    void PayloadChanged(Block* B) { B->Modified = true; }
    int32_t BlockCount() const { return File.GetBlockCount(); }
    int32_t BlockSize() const { return File.GetBlockSize(); }
    int32_t ReadAheadCount() const { return File.GetReadAheadCount(); }
    const std::string& Noun() const { return FNoun; }
    [[noreturn]] void Corrupt(const std::string& Detail) {
        File.RaiseCorrupt(Detail);
        std::abort();  // RaiseCorrupt always raises; a virtual call does not tell the compiler
    }
    void VerifyError(const std::string& Detail, bool Repair) {
        File.ReportVerifyError(Detail, nullptr, Repair);
    }
    void VerifyStart(const std::string& Status) {
        TBVXSessionManager& Session = File.GetSessionManager().GetEngineSession();
        Session.StatusMessage(Status, false);
        Session.ProgressStart();
    }
    bool VerifyStep(int32_t Percent) {
        return File.GetSessionManager().GetEngineSession().ProgressStep(Percent);
    }
    void VerifyFinish() { File.GetSessionManager().GetEngineSession().ProgressFinish(); }

  private:
    TBVXTableFileManager& File;
    std::string FNoun;
};

}  // namespace dbengine
