// Engine environment: what the engine asks of the operating system about its
// surroundings (locales, temporary folder, computer name, ids, ticks).
#pragma once

#include <cstdint>
#include <string>

#include "dbengine/foundation/collations.h"
#include "platform/system/classref.h"
#include "platform/system/object.h"

namespace dbengine {

// TBVXEnvironment: the engine manager makes one when it is made and keeps it
// for its lifetime.
//
// Ownership: the environment owns its locale list and every entry of it.
// Threading: after construction it is read-only, and every operation may be
// called from any thread. Construction builds the locale list one build at a
// time (the list's scratch state is guarded).
// Failures: none of the operations raises; a fact the system cannot give is
// answered with an empty text.
class TBVXEnvironment : public platform::TObject {
  public:
    // Class descriptor: the virtual constructor without arguments.
    using ClassRef = platform::TClassRef<TBVXEnvironment>;
    static const ClassRef& ClassType();

    // Create: builds the locale list.
    TBVXEnvironment();
    // Destroy: frees the locale entries, last first.
    ~TBVXEnvironment() override;

    TBVXEnvironment(const TBVXEnvironment&) = delete;
    TBVXEnvironment& operator=(const TBVXEnvironment&) = delete;

    // Entries in Locales.
    int32_t LocaleCount = 0;
    // The locales collations can be built on; entry 0 is the ANSI collation.
    TBVXLocales Locales;

    // Replaces the locale list with a freshly built one.
    void BuildLocales();
    // Frees every locale entry, last first; the list is empty afterwards.
    void ClearLocales();

    // The Code of the first entry whose ID equals ID; "" when none does.
    std::string GetLocaleCode(int32_t ID) const;

    // The folder for temporary files: $TMPDIR when set and not empty, else
    // "/tmp"; always with a trailing '/'. Needs no environment object, so
    // settings made before an engine exists take their default from it too.
    static std::string GetTempPath();
    // The computer's name: the host name up to its first '.', cut to 15
    // characters (the width client identifications are built for).
    std::string GetComputerName() const;
    // The ids of the current process and of the calling thread.
    uint32_t GetProcessID() const;
    uint32_t GetThreadID() const;
    // Milliseconds since system start, in 32 bits (wraps after about 49.7 days).
    uint32_t GetTickCount() const;
    // Stop - Start in 32-bit arithmetic, so that a wrap between the two
    // readings still gives the right interval.
    uint32_t ElapsedTicks(uint32_t Start, uint32_t Stop) const;
};

// The calling thread's last operating-system error code (errno).
int32_t GetLastSystemError();

// Suspends the calling thread for Milliseconds; 0 gives up the rest of its
// time slice.
void SleepFor(uint32_t Milliseconds);

// The system's text for an error code followed by CR LF, at most 255
// characters in all; "" for a code the system has no text for.
std::string SystemErrorText(int32_t Code);

}  // namespace dbengine
