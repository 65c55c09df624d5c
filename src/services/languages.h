// Interface languages: every text that changes with the language carries a ChangeLanguage with
// its text in each language (on an input field, its placeholder); the language number is stored
// under "language". A right-to-left language mirrors the device's layout.
#pragma once

#include <string>
#include <vector>

#include "engine/engine.h"

namespace qm {

enum Language : int32_t { kEnglish = 0, kArabic = 1, kLanguageCount = 2 };

class ChangeLanguage : public Component {
    QM_COMPONENT(ChangeLanguage, Component)
  public:
    static void BindMethods(MethodTable& t);
    std::vector<std::string> Languages;
    void ChangeTheLanguage();

  protected:
    void OnEnable() override { ChangeTheLanguage(); }
};

class LanguagesManager : public Component {
    QM_COMPONENT(LanguagesManager, Component)
  public:
    static void BindMethods(MethodTable& t);
    int32_t LanguageID = kEnglish;
    Ref<RawImage> LanguageButton;
    std::vector<TextureRef> LanguegesIcons;

    void ChangeAppLanguage(int32_t lang);

  protected:
    void Awake() override { SetInstance(device(), this); }
    void Start() override;

  private:
    void UpdateTexts();
    void UpdateIcon();
};

// Gives a text that code writes its words in every interface language; it follows later
// language changes.
void SetTexts(Text* text, std::string english, std::string arabic);

// Whether a language reads right to left, and so mirrors the layout.
bool IsRightToLeftLanguage(int32_t lang);

// The default language for a first start: Arabic for an ar_* locale, else English.
int32_t LanguageFromLocale();

}  // namespace qm
