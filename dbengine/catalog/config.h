// The root of the engine configuration: the source of object IDs, the image
// version and the modified flag of every object below it, and the lock
// regions of the configuration in its lock file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "dbengine/catalog/configobjects.h"

namespace dbengine {

// TBVXConfig: ID 1; its objects take their version, their IDs and their
// change reports from it. The configuration's lists, built-in objects,
// image and validation come with the configuration itself; until then the
// class is made only through a subclass (the constructor is protected).
//
// Ownership: one per session manager; borrowed by every object below it.
// Threading: none (the configuration manager's brackets serialise use).
class TBVXConfig : public TBVXLockableConfigObject {
  public:
    // ---- fields after the base's, in order ----
    int32_t LastID = 2;   // the source of every ID
    int64_t Version = 0;  // Currency: the version of the image last read
    // Called with each stored object that vanished while an image was re-read,
    // before the object is freed; may be unset.
    std::function<void(TBVXConfigObject*)> ObjectRemoved;
    bool Modified = false;  // set by Changed(true) and by every new ID

    // ---- overrides ----
    int64_t GetVersion() const override;       // Version
    bool IsModified() const override;          // Modified
    void Changed(bool AModified) override;     // Modified := AModified
    bool HasName() const override;             // false: the image carries no name
    std::string GetTypeName() const override;  // "configuration"
    // Read and write at 4097 (4096 bytes), transaction at 4096 (1 byte).
    int64_t LockOffset(uint8_t Kind) const override;
    int64_t LockLength(uint8_t Kind) const override;

    // LastID + 1 (2,147,483,647 is followed by 1); marks the configuration
    // modified.
    int32_t NextID();

  protected:
    // Create(Root nullptr): ID 1, LastID 2, version 0, not modified.
    TBVXConfig();
};

}  // namespace dbengine
