// tree_path (the build and source trees found at run time) for the interface's tests.
#pragma once

#include "tree_path.h"

#include <QString>

namespace vt::testing {

inline QString treePath(const char* path) {
    return QString::fromStdString(vt::test::tree_path(path));
}

} // namespace vt::testing
