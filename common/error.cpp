#include "common/error.h"

namespace kel {

Error ErrorWith(const std::string& pattern, const std::string& arg) {
    std::string text = pattern;
    if (const auto at = text.find("%s"); at != std::string::npos)
        text.replace(at, 2, arg);
    return Error(text);
}

} // namespace kel
