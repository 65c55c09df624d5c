#include "platform/window.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <utility>

#include "engine/pacer.h"
#include "engine/services.h"
#include "net/network.h"
#include "platform/app_log.h"
#include "platform/draw_list.h"
#include "platform/png.h"
#include "platform/pointer.h"
#include "platform/renderer.h"
#include "platform/script.h"
#include "platform/sdl_audio.h"
#include "platform/window_icon.h"
#include "platform/window_place.h"
#include "scenes/ui_kit.h"

#ifdef __linux__
#include <time.h>
#include <unistd.h>
#endif

namespace qm {

namespace {

double Seconds() {
    return static_cast<double>(SDL_GetPerformanceCounter()) /
           static_cast<double>(SDL_GetPerformanceFrequency());
}

// Milliseconds since the process started, or -1 where that is unknown (resolution: a clock tick).
double ProcessAgeMs() {
#ifdef __linux__
    std::ifstream stat("/proc/self/stat");
    std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    size_t close = all.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the command name; the start time is field 22 of the whole line.
    std::istringstream rest(all.substr(close + 2));
    std::string field;
    for (int i = 3; i < 22 && rest >> field;) ++i;
    unsigned long long start = 0;
    if (!(rest >> start)) return -1;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
    return (static_cast<double>(boot.tv_sec) + boot.tv_nsec / 1e9 - start / ticks) * 1000;
#else
    return -1;
#endif
}

class Frontend {
  public:
    explicit Frontend(Device& d) : d_(d), pointer_(d) {
        const char* stats = std::getenv("QUILLMARK_FRAME_STATS");
        stats_ = stats && *stats && std::string(stats) != "0";
    }
    ~Frontend() {
        if (stats_)
            std::fprintf(stderr, "Frames: %llu run, %llu presented, %llu wake-ups\n",
                         static_cast<unsigned long long>(framesRun),
                         static_cast<unsigned long long>(presented_),
                         static_cast<unsigned long long>(wakeups));
        builder_.reset();
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (window_) SDL_DestroyWindow(window_);
        if (ttf_) TTF_Quit();
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    Frontend(const Frontend&) = delete;
    Frontend& operator=(const Frontend&) = delete;

    // "" when the window is open, else why not. What the display's libraries print meanwhile
    // goes to the log file.
    // With `fit`, a remembered place is first made fit for the screens there are now.
    std::string Open(const WindowPlace& place, bool fit) {
        std::string why;
        TheAppLog().Library(CatchStderr([&] { why = OpenWindow(place, fit); }));
        return why;
    }

    // Where the window is now, to open it there next time: its size and position as a normal
    // window even while it is maximised or full screen.
    WindowPlace Place() {
        NoteNormalPlace();
        WindowPlace p = normal_;
        Uint32 flags = SDL_GetWindowFlags(window_);
        p.fullScreen = (flags & SDL_WINDOW_FULLSCREEN) != 0;
        p.maximized = (flags & SDL_WINDOW_MAXIMIZED) != 0;
        return p;
    }

    bool fullScreen() const { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0; }

    // The key of a projector: full screen on the window's display, or back to the window.
    void ToggleFullScreen() { SetFullScreen(!fullScreen()); }
    void SetFullScreen(bool on) {
        if (on == fullScreen()) return;
        SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        dirty_ = true;
    }

    // The game's request for full screen or back, taken up after its frame and kept at once in
    // the window's place: a run that does not end by closing the window keeps it too.
    void TakeFullScreenRequest() {
        Platform& p = d_.platform();
        if (auto on = std::exchange(p.fullScreenRequest, std::nullopt)) {
            NoteNormalPlace();
            SetFullScreen(*on);
            WindowPlace place = normal_;
            place.fullScreen = *on;
            place.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
            d_.settings().SetString(kWindowPlaceKey, FormatWindowPlace(place));
        }
        p.fullScreen = fullScreen();
    }

  private:
    static std::vector<ScreenArea> Screens() {
        std::vector<ScreenArea> out;
        for (int i = 0, n = SDL_GetNumVideoDisplays(); i < n; ++i) {
            SDL_Rect r;
            if (SDL_GetDisplayUsableBounds(i, &r) == 0) out.push_back({r.x, r.y, r.w, r.h});
        }
        return out;
    }

    std::string OpenWindow(WindowPlace place, bool fit) {
        started_ = Seconds();
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
        SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return std::string("cannot start video: ") + SDL_GetError();
        video_ = true;
        if (fit) place = FitToScreens(place, Screens());
        normal_ = place;
        if (TTF_Init() != 0) return std::string("cannot start fonts: ") + TTF_GetError();
        ttf_ = true;
        int x = place.placed ? place.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        int y = place.placed ? place.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
        window_ = SDL_CreateWindow("Quillmark", x, y, place.size.width, place.size.height,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return std::string("cannot open the window: ") + SDL_GetError();
        // The layouts are checked down to this size; a smaller size asked for (a script's
        // screenshots) stays possible.
        SDL_SetWindowMinimumSize(window_, std::min(kSmallestWindow.width, place.size.width),
                                 std::min(kSmallestWindow.height, place.size.height));
        SetIcon();
        if (place.fullScreen) SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
        if (place.maximized) SDL_MaximizeWindow(window_);
        // No vsync: the loop paces itself and presents only when the picture changed.
        sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (!sdl_) sdl_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!sdl_) return std::string("cannot create a renderer: ") + SDL_GetError();
        renderer_ = std::make_unique<SdlRenderer>(sdl_);
        if (!renderer_->fontError().empty()) d_.log().Error(renderer_->fontError());
        if (!renderer_->arabicFontError().empty()) d_.log().Warning(renderer_->arabicFontError());
        builder_ = std::make_unique<DrawListBuilder>(*renderer_);
        SDL_StopTextInput();  // SDL starts with text input on; only a focused field wants it
        SyncCanvas();
        return "";
    }

    void SetIcon() {
        auto icon = DecodePng(WindowIconPng());
        if (!icon) return;
        SDL_Surface* surface =
            SDL_CreateRGBSurfaceWithFormatFrom(icon->pixels.data(), icon->width, icon->height, 32,
                                               icon->width * 4, SDL_PIXELFORMAT_RGBA32);
        if (!surface) return;
        SDL_SetWindowIcon(window_, surface);  // SDL keeps a copy
        SDL_FreeSurface(surface);
    }

  public:
    void SyncCanvas() {
        SDL_GetWindowSize(window_, &winW_, &winH_);
        int pw = 0, ph = 0;
        SDL_GetRendererOutputSize(sdl_, &pw, &ph);
        area_ = FitCanvasArea(static_cast<float>(winW_), static_cast<float>(winH_));
        CanvasScale cs = ComputeCanvasScale(area_.width, area_.height);
        bool reshaped = (cs.size.y > cs.size.x) != (d_.screenSize.y > d_.screenSize.x);
        d_.screenSize = cs.size;
        if (reshaped) kit::FollowScreenShape(d_);  // before anything is drawn at the new shape
        // The canvas's pixels: the area, in the renderer's pixels (more than points on HiDPI).
        float sx = winW_ > 0 ? static_cast<float>(pw) / winW_ : 1,
              sy = winH_ > 0 ? static_cast<float>(ph) / winH_ : 1;
        viewport_ = {static_cast<int>(std::lround(area_.x * sx)),
                     static_cast<int>(std::lround(area_.y * sy)),
                     static_cast<int>(std::lround(area_.width * sx)),
                     static_cast<int>(std::lround(area_.height * sy))};
        pixelsPerUnit_ = cs.size.x > 0 ? static_cast<float>(viewport_.w) / cs.size.x : 1;
        pixW_ = viewport_.w;
        pixH_ = viewport_.h;
    }

    Vec2 ToCanvas(float x, float y) const {
        if (area_.width <= 0 || area_.height <= 0) return {};
        return {(x - area_.x) * d_.screenSize.x / area_.width,
                (area_.y + area_.height - y) * d_.screenSize.y / area_.height};
    }

    void Handle(const SDL_Event& e) {
        lastActivity_ = Seconds();
        switch (e.type) {
            case SDL_QUIT:
                if (d_.platform().MayQuit()) quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_LEAVE)
                    pointer_.Leave();
                else
                    dirty_ = true;  // exposed, resized, shown...: draw again whatever the list says
                if (e.window.event == SDL_WINDOWEVENT_MOVED ||
                    e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                    NoteNormalPlace();
                break;
            case SDL_MOUSEMOTION:
                if (e.motion.which != SDL_TOUCH_MOUSEID)
                    pointer_.Move(ToCanvas(e.motion.x, e.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                // Touches arrive as finger events; their emulated mouse copies are ignored.
                if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT)
                    break;
                if (e.type == SDL_MOUSEBUTTONDOWN)
                    pointer_.Down(ToCanvas(e.button.x, e.button.y));
                else
                    pointer_.Up(ToCanvas(e.button.x, e.button.y));
                break;
            case SDL_MOUSEWHEEL: {
                if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
                float notches = e.wheel.preciseY;
                if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
                int mx = 0, my = 0;
                SDL_GetMouseState(&mx, &my);
                pointer_.Wheel(ToCanvas(mx, my), notches);
                break;
            }
            case SDL_FINGERDOWN:
                if (fingerDown_) break;  // one pointer: later fingers are ignored
                fingerDown_ = true;
                finger_ = e.tfinger.fingerId;
                pointer_.Down(FingerToCanvas(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERMOTION:
                if (fingerDown_ && e.tfinger.fingerId == finger_)
                    pointer_.Move(FingerToCanvas(e.tfinger.x, e.tfinger.y));
                break;
            case SDL_FINGERUP:
                if (!fingerDown_ || e.tfinger.fingerId != finger_) break;
                fingerDown_ = false;
                pointer_.Up(FingerToCanvas(e.tfinger.x, e.tfinger.y));
                pointer_.Leave();  // a lifted finger hovers over nothing
                break;
            case SDL_TEXTINPUT:
                pointer_.Type(e.text.text);
                break;
            case SDL_KEYDOWN:
                Key(e.key);
                break;
            default:
                break;
        }
    }

    // Ignores the pointer and the keyboard while a script plays; keeps the window drawn.
    void PumpForScript() {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            if (e.type == SDL_WINDOWEVENT) dirty_ = true;
    }

    void SyncTextInput() {
        InputField* f = pointer_.focused();
        if (f != caretField_.get()) {
            caretField_ = f;
            caretSince_ = Seconds();
        }
        if ((f != nullptr) != textInput_) {
            textInput_ = f != nullptr;
            if (textInput_)
                SDL_StartTextInput();
            else
                SDL_StopTextInput();
        }
    }

    void Present(bool force, bool withPointer = true) {
        DrawList list = builder_->Build(d_, withPointer ? State() : FrameState{}, pixelsPerUnit_);
        if (!force && !dirty_ && list == last_) return;
        lastActivity_ = Seconds();
        SDL_RenderSetViewport(sdl_, &viewport_);  // a resize resets it
        renderer_->Draw(list);
        SDL_RenderPresent(sdl_);
        last_ = std::move(list);
        dirty_ = false;
        if (presented_++ == 0 && stats_)
            std::fprintf(
                stderr,
                "First frame: %.0f ms after the process started, %.1f ms after the window began\n",
                ProcessAgeMs(), (Seconds() - started_) * 1000);
    }

    std::string Screenshot(const std::string& file) {
        SyncCanvas();
        DrawList list = builder_->Build(d_, FrameState{}, pixelsPerUnit_);
        SDL_RenderSetViewport(sdl_, &viewport_);  // a resize resets it
        renderer_->Draw(list);
        RgbaImage image;
        image.width = pixW_;
        image.height = pixH_;
        image.pixels.resize(static_cast<size_t>(pixW_) * pixH_ * 4);
        int rc = SDL_RenderReadPixels(sdl_, nullptr, SDL_PIXELFORMAT_RGBA32, image.pixels.data(),
                                      pixW_ * 4);
        SDL_RenderPresent(sdl_);
        last_ = std::move(list);
        ++presented_;
        if (rc != 0) return std::string("cannot read the window's pixels: ") + SDL_GetError();
        for (size_t i = 3; i < image.pixels.size(); i += 4)
            image.pixels[i] = 255;  // the window is opaque
        auto written = WritePng(file, image);
        return written ? "" : written.error();
    }

    // Whether the loop should keep the full frame rate: something happened on screen or in the
    // input within `seconds`, a field shows its caret, or the pointer holds something down.
    bool Lively(double seconds) const {
        return Seconds() - lastActivity_ < seconds || pointer_.focused() || pointer_.pressed() ||
               pointer_.dragging();
    }

    bool quit = false;
    uint64_t framesRun = 0, wakeups = 0;

  private:
    FrameState State() const {
        FrameState s;
        s.hovered = pointer_.hovered();
        s.pressed = pointer_.pressed();
        s.focused = pointer_.focused();
        // The caret blinks from the moment the field took the focus.
        s.caretOn = s.focused && std::fmod(Seconds() - caretSince_, 1.0) < 0.55;
        return s;
    }

    Vec2 FingerToCanvas(float x, float y) const { return ToCanvas(x * winW_, y * winH_); }

    // The size and position of the window while it is neither maximised nor full screen.
    void NoteNormalPlace() {
        if (SDL_GetWindowFlags(window_) &
            (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_MAXIMIZED | SDL_WINDOW_MINIMIZED))
            return;
        SDL_GetWindowSize(window_, &normal_.size.width, &normal_.size.height);
        SDL_GetWindowPosition(window_, &normal_.x, &normal_.y);
        // The position is the inside's, but a new window is placed by its frame: without this
        // the window would move down by its title bar at every start.
        int top = 0, left = 0;
        if (SDL_GetWindowBordersSize(window_, &top, &left, nullptr, nullptr) == 0) {
            normal_.x -= left;
            normal_.y -= top;
        }
        normal_.placed = true;
    }

    void Key(const SDL_KeyboardEvent& k) {
        SDL_Keycode sym = k.keysym.sym;
        bool editing = pointer_.focused() != nullptr;
        if (sym == SDLK_F11) {
            if (!k.repeat) ToggleFullScreen();
            return;
        }
        if (sym == SDLK_ESCAPE || sym == SDLK_AC_BACK) {
            if (!k.repeat) d_.input().Press(qm::Key::Escape);  // the back key
            return;
        }
        if (editing) {
            if (sym == SDLK_BACKSPACE) {
                pointer_.Backspace();
            } else if (sym == SDLK_DELETE) {
                pointer_.Delete();
            } else if (sym == SDLK_LEFT || sym == SDLK_RIGHT) {
                pointer_.Arrow(sym == SDLK_LEFT ? -1 : 1);
            } else if (sym == SDLK_HOME) {
                pointer_.Home();
            } else if (sym == SDLK_END) {
                pointer_.End();
            } else if (sym == SDLK_RETURN || sym == SDLK_KP_ENTER) {
                pointer_.EndEdit();
            } else if (sym == SDLK_v && (k.keysym.mod & KMOD_CTRL)) {
                if (char* clip = SDL_GetClipboardText()) {
                    pointer_.Paste(clip);
                    SDL_free(clip);
                }
            }
            return;
        }
        if (k.repeat) return;
        const bool chord = (k.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0;
        if (sym == SDLK_z && (k.keysym.mod & KMOD_CTRL)) {
            d_.input().Press(qm::Key::Undo);
            return;
        }
        if (!chord) {
            static constexpr qm::Key kAnswers[4] = {qm::Key::Answer1, qm::Key::Answer2,
                                                    qm::Key::Answer3, qm::Key::Answer4};
            if (sym >= SDLK_1 && sym <= SDLK_4) return d_.input().Press(kAnswers[sym - SDLK_1]);
            if (sym >= SDLK_KP_1 && sym <= SDLK_KP_4)
                return d_.input().Press(kAnswers[sym - SDLK_KP_1]);
            if (sym >= SDLK_a && sym <= SDLK_d) return d_.input().Press(kAnswers[sym - SDLK_a]);
        }
        switch (sym) {
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
                d_.input().Press(qm::Key::Enter);
                break;
            case SDLK_BACKSPACE:
                d_.input().Press(qm::Key::Backspace);
                break;
            case SDLK_TAB:
                d_.input().Press(qm::Key::Tab);
                break;
            case SDLK_UP:
                d_.input().Press(qm::Key::Up);
                break;
            case SDLK_DOWN:
                d_.input().Press(qm::Key::Down);
                break;
            case SDLK_LEFT:
                d_.input().Press(qm::Key::Left);
                break;
            case SDLK_RIGHT:
                d_.input().Press(qm::Key::Right);
                break;
            default:
                break;
        }
    }

    Device& d_;
    PointerInput pointer_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<SdlRenderer> renderer_;
    std::unique_ptr<DrawListBuilder> builder_;
    bool video_ = false, ttf_ = false, stats_ = false;
    DrawList last_;
    bool dirty_ = true;
    int winW_ = 0, winH_ = 0, pixW_ = 0, pixH_ = 0;
    CanvasArea area_;
    SDL_Rect viewport_{};  // the area in the renderer's pixels; the rest of the window is bars
    float pixelsPerUnit_ = 1;
    bool fingerDown_ = false;
    SDL_FingerID finger_ = 0;
    Ref<InputField> caretField_;
    double caretSince_ = 0, started_ = 0, lastActivity_ = 0;
    WindowPlace normal_;
    bool textInput_ = false;
    uint64_t presented_ = 0;
};

// Whether this device hosts a game or is connected to one: then remote calls must be taken at
// once (the first answer takes the question), so the network's frame step runs at the full rate.
// Frame steps exist only once the network layer is made; looking at it before would make it.
bool NetworkInPlay(Device& d) {
    if (d.frameSteps.empty()) return false;
    net::Network& n = net::Net(d);
    return n.serverRunning() || n.connected();
}

class WindowScriptHost : public ScriptHost {
  public:
    explicit WindowScriptHost(Frontend& f) : f_(f) {}
    void AfterFrame() override {
        f_.PumpForScript();
        f_.TakeFullScreenRequest();
        f_.SyncCanvas();
        ++f_.framesRun;
        f_.Present(false, false);
    }
    std::string Screenshot(const std::string& file) override { return f_.Screenshot(file); }

  private:
    Frontend& f_;
};

void RouteSdlLog(void*, int, SDL_LogPriority, const char* message) {
    TheAppLog().Library(message ? message : "");
}

}  // namespace

std::string OpenDisplay() {
    SDL_LogSetOutputFunction(RouteSdlLog, nullptr);
    const char* chosen = SDL_getenv("SDL_VIDEODRIVER");
    const bool asked = chosen && *chosen;  // an off-screen driver asked for by name is meant
    int rc = 0;
    TheAppLog().Library(CatchStderr([&] { rc = SDL_InitSubSystem(SDL_INIT_VIDEO); }));
    if (rc != 0) return asked ? std::string("cannot start video: ") + SDL_GetError() : kNoDisplay;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (asked ||
        (driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0))
        return "";
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return kNoDisplay;
}

namespace {
// The first frame is on screen: the sound device may now take its time to open.
void OpenSound(Device& d) {
    if (auto* sound = dynamic_cast<SdlAudioOutput*>(&d.audio())) sound->Open();
}
}  // namespace

int RunWindow(Device& d, const std::string& scriptFile, std::optional<WindowSize> size,
              double scriptSpeed) {
    // A script's screenshots want the size they ask for; a person gets the window back where it
    // was.
    const bool remember = scriptFile.empty() && !size;
    WindowPlace place{.size = size.value_or(WindowSize{})};
    if (remember) {
        if (auto last = ParseWindowPlace(d.settings().GetString(kWindowPlaceKey))) place = *last;
    }
    Frontend f(d);
    if (std::string why = f.Open(place, remember); !why.empty()) {
        TheAppLog().Line(why);
        return 2;
    }
    if (!scriptFile.empty()) {
        std::ifstream in(scriptFile);
        if (!in) {
            std::cerr << "cannot read " << scriptFile << "\n";
            return kScriptError;
        }
        WindowScriptHost host(f);
        f.Present(true, false);
        OpenSound(d);
        return RunScript(d, in, std::cout, std::cerr, &host, scriptSpeed);
    }

    FramePacer pacer(Seconds());
    // Work posted from another thread (an ad that loaded, a push message) wakes an idle loop.
    Uint32 posted = SDL_RegisterEvents(1);
    if (posted == static_cast<Uint32>(-1)) posted = SDL_USEREVENT;
    d.posted().SetWakeHook([posted] {
        SDL_Event e{};
        e.type = posted;
        SDL_PushEvent(&e);  // safe on any thread
    });
    f.Present(true);
    OpenSound(d);
    while (!f.quit && !d.platform().quitRequested) {
        bool lively = f.Lively(FramePacer::kLively) || NetworkInPlay(d);
        // An idle loop still wakes for the next timed call, so it shows on time.
        double wait = std::min(pacer.WaitSeconds(Seconds(), lively), d.SecondsToNextTimedCall());
        SDL_WaitEventTimeout(nullptr,
                             static_cast<int>(std::ceil(wait * 1000)));  // leaves the event queued
        ++f.wakeups;
        // Frames first: an event that waited through an idle stretch then reaches a device whose
        // clock has caught up, so a timed call that it makes is timed from the right moment.
        FramePacer::Steps due = pacer.Due(Seconds());
        if (due.count > 0) f.SyncCanvas();
        for (int i = 0; i < due.count && !d.platform().quitRequested; ++i) {
            d.Frame(due.micros);
            ++f.framesRun;
        }
        SDL_Event e;
        while (SDL_PollEvent(&e)) f.Handle(e);
        if (f.quit || d.platform().quitRequested) break;
        f.TakeFullScreenRequest();
        if (due.count > 0) {
            f.SyncTextInput();
            f.Present(false);
        }
    }
    d.posted().SetWakeHook(nullptr);
    if (scriptFile.empty()) d.settings().SetString(kWindowPlaceKey, FormatWindowPlace(f.Place()));
    return 0;
}

}  // namespace qm
