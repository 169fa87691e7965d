/*
 * Recognises one option at args[i], with its value in the next argument, after '=' or attached to
 * the short name; nullopt means another argument.
 */
#include "option_value.h"

namespace kavorm::tools {

std::optional<std::string> optionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                                       const char* shortName, bool& missing) {
    const std::string& arg = args[i];
    const bool isLong = arg == name;
    const bool isShort = shortName && arg == shortName;
    if (isLong || isShort) {
        // An empty string with `missing` set differs from a value given as empty, as in "--name=".
        if (i + 1 >= args.size()) {
            missing = true;
            return std::string();
        }
        // Leaves `i` on the value, so the caller's next step passes it.
        return args[++i];
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (shortName && arg.size() > 2 && arg.compare(0, 2, shortName) == 0)
        return arg.substr(2);
    return std::nullopt;
}

}  // namespace kavorm::tools
