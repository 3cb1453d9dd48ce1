// Basic types of the component layer: bytes, 8-bit strings, byte arrays and
// the base exception class.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

using Byte = std::uint8_t;

// Text in the system code page (UTF-8 here), counted, may hold NUL bytes.
using AnsiString = std::string;

class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }
    AnsiString Message;
};

// Index outside 0 ... Length() - 1 of a DynamicArray.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// A length-carrying array: SetLength keeps the first elements up to the
// smaller of the old and new lengths; element access is bounds-tested.
template <class T>
class DynamicArray {
public:
    DynamicArray() = default;
    DynamicArray(const T* data, int count) : items_(data, data + count) {}

    int Length() const { return static_cast<int>(items_.size()); }
    void SetLength(int length) { items_.resize(length < 0 ? 0 : static_cast<std::size_t>(length)); }

    T& operator[](int index) { return items_[Checked(index)]; }
    const T& operator[](int index) const { return items_[Checked(index)]; }

    const T* data() const { return items_.data(); }
    bool operator==(const DynamicArray& other) const { return items_ == other.items_; }

private:
    std::size_t Checked(int index) const {
        if (index < 0 || index >= Length())
            throw ERangeError("Range check error");
        return static_cast<std::size_t>(index);
    }
    std::vector<T> items_;
};

using TBytes = DynamicArray<Byte>;
