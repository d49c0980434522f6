#pragma once
// Lines kept in the order they came, back to back in one reserved text, each
// ended by its NUL: the commands that wait for a search's end. Keeping one
// takes no memory while the reserved room lasts; past it, a growth the
// system refuses is a false result and the queue is as it was.

#include <cstring>

#include "foundation/text_buffer.h"

class LineQueue {
public:
    LineQueue() = default;
    explicit LineQueue(size_t characters) : text_(characters) {}

    bool push(const char* line) noexcept {
        const size_t length = std::strlen(line) + 1;  // with its NUL
        if (!text_.append(line, length)) return false;
        count_++;
        return true;
    }

    bool empty() const noexcept { return count_ == 0; }
    size_t count() const noexcept { return count_; }

    // The first line, and the one after `line`; nullptr past the last.
    const char* first() const noexcept { return empty() ? nullptr : text_.c_str(); }
    const char* after(const char* line) const noexcept {
        const char* next = line + std::strlen(line) + 1;
        return next < text_.c_str() + text_.size() ? next : nullptr;
    }

    // Moves the first line into `line` (false, with both as they were, when
    // `line` cannot be given the room).
    bool takeFront(TextBuffer& line) noexcept {
        if (empty() || !line.assign(text_.c_str(), std::strlen(text_.c_str()))) return false;
        dropFront();
        return true;
    }
    void dropFront() noexcept {
        if (empty()) return;
        const size_t length = std::strlen(text_.c_str()) + 1;
        const size_t rest = text_.size() - length;
        std::memmove(text_.data(), text_.data() + length, rest);
        text_.cut(rest);
        count_--;
    }

    void clear() noexcept {
        text_.clear();
        count_ = 0;
    }
    // Exchanges the lines and the room of two queues; takes no memory.
    void swap(LineQueue& other) noexcept {
        text_.swap(other.text_);
        std::swap(count_, other.count_);
    }

private:
    TextBuffer text_;
    size_t count_ = 0;
};
