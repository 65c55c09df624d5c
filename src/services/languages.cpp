/*
 * Fills translated texts with their words in the stored language and keeps the layout's direction
 * in step. The "language" setting is the shared state: LanguagesManager writes it, then walks the
 * active objects so that each ChangeLanguage reads it back and picks its own entry. Texts that are
 * switched off are passed over and catch up through OnEnable.
 */
#include "services/languages.h"

#include <cstdlib>
#include <cstring>

namespace qm {

void ChangeLanguage::BindMethods(MethodTable& t) {
    t.Bind("ChangeTheLanguage", &ChangeLanguage::ChangeTheLanguage);
}

void SetTexts(Text* text, std::string english, std::string arabic) {
    if (!text) return;
    auto* change = text->gameObject().GetComponent<ChangeLanguage>();
    if (!change) change = &text->gameObject().AddComponent<ChangeLanguage>();
    change->Languages = {std::move(english), std::move(arabic)};
    // Filling the list changes nothing on screen by itself, so the current language is applied
    // here.
    change->ChangeTheLanguage();
}

void ChangeLanguage::ChangeTheLanguage() {
    // The text it fills: a text element's, or the placeholder of an input field.
    auto* text = gameObject().GetComponent<Text>();
    auto* field = text ? nullptr : gameObject().GetComponent<InputField>();
    if ((!text && !field) || Languages.empty()) return;
    int32_t lang = device().settings().GetInt("language");
    // Any scene with a translated text follows the language's direction, a manager or not.
    device().mirrorLayout = IsRightToLeftLanguage(lang);
    size_t n = static_cast<size_t>(std::max(0, lang));
    // A list shorter than the languages falls back to its first entry.
    const std::string& entry = Languages[n < Languages.size() ? n : 0];
    (text ? text->text : field->placeholder) = entry;
}

void LanguagesManager::BindMethods(MethodTable& t) {
    t.Bind("ChangeAppLanguage", &LanguagesManager::ChangeAppLanguage);
}

void LanguagesManager::Start() {
    Settings& s = device().settings();
    // On a first start LanguageID goes into the settings; later the stored number replaces it.
    if (s.GetInt("first_start") != 0) {
        LanguageID = s.GetInt("language");
    } else {
        s.SetInt("first_start", 1);
        s.SetInt("language", LanguageID);
    }
    UpdateIcon();
    UpdateTexts();
}

void LanguagesManager::ChangeAppLanguage(int32_t lang) {
    LanguageID = lang;
    // Must come before UpdateTexts: each ChangeLanguage takes the number from the settings, not
    // from LanguageID, and would otherwise show the previous language.
    device().settings().SetInt("language", lang);
    UpdateTexts();
    UpdateIcon();
}

static void Refresh(GameObject& o) {
    if (!o.activeSelf()) return;
    for (auto& c : o.components())
        if (auto* cl = dynamic_cast<ChangeLanguage*>(c.get()); cl && cl->isActiveAndEnabled())
            cl->ChangeTheLanguage();
    for (auto& ch : o.children()) Refresh(*ch);
}

void LanguagesManager::UpdateTexts() {
    device().mirrorLayout = IsRightToLeftLanguage(LanguageID);
    for (auto& r : device().roots()) Refresh(*r);
}

void LanguagesManager::UpdateIcon() {
    if (!LanguageButton) return;
    size_t i = static_cast<size_t>(std::max(0, LanguageID));
    // A negative number picks the first icon; one past the list leaves the present texture.
    if (i < LanguegesIcons.size()) LanguageButton->texture = LanguegesIcons[i];
}

bool IsRightToLeftLanguage(int32_t lang) {
    return lang == kArabic;
}

int32_t LanguageFromLocale() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is set and not empty decides: LC_ALL=en_US with LANG=ar_EG gives
        // English.
        if (v && *v) return std::strncmp(v, "ar", 2) == 0 ? kArabic : kEnglish;
    }
    return kEnglish;
}

}  // namespace qm
