// A form holding an engine component and a session component, written with
// the component stream and read in a fresh process (a forked child that
// starts the components anew): the session connects while the form loads,
// and the configuration folder's log holds its login.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <memory>
#include <string>

#include "dbengine/access/engine.h"
#include "dbengine/access/sessioncomponent.h"
#include "dbengine/catalog/users.h"
#include "dbengine/foundation/funccodes.h"
#include "dbengine/foundation/logfile.h"
#include "platform/system/filer.h"
#include "platform/system/streams.h"
#include "tests/support/dbengine_sql_session.h"
#include "tests/support/dbengine_storage_doubles.h"

namespace dbengine {
namespace componentstream_test {
namespace {

using testing::TNamedTempFolder;
using testing::TProcessLink;

// The stream's bytes as text, for looking for a property's name in them.
std::string Bytes(const platform::TMemoryStream& Stream) {
    return std::string(reinterpret_cast<const char*>(Stream.Memory()),
                       static_cast<size_t>(const_cast<platform::TMemoryStream&>(Stream).Size()));
}

// A property name as the stream writes it: its length byte, then the name.
std::string StreamedName(const std::string& Name) {
    return std::string(1, static_cast<char>(Name.size())) + Name;
}

std::unique_ptr<platform::TComponent> HelpForm(const std::string& ConfigPath) {
    auto Form = std::make_unique<platform::TComponent>(nullptr);
    Form->SetName("HelpForm");
    auto* E = new TBVXEngine(Form.get());
    E->SetName("Engine1");
    E->SetConfigPath(ConfigPath);
    auto* S = new TBVXSession(Form.get());
    S->SetName("Session1");
    S->SetSessionName("Manual");
    S->SetLoginUser("Administrator");
    S->SetLoginPassword(BVX_ADMINISTRATOR_PASSWORD);
    return Form;
}

TEST(ComponentStream, AFormConnectsWhileItLoadsInAFreshProcess) {
    TNamedTempFolder Folder("bvxform");
    platform::TMemoryStream Written;
    {
        auto Form = HelpForm(Folder.Path);
        // Connected is written only while connected; nothing runs yet on disk.
        dynamic_cast<TBVXSession&>(*Form->FindComponent("Session1")).SetConnected(true);
        platform::TWriter(Written).WriteRootComponent(*Form);
    }
    Engine()->SetActive(false);
    Engine()->SetConfigPath("");
    EXPECT_NE(Bytes(Written).find(StreamedName("Connected")), std::string::npos);

    TProcessLink Link;
    Link.Fork([&]() -> int {
        // A fresh start of the components, as a new program has it.
        ShutdownBVXComponents();
        StartupBVXComponents();
        platform::TComponent Form(nullptr);
        Written.Seek(0, platform::TSeekOrigin::soBeginning);
        platform::TReader(Written).ReadRootComponent(&Form);
        auto* S = dynamic_cast<TBVXSession*>(Form.FindComponent("Session1"));
        auto* E = dynamic_cast<TBVXEngine*>(Form.FindComponent("Engine1"));
        Link.Send(S != nullptr && E != nullptr);
        if (!S || !E) return 1;
        Link.Send(S->Connected());
        Link.Send(E->Active() && E->ConfigPath() == Folder.Path);
        Link.Send(S->SessionName == "Manual");
        // Written again: Connected only while StoreActive is on.
        platform::TMemoryStream Again;
        platform::TWriter(Again).WriteRootComponent(Form);
        Link.Send(Bytes(Again).find(StreamedName("Connected")) != std::string::npos);
        E->SetStoreActive(false);
        platform::TMemoryStream Quiet;
        platform::TWriter(Quiet).WriteRootComponent(Form);
        Link.Send(Bytes(Quiet).find(StreamedName("Connected")) == std::string::npos);
        Link.Send(Bytes(Quiet).find(StreamedName("Active")) == std::string::npos);
        Link.Send(Bytes(Quiet).find(StreamedName("StoreActive")) != std::string::npos);
        Link.Send(getpid());
        return 0;
    });
    const char* kChecks[] = {"made from their classes",
                             "connected while loading",
                             "the engine started on the folder",
                             "the session name read",
                             "Connected written while StoreActive",
                             "Connected left out",
                             "Active left out",
                             "StoreActive written"};
    for (const char* Check : kChecks) {
        SCOPED_TRACE(Check);
        EXPECT_EQ(Link.Next(), 1);
    }
    const int64_t ChildID = Link.Next();
    const int Status = Link.Wait();
    ASSERT_TRUE(WIFEXITED(Status));
    EXPECT_EQ(WEXITSTATUS(Status), 0);

    // The folder's log holds the child's login.
    testing::TSqlSession Reader(Folder.Path);
    TBVXLogManager& Log = *Reader.Session->LogManager;
    Log.BeginRead();
    TBVXLogEvent Event;
    int32_t ChildLogins = 0;
    for (bool More = Log.ReadFirstEvent(Event); More; More = Log.ReadNextEvent(Event)) {
        const std::string Suffix = ":" + std::to_string(ChildID);
        if (Event.Function == fcLoginToSession && Event.Process.size() > Suffix.size() &&
            Event.Process.compare(Event.Process.size() - Suffix.size(), Suffix.size(), Suffix) ==
                0) {
            ++ChildLogins;
            EXPECT_EQ(Event.User, "Administrator");
        }
    }
    Log.EndRead();
    EXPECT_EQ(ChildLogins, 1);
}

}  // namespace
}  // namespace componentstream_test
}  // namespace dbengine
