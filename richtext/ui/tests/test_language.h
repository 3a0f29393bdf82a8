// A language object for the localisation tests: texts in a map by key, the
// texts of a form's labels, buttons and caption loaded from and saved to
// "<form key>/<component name>" (the caption under "<form key>/Caption"),
// and every key asked for recorded in order.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/system/codepage.h"
#include "platform/system/strings.h"
#include "platform/ui/form.h"
#include "platform/ui/stdctrls.h"
#include "richtext/ui/language.h"

namespace richtext::testing {

class TTestLanguage : public ILettrixCustomLanguage {
  public:
    TTestLanguage() = default;
    explicit TTestLanguage(std::map<std::string, std::string> texts) : Texts(std::move(texts)) {}

    void SaveForm(const std::string& Key, platform::TForm* Form, bool Captions, bool,
                  bool) override {
        Saved.push_back(Key);
        if (!Captions) return;
        Texts[Key + "/Caption"] = Narrow(Form->Caption());
        ForEachCaption(*Form, [&](const std::string& name, std::u16string& caption) {
            Texts[Key + "/" + name] = Narrow(caption);
            return false;
        });
    }
    void LoadForm(const std::string& Key, platform::TForm* Form, bool Captions, bool,
                  bool) override {
        Loaded.push_back(Key);
        if (!Captions) return;
        if (auto it = Texts.find(Key + "/Caption"); it != Texts.end())
            Form->SetCaption(Wide(it->second));
        ForEachCaption(*Form, [&](const std::string& name, std::u16string& caption) {
            auto it = Texts.find(Key + "/" + name);
            if (it == Texts.end()) return false;
            caption = Wide(it->second);
            return true;
        });
    }
    bool GetStrings(const std::string& Key, platform::TStrings& List, int32_t) override {
        Asked.push_back(Key);
        bool found = false;
        for (const auto& [key, text] : Texts)
            if (key.rfind(Key + "/", 0) == 0) {
                List.Add(key.substr(Key.size() + 1) + "=" + text);
                found = true;
            }
        return found;
    }
    bool GetString(const std::string& Key, std::string& Text, int32_t) override {
        Asked.push_back(Key);
        auto it = Texts.find(Key);
        if (it == Texts.end()) return false;
        Text = it->second;
        return true;
    }

    std::map<std::string, std::string> Texts;
    std::vector<std::string> Loaded;
    std::vector<std::string> Saved;
    std::vector<std::string> Asked;

  private:
    static std::u16string Wide(const std::string& text) {
        return platform::MultiByteToWide(platform::CP_ACP, text);
    }
    static std::string Narrow(const std::u16string& text) {
        return platform::WideToMultiByte(platform::CP_ACP, text, '?');
    }
    // Calls Visit with the name and caption of each label and button the
    // form owns; when Visit answers true the caption it changed is set.
    template <class Visit>
    static void ForEachCaption(platform::TForm& form, Visit visit) {
        for (int32_t i = 0; i < form.ComponentCount(); ++i) {
            platform::TComponent* c = form.Components(i);
            if (auto* label = dynamic_cast<platform::TLabel*>(c)) {
                std::u16string caption = label->Caption();
                if (visit(c->Name(), caption)) label->SetCaption(caption);
            } else if (auto* button = dynamic_cast<platform::TButton*>(c)) {
                std::u16string caption = button->Caption();
                if (visit(c->Name(), caption)) button->SetCaption(caption);
            }
        }
    }
};

}  // namespace richtext::testing
