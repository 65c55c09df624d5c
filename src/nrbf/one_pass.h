// The one-pass reader behind the record-list API (record_lists.h), for this layer's own use: the
// usual streams decoded straight into the caller's records, without a graph. Each call answers
// nullopt (or null) where it gives up, and the graph reader then reads the stream or says why it
// refuses it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "nrbf/format.h"
#include "nrbf/record_lists.h"

namespace qm::nrbf::detail {

// Member types of the schema's classes and their lists when a stream leaves them out.
TypeLookup LookupFor(const Schema& schema);

// The root's shape when the root is a list whose size and items agree.
std::optional<size_t> OnePassRoot(std::span<const uint8_t> bytes, const Schema& schema,
                                  const StoreMaker& make);

// The elements of a root list of shape `root`.
std::unique_ptr<RecordStore> OnePassList(std::span<const uint8_t> bytes, const Schema& schema,
                                         size_t root, const StoreMaker& make);

// The root's shape (one that may be a root) and, when wanted, its elements.
std::optional<AnyList> OnePassAny(std::span<const uint8_t> bytes, const Schema& schema,
                                  std::span<const bool> wanted, const StoreMaker& make);

}  // namespace qm::nrbf::detail
