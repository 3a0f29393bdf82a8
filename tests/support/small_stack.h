// Runs a piece of a test on a thread with a small stack, as the engine's
// smallest threads have, so that deep recursion shows as a crash in tests.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace dbengine::testing {

// Runs Body on a new thread with StackBytes of stack and waits for it; false
// when the thread could not be made.
inline bool RunOnSmallStack(const std::function<void()>& Body,
                            std::size_t StackBytes = 1024 * 1024) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    bool made = pthread_attr_setstacksize(&attr, StackBytes) == 0;
    pthread_t thread;
    auto run = [](void* Arg) -> void* {
        (*static_cast<const std::function<void()>*>(Arg))();
        return nullptr;
    };
    made =
        made && pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&Body)) == 0;
    if (made) pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return made;
}

}  // namespace dbengine::testing
