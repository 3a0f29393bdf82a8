// The session's stores: OPEN STORE, the store managers kept in the session's
// handle table (one per store, opens counted by the manager) and the store
// errors.
#include <exception>
#include <memory>
#include <string>

#include "dbengine/access/localsession.h"
#include "dbengine/catalog/config.h"
#include "dbengine/catalog/configfiles.h"
#include "dbengine/catalog/localstore.h"
#include "dbengine/catalog/stores.h"
#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/strutils.h"

namespace dbengine {

// Looks the store up for the current user, takes its one manager from GetStoreManager and adds an
// open to it. The caller owes a matching close for the manager returned. Failures derived from
// std::exception are logged before they go on.
TBVXStoreManager* TBVXLocalSessionManager::OpenStore(const std::string& Name, uint8_t LockKind,
                                                     bool LocalOperation) {
    try {
        const std::string Operation = FormatText("OPEN STORE %s", {Name});
        TBVXUser* User = GetCurrentUser();
        if (!User) RaiseNotLoggedIn(Operation);
        TBVXConfig* Configuration = GetConfig();
        // With no configuration there is nothing to search, so the store itself is reported as not
        // found.
        if (!Configuration) RaiseError(TBVXErrorMessage::ObjectNotFound, {"store", Name});
        // The read lock covers the lookup, the manager and its opening, so the Store entry is used
        // under the lock throughout.
        if (ConfigManager) ConfigManager->BeginRead();
        TBVXLocalStoreManager* Manager = nullptr;
        try {
            auto* Store =
                static_cast<TBVXStore*>(Configuration->Stores->FindByNameFor(Name, User, true));
            // A remote store is refused for local operations alone; the file statements pass false
            // and accept one.
            if (LocalOperation && Store->StoreType == BVX_STORE_REMOTE)
                RaiseRemoteStoreTarget(*Store);
            // If Open raises, the manager stays in the handle table and the next call for this
            // store finds it again.
            Manager = GetStoreManager(*Store);
            Manager->Open(LockKind);
        } catch (...) {
            if (ConfigManager) ConfigManager->EndRead();
            throw;
        }
        // This stands outside the try above, whose catch would otherwise end the read a second
        // time. If ending the read fails, the caller gets no manager, so the open just made is
        // undone.
        if (ConfigManager) {
            try {
                ConfigManager->EndRead();
            } catch (...) {
                Manager->Close(false);
                throw;
            }
        }
        return Manager;
    } catch (const std::exception& Error) {
        LogError(Error, fcOpenStore);
        throw;
    }
}

// Makes the manager without entering it in the handle table; GetStoreManager does that.
std::unique_ptr<TBVXLocalStoreManager> TBVXLocalSessionManager::CreateStoreManager(
    TBVXStore* Store) {
    return std::make_unique<TBVXLocalStoreManager>(
        Store, this, EngineManager->GetFileManager(false, Settings->LargeFileSupport()));
}

// Each raises through the overridable store errors; should an override
// return, the base's error is raised.
void TBVXLocalSessionManager::RaiseRemoteStoreTarget(const TBVXStore& Store) {
    static constexpr const char* kText = "A remote store cannot be the target of a local operation";
    RaiseStoreError(Store.Name, kText);
    TBVXSessionManager::RaiseStoreError(Store.Name, kText);
}

void TBVXLocalSessionManager::RaiseStoreReadError(const TBVXStore& Store,
                                                  const std::string& FileName) {
    RaiseFileReadError(Store.Name, FileName);
    TBVXSessionManager::RaiseFileReadError(Store.Name, FileName);
}

void TBVXLocalSessionManager::RaiseStoreWriteError(const TBVXStore& Store,
                                                   const std::string& FileName) {
    RaiseFileWriteError(Store.Name, FileName);
    TBVXSessionManager::RaiseFileWriteError(Store.Name, FileName);
}

TBVXLocalStoreManager* TBVXLocalSessionManager::GetStoreManager(TBVXStore& Store) {
    // The handle alone is not trusted: the object behind it must be a store manager and must
    // belong to this very entry, or the handle is dropped and a new manager made.
    if (Store.Handle != 0) {
        if (auto* open = dynamic_cast<TBVXLocalStoreManager*>(Stores->GetObject(Store.Handle));
            open && open->Store == &Store)
            return open;
        Store.Handle = 0;
    }
    // Held by the unique_ptr until it is in the table, so it is freed if Add raises, and the
    // store's handle then stays 0.
    std::unique_ptr<TBVXLocalStoreManager> Made = CreateStoreManager(&Store);
    Stores->Add(Made.get(), false);
    Store.Handle = Made->Handle;
    // From here the manager lives until ReleaseStoreManager or FreeStoreManagers deletes it.
    return Made.release();
}

void TBVXLocalSessionManager::ReleaseStoreManager(TBVXStore& Store) {
    if (Store.Handle == 0) return;
    TBVXHandleObject* Open = Stores->GetObject(Store.Handle);
    // Cleared before the object is looked at, so a handle with nothing behind it is reset as well.
    Store.Handle = 0;
    if (!Open) return;
    // Taken out of the table before the delete, so the table never points to a freed manager.
    Stores->Remove(Open, false);
    delete Open;
}

void TBVXLocalSessionManager::FreeStoreManagers() noexcept {
    if (!Stores) return;
    try {
        int32_t Position = 0;
        TBVXHandleObject* Object = nullptr;
        // The stores' handles are zeroed while the managers still exist, because their Store
        // pointers cannot be read after FreeAll.
        while (Stores->FindNext(Position, Object))
            if (auto* Manager = dynamic_cast<TBVXLocalStoreManager*>(Object))
                Manager->Store->Handle = 0;
        Stores->FreeAll();
    } catch (...) {
        // A manager's destructor raises nothing; the table's bookkeeping
        // failing leaves nothing more to free.
    }
}

}  // namespace dbengine
