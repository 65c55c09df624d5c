// The results table's rows as remote-call arguments: Players_Tabel with its members in their
// declared order, and lists of them. Registered once per device before the end of a quiz can
// arrive.
#pragma once

#include "net/args.h"

namespace qm {

void RegisterQuizRecords(net::ArgTypes& types);

}  // namespace qm
