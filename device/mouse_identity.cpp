/*
 * Builds the text shown when the mouse is missing, with its USB id formatted from the header's
 * constants.
 */
#include "device/mouse_identity.h"

#include <cstdio>

namespace pelorix {

std::string MouseUsbIdText() {
    // Four hex digits, a colon, four more and the terminating NUL fill exactly 10.
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", kMouseVendorId, kMouseProductId);
    return text;
}

std::string NoMouseFoundText(bool sentence) {
    return std::string(sentence ? "No " : "no ") + kMouseName + " mouse (" + MouseUsbIdText() +
           ") found" + (sentence ? "." : "");
}

}  // namespace pelorix
