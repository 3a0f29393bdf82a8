// An index file for page tests and the index-page fuzz target: fixed-size
// pages kept in memory, whose corruption reports name the table "Orders".
#pragma once

#include <memory>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/storage/indexpage.h"
#include "dbengine/storage/tablefiles.h"

namespace dbengine::testing {

class TTestIndexFile : public TBVXTableFileManager {
  public:
    explicit TTestIndexFile(int32_t APageSize)
        : TBVXTableFileManager(nullptr), PageSize(APageSize) {}

    int32_t PageSize;

    void GetFileExtension(std::string& Ext) override { Ext = ".BVXIdx"; }
    int32_t GetDataStart() override { return 4096; }
    void GetBlockNoun(std::string& Noun) override { Noun = "index page"; }
    std::unique_ptr<TBVXTableFileBuffer> CreateBuffer() override {
        return std::make_unique<TBVXTableFileBuffer>(this);
    }
    int32_t GetBufferCount() override { return 16; }
    int32_t GetBlockSize() override { return PageSize; }
    int32_t GetBufferSize() override { return PageSize; }
    [[noreturn]] void RaiseCorrupt(const std::string& Detail) override {
        RaiseError(TBVXErrorMessage::ObjectCorrupt, {"table", "Orders", Detail});
    }
};

}  // namespace dbengine::testing
