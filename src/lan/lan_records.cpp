#include "lan/lan_records.h"

#include <typeindex>

#include "common/records.h"

namespace qm {

void RegisterLanRecords(net::ArgTypes& types) {
    if (types.Has(std::type_index(typeid(Player_data)))) return;
    net::RegisterRecordType<Question_form>(types, "Question_form",
                                           RecordMembers<Question_form>::list);
    // A received entry always gets a list of its own, so answers can be recorded into it.
    net::RegisterRecordType<Player_data>(types, "Player_data", RecordMembers<Player_data>::list);
}

}  // namespace qm
