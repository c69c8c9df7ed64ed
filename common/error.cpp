/*
 * Makes an Error whose message is the pattern filled by WithArg.
 */
#include "common/error.h"

namespace kel {

Error ErrorWith(const std::string& pattern, const std::string& arg) {
    return Error(WithArg(pattern, arg));
}

} // namespace kel
