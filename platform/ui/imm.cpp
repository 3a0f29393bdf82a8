// Input methods: the composition state of each window and the messages
// that report it.
#include "platform/ui/imm.h"

#include <deque>
#include <map>

#include "platform/ui/application.h"
#include "platform/ui/controls.h"

namespace platform {

namespace {

// Keeps, for each window, the text an input method is composing, a queue of the texts it has
// committed and the place the window asked for, in one table keyed by the window's address.
// ImmCompose updates that entry and posts the messages. While handling them the window reads the
// entry, and ImmDefaultComposition takes one committed text off the queue and posts its
// characters. ImmWindowDestroyed must run when a window goes, or a later window at the same
// address would inherit its state.
struct TContextState {
    bool Composing = false;
    std::u16string Composition;
    // Committed texts whose WM_IME_COMPOSITION waits or is being handled.
    std::deque<std::u16string> Results;
    TCompositionForm Form;
};

std::map<const TWinControl*, TContextState>& Contexts() {
    static std::map<const TWinControl*, TContextState> contexts;
    return contexts;
}

const TContextState* Find(const TWinControl& window) {
    auto it = Contexts().find(&window);
    return it == Contexts().end() ? nullptr : &it->second;
}

}  // namespace

bool ImmHasContext(const TWinControl& window) {
    return window.HandleAllocated();
}

std::u16string ImmGetResultString(const TWinControl& window) {
    const TContextState* state = Find(window);
    // The text stays in the queue when it is read; only ImmDefaultComposition removes it.
    return state && !state->Results.empty() ? state->Results.front() : std::u16string();
}

std::u16string ImmGetCompositionString(const TWinControl& window) {
    const TContextState* state = Find(window);
    return state ? state->Composition : std::u16string();
}

bool ImmSetCompositionWindow(TWinControl& window, const TCompositionForm& form) {
    if (!ImmHasContext(window)) return false;
    Contexts()[&window].Form = form;
    return true;
}

TCompositionForm ImmGetCompositionWindow(const TWinControl& window) {
    const TContextState* state = Find(window);
    return state ? state->Form : TCompositionForm();
}

void ImmCompose(TWinControl& window, const std::u16string& composing,
                const std::u16string& committed) {
    if (!window.HandleAllocated()) return;
    TContextState& state = Contexts()[&window];
    // With no composition running and both texts empty there is nothing to start or to end.
    if (!state.Composing && (composing.empty() && committed.empty())) return;
    TApplication& app = Application();
    if (!state.Composing) {
        state.Composing = true;
        app.PostInput(&window, WM_IME_STARTCOMPOSITION, 0, 0);
    }
    state.Composition = composing;
    // A commit takes precedence when both texts are given: only GCS_RESULTSTR is posted, and the
    // composition goes on with the new text.
    if (!committed.empty()) {
        state.Results.push_back(committed);
        app.PostInput(&window, WM_IME_COMPOSITION, committed.front(), GCS_RESULTSTR);
    } else if (!composing.empty()) {
        app.PostInput(&window, WM_IME_COMPOSITION, composing.front(), GCS_COMPSTR);
    }
    if (composing.empty()) {
        state.Composing = false;
        app.PostInput(&window, WM_IME_ENDCOMPOSITION, 0, 0);
    }
}

void ImmDefaultComposition(TWinControl& window, intptr_t flags) {
    if (!(flags & GCS_RESULTSTR)) return;
    auto it = Contexts().find(&window);
    if (it == Contexts().end() || it->second.Results.empty()) return;
    // A copy, since pop_front destroys the string the loop still needs.
    const std::u16string text = it->second.Results.front();
    it->second.Results.pop_front();
    for (char16_t c : text) PostMessage(&window, WM_IME_CHAR, c, 1);
}

void ImmWindowDestroyed(const TWinControl& window) {
    Contexts().erase(&window);
}

}  // namespace platform
