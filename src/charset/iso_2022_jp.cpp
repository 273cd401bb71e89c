// ISO-2022-JP: 7-bit text switching between ASCII, JIS X 0201 Roman,
// JIS X 0201 katakana and JIS X 0208 by escape sequences.
#include <cstring>

#include "charset/ascii.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/jis.h"
#include "charset/tables/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

inline bool in_range(uint32_t value, uint32_t first, uint32_t last) { return value - first <= last - first; }

inline bool is_shift_or_escape(uint32_t value) { return value == 0x0E || value == 0x0F || value == 0x1B; }

constexpr uint8_t kEsc = 0x1B;

enum class DecoderState : uint8_t { Ascii, Roman, Katakana, LeadByte, TrailByte, EscapeStart, Escape };

// The set that ESC `lead` `byte` selects, or DecoderState::Escape when the
// bytes are no escape sequence of the decoder.
inline DecoderState escape_target(uint32_t lead, uint32_t byte) {
  if (lead == 0x28) {
    if (byte == 0x42) return DecoderState::Ascii;
    if (byte == 0x4A) return DecoderState::Roman;
    if (byte == 0x49) return DecoderState::Katakana;
  } else if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) {
    return DecoderState::LeadByte;
  }
  return DecoderState::Escape;
}

}  // namespace

// https://encoding.spec.whatwg.org/#iso-2022-jp-decoder
size_t decode_iso_2022_jp(Bytes input, uint8_t* out, bool& had_errors) {
  const uint8_t* in = input.data();
  size_t size = input.size();
  size_t pos = 0;
  uint8_t* o = out;
  DecoderState state = DecoderState::Ascii;
  DecoderState output_state = DecoderState::Ascii;
  uint8_t leading = 0;
  // True right after an escape sequence that selected a set. Another escape
  // sequence then is an error: the first one was followed by no character.
  bool output = false;

  auto error = [&] {
    o += write_replacement(o);
    had_errors = true;
  };

  // End of input is handled by the same switch as a byte, because the
  // escape states put bytes back and the decoder then carries on with them.
  for (;;) {
    if (state == DecoderState::Ascii && pos < size) {
      size_t run = iso_2022_jp_plain_prefix(in + pos, size - pos);
      if (run != 0) {
        std::memcpy(o, in + pos, run);
        o += run;
        pos += run;
        output = false;
      }
    }
    if (state == DecoderState::LeadByte) {
      // Pairs of the two-byte set without going through the trail byte
      // state; a pair whose entry holds no UTF-8 bytes is left to the
      // switch. Bytes 0x21 to 0x7E are rows and cells of index jis0208.
      while (size - pos >= 2) {
        const uint32_t row = in[pos] - 0x21u;
        const uint32_t cell = in[pos + 1] - 0x21u;
        if (row >= 94 || cell >= 94) break;
        const uint32_t entry = jis_tables::kJis0208[row * jis::Jis0208Rows::kStride + cell];
        if (entry >= kNotUtf8Word) break;
        // Two input bytes, at most three output bytes per input byte
        // before them: room for four bytes.
        store_utf8_word(entry, o);
        o += 3;
        pos += 2;
        output = false;
      }
    }
    if (state != DecoderState::TrailByte && state != DecoderState::EscapeStart && state != DecoderState::Escape &&
        size - pos >= 3 && in[pos] == kEsc) {
      // A whole escape sequence that selects a set, as the escape start and
      // escape states would take it.
      DecoderState next = escape_target(in[pos + 1], in[pos + 2]);
      if (next != DecoderState::Escape) {
        state = next;
        output_state = next;
        if (output) error();
        output = true;
        pos += 3;
        continue;
      }
    }
    bool end = pos == size;
    uint32_t byte = end ? 0 : in[pos++];
    switch (state) {
      case DecoderState::Ascii:
        if (end) return static_cast<size_t>(o - out);
        if (byte == kEsc) {
          state = DecoderState::EscapeStart;
        } else if (byte < 0x80 && !is_shift_or_escape(byte)) {
          output = false;
          *o++ = static_cast<uint8_t>(byte);
        } else {
          output = false;
          error();
        }
        break;

      case DecoderState::Roman:
        if (end) return static_cast<size_t>(o - out);
        if (byte == kEsc) {
          state = DecoderState::EscapeStart;
        } else if (byte == 0x5C) {
          output = false;
          o += write_utf8(0xA5, o);
        } else if (byte == 0x7E) {
          output = false;
          o += write_utf8(0x203E, o);
        } else if (byte < 0x80 && !is_shift_or_escape(byte)) {
          output = false;
          *o++ = static_cast<uint8_t>(byte);
        } else {
          output = false;
          error();
        }
        break;

      case DecoderState::Katakana:
        if (end) return static_cast<size_t>(o - out);
        if (byte == kEsc) {
          state = DecoderState::EscapeStart;
        } else if (in_range(byte, 0x21, 0x5F)) {
          output = false;
          o += write_utf8(0xFF61 - 0x21 + byte, o);
        } else {
          output = false;
          error();
        }
        break;

      case DecoderState::LeadByte:
        if (end) return static_cast<size_t>(o - out);
        if (byte == kEsc) {
          state = DecoderState::EscapeStart;
        } else if (in_range(byte, 0x21, 0x7E)) {
          output = false;
          leading = static_cast<uint8_t>(byte);
          state = DecoderState::TrailByte;
        } else {
          output = false;
          error();
        }
        break;

      case DecoderState::TrailByte:
        if (!end && byte == kEsc) {
          // The output state stays "lead byte", where a failed escape returns.
          state = DecoderState::EscapeStart;
          error();
        } else if (!end && in_range(byte, 0x21, 0x7E)) {
          state = DecoderState::LeadByte;
          uint32_t pointer = (leading - 0x21u) * 94 + (byte - 0x21u);
          // The lead byte wrote nothing and at most three bytes were written per
          // input byte before it: room for write_entry's four bytes.
          size_t written = write_entry(jis::jis0208_entry(pointer), o);
          if (written == 0) {
            error();
          } else {
            o += written;
          }
        } else {
          state = DecoderState::LeadByte;
          error();
        }
        break;

      case DecoderState::EscapeStart:
        if (!end && (byte == 0x24 || byte == 0x28)) {
          leading = static_cast<uint8_t>(byte);
          state = DecoderState::Escape;
          break;
        }
        if (!end) --pos;
        output = false;
        state = output_state;
        error();
        break;

      case DecoderState::Escape: {
        uint8_t lead = leading;
        leading = 0;
        // At the end, byte is 0, which selects nothing.
        DecoderState next = escape_target(lead, byte);
        if (next != DecoderState::Escape) {
          state = next;
          output_state = next;
          bool previous = output;
          output = true;
          if (previous) error();
          break;
        }
        // The lead ($ or "(") and the byte after it are read again in the
        // state before the escape; they are the two bytes before pos.
        pos -= end ? 1 : 2;
        output = false;
        state = output_state;
        error();
        break;
      }
    }
  }
}

namespace {

// The row and cell bytes of a three-byte UTF-8 character's code point;
// index jis0208 has no U+2212 or half-width katakana, which go the general
// way of the encoder.
uint16_t jis0208_pair(uint32_t block, uint32_t low) { return jis::jis0208_row_cell_of_block(block, low, 0x21); }

// jis0208_pair of the three-byte UTF-8 character in the low bytes of `word`
// (its first byte lowest), 0 when they hold none or it has no pointer.
uint16_t three_byte_jis0208_pair(uint32_t word) {
  if ((word & 0xC0C0F0u) != 0x8080E0u) return 0;
  const uint32_t block = ((word & 0x0Fu) << 6) | ((word >> 8) & 0x3Fu);
  // Blocks below 0x20 are overlong forms; surrogates have no pointer.
  return block >= 0x20 ? jis0208_pair(block, (word >> 16) & 0x3Fu) : 0;
}

}  // namespace

// https://encoding.spec.whatwg.org/#iso-2022-jp-encoder
//
// With kWordStep, a single ASCII byte between two JIS X 0208 characters
// (the space between words of Japanese text) goes out with its two escapes
// in one step, as the general path writes it: ESC ( B, the byte, ESC $ B,
// the character. The plain twin leaves it to the general path.
template <bool kWordStep>
bool encode_iso_2022_jp_with(Bytes text, ByteBuffer& out, bool& unmappable) {
  enum class State : uint8_t { Ascii, Roman, Jis0208 };
  // Worst case for one code point: ESC ( B then a character reference.
  constexpr size_t kMaxPerCodePoint = 3 + kMaxCharRef;
  const uint8_t* in = text.data();
  size_t size = text.size();
  size_t pos = 0;
  State state = State::Ascii;
  ByteWriter writer(out);

  auto escape = [&](uint8_t b1, uint8_t b2) {
    writer.put(kEsc);
    writer.put(b1, b2);
  };

  while (pos < size) {
    if (state == State::Jis0208) {
      for (;;) {
        // Two bytes written for every three read.
        if (!writer.ensure(size - pos)) return false;
        pos = encode_pairs<false>(in, size, pos, writer, jis0208_pair);
        if constexpr (kWordStep) {
          if (size - pos >= 4 && in[pos] < 0x80 && !is_shift_or_escape(in[pos])) {
            // The three bytes after it (four were left), first lowest.
            const uint32_t word = uint32_t{in[pos + 1]} | uint32_t{in[pos + 2]} << 8 | uint32_t{in[pos + 3]} << 16;
            const uint16_t bytes = three_byte_jis0208_pair(word);
            if (bytes != 0) {
              // Nine bytes for four.
              if (!writer.ensure(9, size - pos)) return false;
              const uint8_t step[8] = {kEsc, 0x28, 0x42, in[pos], kEsc, 0x24, 0x42, static_cast<uint8_t>(bytes >> 8)};
              writer.append(step, 8);
              writer.put(static_cast<uint8_t>(bytes));
              pos += 4;
              continue;
            }
          }
        }
        break;
      }
      if (pos == size) break;
    }
    if (state == State::Ascii) {
      size_t run = iso_2022_jp_plain_prefix(in + pos, size - pos);
      if (run != 0) {
        if (!writer.ensure(run, size - pos)) return false;
        writer.append(in + pos, run);
        pos += run;
        if (pos == size) break;
      }
    }
    if (!writer.ensure(kMaxPerCodePoint, size - pos)) return false;
    char32_t cp = read_utf8(in, size, pos);
    // Each pass either writes the code point (or its error) and leaves, or
    // switches state and goes round again with the same code point.
    for (;;) {
      if (state != State::Jis0208 && is_shift_or_escape(cp)) {
        // Reported as U+FFFD: the character reference must not carry the
        // control's own number.
        unmappable = true;
        append_char_ref(kReplacement, writer);
        break;
      }
      if (state == State::Ascii && cp < 0x80) {
        writer.put(static_cast<uint8_t>(cp));
        break;
      }
      if (state == State::Roman && ((cp < 0x80 && cp != 0x5C && cp != 0x7E) || cp == 0xA5 || cp == 0x203E)) {
        writer.put(cp == 0xA5 ? 0x5C : cp == 0x203E ? 0x7E : static_cast<uint8_t>(cp));
        break;
      }
      if (cp < 0x80) {
        escape(0x28, 0x42);
        state = State::Ascii;
        continue;
      }
      if (cp == 0xA5 || cp == 0x203E) {
        escape(0x28, 0x4A);
        state = State::Roman;
        continue;
      }
      if (cp == 0x2212) cp = 0xFF0D;
      if (jis::is_half_width_katakana(cp)) cp = jis::full_width_katakana(cp);
      uint32_t pointer = jis::jis0208_pointer(cp);
      if (pointer == jis::kNoPointer) {
        if (state == State::Jis0208) {
          escape(0x28, 0x42);
          state = State::Ascii;
          continue;
        }
        unmappable = true;
        append_char_ref(cp, writer);
        break;
      }
      if (state != State::Jis0208) {
        escape(0x24, 0x42);
        state = State::Jis0208;
        continue;
      }
      const uint16_t bytes = jis::jis0208_row_cell(pointer, 0x21);
      writer.put(static_cast<uint8_t>(bytes >> 8), static_cast<uint8_t>(bytes));
      break;
    }
  }
  if (state != State::Ascii) {
    if (!writer.ensure(3)) return false;
    escape(0x28, 0x42);
  }
  return true;
}

bool encode_iso_2022_jp(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_iso_2022_jp_with<true>(text, out, unmappable);
}

bool encode_iso_2022_jp_plain(Bytes text, ByteBuffer& out, bool& unmappable) {
  return encode_iso_2022_jp_with<false>(text, out, unmappable);
}

}  // namespace strictcodec::charset
