// A connection to a database: connected or not, with events around the
// change and the clients (datasets) that use it.
#pragma once

#include <functional>
#include <vector>

#include "platform/system/classes.h"

namespace platform {

// Told of a connection's change: Connecting true after it connected, false
// before it disconnects.
using TConnectChangeEvent = std::function<void(TObject* sender, bool connecting)>;

// The base of database connections. Connecting runs BeforeConnect, DoConnect,
// the clients' connect-change events and AfterConnect; disconnecting runs
// BeforeDisconnect, the clients' events, DoDisconnect and AfterDisconnect.
// While a form resource is read, Connected only goes into StreamedConnected,
// and Loaded connects afterwards.
//
// Ownership: the clients are not owned; a client unregisters itself before it
// goes. A descendant closes itself in its own destructor (the base cannot:
// DoDisconnect is the descendant's).
// Threading: used by the thread of the application code that owns it.
// Failures: what DoConnect and DoDisconnect raise passes on, and the change
// does not complete; a failure while Loaded connects in the designer goes to
// the application's exception handler.
class TCustomConnection : public TComponent {
  public:
    explicit TCustomConnection(TComponent* owner) : TComponent(owner) {}
    std::string ClassName() const override { return "TCustomConnection"; }

    bool Connected() const { return GetConnected(); }
    void SetConnected(bool value);
    void Open() { SetConnected(true); }
    void Close() { SetConnected(false); }

    // Clients in registration order; registering one twice keeps one entry
    // (with the newer event).
    void RegisterClient(TObject* client, TConnectChangeEvent event = {});
    void UnRegisterClient(TObject* client);
    int32_t ClientCount() const { return static_cast<int32_t>(FClients.size()); }
    TObject* Clients(int32_t index) const;

    TNotifyEvent BeforeConnect;
    TNotifyEvent AfterConnect;
    TNotifyEvent BeforeDisconnect;
    TNotifyEvent AfterDisconnect;

  protected:
    virtual void DoConnect() {}
    virtual void DoDisconnect() {}
    virtual bool GetConnected() const { return false; }
    virtual void SendConnectEvent(bool connecting);
    void Loaded() override;
    bool StreamedConnected() const { return FStreamedConnected; }
    void SetStreamedConnected(bool value) { FStreamedConnected = value; }

  private:
    struct TClient {
        TObject* Client;
        TConnectChangeEvent Event;
    };
    std::vector<TClient> FClients;
    bool FStreamedConnected = false;
};

}  // namespace platform
