/*
 * Makes random UUID text; each thread has its own generator, so none is shared.
 */
#include "runtime/ids.h"

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

namespace vt::ids {

std::string uuid4() {
    thread_local boost::uuids::random_generator generate;
    return boost::uuids::to_string(generate());
}

} // namespace vt::ids
