#include "engine/services.h"

#include <algorithm>

#include "engine/files.h"

namespace qm {

// ---- Settings

void Settings::Open(std::string path) {
    path_ = std::move(path);
    if (!FileExists(path_)) return;
    auto text = ReadFileText(path_);
    if (!text) {
        lastError_ = text.error();
        return;
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        lastError_ = "settings file " + path_ + " is not a JSON object; starting afresh";
        return;
    }
    values_ = std::move(parsed);
}

int32_t Settings::GetInt(const std::string& key, int32_t fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number_integer() ? it->get<int32_t>() : fallback;
}

float Settings::GetFloat(const std::string& key, float fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_number() ? it->get<float>() : fallback;
}

std::string Settings::GetString(const std::string& key, const std::string& fallback) const {
    auto it = values_.find(key);
    return it != values_.end() && it->is_string() ? it->get<std::string>() : fallback;
}

bool Settings::HasKey(const std::string& key) const { return values_.contains(key); }

void Settings::SetInt(const std::string& key, int32_t v) {
    values_[key] = v;
    Save();
}
void Settings::SetFloat(const std::string& key, float v) {
    values_[key] = v;
    Save();
}
void Settings::SetString(const std::string& key, const std::string& v) {
    values_[key] = v;
    Save();
}
void Settings::DeleteKey(const std::string& key) {
    values_.erase(key);
    Save();
}

void Settings::Save() {
    if (path_.empty()) return;
    auto r = WriteFileAtomic(path_, values_.dump(2) + "\n");
    lastError_ = r.ok() ? "" : r.error();
}

// ---- Log

void Log::Write(Level level, std::string text) {
    std::lock_guard lock(mu_);
    lines_.push_back({level, std::move(text)});
    if (sink) sink(lines_.back());
}

std::vector<Log::Line> Log::lines() const {
    std::lock_guard lock(mu_);
    return lines_;
}

bool Log::Contains(std::string_view text) const { return Count(text) > 0; }

size_t Log::Count(std::string_view text) const {
    std::lock_guard lock(mu_);
    return std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.text == text; });
}

void Log::Clear() {
    std::lock_guard lock(mu_);
    lines_.clear();
}

// ---- Input

bool Input::GetKeyDown(Key k) const { return std::find(down_.begin(), down_.end(), k) != down_.end(); }

// ---- Audio

int AudioOutput::Play(ClipRef clip, float volume, bool loop, double now) {
    int id = next_++;
    if (history_.size() >= kHistoryLimit)
        history_.erase(history_.begin(), history_.begin() + kHistoryLimit / 2);
    history_.push_back({clip ? clip->name : "", volume, loop, now});
    if (clip) voices_[id] = Voice{std::move(clip), volume, loop, 0, false};
    return id;
}

void AudioOutput::Stop(int voice) { voices_.erase(voice); }

bool AudioOutput::IsPlaying(int voice) const {
    auto it = voices_.find(voice);
    if (it == voices_.end() || it->second.stopped) return false;
    return it->second.loop || it->second.played < it->second.clip->length;
}

void AudioOutput::Advance(double dt) {
    if (paused_) return;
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
    auto& t = textures_[name];
    if (!t) t = std::make_shared<TextureData>(TextureData{name, 64, 64});
    return t;
}

GameObject& Resources::AddTemplate(std::unique_ptr<GameObject> t) {
    auto& slot = templates_[t->name];
    slot = std::move(t);
    return *slot;
}

GameObject* Resources::Template(const std::string& name) const {
    auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : it->second.get();
}

}  // namespace qm
