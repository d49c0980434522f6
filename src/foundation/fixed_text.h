#pragma once
// Text built in an array of its own. The lines a search reports are made this
// way: under a memory limit the transposition table may have taken all the
// room left, and a report that needed memory would end the program with the
// search unanswered.

#include <cstdarg>
#include <cstddef>
#include <cstdio>

template <size_t Capacity>
class FixedText {
    static_assert(Capacity > 1, "room for at least one character and the terminator");

public:
    // The most characters it holds, the terminator included.
    static constexpr size_t capacity = Capacity;

    FixedText() { text_[0] = '\0'; }

    const char* c_str() const { return text_; }
    size_t size() const { return length_; }

    // Appends printf-style text; what does not fit is cut off.
    __attribute__((format(printf, 2, 3))) void append(const char* format, ...) {
        const size_t room = Capacity - length_;
        if (room <= 1) return;
        va_list args;
        va_start(args, format);
        const int written = std::vsnprintf(text_ + length_, room, format, args);
        va_end(args);
        if (written > 0) length_ += size_t(written) < room ? size_t(written) : room - 1;
    }

private:
    char text_[Capacity];
    size_t length_ = 0;
};
