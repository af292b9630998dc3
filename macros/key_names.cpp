#include "macros/key_names.h"

#include "macros/virtual_keys.h"

namespace pelorix {

namespace {

// The name of a recordable key, or "" for any other code.
std::string NamedKey(int keyCode) {
    const VirtualKey* key = FindVirtualKey(keyCode);
    return key == nullptr ? std::string() : std::string(key->name);
}

}  // namespace

std::string KeyName(int keyCode, Language language) {
    std::string name = NamedKey(keyCode);
    if (!name.empty())
        return name;
    return language == Language::English ? "Not Available" : "不可录制";
}

bool IsNamedKey(int keyCode) {
    return !NamedKey(keyCode).empty();
}

}  // namespace pelorix
