#ifndef TESSALOAM_FIXEDTEXT_H
#define TESSALOAM_FIXEDTEXT_H

#include <cstddef>
#include <string_view>

// Text of at most N - 1 characters that the compiler writes, for a help that is made from a
// table: held in constants, it costs nothing when the program starts, as a string built then
// would. Used only in constant expressions, where a text that outgrows N writes past the array
// and so fails to compile.
template <std::size_t N> class FixedText {
  public:
    constexpr FixedText& append(std::string_view more) {
        for (const char c : more)
            add(c);
        return *this;
    }
    constexpr FixedText& append(std::size_t count, char c) {
        for (std::size_t i = 0; i < count; i++)
            add(c);
        return *this;
    }

    constexpr std::size_t size() const { return length; }
    constexpr const char* c_str() const { return text; }

  private:
    constexpr void add(char c) {
        text[length++] = c;
        text[length] = '\0';
    }

    char text[N] = {};
    std::size_t length = 0;
};

#endif
