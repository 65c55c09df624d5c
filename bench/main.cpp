// quillmark-bench MODE [options]: runs one benchmark and prints its figures.
#include <cstdio>
#include <cstring>

#include "bench/modes.h"
#include "quillmark_version.h"

namespace {

// Picks a benchmark by the first argument and hands it the rest, returning its result as the exit
// status. The table below serves both the lookup and the usage text, so one row is enough to make
// a mode runnable and listed.
struct Mode {
    const char* name;
    int (*run)(int argc, char** argv);
    const char* what;
};

// The ui row exists only when QM_BENCH_UI is defined; without it, "ui" is reported as an unknown
// mode.
const Mode kModes[] = {
    {"nrbf", qm::bench::RunNrbf,
     "stored files vs Mono's BinaryFormatter [--questions N --students N --answers N --reps N; "
     "--write-report FILE only writes the report]"},
    {"fanout", qm::bench::RunFanout,
     "one remote call to N clients vs a bare TCP fan-out [--clients 10,100,500 --rounds N]"},
    {"classgame", qm::bench::RunClassGame,
     "a class game on loopback: host and N students, 25 questions [--students 30,100,300,500 "
     "--speed 10 --rig one|processes --exe PATH --timeout S]"},
    {"webclass", qm::bench::RunWebClass,
     "browser students on WebSockets to a host's web port, 25 questions [--students 60,300 "
     "--speed 10 --think-ms 300 --exe PATH --timeout S]"},
#ifdef QM_BENCH_UI
    {"ui", qm::bench::RunUi,
     "list build, frame work, start to first frame, idle CPU [--rows N --reps N --launches N "
     "--idle-seconds N --exe PATH]; the last two need a display"},
#endif
};

// Returns 2 so that main can pass it straight on as the status for a wrong command line.
int Usage() {
    std::fprintf(stderr, "usage: quillmark-bench MODE [options] | --version\nmodes:\n");
    for (const Mode& m : kModes) std::fprintf(stderr, "  %-9s %s\n", m.name, m.what);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("quillmark-bench %s\n", qm::kVersion);
        return 0;
    }
    for (const Mode& m : kModes) {
        // The mode sees only its own options: "fanout --rounds 50" arrives as argc 2 with argv[0]
        // being "--rounds".
        if (std::strcmp(argv[1], m.name) == 0) return m.run(argc - 2, argv + 2);
    }
    std::fprintf(stderr, "unknown mode: %s\n", argv[1]);
    return Usage();
}
