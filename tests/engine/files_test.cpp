// Files under faults: what a save keeps of its target, unreadable files moved aside, leftovers
// of interrupted writes, and settings that are corrupt, shared by two copies or for one run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "engine/engine.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Gives each test an empty directory of its own under the system's temporary path, with helpers to
// put, read and list files there. The tests call the file functions, Settings, RunningCopyLock or
// Device on paths inside it, then check both the returned result and what is left on disk. Names()
// returns the whole listing, so comparing it with a literal list also catches files that should
// not be there.
class Folder : public ::testing::Test {
  public:
    // The process id keeps test processes running at the same time apart, and the counter does so
    // for the tests within one process: the second fixture of process 812 gets qm-files-812-1.
    // Removing the directory first clears what an earlier process with the same id left if it
    // ended before its destructor ran.
    Folder() {
        static int n = 0;
        dir = fs::temp_directory_path() /
              ("qm-files-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~Folder() override { fs::remove_all(dir); }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    void Put(const std::string& name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    // A failed read comes back as its reason in angle brackets, so a comparison that fails shows
    // why instead of dereferencing a missing result.
    std::string Get(const std::string& name) const {
        auto t = ReadFileText(at(name));
        return t ? *t : "<" + t.error() + ">";
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
        // The directory iterator promises no order; without the sort the comparisons with literal
        // lists would depend on the file system. Names with a leading dot sort before letters.
        std::sort(names.begin(), names.end());
        return names;
    }
    size_t CountStarting(const std::string& prefix) const {
        size_t n = 0;
        // rfind with position 0 can match only at the very start, so this is a prefix test whose
        // true counts as 1.
        for (const std::string& name : Names()) n += name.rfind(prefix, 0) == 0;
        return n;
    }
    fs::path dir;
};

TEST_F(Folder, ASaveKeepsPermissionBitsAndFollowsALinkToItsTarget) {
    Put("real.txt", "old");
    ::chmod(at("real.txt").c_str(), 0600);
    // The link's target is relative and resolves from the link's own folder, not from the working
    // directory of the process.
    fs::create_symlink("real.txt", dir / "link.txt");
    ASSERT_TRUE(WriteFileAtomic(at("link.txt"), std::string("new")));
    EXPECT_TRUE(fs::is_symlink(dir / "link.txt")) << "the link stays a link";
    EXPECT_EQ(Get("real.txt"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(at("real.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.txt", "real.txt"})) << "no temporary left";
}

TEST_F(Folder, WhatCannotBeWrittenOrReadSaysWhyAndStaysAsItWas) {
    // Replacing a file by rename needs write permission on the folder, not on the file. A 0444
    // target is therefore refused only if the write looks at the target's own permissions.
    Put("locked.txt", "keep");
    ::chmod(at("locked.txt").c_str(), 0444);
    fs::create_directory(dir / "folder.db");
    ASSERT_EQ(::mkfifo(at("pipe.db").c_str(), 0644), 0);
    struct Case {
        std::string name;
        bool read;
        std::string reason;
    } cases[] = {
        {"locked.txt", false, "Permission denied"},
        {"folder.db", false, "Is a directory"},
        {"folder.db", true, "Is a directory"},
        {"pipe.db", true, "not a regular file"},  // and no wait for a writer
        {"missing/x.txt", true, "No such file or directory"},
        {"missing/x.txt", false, "No such file or directory"},
    };
    for (const Case& c : cases) {
        // Each row is expected to fail, so the error is taken without asking for success first.
        // The message must name the full path as well as the reason.
        std::string error = c.read ? ReadFileBytes(at(c.name)).error()
                                   : WriteFileAtomic(at(c.name), std::string("new")).error();
        EXPECT_NE(error.find(at(c.name)), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    EXPECT_EQ(Get("locked.txt"), "keep");
    EXPECT_TRUE(fs::is_directory(dir / "folder.db"));
    // The second argument is a limit in bytes: "keep" has 4, so a limit of 2 must give an error
    // and not the first two bytes.
    EXPECT_NE(ReadFileBytes(at("locked.txt"), 2).error().find("larger than 2 bytes"),
              std::string::npos);
}

// Files whose measured size is not their length (the kernel's own report 0) are read to their
// end, and a file of exactly the measured size is read whole too.
TEST_F(Folder, AReadTakesTheWholeFileWhateverItsMeasuredSize) {
    Put("exact.txt", std::string(10000, 'x'));
    for (const std::string& path :
         std::vector<std::string>{"/proc/self/cmdline", "/proc/self/environ", at("exact.txt")}) {
        SCOPED_TRACE(path);
        // The expected bytes are read up to the end of the stream, without asking for a size, so
        // they do not share the mistake the test looks for.
        std::ifstream in(path, std::ios::binary);
        const std::string want((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        // Without this, an empty expectation would let a read that trusts a size of 0 pass.
        ASSERT_FALSE(want.empty());
        auto got = ReadFileBytes(path);
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(std::string(got->begin(), got->end()), want);
    }
}

TEST_F(Folder, MovingAsideKeepsTheNewestFiveCopiesOfOneName) {
    // Seven rounds against five kept copies, so "bad 0" and "bad 1" must go. The rounds run back
    // to back, so the copies need distinct names and a right order of age even when the clock has
    // hardly moved.
    for (int i = 0; i < 7; ++i) {
        Put("file.db", "bad " + std::to_string(i));
        auto aside = MoveAside(at("file.db"));
        ASSERT_TRUE(aside) << aside.error();
        EXPECT_EQ(fs::path(*aside).filename().string().rfind("file.db.corrupt-20", 0), 0u)
            << *aside;
        EXPECT_FALSE(PathTaken(at("file.db")));
    }
    // Moving another name aside must neither push out a copy of file.db nor count towards its
    // five.
    Put("other.db", "x");
    ASSERT_TRUE(MoveAside(at("other.db")));
    EXPECT_EQ(CountStarting("file.db.corrupt-"), kKeptCorruptCopies);
    EXPECT_EQ(CountStarting("other.db.corrupt-"), 1u);
    std::vector<std::string> kept;
    for (const std::string& name : Names())
        if (name.rfind("file.db.corrupt-", 0) == 0) kept.push_back(Get(name));
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"bad 2", "bad 3", "bad 4", "bad 5", "bad 6"}));
}

TEST_F(Folder, OnlyTemporariesOlderThanTheirWriteAreRemoved) {
    for (const char* name :
         {".file.db.tmp123", ".settings.json.tmp9", ".young.tmp5", ".tmpx", "a.tmp1"})
        Put(name, "x");
    // Five minutes is past the one-minute limit used below. Of the aged files, .tmpx has no digits
    // after .tmp and a.tmp1 has no leading dot, so both stay; .young.tmp5 has the right form but
    // keeps its fresh time.
    auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    for (const char* name : {".file.db.tmp123", ".settings.json.tmp9", ".tmpx", "a.tmp1"})
        fs::last_write_time(dir / name, old);
    EXPECT_EQ(RemoveStaleTemporaries(dir.string(), std::chrono::minutes(1)), 2u);
    EXPECT_EQ(Names(), (std::vector<std::string>{".tmpx", ".young.tmp5", "a.tmp1"}));
}

// A process id that is certainly not running: a child that has been reaped.
long DeadPid() {
    pid_t child = fork();
    // _exit skips the exit handlers and stream buffers copied from the parent, which would
    // otherwise run or be flushed a second time.
    if (child == 0) _exit(0);
    // An exited child keeps its process id until it is waited for, so without this the id would
    // still look taken.
    waitpid(child, nullptr, 0);
    return child;
}

TEST_F(Folder, LeftoversOfDeadWritersGoInEverySubfolderButLinksAreNotFollowed) {
    // The parent of the test process serves as a writer that is alive but is not the test itself.
    const std::string dead = std::to_string(DeadPid()), live = std::to_string(::getppid());
    fs::create_directories(dir / "data/reports/2027");
    fs::create_directories(dir / "outside");
    fs::create_directory_symlink(dir / "outside", dir / "data/link");
    // The files are all fresh, so age alone would keep them under the one-minute limit; the dead
    // process id in the name is what lets them go. The last entry is spelled out as std::string
    // because the list must have a single element type.
    for (std::string name :
         {"data/reports/2027/.a.rpt.tmp" + dead + "-7", "data/reports/.b.qen.tmp" + live + "-7",
          "data/.file.db.tmp" + dead + "-1", "outside/.c.qen.tmp" + dead + "-3",
          std::string("data/reports/2027/a.rpt")})
        Put(name, "x");
    // Starting at data/reports, this finds the dead writer's file one level down in 2027 and
    // leaves data/.file.db, which lies above the start.
    EXPECT_EQ(RemoveStaleTemporaries(at("data/reports"), std::chrono::minutes(1)), 1u);
    EXPECT_TRUE(PathTaken(at("data/reports/.b.qen.tmp" + live + "-7"))) << "its writer still runs";
    EXPECT_TRUE(PathTaken(at("data/reports/2027/a.rpt")));
    // Now data/.file.db is the one left to remove. Following data/link into outside would make the
    // count 2.
    EXPECT_EQ(RemoveStaleTemporaries(at("data"), std::chrono::minutes(1)), 1u);
    EXPECT_TRUE(PathTaken(at("outside/.c.qen.tmp" + dead + "-3"))) << "reached only by a link";
}

TEST_F(Folder, ASaveClearsTheLeftoversOfItsOwnTargetOnlyAndMakesItsOwnersFile) {
    const std::string dead = std::to_string(DeadPid());
    // Two leftovers of the target and one of another name, all just written: the save must clear
    // the first two at once, whatever their age, and leave the third.
    for (std::string name : {".class.qen.tmp" + dead + "-1", ".class.qen.tmp" + dead + "-2",
                             ".other.qen.tmp" + dead + "-1"})
        Put(name, std::string(1000, 'x'));
    ASSERT_TRUE(WriteFileAtomic(at("class.qen"), std::string("new")));
    EXPECT_EQ(Names(), (std::vector<std::string>{".other.qen.tmp" + dead + "-1", "class.qen"}));
    struct stat st {};
    ASSERT_EQ(::stat(at("class.qen").c_str(), &st), 0);
    // There was no earlier class.qen whose bits could be kept, so this is the mode a save gives to
    // a new file.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Folder, APrivateFolderIsTheOwnersAloneWhetherNewOrMadeOpenBefore) {
    // "new/deeper" lacks both levels, so the parent has to be made too; "old" already exists with
    // 0755 and must be narrowed to 0700.
    for (const char* name : {"new/deeper", "old"}) {
        if (std::string(name) == "old") {
            fs::create_directories(dir / name);
            ::chmod(at(name).c_str(), 0755);
        }
        ASSERT_TRUE(MakePrivateFolder(at(name))) << name;
        struct stat st {};
        ASSERT_EQ(::stat(at(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u) << name;
    }
    Put("file", "x");
    EXPECT_FALSE(MakePrivateFolder(at("file/sub"))) << "a file in the way";
}

// A child process does the write while the parent watches the folder for the temporary and then
// sends SIGTERM. Rounds in which the child got its file in place first prove nothing about the
// clean-up, so the size doubles from 64 to at most 1024 megabytes, five tries in all.
TEST_F(Folder, ATerminatedWriteRemovesItsTemporaryBeforeTheProcessEnds) {
    // The kill must land while the write is under way: a larger write if it finished first.
    for (size_t megabytes = 64; megabytes <= 1024; megabytes *= 2) {
        pid_t child = fork();
        if (child == 0) {
            // Called in the child, so the signal handling of the test process itself stays as it
            // was.
            RemoveTemporariesOnSignals();
            std::vector<uint8_t> bytes(megabytes << 20, 'q');
            _exit(WriteFileAtomic(at("big.rpt"), bytes) ? 0 : 1);
        }
        bool seen = false;
        for (int i = 0; i < 100000 && !seen; ++i) {  // up to 20 s on a loaded machine
            // The sight of the temporary shows that the write has begun; a signal sent earlier
            // could end the child before there was anything to clean up.
            for (const std::string& name : Names()) seen |= name.rfind(".big.rpt.tmp", 0) == 0;
            if (!seen) usleep(200);
        }
        ASSERT_TRUE(seen) << "the write never began";
        ::kill(child, SIGTERM);
        int status = 0;
        // The folder is looked at only after the child has ended, so the listing below is final.
        waitpid(child, &status, 0);
        // The signal may also land after the rename, before the process ends: a whole file then.
        const bool renamed = fs::exists(dir / "big.rpt");
        if (renamed) {
            EXPECT_EQ(fs::file_size(dir / "big.rpt"), megabytes << 20);
        }
        // Takes a finished file out of the listing, so what remains can only be a leftover, and
        // the next round starts empty. Removing a file that is not there is no error.
        fs::remove(dir / "big.rpt");
        EXPECT_EQ(Names(), std::vector<std::string>{}) << "a temporary was left";
        if (WIFEXITED(status) || renamed) continue;  // done before the signal came
        // The child must die of SIGTERM itself and not exit normally, so that its parent can still
        // see what ended it.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
        return;
    }
    FAIL() << "every write finished before its signal";
}

TEST_F(Folder, ASecondCopyOnTheFolderKnowsOfTheFirst) {
    // Held by pointer so that it can be released while the second lives on. Both locks are in one
    // process, so they must conflict there too, which POSIX record locks made with fcntl would
    // not.
    auto first = std::make_unique<RunningCopyLock>(dir.string());
    RunningCopyLock second(dir.string());
    // Asked after the second was made and still false: the answer concerns copies that were there
    // before this one.
    EXPECT_FALSE(first->othersRunning());
    EXPECT_TRUE(second.othersRunning());
    first.reset();
    RunningCopyLock third(dir.string());
    EXPECT_TRUE(third.othersRunning()) << "the second still runs";
}

// ---- settings

struct Problems {
    std::vector<std::pair<std::string, bool>> seen;
    void Attach(Settings& s) {
        // The callback holds a pointer to this object, which must stay in place while the settings
        // can still call it. Attach comes before Open in the tests because Open already reports
        // problems.
        s.onProblem = [this](const std::string& t, bool failedSave) {
            seen.push_back({t, failedSave});
        };
    }
};

TEST_F(Folder, SettingsThatCannotBeReadAreKeptAsideAndTheDefaultsUsed) {
    struct Case {
        const char* kind;
        std::function<void(const Folder&)> make;
        const char* reason;
    } cases[] = {
        {"garbage", [](const Folder& f) { f.Put("settings.json", "\x01\xff garbage"); },
         "not JSON"},
        {"empty", [](const Folder& f) { f.Put("settings.json", ""); }, "empty"},
        {"truncated", [](const Folder& f) { f.Put("settings.json", "{\"language\": 1, \"pla"); },
         "not JSON"},
        {"an array", [](const Folder& f) { f.Put("settings.json", "[1, 2]"); },
         "not a JSON object"},
        {"200000 deep",
         [](const Folder& f) {
             // With the outer object this is 200001 levels of well-formed JSON, enough to exhaust
             // the stack of a parser that recurses without a limit.
             f.Put("settings.json",
                   "{\"a\":" + std::string(200000, '[') + std::string(200000, ']') + "}");
         },
         "nested deeper than 32 levels"},
        {"too large",
         [](const Folder& f) {
             // 2 << 20 is 2097152 characters in otherwise valid JSON, so the size is the one
             // reason to refuse it.
             f.Put("settings.json", "{\"a\":\"" + std::string(2 << 20, 'x') + "\"}");
         },
         "larger than"},
        {"a folder", [](const Folder& f) { fs::create_directory(f.dir / "settings.json"); },
         "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Each row starts from an empty folder, so the single corrupt copy counted below is its
        // own.
        fs::remove_all(dir);
        fs::create_directories(dir);
        c.make(*this);
        Settings s;
        Problems p;
        p.Attach(s);
        s.Open(at("settings.json"));
        EXPECT_EQ(s.GetInt("language"), 0);
        ASSERT_EQ(p.seen.size(), 1u);
        EXPECT_FALSE(p.seen[0].second);
        EXPECT_NE(p.seen[0].first.find(c.reason), std::string::npos) << p.seen[0].first;
        EXPECT_NE(p.seen[0].first.find("kept as settings.json.corrupt-"), std::string::npos);
        EXPECT_EQ(CountStarting("settings.json.corrupt-"), 1u);
        // The save needs the path to be free again, in the last row even of a folder, so it also
        // shows that the bad entry was moved and not copied.
        s.SetInt("language", 1);
        EXPECT_EQ(p.seen.size(), 1u) << "the save goes through";
        EXPECT_EQ(Get("settings.json"), "{\n  \"language\": 1\n}\n");
    }
}

TEST_F(Folder, TwoCopiesOnOneSettingsFileKeepEachOthersChanges) {
    Settings a, b;
    a.Open(at("settings.json"));
    b.Open(at("settings.json"));
    a.SetInt("language", 1);
    b.SetString("player_name", "Lina");  // b opened before a's change
    // Deleting a key that neither copy has must not disturb the keys that are there.
    b.DeleteKey("absent");
    EXPECT_EQ(b.GetInt("language"), 1) << "b's save brought in a's key";
    a.SetString("server_name", "Class 4");
    Settings later;
    later.Open(at("settings.json"));
    EXPECT_EQ(later.GetInt("language"), 1);
    EXPECT_EQ(later.GetString("player_name"), "Lina");
    EXPECT_EQ(later.GetString("server_name"), "Class 4");
    // b took in language = 1 with its earlier save. Its next save must write just its own change
    // over what the file now holds, or the deleted key would return.
    a.DeleteKey("language");
    b.SetInt("first_start", 1);
    // Opening again replaces what this object had read before; otherwise the language it read
    // above would still be there.
    later.Open(at("settings.json"));
    EXPECT_FALSE(later.HasKey("language")) << "b's later save did not bring it back";
}

TEST_F(Folder, ARunOnlyValueIsReadButNeverStored) {
    Settings s;
    s.Open(at("settings.json"));
    s.SetString("lan_broadcast_address", "10.0.0.255");
    s.SetForThisRun("lan_broadcast_address", "127.255.255.255");
    // Saving a different key is the moment at which the run-only address would reach the file if
    // it were kept among the stored values.
    s.SetInt("language", 1);
    EXPECT_EQ(s.GetString("lan_broadcast_address"), "127.255.255.255");
    Settings later;
    later.Open(at("settings.json"));
    EXPECT_EQ(later.GetString("lan_broadcast_address"), "10.0.0.255");
}

TEST_F(Folder, AFailedSaveIsReportedWithItsReasonAndRetriedWithTheNextChange) {
    fs::create_directory(dir / "sub");
    Settings s;
    Problems p;
    p.Attach(s);
    s.Open(at("sub/settings.json"));
    // The folder goes after Open, which found no file and reported nothing, so the one problem
    // seen below comes from the save.
    fs::remove_all(dir / "sub");
    s.SetInt("language", 1);
    ASSERT_EQ(p.seen.size(), 1u);
    EXPECT_TRUE(p.seen[0].second);
    EXPECT_NE(p.seen[0].first.find("No such file or directory"), std::string::npos)
        << p.seen[0].first;
    EXPECT_EQ(s.GetInt("language"), 1) << "this run still has it";
    fs::create_directory(dir / "sub");
    // Only the name changes here; the language must come from what the failed save still held
    // back.
    s.SetString("player_name", "Lina");
    Settings later;
    later.Open(at("sub/settings.json"));
    EXPECT_EQ(later.GetInt("language"), 1) << "the failed change went with the next save";
}

TEST_F(Folder, ADeviceReportsFileProblemsOnceOnScreenAndClearsOldTemporaries) {
    Put("settings.json", "not json");
    Put(".file.db.tmp42", "left by a kill");
    fs::last_write_time(dir / ".file.db.tmp42",
                        fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The constructor itself opens the settings and clears old temporaries, so both results can be
    // checked right after it.
    Device d({.dataDir = dir.string()});
    EXPECT_FALSE(PathTaken(at(".file.db.tmp42")));
    EXPECT_EQ(d.log().lines().size(), 1u);
    d.ReportFileProblem("cannot save x: Read-only file system", true);
    d.ReportFileProblem("cannot save x: Read-only file system", true);
    auto shown = d.notices().Take();
    // One notice comes from opening the settings and one from the two equal reports; both reports
    // still count as failed saves below.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NE(shown[0].find("settings.json could not be read"), std::string::npos);
    EXPECT_EQ(shown[1], "cannot save x: Read-only file system");
    EXPECT_EQ(d.notices().failedSaves(), 2u);
    // Take has emptied the notices, yet the same text is not queued again: what has been shown is
    // remembered beyond Take.
    d.ReportFileProblem("cannot save x: Read-only file system", true);
    EXPECT_FALSE(d.notices().pending()) << "once on screen";
}

}  // namespace
}  // namespace qm
