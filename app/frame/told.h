#pragma once
// The rule behind every model's grouped signals: a group of properties notifies only when one
// of its values moved. The model keeps what it last told of each group (starting empty, so the
// first telling tells every group) and hands what it would tell now.

#include <type_traits>
#include <utility>

namespace vt {

// True when `now` differs from what was told (a QVariantList of a group's values, or one
// value); `now` is then what was told.
template <typename T> bool changedSince(T& told, std::type_identity_t<T> now) {
    if (now == told) return false;
    told = std::move(now);
    return true;
}

} // namespace vt
