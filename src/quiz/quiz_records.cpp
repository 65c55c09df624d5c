/*
 * Teaches a device's argument types the Players_Tabel record; the Has check lets several callers
 * run it.
 */
#include "quiz/quiz_records.h"

#include <typeindex>

#include "common/records.h"

namespace qm {

void RegisterQuizRecords(net::ArgTypes& types) {
    if (types.Has(std::type_index(typeid(Players_Tabel)))) return;
    net::RegisterRecordType<Players_Tabel>(types, "Players_Tabel",
                                           RecordMembers<Players_Tabel>::list);
}

}  // namespace qm
