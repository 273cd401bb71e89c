#pragma once

#include <cstddef>
#include <cstdint>

namespace strictcodec::charset {

// Length of the longest prefix of `in` made of complete, well-formed UTF-8
// sequences.
// utf8_valid_prefix takes common sequences faster; the plain loop beside it
// is the tests' reference.
size_t utf8_valid_prefix(const uint8_t* in, size_t size);
size_t utf8_valid_prefix_plain(const uint8_t* in, size_t size);

}  // namespace strictcodec::charset
