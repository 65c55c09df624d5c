// The modes of quillmark-bench. Each takes the arguments after its name and returns the exit
// status; a new mode adds one function here and one row in main.cpp's table.
#pragma once

namespace qm::bench {

// Stored files against Mono's BinaryFormatter: a 100,000-question bank and a report.
int RunNrbf(int argc, char** argv);

// One remote call from the host to 10, 100 and 500 clients on loopback, against a bare TCP
// fan-out of the same bytes.
int RunFanout(int argc, char** argv);
// A whole class game on loopback: a host process and N students, 25 questions.
int RunClassGame(int argc, char** argv);
// A class of N browser students on WebSockets to a host's web port, 25 questions.
int RunWebClass(int argc, char** argv);
// The interface: a 500-row list build, the window's frame work, start to first frame, idle CPU.
int RunUi(int argc, char** argv);

}  // namespace qm::bench
