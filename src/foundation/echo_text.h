#pragma once
// A text the GUI sent, as a message about it repeats it: whole up to
// EchoLength characters, else its head (never ending inside a UTF-8
// character) followed by "...". A text of any size makes a line of bounded
// size, put together in an array of its own, so that a refusal for want of
// memory can still be told.

#include <cstring>

#include "foundation/fixed_text.h"

constexpr size_t EchoLength = 100;

using EchoText = FixedText<EchoLength + 4>;

inline EchoText echoText(const char* text) {
    EchoText echo;
    const size_t length = strnlen(text, EchoLength + 1);
    if (length <= EchoLength) {
        echo.append("%.*s", int(length), text);
        return echo;
    }
    size_t cut = EchoLength;
    // Continuation bytes of a UTF-8 character go with the character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xc0) == 0x80) cut--;
    echo.append("%.*s...", int(cut), text);
    return echo;
}
