// The players' records as remote-call arguments: Player_data with its list of Question_form,
// members in their stored order. Registered once per device before the first lobby call.
#pragma once

#include "net/args.h"

namespace qm {

void RegisterLanRecords(net::ArgTypes& types);

}  // namespace qm
