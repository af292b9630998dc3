#pragma once
// Display names of macro key codes, as shown in the macro event list.

#include <string>

#include "config/language.h"

namespace pelorix {

// The name of keyCode: the Windows virtual-key constant name without its
// "VK_" prefix for 8..165 (letters and digits as themselves), the key's
// characters for the punctuation keys, Left_Key / Right_Key / Middle_Key for
// 240..242. Every other code is a key the recorder cannot capture: "Not
// Available" in English, "不可录制" in Chinese. UTF-8.
std::string KeyName(int keyCode, Language language);

// Whether keyCode has a name of its own, that is, can be recorded and played.
bool IsNamedKey(int keyCode);

}  // namespace pelorix
