// Building forms in code: a control made with its owner, name, parent and
// bounds in one call, and the captioned controls on top of that.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ui/controls.h"
#include "platform/ui/stdctrls.h"

namespace platform {

// A control of class T owned by Owner and shown on Parent at the given bounds.
template <class T>
T* MakeControl(TComponent* owner, TWinControl* parent, const std::string& name, int32_t left,
               int32_t top, int32_t width, int32_t height) {
    T* control = new T(owner);
    if (!name.empty()) control->SetName(name);
    control->SetParent(parent);
    control->SetBounds(left, top, width, height);
    return control;
}

// The same with the parent as owner.
template <class T>
T* MakeControl(TWinControl* parent, const std::string& name, int32_t left, int32_t top,
               int32_t width, int32_t height) {
    return MakeControl<T>(parent, parent, name, left, top, width, height);
}

// A control of class T with a caption (button, check box, radio button, label).
template <class T>
T* MakeCaptioned(TWinControl* parent, const std::string& name, const std::u16string& caption,
                 int32_t left, int32_t top, int32_t width, int32_t height) {
    T* control = MakeControl<T>(parent, name, left, top, width, height);
    control->SetCaption(caption);
    return control;
}

// The same owned by Owner (a form whose texts are looked up by the names
// of the controls it owns).
template <class T>
T* MakeCaptioned(TComponent* owner, TWinControl* parent, const std::string& name,
                 const std::u16string& caption, int32_t left, int32_t top, int32_t width,
                 int32_t height) {
    T* control = MakeControl<T>(owner, parent, name, left, top, width, height);
    control->SetCaption(caption);
    return control;
}

inline TLabel* MakeLabel(TWinControl* parent, const std::u16string& caption, int32_t left,
                         int32_t top, int32_t width = 120) {
    return MakeCaptioned<TLabel>(parent, "", caption, left, top, width, 16);
}

inline TButton* MakeButton(TWinControl* parent, const std::string& name,
                           const std::u16string& caption, int32_t left, int32_t top,
                           int32_t width = 90) {
    return MakeCaptioned<TButton>(parent, name, caption, left, top, width, 26);
}

inline TCheckBox* MakeCheck(TWinControl* parent, const std::string& name,
                            const std::u16string& caption, int32_t left, int32_t top,
                            int32_t width) {
    return MakeCaptioned<TCheckBox>(parent, name, caption, left, top, width, 20);
}

inline TRadioButton* MakeRadio(TWinControl* parent, const std::string& name,
                               const std::u16string& caption, int32_t left, int32_t top,
                               int32_t width) {
    return MakeCaptioned<TRadioButton>(parent, name, caption, left, top, width, 20);
}

}  // namespace platform
