// The core and each backend hold their windows, device contexts and GL
// contexts as records owned by unique_ptr in a vector and known by their
// address; these functions find and drop them.
#pragma once

#include <algorithm>
#include <memory>
#include <vector>

namespace held {

// Returns where `wanted` is among the records, or end(); callable at any time.
template <typename Record>
auto Find(std::vector<std::unique_ptr<Record>>& records, const Record* wanted)
{
    return std::find_if(records.begin(), records.end(),
                        [wanted](const auto& record) { return record.get() == wanted; });
}

// Called when a record's handle goes; destroys the record, and does nothing
// for one not held.
template <typename Record>
void Drop(std::vector<std::unique_ptr<Record>>& records, const Record* record)
{
    const auto found = Find(records, record);
    if (found != records.end()) records.erase(found);
}

}  // namespace held
