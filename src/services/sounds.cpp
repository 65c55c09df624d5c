/*
 * Turns play requests into copies of a template object, each of which then runs its own life.
 * PlaySoundFile and CallFromAnimation both end in CreateSound, which fills in the copy's fields;
 * the copy's Start reads them, prepares the audio source and plays at once or after a delay, and
 * its Update removes it once a clip that does not loop has stopped. RegisterSoundObjectTemplate
 * has to run before the first sound, or the assertion in CreateSound fails. Copies are found again
 * by their tag, since no list of them is kept.
 */
#include "services/sounds.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace qm {

void CreateSoundManager::BindMethods(MethodTable& t) {
    t.Bind("PlaySoundFile", &CreateSoundManager::PlaySoundFile);
    t.Bind("Remove_SoundObject", &CreateSoundManager::Remove_SoundObject);
    t.Bind("CallFromAnimation", &CreateSoundManager::CallFromAnimation);
}

void CreateSoundManager::CreateSound(Vec3 position, std::string filename, ClipRef Sound,
                                     float Valume, bool loop, float StartSound, bool destroy) {
    GameObject* tmpl = device().resources().Template("SoundObject");
    QM_ASSERT(tmpl != nullptr, "the SoundObject template is not registered");
    // The copy's fields are filled in only after this call, so the code relies on Start running
    // later than CreateSound.
    GameObject& copy = device().Instantiate(*tmpl);
    copy.position = position;
    copy.rotation = gameObject().rotation;
    auto* so = copy.GetComponent<CreateSoundObject>();
    QM_ASSERT(so != nullptr, "the SoundObject template has no CreateSoundObject");
    // Names and clips share one resource path, so the start step finds the same clip again.
    if (!filename.empty() && !Sound)
        so->Sound = device().resources().Clip(filename);
    else if (filename.empty() && Sound)
        so->Sound = Sound;
    // Moved only now because the clip lookup above still reads it. If a name and a clip are both
    // given, neither branch sets Sound and Start loads by the name.
    so->filename = std::move(filename);
    so->MaxValume = Valume;
    so->Loop = loop;
    so->StartAfterSeconds = StartSound;
    so->DestroyWhenDone = destroy;
}

// A clip wins over a name. The copy then has an empty filename, so Remove_SoundObject cannot pick
// it out by name.
void CreateSoundManager::PlaySoundFile(std::string filename, ClipRef audiofile) {
    if (!audiofile)
        CreateSound(gameObject().position, std::move(filename), nullptr, 1, false, 0, true);
    else
        CreateSound(gameObject().position, "", std::move(audiofile), 1, false, 0, true);
}

// An empty name removes every tagged object; any other name must equal the copy's filename
// exactly, including case.
void CreateSoundManager::Remove_SoundObject(std::string name) {
    for (GameObject* o : device().FindObjectsWithTag("SoundObject")) {
        if (name.empty()) {
            o->Destroy();
        } else if (auto* so = o->GetComponent<CreateSoundObject>(); so && so->filename == name) {
            o->Destroy();
        }
    }
}

namespace {

std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Blanks and case do not matter, so " TRUE " gives true. Anything else, such as "1" or an empty
// field, gives nullopt, which the caller can tell from a plain false.
std::optional<bool> ParseFlag(std::string_view s) {
    std::string t(Trim(s));
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    if (t == "true") return true;
    if (t == "false") return false;
    return std::nullopt;
}

std::optional<int> ParseWhole(std::string_view s) {
    s = Trim(s);
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    // A lone sign or a blank field has no digits and is refused. Nine digits at most keep the
    // value within 999999999, so stoi cannot overflow a 32-bit int.
    if (i == s.size() || s.size() - i > 9) return std::nullopt;
    for (size_t k = i; k < s.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(s[k]))) return std::nullopt;
    int v = std::stoi(std::string(s.substr(i)));
    return s[0] == '-' ? -v : v;
}

}  // namespace

// For example, "door|false|2|true" plays door once, two seconds from now, and then removes the
// object.
void CreateSoundManager::CallFromAnimation(std::string command) {
    std::vector<std::string_view> fields;
    std::string_view rest = command;
    while (true) {
        size_t bar = rest.find('|');
        // Without a further bar, substr takes all that is left, so the last field is stored even
        // when it is empty.
        fields.push_back(rest.substr(0, bar));
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
    }
    std::optional<bool> loop, remove;
    std::optional<int> delay;
    // With fewer than four fields the optionals stay empty and end in the same error as an
    // unreadable value. Fields after the fourth are ignored.
    if (fields.size() >= 4) {
        loop = ParseFlag(fields[1]);
        delay = ParseWhole(fields[2]);
        remove = ParseFlag(fields[3]);
    }
    if (!loop || !delay || !remove) {
        device().log().Error("Bad sound command: \"" + command +
                             "\" (expected file|true or false|whole seconds|true or false)");
        return;
    }
    CreateSound(gameObject().position, std::string(fields[0]), nullptr, 1, *loop,
                static_cast<float>(*delay), *remove);
}

void CreateSoundObject::BindMethods(MethodTable& t) {
    t.Bind("PlaySoundNow", &CreateSoundObject::PlaySoundNow);
}

void CreateSoundObject::Start() {
    auto* source = gameObject().GetComponent<AudioSource>();
    QM_ASSERT(source != nullptr, "a sound object needs an audio source");
    if (!filename.empty())
        source->clip = device().resources().Clip(filename);
    else if (Sound)
        source->clip = Sound;
    source->loop = Loop;
    source->volume = MaxValume;
    // The delayed call goes by the name bound in BindMethods, so the two strings must stay the
    // same.
    if (StartAfterSeconds != 0)
        Invoke("PlaySoundNow", StartAfterSeconds);
    else
        PlaySoundNow();
}

void CreateSoundObject::PlaySoundNow() {
    gameObject().GetComponent<AudioSource>()->Play();
    // Before a delayed start the source is not playing either; without this flag Update would
    // remove the object before it was heard.
    startSound = true;
}

void CreateSoundObject::Update() {
    auto* source = gameObject().GetComponent<AudioSource>();
    if (startSound && !source->isPlaying() && !Loop && DestroyWhenDone) gameObject().Destroy();
}

void DestroyUrSelf::Start() {
    After(DestroyTime, [this] { gameObject().Destroy(); });
}

void RegisterSoundObjectTemplate(Device& d) {
    auto t = std::make_unique<GameObject>(d, "SoundObject");
    t->tag = "SoundObject";
    t->AddComponent<AudioSource>();
    t->AddComponent<CreateSoundObject>();
    d.resources().AddTemplate(std::move(t));
}

}  // namespace qm
