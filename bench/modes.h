// The modes of quillmark-bench. Each takes the arguments after its name and returns the exit
// status; a new mode adds one function here and one row in main.cpp's table.
#pragma once

namespace qm::bench {

// Stored files against Mono's BinaryFormatter: a 100,000-question bank and a report.
int RunNrbf(int argc, char** argv);

}  // namespace qm::bench
