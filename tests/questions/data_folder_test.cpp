// A class game's host on data folders in every state a careless user or a hostile file leaves
// behind: what it says, what it plays, and which files are there afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <set>

#include "questions/questions_list.h"
#include "questions/stored_files.h"
#include "support/game_fixture.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using testing::Content;
using testing::GameDevice;

// The "Built-in" prefix and the closing question mark let a test tell these questions from the
// ones PutBank stores, such as "Main 0".
std::string BuiltIn(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "Built-in " + std::to_string(i) + "?|a|b|c|d|20\n";
    return s;
}

std::vector<Question_Data> Questions(int n, const std::string& prefix) {
    std::vector<Question_Data> v;
    for (int i = 0; i < n; ++i)
        v.push_back({prefix + " " + std::to_string(i), "a", "b", "c", "d", 20});
    return v;
}

void PutBank(const fs::path& p, int n, const std::string& prefix) {
    ASSERT_TRUE(WriteFileAtomic(p.string(), WriteQuestionBank(Questions(n, prefix))));
}

// A missing or unreadable file gives an empty list, just like an empty bank, so a check for
// emptiness alone doesn't tell them apart.
std::vector<Question_Data> Stored(const fs::path& p) {
    auto bytes = ReadFileBytes(p.string());
    if (!bytes) return {};
    auto list = ReadQuestionBank(*bytes);
    return list ? *list : std::vector<Question_Data>{};
}

// Finds the copies set aside for one file by the start of their names; rfind from position 0 is a
// prefix test.
std::vector<fs::path> Aside(const fs::path& data, const std::string& name) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0) out.push_back(e.path());
    return out;
}

// One host's class game: the start refills the bank and draws, then the other 24 draws and the
// end-of-game save.
void PlayOneGame(Device& d) {
    QuestionsList& bank = testing::StartHostBank(d);
    // Starts at 1 because the host's start has already drawn the first question.
    for (int i = 1; i < Quiz(d).MaxQuestionsCount; ++i) bank.NextQuestion();
    bank.SaveFile("file.db");
}

// One starting state of the data folder. The prepare step gets the folder through the GameDevice
// constructor, before the host starts, and after runs once the game has been played and its
// notices taken.
struct FolderSetup {
    const char* name;
    std::function<void(const fs::path& data)> prepare;
    const char* message;  // in a log line and on screen; "" for none
    std::function<void(const fs::path& data, Device& d)> after;
};

// Shared by the setups whose main file is unusable. The reserve keeps its 100 questions, and the
// main file is rebuilt from them less the 25 drawn, which leaves 75.
void CorruptMainGoodReserve(const fs::path& data, Device& d) {
    // Played from the 100-question reserve: nothing of it is lost, the bad file is kept aside.
    EXPECT_EQ(Stored(data / "file_temp.db").size(), 100u);
    EXPECT_EQ(Stored(data / "file.db").size(), 75u);
    EXPECT_EQ(Stored(data / "file.db")[0].question->rfind("Reserve", 0), 0u);
    EXPECT_EQ(Aside(data, "file.db").size(), 1u);
    EXPECT_EQ(d.notices().failedSaves(), 0u);
}

// Cuts a valid bank at half its bytes, so it begins like a good stream and then ends too soon.
std::string HalfABank() {
    std::vector<uint8_t> b = WriteQuestionBank(Questions(30, "Main"));
    return std::string(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(b.size() / 2));
}

// A well-formed stream of the wrong record, so it has to be refused for its type and not for
// damage.
std::string AReport() {
    std::vector<uint8_t> b = WriteReport({Player_data{1, "Lina", nullptr}});
    return std::string(b.begin(), b.end());
}

const FolderSetup kSetups[] = {
    {"garbage file.db",
     [](const fs::path& data) {
         testing::WriteText(data / "file.db", "this is not a question bank");
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "file.db could not be read", CorruptMainGoodReserve},
    {"empty file.db",
     [](const fs::path& data) {
         testing::WriteText(data / "file.db", "");
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "file.db could not be read", CorruptMainGoodReserve},
    {"truncated file.db",
     [](const fs::path& data) {
         testing::WriteText(data / "file.db", HalfABank());
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "file.db could not be read", CorruptMainGoodReserve},
    {"a report as file.db",
     [](const fs::path& data) {
         testing::WriteText(data / "file.db", AReport());
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "file.db could not be read", CorruptMainGoodReserve},
    {"a folder as file.db",
     [](const fs::path& data) {
         // The folder has something inside, so the check afterwards can show that it was moved
         // aside with its contents.
         fs::create_directories(data / "file.db" / "inside");
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "Is a directory",
     [](const fs::path& data, Device& d) {
         CorruptMainGoodReserve(data, d);
         EXPECT_TRUE(fs::is_directory(Aside(data, "file.db").at(0) / "inside"));
     }},
    {"no file.db, a teacher's reserve",
     [](const fs::path& data) { PutBank(data / "file_temp.db", 50, "Reserve"); }, "",
     [](const fs::path& data, Device&) {
         EXPECT_EQ(Stored(data / "file_temp.db"), Questions(50, "Reserve")) << "not rewritten";
         EXPECT_EQ(Stored(data / "file.db").size(), 25u);
         EXPECT_EQ(Stored(data / "file.db")[0].question->rfind("Reserve", 0), 0u);
     }},
    {"ten questions left, a corrupt reserve",
     [](const fs::path& data) {
         // Ten questions are too few for a game, and the corrupt reserve can't top them up, so
         // built-in ones fill the gap to 25.
         PutBank(data / "file.db", 10, "Main");
         testing::WriteText(data / "file_temp.db", "garbage");
     },
     "file_temp.db could not be read",
     [](const fs::path& data, Device& d) {
         // The game reached its end: 25 questions, the ten left and fifteen built-in ones.
         EXPECT_EQ(Network_GameManager::instance(d)->currentCount, 25);
         // All 25 questions were drawn, so none remain in the main file.
         EXPECT_TRUE(Stored(data / "file.db").empty());
         auto reserve = Stored(data / "file_temp.db");
         ASSERT_EQ(reserve.size(), 25u) << "the reserve was missing once moved aside";
         EXPECT_EQ(reserve[0].question, "Main 0");
         // Index 10 is the first question after the ten that were left, which fixes the order: old
         // questions first, then built-in ones.
         EXPECT_EQ(reserve[10].question, "Built-in 0?");
         EXPECT_EQ(Aside(data, "file_temp.db").size(), 1u);
     }},
    {"a read-only file.db",
     [](const fs::path& data) {
         // With 100 questions stored no refill is needed, so the save at the end of the game is
         // the one that meets the read-only file.
         PutBank(data / "file.db", 100, "Main");
         ::chmod((data / "file.db").c_str(), 0444);
     },
     "Permission denied",
     [](const fs::path& data, Device& d) {
         EXPECT_EQ(Stored(data / "file.db").size(), 100u) << "left as it was";
         // The draws could not be taken off the file, and this must count as one failed save, not
         // pass silently.
         EXPECT_EQ(d.notices().failedSaves(), 1u);
         EXPECT_TRUE(Aside(data, "file.db").empty());
     }},
    {"a folder as settings.json",
     [](const fs::path& data) { fs::create_directories(data / "settings.json"); },
     "settings.json could not be read (",
     [](const fs::path& data, Device& d) {
         EXPECT_EQ(Aside(data, "settings.json").size(), 1u);
         // Saving a setting must work again once the folder has been moved out of the way, and
         // must create a real file.
         d.settings().SetString("player_name", "Lina");
         EXPECT_TRUE(FileExists((data / "settings.json").string()));
     }},
};

// Plays a full game on each folder state. A setup with a message must show exactly one notice,
// which is also in the log; a setup without one must show nothing.
TEST(DataFolders, AHostStartsPlaysAndSavesWhateverTheFolderHolds) {
    for (const FolderSetup& s : kSetups) {
        SCOPED_TRACE(s.name);
        GameDevice g({{"L?|a|b|||10\n"}, BuiltIn(40)}, 7, s.prepare);
        Device& d = g.device();
        PlayOneGame(d);
        std::vector<std::string> shown = d.notices().Take();
        if (*s.message == '\0') {
            // The element is read only when the expectation fails, and then the list has at least
            // one entry.
            EXPECT_TRUE(shown.empty()) << shown.at(0);
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_NE(shown[0].find(s.message), std::string::npos) << shown[0];
            EXPECT_TRUE(d.log().Contains(shown[0])) << "the same line in the log";
        }
        s.after(g.dataDir(), d);
    }
}

// ---- folders that only a mount can make: a full disk, a read-only folder

// Runs `body` in a child process with a small tmpfs of its own mounted on the data folder: the
// failures it returns (none: "") become the test's; a machine that cannot mount skips.
struct MountedCase {
    // Describes a case that runs in a child process. Its after step returns failure text, because
    // a gtest failure recorded in the child would not reach the parent.
    const char* name;
    const char* options;  // tmpfs options
    bool readOnly;        // remounted read-only once prepared
    bool fill;            // filled up once prepared
    std::function<void(const fs::path& data)> prepare;
    const char* message;
    std::function<std::string(const fs::path& data, Device& d)> after;
};

bool WriteAll(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    // The flush forces the write now, so a refusal by the kernel shows up in the result; a file
    // that failed to open gives false as well.
    return static_cast<bool>(out.flush());
}

// A mount namespace of our own, as root or as a user in a user namespace of our own.
std::string EnterMountNamespace() {
    // Both ids are read before unshare, since inside a new user namespace they show as unmapped
    // until the maps are written.
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (uid == 0) {
        if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    } else {
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("unshare: ") + std::strerror(errno);
        // The order matters: an unprivileged process may write gid_map only after setgroups has
        // been denied. Each map covers a single id, so a user 1000 writes "0 1000 1" and becomes
        // root inside the namespace.
        if (!WriteAll("/proc/self/setgroups", "deny") ||
            !WriteAll("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteAll("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return "cannot map the user into its namespace";
    }
    // Makes the whole mount tree private, so that the tmpfs mounted later doesn't spread back to
    // the machine's own namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("mount --make-rprivate: ") + std::strerror(errno);
    return "";
}

// Exit codes of the child; the skip has its own value so the parent can tell a machine that can't
// mount from a failed case.
enum : int { kCaseOk = 0, kCaseFailed = 1, kCaseSkipped = 77 };

// Body of the child: enter the namespace, mount and prepare the folder, play a game, then send
// what went wrong through the pipe. The text goes to the descriptor, and the return value becomes
// the exit code.
int RunMountedCase(const MountedCase& c, int out) {
    auto say = [out](const std::string& text) { (void)!::write(out, text.data(), text.size()); };
    if (std::string why = EnterMountNamespace(); !why.empty()) {
        say(why);
        return kCaseSkipped;
    }
    // The callback below can't return a reason, so it leaves one here, and it is checked as soon
    // as the device has been built.
    std::string skip;
    auto g = std::make_unique<GameDevice>(
        Content{{"L?|a|b|||10\n"}, BuiltIn(40)}, 7, [&](const fs::path& data) {
            // Mounted from the prepare callback because the data folder exists by then but the
            // game has not yet used it. Files written before the mount would be hidden beneath it.
            if (::mount("tmpfs", data.c_str(), "tmpfs", 0, c.options) != 0) {
                skip = std::string("mount tmpfs: ") + std::strerror(errno);
                return;
            }
            c.prepare(data);
            // Filled after the banks are stored, so that they fit. Every block is flushed, and the
            // loop ends at the first write that the full disk refuses.
            if (c.fill) {
                std::ofstream filler(data / "filler", std::ios::binary);
                std::string block(4096, 'x');
                while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))
                           .flush()) {
                }
            }
            // Comes last, since the steps above need to write into the folder.
            if (c.readOnly &&
                ::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                skip = std::string("remount read-only: ") + std::strerror(errno);
        });
    if (!skip.empty()) {
        say(skip);
        return kCaseSkipped;
    }
    const fs::path data = g->dataDir();
    Device& d = g->device();
    PlayOneGame(d);
    // A second kind of save after the bank's, so both the bank and the settings meet the full or
    // read-only folder.
    d.settings().SetString("player_name", "Lina");
    std::string failures;
    std::string shown;
    for (const std::string& t : d.notices().Take()) shown += t + "\n";
    // The message may be in any of the notices, since a case can cause more than one.
    if (shown.find(c.message) == std::string::npos)
        failures += "expected \"" + std::string(c.message) + "\" on screen, saw: " + shown;
    failures += c.after(data, d);
    // A save that fails must clean up after itself, so a leftover temporary file is a failure too.
    for (auto& e : fs::directory_iterator(data))
        if (e.path().filename().string().find(".tmp") != std::string::npos)
            failures += "a temporary file was left: " + e.path().filename().string() + "\n";
    ::umount2(data.c_str(), MNT_DETACH);
    // Released after the unmount, so its destructor finds the ordinary folder underneath and not
    // the full or read-only one.
    g.reset();
    say(failures);
    return failures.empty() ? kCaseOk : kCaseFailed;
}

// Gives an empty string on success and one line on failure, so several checks can be joined with +
// and an empty sum means that all passed.
std::string Check(bool ok, const std::string& what) {
    return ok ? "" : what + "\n";
}

// In the first two cases the bank is long enough to play from, so the trouble lies in saving. In
// the third the main file is also unreadable and the folder doesn't allow moving it aside, so the
// game must run from the reserve and leave the file alone.
const MountedCase kMounted[] = {
    {"a full disk", "size=256k", false, true,
     [](const fs::path& data) {
         PutBank(data / "file.db", 100, "Main");
         PutBank(data / "file_temp.db", 100, "Main");
     },
     "No space left on device",
     [](const fs::path& data, Device& d) {
         return Check(Stored(data / "file.db").size() == 100, "file.db changed") +
                Check(d.notices().failedSaves() >= 2, "the bank and the settings saves failed");
     }},
    {"a read-only folder", "size=1m", true, false,
     [](const fs::path& data) {
         PutBank(data / "file.db", 100, "Main");
         PutBank(data / "file_temp.db", 100, "Main");
     },
     "Read-only file system",
     [](const fs::path& data, Device& d) {
         return Check(Stored(data / "file.db").size() == 100, "file.db changed") +
                Check(d.notices().failedSaves() >= 2, "the bank and the settings saves failed");
     }},
    {"a corrupt file.db in a read-only folder", "size=1m", true, false,
     [](const fs::path& data) {
         testing::WriteText(data / "file.db", "garbage");
         PutBank(data / "file_temp.db", 100, "Reserve");
     },
     "file.db cannot be read (",
     [](const fs::path& data, Device& d) {
         // The bad file must keep its exact text, as there is no copy of it elsewhere in the
         // folder.
         return Check(ReadFileText((data / "file.db").string()).value() == "garbage",
                      "the unreadable file.db was overwritten") +
                Check(Network_GameManager::instance(d)->currentCount == 25,
                      "the game did not reach its end from the reserve");
     }},
};

// Each case gets its own process, because the namespace and mounts would otherwise stay with the
// test program and affect later tests.
TEST(DataFolders, AFullDiskOrAReadOnlyFolderIsReportedAndNothingIsLost) {
    for (const MountedCase& c : kMounted) {
        SCOPED_TRACE(c.name);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it never returns into gtest to run the remaining
        // tests or the parent's exit handlers.
        if (child == 0) {
            ::close(pipeFds[0]);
            ::_exit(RunMountedCase(c, pipeFds[1]));
        }
        ::close(pipeFds[1]);
        // Reading ends when no write end is open, which is why the parent closes its own first. It
        // reads before it waits, because a child with more text than the pipe holds would block
        // and never exit.
        std::string said;
        char buf[4096];
        for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
            said.append(buf, static_cast<size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the case's process died: " << said;
        // Skipping ends the whole test, so the remaining cases are not tried either.
        if (WEXITSTATUS(status) == kCaseSkipped)
            GTEST_SKIP() << "cannot mount a tmpfs here: " << said;
        EXPECT_EQ(WEXITSTATUS(status), kCaseOk) << said;
    }
}

// Two devices share one data folder and play at the same time. Saving the second game must not
// bring back questions that the first has already taken off the bank.
TEST(DataFolders, TwoHostsOnOneBankTakeBothGamesDrawsOff) {
    GameDevice a({{"L?|a|b|||10\n"}, BuiltIn(40)}, 1, [](const fs::path& data) {
        PutBank(data / "file.db", 100, "Main");
        PutBank(data / "file_temp.db", 100, "Main");
    });
    Device b({.dataDir = a.dataDir().string(), .seed = 2});
    // The second device is built without content of its own, so it takes over the first one's
    // assets before the game is installed on it.
    b.Statics<GameAssets>() = a.device().Statics<GameAssets>();
    InstallGame(b);
    // Both hosts start before either saves, so each one draws from the full 100 questions.
    for (Device* d : {&a.device(), &b}) testing::StartHostBank(*d);
    // Both games run at once; the first to end saves first.
    std::set<std::string> asked;
    for (Device* d : {&a.device(), &b}) {
        QuestionsList* bank = QuestionsList::instance(*d);
        for (int i = 1; i < 25; ++i) bank->NextQuestion();
        // A question missing from a host's remaining list was drawn by it. The set counts a
        // question drawn by both hosts once.
        for (const Question_Data& q : Questions(100, "Main"))
            if (std::find(bank->QuestionDataData->begin(), bank->QuestionDataData->end(), q) ==
                bank->QuestionDataData->end())
                asked.insert(std::string(*q.question));
    }
    // Had both hosts drawn the same 25 questions, the checks below could not show whether the two
    // saves were combined.
    ASSERT_GT(asked.size(), 25u) << "the seeds drew different questions";
    QuestionsList::instance(a.device())->SaveFile("file.db");
    QuestionsList::instance(b)->SaveFile("file.db");
    auto left = Stored(a.dataDir() / "file.db");
    // If the two games share 5 questions, 45 different ones were asked and 55 must remain.
    EXPECT_EQ(left.size(), 100 - asked.size());
    for (const Question_Data& q : left)
        EXPECT_EQ(asked.count(std::string(*q.question)), 0u) << *q.question;
    EXPECT_TRUE(b.othersOnDataFolder());
}

}  // namespace
}  // namespace qm
