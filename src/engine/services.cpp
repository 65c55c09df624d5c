/*
 * Keeps a device's settings, one-time notices, log, sounds and named resources. Settings calls go
 * through Store: a read looks in the run-only values, then in the stored ones, while a change
 * updates memory, joins the pending changes and is merged into the file under the folder's lock.
 * Log entry points take one mutex and end in a common helper that expects it held. Audio plays
 * become numbered voices that Advance moves on and removes when their clip runs out. Lookups of
 * unknown clips and templates give null, while a texture is made on demand.
 */
#include "engine/services.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/files.h"

namespace qm {

// ---- Settings

namespace {

// The deepest nesting of arrays and objects in a JSON text, counted without parsing it, so a
// hostile file is refused before anything recursive sees it.
int JsonDepth(std::string_view text) {
    // For [{"a":"]]"}] this returns 2: the brackets inside the string are not counted.
    int depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // An escape hides the character after it, so \" does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return deepest;
}

// "data/a.json" gives "a.json" here and "data" from Folder; a path without a slash is its own file
// name, in folder ".".
std::string FileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

struct Settings::Store {
    explicit Store(Settings& s) : owner(s) {}
    void Open(std::string file);
    const nlohmann::json* Find(const std::string& key) const;
    void Change(const std::string& key, std::optional<nlohmann::json> v);
    void Save();
    // What the file holds now; false when it is there but cannot be read (then moved aside).
    bool LoadStored(nlohmann::json& out);
    void Problem(std::string text, bool failedSave);

    Settings& owner;
    std::string path_;
    nlohmann::json values_ = nlohmann::json::object();
    nlohmann::json runOnly_ = nlohmann::json::object();
    std::map<std::string, std::optional<nlohmann::json>> pending_;  // nullopt: deleted
    std::string lastError_;
};

Settings::Settings() : store_(std::make_unique<Store>(*this)) {}
Settings::~Settings() = default;

void Settings::Open(std::string path) {
    store_->Open(std::move(path));
}
const std::string& Settings::lastError() const {
    return store_->lastError_;
}

// Replaces whatever was set in memory before, along with its pending changes; values set for this
// run only are left in place. The lock covers the load because a load may also move the file.
void Settings::Store::Open(std::string file) {
    path_ = std::move(file);
    pending_.clear();
    FolderLock lock(Folder(path_));
    nlohmann::json stored = nlohmann::json::object();
    LoadStored(stored);
    values_ = std::move(stored);
}

bool Settings::Store::LoadStored(nlohmann::json& out) {
    // Starting from an empty object means each early return or failure leaves the caller with
    // usable, empty settings.
    out = nlohmann::json::object();
    if (!PathTaken(path_)) return true;
    std::string why;
    auto text = ReadFileText(path_, kMaxFileBytes);
    if (!text) {
        why = text.error();
    } else if (JsonDepth(*text) > kMaxDepth) {
        why = "nested deeper than " + std::to_string(kMaxDepth) + " levels";
    } else {
        // With exceptions turned off, a syntax error comes back as a discarded value, which must
        // be tested before anything else is asked of it.
        auto parsed = nlohmann::json::parse(*text, nullptr, false);
        if (parsed.is_discarded())
            why = text->empty() ? "empty" : "not JSON";
        else if (!parsed.is_object())
            why = "not a JSON object";
        else
            out = std::move(parsed);
    }
    if (why.empty()) return true;
    // The file is moved rather than overwritten, so the user's old content survives the next save.
    auto aside = MoveAside(path_);
    if (!aside) {
        Problem(FileName(path_) + " cannot be read (" + why + ") nor moved aside: " + aside.error(),
                false);
        return false;
    }
    Problem(FileName(path_) + " could not be read (" + why + "); it was kept as " +
                FileName(*aside) + " and the default settings are used",
            false);
    return false;
}

void Settings::Store::Problem(std::string text, bool failedSave) {
    // Set before the callback, so that a handler asking for lastError() gets this problem.
    lastError_ = text;
    if (owner.onProblem) owner.onProblem(text, failedSave);
}

const nlohmann::json* Settings::Store::Find(const std::string& key) const {
    // Run-only values are searched first, which is how they hide a stored one without changing it.
    if (auto it = runOnly_.find(key); it != runOnly_.end()) return &*it;
    auto it = values_.find(key);
    return it == values_.end() ? nullptr : &*it;
}

int32_t Settings::GetInt(const std::string& key, int32_t fallback) const {
    const nlohmann::json* v = store_->Find(key);
    // A number stored with a fraction, even 2.0, is not an integer to the library and gives the
    // fallback.
    if (!v || !v->is_number_integer()) return fallback;
    // A hand-edited file may hold any number; one outside int32 reads as the default.
    if (v->is_number_unsigned()) {
        // The parser keeps non-negative integers as unsigned, so they are range-checked in that
        // type first: read as int64, 18446744073709551615 would turn into -1 and pass. 3000000000
        // gives the fallback.
        auto u = v->get<uint64_t>();
        return u <= static_cast<uint64_t>(INT32_MAX) ? static_cast<int32_t>(u) : fallback;
    }
    auto i = v->get<int64_t>();
    return i >= INT32_MIN && i <= INT32_MAX ? static_cast<int32_t>(i) : fallback;
}

float Settings::GetFloat(const std::string& key, float fallback) const {
    const nlohmann::json* v = store_->Find(key);
    // Accepts integers too, so a file holding 1 reads as 1.0.
    return v && v->is_number() ? v->get<float>() : fallback;
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
    const nlohmann::json* v = store_->Find(key);
    return v && v->is_string() ? v->get<std::string>() : fallback;
}

bool Settings::HasKey(const std::string& key) const {
    return store_->Find(key) != nullptr;
}

void Settings::SetInt(const std::string& key, int32_t v) {
    store_->Change(key, nlohmann::json(v));
}
void Settings::SetFloat(const std::string& key, float v) {
    store_->Change(key, nlohmann::json(v));
}
void Settings::SetString(const std::string& key, const std::string& v) {
    store_->Change(key, nlohmann::json(v));
}
void Settings::DeleteKey(const std::string& key) {
    store_->Change(key, std::nullopt);
}

void Settings::SetForThisRun(const std::string& key, const std::string& v) {
    store_->runOnly_[key] = v;
}

// The common path of the setters and DeleteKey; an empty v means delete. Memory changes first, so
// reads see the new value even when the save fails.
void Settings::Store::Change(const std::string& key, std::optional<nlohmann::json> v) {
    runOnly_.erase(key);  // a stored change wins over this run's value
    if (v)
        values_[key] = *v;
    else
        values_.erase(key);
    // Until Open has named a file, changes live in memory only.
    if (path_.empty()) return;
    // A deletion is recorded as well; without it, the merge would bring the key back from disk.
    pending_[key] = std::move(v);
    Save();
}

void Settings::Store::Save() {
    // Held from the read to the write: if another copy saved in between, its keys would be lost.
    FolderLock lock(Folder(path_));
    nlohmann::json merged;
    // Another copy may have written since: its keys stay, ours are laid over them.
    if (!LoadStored(merged)) {
        // A failed load has two outcomes. If the path is still taken, the file could not be moved
        // and must not be overwritten; if it is free, writing a new file there loses nothing.
        if (PathTaken(path_)) {
            Problem("cannot save " + path_ + ": the file there cannot be read and stays as it is",
                    true);
            return;
        }
        merged = values_;  // it was unreadable and went aside: what this copy holds is all there is
    }
    // With {a:1, b:2} on disk and b set to 3 here, the result is {a:1, b:3}; an a that another
    // copy has just written is kept.
    for (const auto& [key, v] : pending_) {
        if (v)
            merged[key] = *v;
        else
            merged.erase(key);
    }
    // The replace handler substitutes invalid UTF-8 in a string, where the default one would
    // throw.
    auto r = WriteFileAtomic(
        path_, merged.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    if (!r) {
        Problem(r.error(), true);  // the changes stay pending for the next save
        return;
    }
    pending_.clear();
    // Taking over the merged result also makes the keys written by other copies readable here.
    values_ = std::move(merged);
    lastError_.clear();
}

// ---- Notices

void Notices::Post(std::string text) {
    // Compares with everything posted in this run, including texts already taken, so the whole
    // text decides what is a repeat.
    if (std::find(posted_.begin(), posted_.end(), text) != posted_.end()) return;
    posted_.push_back(text);
    pending_.push_back(std::move(text));
}

std::vector<std::string> Notices::Take() {
    std::vector<std::string> out;
    // Only the waiting list is emptied; posted_ stays, or shown texts could come back.
    out.swap(pending_);
    return out;
}

void Notices::FailedSave(std::string text) {
    // Counts each failure, even one whose text Post then drops as a repeat.
    if (failedSaves_++ == 0) firstFailedSave_ = text;
    Post(std::move(text));
}

// ---- Log

void Log::Write(Level level, std::string text) {
    if (level < least) return;
    std::lock_guard lock(mu_);
    Keep(level, std::move(text));
}

void Log::Keep(Level level, std::string text) {
    // Makes room before adding, so no more than kMaxLines are held.
    if (lines_.size() >= kMaxLines) lines_.pop_front();
    lines_.push_back({level, std::move(text)});
    if (sink) sink(lines_.back());
}

void Log::KeepHeld(std::vector<std::string>& due) {
    // Calls Keep directly because mu_ is already held; Write would try to lock it a second time.
    for (std::string& line : due) Keep(Level::Warning, std::move(line));
}

void Log::WriteFrom(Level level, std::string_view sender, std::string_view kind, std::string text) {
    if (level < least) return;
    std::lock_guard lock(mu_);
    std::vector<std::string> due;
    const bool write = peers_.Admit(sender, kind, now_, due);
    // Lines that have become due go in ahead of the new one, whether or not that one is admitted.
    KeepHeld(due);
    if (write) Keep(level, std::move(text));
}

void Log::Tick(double now) {
    std::lock_guard lock(mu_);
    // WriteFrom takes no time of its own and uses this one, so peer windows move on only as Tick
    // is called.
    now_ = now;
    std::vector<std::string> due;
    peers_.Ended(now, due);
    KeepHeld(due);
}

std::vector<Log::Line> Log::lines() const {
    std::lock_guard lock(mu_);
    return {lines_.begin(), lines_.end()};
}

bool Log::Contains(std::string_view text) const {
    // Takes no lock itself, since Count does.
    return Count(text) > 0;
}

size_t Log::Count(std::string_view text) const {
    std::lock_guard lock(mu_);
    // Matches whole lines: "lost" does not count a line reading "connection lost".
    return std::count_if(lines_.begin(), lines_.end(),
                         [&](const Line& l) { return l.text == text; });
}

void Log::Clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
}

// ---- Input

bool Input::GetKeyDown(Key k) const {
    return std::find(down_.begin(), down_.end(), k) != down_.end();
}

// ---- Audio

int AudioOutput::Play(ClipRef clip, float volume, bool loop, double now) {
    // Ids start at 1 and rise, which leaves 0 free for AudioSource to mean no voice. A null clip
    // still gets an id and a record, but no voice, so it never counts as playing.
    int id = next_++;
    // Drops the older half in one go, 2048 of 4096 records, so the remaining ones are shifted once
    // in 2048 plays and not at each.
    if (history_.size() >= kHistoryLimit)
        history_.erase(history_.begin(), history_.begin() + kHistoryLimit / 2);
    // Recorded before the voice is made, because the clip is moved from there.
    history_.push_back({clip ? clip->name : "", volume, loop, now});
    if (clip) voices_[id] = Voice{std::move(clip), volume, loop, 0, false};
    return id;
}

void AudioOutput::Stop(int voice) {
    voices_.erase(voice);
}

bool AudioOutput::IsPlaying(int voice) const {
    auto it = voices_.find(voice);
    // Voices that ran out are erased by Advance, so an unknown id simply means not playing.
    if (it == voices_.end() || it->second.stopped) return false;
    return it->second.loop || it->second.played < it->second.clip->length;
}

// A NaN from a bad settings file counts as silent rather than poisoning every voice.
static float ClampVolume(float v) {
    return v >= 0 ? std::min(v, 1.f) : 0.f;
}

void AudioOutput::SetMasterVolume(float volume) {
    master_ = ClampVolume(volume);
}

float AudioOutput::HeardVolume(float volume) const {
    // A voice of 0.5 under a master of 0.4 is heard at 0.2; one of 2 is first cut to 1 and heard
    // at 0.4.
    return ClampVolume(volume) * master_;
}

void AudioOutput::Advance(double dt) {
    if (paused_) return;
    // erase returns the next voice, so the iterator is stepped only when the voice stays. Looping
    // voices leave only through Stop.
    for (auto it = voices_.begin(); it != voices_.end();) {
        it->second.played += dt;
        if (!it->second.loop && it->second.played >= it->second.clip->length)
            it = voices_.erase(it);
        else
            ++it;
    }
}

// ---- Resources

ClipRef Resources::Clip(const std::string& name) const {
    auto it = clips_.find(name);
    return it == clips_.end() ? nullptr : it->second;
}

TextureRef Resources::Texture(const std::string& name) {
    // The lookup makes an empty slot for a new name, filled on the next line; later calls share
    // the same texture object.
    auto& t = textures_[name];
    if (!t) t = std::make_shared<TextureData>(TextureData{name, 64, 64});
    return t;
}

GameObject& Resources::AddTemplate(std::unique_ptr<GameObject> t) {
    // A template of the same name is replaced and destroyed, so pointers to the earlier one must
    // not be kept across this call.
    auto& slot = templates_[t->name];
    slot = std::move(t);
    return *slot;
}

GameObject* Resources::Template(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

}  // namespace qm
