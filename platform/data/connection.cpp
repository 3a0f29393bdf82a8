// A connection to a database.
#include "platform/data/connection.h"

#include <algorithm>
#include <string>

#include "platform/data/dberrors.h"
#include "platform/system/sysutils.h"

namespace platform {

// Switches a connection on and off through hooks that a descendant fills in, and tells registered
// clients of the change. SetConnected keeps no state of its own: it compares the wish with
// GetConnected, so a descendant has to override that for closing to have an effect. Clients hear
// of a disconnect before DoDisconnect, while the connection can still be used. A value read from a
// form resource is stored and replayed by Loaded.
void TCustomConnection::SetConnected(bool value) {
    if (ComponentState().Contains(TComponentStateItem::csReading)) {
        FStreamedConnected = value;
        return;
    }
    if (value == GetConnected()) return;
    if (value) {
        if (BeforeConnect) BeforeConnect(this);
        DoConnect();
        SendConnectEvent(true);
        if (AfterConnect) AfterConnect(this);
    } else {
        if (BeforeDisconnect) BeforeDisconnect(this);
        SendConnectEvent(false);
        DoDisconnect();
        if (AfterDisconnect) AfterDisconnect(this);
    }
}

void TCustomConnection::RegisterClient(TObject* client, TConnectChangeEvent event) {
    for (TClient& c : FClients) {
        if (c.Client == client) {
            c.Event = std::move(event);
            return;
        }
    }
    FClients.push_back({client, std::move(event)});
}

void TCustomConnection::UnRegisterClient(TObject* client) {
    // Removing a client that was never registered changes nothing.
    FClients.erase(std::remove_if(FClients.begin(), FClients.end(),
                                  [&](const TClient& c) { return c.Client == client; }),
                   FClients.end());
}

TObject* TCustomConnection::Clients(int32_t index) const {
    if (index < 0 || index >= ClientCount())
        throw Exception("List index out of bounds (" + IntToStr(index) + ")");
    return FClients[static_cast<size_t>(index)].Client;
}

void TCustomConnection::SendConnectEvent(bool connecting) {
    // A client's event may unregister clients (itself or others): each client
    // of the list as it was is told only while it is still registered.
    std::vector<TObject*> clients;
    for (const TClient& c : FClients) clients.push_back(c.Client);
    for (TObject* client : clients) {
        auto it = std::find_if(FClients.begin(), FClients.end(),
                               [&](const TClient& c) { return c.Client == client; });
        if (it == FClients.end() || !it->Event) continue;
        // The event is copied before the call because a client that unregisters itself erases its
        // entry, which would destroy the function while it runs.
        TConnectChangeEvent event = it->Event;
        event(this, connecting);
    }
}

void TCustomConnection::Loaded() {
    TComponent::Loaded();
    // A stored false needs no action, as the connection starts out closed.
    if (!FStreamedConnected) return;
    try {
        SetConnected(true);
    } catch (...) {
        if (!ComponentState().Contains(TComponentStateItem::csDesigning)) throw;
        HandleApplicationException(this);
    }
}

}  // namespace platform
