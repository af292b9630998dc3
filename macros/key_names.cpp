#include "macros/key_names.h"

#include <string_view>

namespace pelorix {

namespace {

// Codes with a fixed name; ranges (letters, digits, numpad, F-keys) are
// handled in NamedKey.
std::string_view FixedName(int keyCode) {
    switch (keyCode) {
        case 8:
            return "BACK";
        case 9:
            return "TAB";
        case 12:
            return "CLEAR";
        case 13:
            return "RETURN";
        case 16:
            return "SHIFT";
        case 17:
            return "CONTROL";
        case 18:
            return "MENU";
        case 19:
            return "PAUSE";
        case 20:
            return "CAPITAL";
        case 21:
            return "KANA";  // also VK_HANGUL
        case 23:
            return "JUNJA";
        case 24:
            return "FINAL";
        case 25:
            return "HANJA";  // also VK_KANJI
        case 27:
            return "ESCAPE";
        case 28:
            return "CONVERT";
        case 29:
            return "NONCONVERT";
        case 30:
            return "ACCEPT";
        case 31:
            return "MODECHANGE";
        case 32:
            return "SPACE";
        case 33:
            return "PRIOR";
        case 34:
            return "NEXT";
        case 35:
            return "END";
        case 36:
            return "HOME";
        case 37:
            return "LEFT";
        case 38:
            return "UP";
        case 39:
            return "RIGHT";
        case 40:
            return "DOWN";
        case 41:
            return "SELECT";
        case 42:
            return "PRINT";
        case 43:
            return "EXECUTE";
        case 44:
            return "SNAPSHOT";
        case 45:
            return "INSERT";
        case 46:
            return "DELETE";
        case 47:
            return "HELP";
        case 91:
            return "LWIN";
        case 92:
            return "RWIN";
        case 93:
            return "APPS";
        case 95:
            return "SLEEP";
        case 106:
            return "MULTIPLY";
        case 107:
            return "ADD";
        case 108:
            return "SEPARATOR";
        case 109:
            return "SUBTRACT";
        case 110:
            return "DECIMAL";
        case 111:
            return "DIVIDE";
        case 144:
            return "NUMLOCK";
        case 145:
            return "SCROLL";
        case 160:
            return "LSHIFT";
        case 161:
            return "RSHIFT";
        case 162:
            return "LCONTROL";
        case 163:
            return "RCONTROL";
        case 164:
            return "LMENU";
        case 165:
            return "RMENU";
        case 186:
            return ";:";
        case 187:
            return "+";
        case 188:
            return ",";
        case 189:
            return "-";
        case 190:
            return ".";
        case 191:
            return "/?";
        case 192:
            return "`~";
        case 219:
            return "[{";
        case 220:
            return "\\|";
        case 221:
            return "]}";
        case 222:
            return " ' ";
        case 240:
            return "Left_Key";
        case 241:
            return "Right_Key";
        case 242:
            return "Middle_Key";
        default:
            return {};
    }
}

// The name of a recordable key, or "" for any other code.
std::string NamedKey(int keyCode) {
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) {
        return std::string(1, static_cast<char>(keyCode));
    }
    if (keyCode >= 96 && keyCode <= 105)
        return "NUMPAD" + std::to_string(keyCode - 96);
    if (keyCode >= 112 && keyCode <= 135)
        return "F" + std::to_string(keyCode - 111);
    return std::string(FixedName(keyCode));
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
