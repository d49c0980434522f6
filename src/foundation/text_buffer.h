#pragma once
// Text whose room its owner reserves ahead, while there is room to have.
// Under a memory limit the transposition table may take all that is left, so
// the text a session keeps from command to command (the lines read, the lines
// that wait for a search's end, a position's FEN) is held in room reserved
// when the session starts and reused. Nothing here throws: a growth the
// system refuses is a false result and leaves the text as it was.

#include <cstdlib>
#include <cstring>
#include <utility>

class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(size_t characters) { reserve(characters); }
    ~TextBuffer() { std::free(data_); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void swap(TextBuffer& other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(capacity_, other.capacity_);
    }

    // Room for `characters` characters and the terminating NUL; false when
    // refused.
    bool reserve(size_t characters) noexcept {
        if (characters <= capacity_) return true;
        char* larger = static_cast<char*>(std::realloc(data_, characters + 1));
        if (larger == nullptr) return false;
        if (data_ == nullptr) larger[0] = '\0';
        data_ = larger;
        capacity_ = characters;
        return true;
    }

    bool append(const char* text, size_t length) noexcept {
        if (!makeRoom(size_ + length)) return false;
        std::memmove(data_ + size_, text, length);
        size_ += length;
        data_[size_] = '\0';
        return true;
    }
    bool push(char c) noexcept { return append(&c, 1); }
    bool assign(const char* text, size_t length) noexcept {
        clear();
        return append(text, length);
    }

    // Keeps the first `length` characters (no more than there are).
    void cut(size_t length) noexcept {
        if (length >= size_) return;
        size_ = length;
        data_[size_] = '\0';
    }
    void clear() noexcept { cut(0); }

    // The text, NUL-terminated: "" when nothing was ever reserved.
    char* data() noexcept { return data_ != nullptr ? data_ : empty_; }
    const char* c_str() const noexcept { return data_ != nullptr ? data_ : ""; }
    size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    size_t capacity() const noexcept { return capacity_; }

private:
    // Grows by doubling, so that a line read a character at a time costs
    // few copies; under a limit, exactly what is needed is the last try.
    bool makeRoom(size_t characters) noexcept {
        if (characters <= capacity_) return true;
        if (capacity_ * 2 > characters && reserve(capacity_ * 2)) return true;
        return reserve(characters);
    }

    char* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    char empty_[1] = {'\0'};
};
