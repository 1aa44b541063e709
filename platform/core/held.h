// Records owned by unique_ptr in a vector and known by their address: how
// the core and each backend hold windows, device contexts and GL contexts.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace held {

template <typename Record>
auto Find(std::vector<std::unique_ptr<Record>>& records, const Record* wanted)
// Any time: where `wanted` is among the records, or end().
{
    return std::find_if(records.begin(), records.end(),
                        [wanted](const auto& record) { return record.get() == wanted; });
}

template <typename Record>
void Drop(std::vector<std::unique_ptr<Record>>& records, const Record* record)
// When a record's handle goes: destroys the record; nothing for one not held.
{
    const auto found = Find(records, record);
    if (found != records.end()) records.erase(found);
}

}  // namespace held
