// ISO-2022-JP: 7-bit text switching between ASCII, JIS X 0201 Roman,
// JIS X 0201 katakana and JIS X 0208 by escape sequences.
#include <algorithm>
#include <array>
#include <bit>

#include "charset/ascii.h"
#include "charset/decode_driver.h"
#include "charset/encoder_loop.h"
#include "charset/families.h"
#include "charset/jis.h"
#include "charset/tables/jis.h"
#include "charset/unicode.h"

namespace strictcodec::charset {

namespace {

constexpr uint8_t kEsc = 0x1B;

// ESC $ B and ESC ( B as the low three bytes of a word, the first byte
// lowest: the escape sequences that select JIS X 0208 and ASCII.
constexpr uint32_t kToJis0208 = 0x0042241Bu;
constexpr uint32_t kToAscii = 0x0042281Bu;

// The sets the decoder's output state can be: its ASCII, Roman, katakana
// and leading byte states.
enum class Set : uint8_t { Ascii, Roman, Katakana, Jis0208, None };

// The set that ESC `leading` `byte` selects, or Set::None when the bytes
// are no escape sequence of the decoder.
inline Set escape_target(uint32_t leading, uint32_t byte) {
  if (leading == 0x28) {
    if (byte == 0x42) return Set::Ascii;
    if (byte == 0x4A) return Set::Roman;
    if (byte == 0x49) return Set::Katakana;
  } else if (leading == 0x24 && (byte == 0x40 || byte == 0x42)) {
    return Set::Jis0208;
  }
  return Set::None;
}

// SO, SI and ESC, which the ASCII state does not write as themselves.
constexpr std::array<bool, 256> kIsControl = [] {
  std::array<bool, 256> controls{};
  for (uint32_t byte = 0; byte < 0x80; ++byte) controls[byte] = is_iso_2022_jp_control(byte);
  return controls;
}();

// A gap of one ASCII byte between two runs of JIS X 0208 at `p` (eight
// bytes readable): ESC ( B, the byte, ESC $ B. Taken, its byte written,
// when it is one. The comparison holds the byte's top bit too, so that
// it also finds the byte ASCII.
inline bool take_gap(const uint8_t*& p, uint8_t*& w) {
  const uint64_t bytes = load_le64(p);
  const uint32_t ascii = static_cast<uint32_t>(bytes >> 24) & 0xFFu;
  if ((bytes & 0x00FFFFFF80FFFFFFull) != (uint64_t{kToJis0208} << 32 | kToAscii) || kIsControl[ascii]) return false;
  *w++ = static_cast<uint8_t>(ascii);
  p += 7;
  return true;
}

// The two-word step of the JIS X 0208 runs below is taken where SSE2 is
// there. ARM keeps the pair loop: under qemu-arm a NEON form of it took
// 1.8 times the pair loop's time, and no ARM hardware has shown a gain.
#if defined(__SSE2__)
#define STRICTCODEC_ISO_2022_JP_WINDOWS 1

// 16 bytes of 0xFF, then 16 of zeros: the 16 bytes at kPrefix + 16 - n keep
// the first n bytes of a vector.
alignas(16) constexpr uint8_t kPrefix[32] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                             0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Bit i is set for each byte i of the 16 at `p` that is a row or cell of
// index jis0208 (0x21 to 0x7E).
inline uint32_t inside_rows(const uint8_t* p) {
  const __m128i rows_cells = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(0x21));
  const __m128i inside = _mm_cmpeq_epi8(_mm_min_epu8(rows_cells, _mm_set1_epi8(93)), rows_cells);
  return static_cast<uint32_t>(_mm_movemask_epi8(inside));
}

// The pointers in index jis0208's decode table of the pairs in the first
// `taken` bytes at `p` (16 readable), all rows and cells, in 32-bit lanes;
// the pairs after them get the table's first entry.
struct WindowPointers {
  __m128i low;   // pairs 0 to 3
  __m128i high;  // pairs 4 to 7
};

inline WindowPointers window_pointers(const uint8_t* p, uint32_t taken) {
  const __m128i rows_cells =
      _mm_and_si128(_mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8(0x21)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(kPrefix + 16 - taken)));
  // Each pair's row and cell widened to two 16-bit lanes, which madd
  // multiplies by the stride and by one and adds.
  const __m128i zero = _mm_setzero_si128();
  const __m128i stride_one = _mm_set1_epi32(1 << 16 | jis::Jis0208Rows::kStride);
  return {_mm_madd_epi16(_mm_unpacklo_epi8(rows_cells, zero), stride_one),
          _mm_madd_epi16(_mm_unpackhi_epi8(rows_cells, zero), stride_one)};
}

// The most bytes of pairs a window takes: the words of Japanese text between
// two gaps are seldom longer than six characters.
constexpr uint32_t kWindowBytes = 12;

// The two low 32-bit lanes of `lanes`, the first in the low half.
inline uint64_t low_lanes(__m128i lanes) {
#if defined(__x86_64__)
  return static_cast<uint64_t>(_mm_cvtsi128_si64(lanes));
#else
  return static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)) |
         uint64_t{static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_epi64(lanes, 32)))} << 32;
#endif
}

// Stores the UTF-8 bytes of the window's six pairs at `w`, four bytes each
// three apart; the result has kNotUtf8Word set when a pair has none. The
// pointers leave the vector two at a time, in one 64-bit move each: one
// pextrw a pointer took 1.04 to 1.05 times as long on Zen 3, where it is
// two micro-ops. Each entry is stored as soon as it is loaded, which keeps
// the step's registers free (GCC spilled them otherwise).
inline uint32_t put_window(WindowPointers pointers, uint8_t* w) {
  const uint64_t pointers_01 = low_lanes(pointers.low);
  const uint64_t pointers_23 = low_lanes(_mm_unpackhi_epi64(pointers.low, pointers.low));
  const uint64_t pointers_45 = low_lanes(pointers.high);
  uint32_t spoilt = 0;
  const auto put = [&](uint64_t pointer, uint32_t k) {
    const uint32_t entry = jis_tables::kJis0208[pointer];
    store_utf8_word(entry, w + 3 * k);
    spoilt |= entry;
  };
  put(static_cast<uint32_t>(pointers_01), 0);
  put(pointers_01 >> 32, 1);
  put(static_cast<uint32_t>(pointers_23), 2);
  put(pointers_23 >> 32, 3);
  put(static_cast<uint32_t>(pointers_45), 4);
  put(pointers_45 >> 32, 5);
  return spoilt;
}

// A gap of 1 to 12 ASCII bytes between two runs of JIS X 0208 at `p` (19
// bytes readable): ESC ( B, the bytes, ESC $ B. Taken, its bytes written,
// when it is one; they go out in a store of 16, which the room for the 19
// bytes left holds.
inline bool take_long_gap(const uint8_t*& p, uint8_t*& w) {
  if ((load_le32(p) & 0xFFFFFFu) != kToAscii) return false;
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 3));
  const uint32_t escapes = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(kEsc))));
  // Bytes with the top bit, and SO and SI.
  const uint32_t others = static_cast<uint32_t>(
      _mm_movemask_epi8(bytes) |
      _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(bytes, _mm_set1_epi8(1)), _mm_set1_epi8(0x0F))));
  const uint32_t length = static_cast<uint32_t>(std::countr_zero(escapes | 0x10000u));
  if (length == 0 || length > 12 || (others & ((1u << length) - 1)) != 0) return false;
  if ((load_le32(p + 3 + length) & 0xFFFFFFu) != kToJis0208) return false;
  _mm_storeu_si128(reinterpret_cast<__m128i*>(w), bytes);
  w += length;
  p += length + 6;
  return true;
}

// Where the two-word step stands: the next byte to read, the next to
// write, and where the last escape sequence ended (the output flag).
struct Words {
  const uint8_t* p;
  uint8_t* w;
  const uint8_t* after_escape;
};

// In the JIS X 0208 set: two words a step, while 40 bytes are left. A word
// is the pairs up to the first byte that is no row or cell, at most six of
// them, and the gap after it; where each of the two ends comes from one mask
// of 32 bytes, so short words with gaps between them cost no branch on
// where each ends, and each step waits on one load. A word stores six
// pairs' bytes, 19 bytes, which the room for the 40 bytes left holds (the
// room holds three bytes per input byte consumed or left). A gap of one
// byte leads to the second word; a longer one (numbers, a full stop and a
// space) is taken too, and the next step starts after it. The step stops at
// a pair without UTF-8 bytes, a word of an odd number of bytes, a word
// without pairs right after an escape sequence, and any other gap, for the
// loops after it.
//
// Out of line: inlined into the decoder, GCC kept the step's positions and
// masks on the stack, and the step took 1.11 to 1.15 times as long. (The
// two words written out: through one lambda taken twice, GCC's step took
// 1.04 times as long.)
[[gnu::noinline]] Words take_words(Words at, const uint8_t* end) {
  const uint8_t* p = at.p;
  uint8_t* w = at.w;
  const uint8_t* after_escape = at.after_escape;
  if (end - p < 40) return at;
  // The last place with 40 bytes left.
  const uint8_t* const last = end - 40;
  while (p <= last) {
    // The bytes that are no row or cell; bits 32 to 63, set, end the second
    // word's search where the mask ends.
    const uint64_t outside = ~(inside_rows(p) | uint64_t{inside_rows(p + 16)} << 16);
    // The same from where the second word starts, but for where the first
    // ends: shifted by that alone, so that its search waits on one shift.
    const uint64_t outside_after_gap = outside >> 7;
    // A word of an odd number of bytes ends in a lone byte: the loops after
    // the step take its pairs and report the byte. (Its pairs rounded down
    // here put one more operation on the way from one step to the next, and
    // with the shift above, the decoder took 1.04 times as long.)
    uint64_t first = static_cast<uint64_t>(std::countr_zero(outside));
    if (first > kWindowBytes) first = kWindowBytes;
    if ((first & 1) != 0) break;
    if (put_window(window_pointers(p, static_cast<uint32_t>(first)), w) >= kNotUtf8Word) break;
    p += first;
    // Three bytes a pair; `first` is even, so this is one lea and a shift.
    w += first * 3 / 2;
    if (first == kWindowBytes) continue;
    if (first == 0 && p == after_escape) break;
    // 28 bytes are left here, and 9 after the second word.
    if (!take_gap(p, w)) {
      if (!take_long_gap(p, w)) break;
      after_escape = p;
      continue;
    }
    after_escape = p;
    uint64_t second = static_cast<uint64_t>(std::countr_zero(outside_after_gap >> first));
    if (second > kWindowBytes) second = kWindowBytes;
    if ((second & 1) != 0) break;
    if (put_window(window_pointers(p, static_cast<uint32_t>(second)), w) >= kNotUtf8Word) break;
    p += second;
    w += second * 3 / 2;
    if (second == kWindowBytes) continue;
    if (second == 0) break;
    if (!take_gap(p, w)) {
      if (end - p < 19 || !take_long_gap(p, w)) break;
      after_escape = p;
      continue;
    }
    after_escape = p;
  }
  return {p, w, after_escape};
}
#endif

// https://encoding.spec.whatwg.org/#iso-2022-jp-decoder
// An escape sequence and a two-byte character are one step each: the
// escape start, escape and trailing byte states are the step looking
// ahead, and restoring bytes to the queue is consuming only the first. The
// state left is the output state, the set. The output flag is true exactly
// when nothing was consumed since an escape sequence that selected a set,
// so it is kept as where that sequence ended.
struct Iso2022JpSteps {
  struct State {
    Set set = Set::Ascii;
    const uint8_t* after_escape = nullptr;
  };

  // Runs of ASCII in the ASCII set, of pairs in the two-byte set, and the
  // escape sequences between them. They stop at anything else, and at an
  // escape sequence right after another one, for the step to take.
  static void fast(State& state, const uint8_t* in, size_t size, size_t& pos, uint8_t*& o) {
    const uint8_t* p = in + pos;
    const uint8_t* const end = in + size;
    uint8_t* w = o;
    for (;;) {
      if (state.set == Set::Ascii) {
        // The room holds three bytes per input byte consumed or left, so
        // the whole-chunk stores of the copy fit.
        const size_t run = copy_iso_2022_jp_run(p, static_cast<size_t>(end - p), w);
        w += run;
        p += run;
      } else if (state.set == Set::Jis0208) {
        // Pairs whose entry holds UTF-8 bytes; any other one is left to the
        // step. Bytes 0x21 to 0x7E are rows and cells of index jis0208.
        // A gap of one ASCII byte between two runs (ESC ( B, the byte,
        // ESC $ B: the space between two words) is taken here too, and the
        // run goes on after it, unless it follows an escape sequence, which
        // makes it an error for the step to report; where SSE2 is there,
        // take_words takes longer gaps as well.
        for (;;) {
#if defined(STRICTCODEC_ISO_2022_JP_WINDOWS)
          const Words words = take_words({p, w, state.after_escape}, end);
          p = words.p;
          w = words.w;
          state.after_escape = words.after_escape;
#endif
          while (p + 1 < end) {
            const uint32_t row = p[0] - 0x21u;
            const uint32_t cell = p[1] - 0x21u;
            if (row >= 94 || cell >= 94) break;
            const uint32_t entry = jis_tables::kJis0208[row * jis::Jis0208Rows::kStride + cell];
            if (entry >= kNotUtf8Word) break;
            store_utf8_word(entry, w);
            w += 3;
            p += 2;
          }
          if (end - p < 8 || p == state.after_escape || !take_gap(p, w)) break;
          state.after_escape = p;
        }
      }
      if (end - p < 3 || p[0] != kEsc || p == state.after_escape) break;
      const Set next = escape_target(p[1], p[2]);
      if (next == Set::None) break;
      select(state, next, p);
      p += 3;
    }
    pos = static_cast<size_t>(p - in);
    o = w;
  }

  static uint32_t step(State& state, const uint8_t* p, size_t left, DecodeOutput& out) {
    const uint32_t byte = p[0];
    if (byte == kEsc) return escape(state, p, left, out);
    switch (state.set) {
      case Set::Ascii:
        break;
      case Set::Roman:
        if (byte == 0x5C) return out.wrote(1, write_utf8(0xA5, out.at()));
        if (byte == 0x7E) return out.wrote(1, write_utf8(0x203E, out.at()));
        break;
      case Set::Katakana:
        if (in_range(byte, 0x21, 0x5F)) return out.wrote(1, write_utf8(0xFF61 - 0x21 + byte, out.at()));
        return out.error(1);
      case Set::Jis0208: {
        if (!in_range(byte, 0x21, 0x7E)) return out.error(1);
        // Trailing byte: the end of the queue or an ESC after the lead is
        // an error for the lead alone.
        if (left < 2 || p[1] == kEsc) return out.error(1);
        const uint32_t trail = p[1];
        if (!in_range(trail, 0x21, 0x7E)) return out.error(2);
        const size_t written = write_entry(jis::jis0208_entry((byte - 0x21) * 94 + (trail - 0x21)), out.at());
        return written != 0 ? out.wrote(2, written) : out.error(2);
      }
      case Set::None:
        return out.error(1);
    }
    // ASCII and Roman: the other ASCII bytes but SO, SI and ESC.
    if (byte < 0x80 && !is_iso_2022_jp_control(byte)) return out.wrote(1, write_utf8(byte, out.at()));
    return out.error(1);
  }

  // Escape start and escape: a sequence that selects a set switches to it,
  // an error when it follows another one directly; anything else is an error
  // for the ESC alone, and what follows it is read again in the set.
  static uint32_t escape(State& state, const uint8_t* p, size_t left, DecodeOutput& out) {
    const Set next = left >= 3 ? escape_target(p[1], p[2]) : Set::None;
    if (next == Set::None) return out.error(1);
    const bool output = p == state.after_escape;
    select(state, next, p);
    return output ? out.error(3) : out.wrote(3, 0);
  }

  // The escape sequence at `escape` selects `set`.
  static void select(State& state, Set set, const uint8_t* escape) {
    state.set = set;
    state.after_escape = escape + 3;
  }
};

}  // namespace

CodecResult decode_iso_2022_jp(Bytes input, uint8_t* out) { return decode_with<Iso2022JpSteps, true>(input, out); }

CodecResult decode_iso_2022_jp_plain(Bytes input, uint8_t* out) {
  return decode_with<Iso2022JpSteps, false>(input, out);
}

namespace {

// The row and cell bytes of a three-byte UTF-8 character's code point;
// index jis0208 has no U+2212 or half-width katakana, which go the general
// way of the encoder.
uint16_t jis0208_pair(uint32_t block, uint32_t low) { return jis::jis0208_row_cell_of_block(block, low, 0x21); }

// The row and cell bytes as jis0208_pair gives them (row << 8 | cell, 0
// for none) in the order they go out: the row in the low byte.
constexpr uint16_t out_order(uint16_t row_cell) { return static_cast<uint16_t>(row_cell << 8 | row_cell >> 8); }

static_assert(out_order(jis::jis0208_row_cell_of_entry(0x5E01u, 0x21)) == 0x217Eu);

#if defined(__x86_64__) || defined(__i386__)
// What the characters of a JIS X 0208 run are looked up in, made at the
// encoder's first call into zero-filled data:
// - `starts`: where each block's entries start in index jis0208's encode
//   table, by the bits of a three-byte UTF-8 character's first two bytes
//   that hold its block, as three_byte_block reads the block itself; the
//   overlong forms get block 0's start (32 KiB). A character then takes two
//   loads instead of three: the encoder took 0.94 of its time at 1 MiB.
// - `row_cells`: that table's entries as row and cell bytes in out_order
//   (45 KiB), so that a character's bytes go out as they are loaded: the
//   encoder took 0.96 of its time at 4 KiB and 1 MiB.
struct Jis0208RunTables {
  uint16_t starts[detail::kBlockOfBits.size()];
  uint16_t row_cells[std::size(jis_tables::kJis0208EncodeBlocks)];

  Jis0208RunTables() {
    for (uint32_t bits = 0; bits < std::size(starts); ++bits) {
      starts[bits] = jis_tables::kJis0208EncodeIndex[detail::kBlockOfBits[bits]];
    }
    for (size_t i = 0; i < std::size(row_cells); ++i) {
      row_cells[i] = out_order(jis::jis0208_row_cell_of_entry(jis_tables::kJis0208EncodeBlocks[i], 0x21));
    }
  }
};

const Jis0208RunTables& jis0208_run_tables() {
  static const Jis0208RunTables tables;
  return tables;
}

const uint16_t* jis0208_block_starts() { return jis0208_run_tables().starts; }
const uint16_t* jis0208_row_cells() { return jis0208_run_tables().row_cells; }
#else
// ARM puts the block together from the bytes and looks its entry up.
constexpr const uint16_t* jis0208_block_starts() { return nullptr; }
constexpr const uint16_t* jis0208_row_cells() { return nullptr; }
#endif

// The row and cell bytes, in out_order, of index jis0208's character for
// the three-byte UTF-8 character in the low bytes of `word` (its first byte
// lowest), 0 when they hold none; `starts` and `row_cells` are what
// jis0208_block_starts() and jis0208_row_cells() return (two pointers
// rather than one to the tables: the encoder took 0.98 of its time at
// 1 MiB with one, 0.96 with two). Block 0, where everything else goes, is
// the table's block of nones.
inline uint32_t three_byte_jis0208_bytes(uint32_t word, const uint16_t* starts, const uint16_t* row_cells) {
#if defined(__x86_64__) || defined(__i386__)
  // The bits of block 0 are zeros.
  const uint32_t bits = is_three_byte(word) ? word & 0x3F0Fu : 0;
  return row_cells[starts[bits] + ((word >> 16) & 0x3Fu)];
#else
  static_cast<void>(starts);
  static_cast<void>(row_cells);
  return out_order(jis0208_pair(three_byte_block(word), (word >> 16) & 0x3Fu));
#endif
}

#if defined(__SSE2__)
// Stores the 16 bytes at `p` at `o` and returns how many of them are ASCII
// other than SO, SI and ESC before anything else: what the ASCII state
// writes as they are (copy_iso_2022_jp_run over 16 bytes, one chunk of its
// vector loop). Out of line, so that the run's steps keep their registers:
// inline, the step took 1.11 times as long.
[[gnu::noinline]] uint32_t copy_ascii_bytes(const uint8_t* p, uint8_t* o) {
  return static_cast<uint32_t>(copy_iso_2022_jp_run(p, 16, o));
}
#endif

// Returned by encode_jis0208_run when memory runs out.
constexpr size_t kRunOutOfMemory = SIZE_MAX;

// Writes the character whose row and cell bytes are `row_cell` (as
// three_byte_jis0208_bytes gives them) at `o`, after ESC $ B when
// `after_byte` is 1, and after it ESC ( B and the byte after the character
// in `word`, which the next store overwrites unless that byte is ASCII and
// taken. Returns where the row and cell went. Stores nine bytes at most.
// The escapes go out as constants, each stored whole and partly overwritten
// by what follows it, so that nothing is computed.
inline uint8_t* put_character(uint32_t row_cell, uint32_t word, size_t after_byte, uint8_t* o) {
  store_le32(kToJis0208, o);
  o += 3 * after_byte;
  store_le16(static_cast<uint16_t>(row_cell), o);
  store_le32(kToAscii, o + 2);
  o[5] = static_cast<uint8_t>(word >> 24);
  return o;
}

// In the JIS X 0208 state: the characters index jis0208 maps from `pos`
// on, each with the ASCII byte after it, written as the general path
// writes them: a byte after a character goes out as ESC ( B and the byte,
// and the next character then after ESC $ B; so does an ASCII byte before
// a character where the run begins. Where SSE2 is there, the ASCII bytes
// after a byte taken go out too, as they are (numbers, ". " between two
// words): 16 bytes at a time, where 12 input bytes are left before `stop`.
// Returns the position it got to, or kRunOutOfMemory, and sets `ascii` when
// it ended in the ASCII state (after a byte it took); the general path
// takes over there, at anything else or with fewer than four bytes left.
//
// The byte after a character is taken without a branch on whether it is
// ASCII (it is the space between words, at random places in Japanese
// text): both escapes are stored either way and kept or overwritten. Where
// the next character starts thus follows from that byte's load, and with
// eight bytes left a step takes two characters from one load: the chain
// from one step's position to the next holds one load for both.
//
// A character stores at most nine bytes from where it starts, and writes at
// most three bytes for each byte it consumes, but for the byte before the
// first character, which writes four: it comes only after a character
// without a byte after it, which wrote less, or first. So from where a
// stretch of steps begins, they write at most three bytes a byte and one
// more, and the room is checked once per stretch, which ends where that
// could exceed it. ASCII bytes write one byte each; their store of 16 comes
// where 12 input bytes are left before the stretch ends, and the room
// after it holds 3 * 12 + 9 bytes there.
size_t encode_jis0208_run(const uint8_t* in, size_t size, size_t pos, ByteWriter& writer, bool& ascii) {
  constexpr size_t kStretchRoom = 9 + 1;
#if defined(__SSE2__)
  // Input bytes left before `stop` for copy_ascii_bytes' store of 16: the
  // room there holds 3 * 12 + 9 bytes, and the input 16 readable bytes.
  constexpr ptrdiff_t kAsciiStoreLeft = 12;
#endif
  // Asked for once a run, not once a character.
  const uint16_t* const starts = jis0208_block_starts();
  const uint16_t* const row_cells = jis0208_row_cells();
  ascii = false;
  if (size - pos < 4) return pos;
  const uint8_t* p = in + pos;
  const uint8_t* const last = in + size - 4;  // the last place with four bytes
  // 1 after a byte taken: the state is ASCII. It and `taken` below are as
  // wide as a pointer, so that each place a step reads or writes next is one
  // lea from the last; as 32-bit values, each took a move or an add more, and
  // the run 1.09 times as long on the bench's Japanese text.
  size_t after_byte = 0;
  while (p <= last) {
    if (!writer.ensure(kStretchRoom, size - static_cast<size_t>(p - in))) return kRunOutOfMemory;
    uint8_t* o = writer.cursor();
    // The characters that start at or before `stop` fit in the room; a step
    // of two before `two_end` has eight bytes and the second starts by
    // `stop`.
    const size_t stretch = (writer.room() - kStretchRoom) / 3;
    const uint8_t* const stop = static_cast<size_t>(last - p) < stretch ? last : p + stretch;
    const uint8_t* const two_end = stop - p >= 4 ? stop - 3 : p;
    bool stopped = false;
    while (p <= stop) {
      if (p < two_end) {
        const uint64_t bytes = load_le64(p);
        const uint32_t word = static_cast<uint32_t>(bytes);
        const uint32_t row_cell = three_byte_jis0208_bytes(word, starts, row_cells);
        if (row_cell != 0 && !kIsControl[word >> 24]) {
          const size_t taken = ~word >> 31;  // 1 when the byte after it is ASCII
          // The second character starts after that byte when it is taken.
          const uint32_t second = static_cast<uint32_t>(taken != 0 ? bytes >> 32 : bytes >> 24);
          const uint32_t second_row_cell = three_byte_jis0208_bytes(second, starts, row_cells);
          o = put_character(row_cell, word, after_byte, o) + 2 + 4 * taken;
          p += 3 + taken;
          after_byte = taken;
          // Anything else there is for the next step.
          if (second_row_cell == 0 || kIsControl[second >> 24]) {
#if defined(__SSE2__)
            if (taken != 0 && stop - p >= kAsciiStoreLeft) {
              const uint32_t plain = copy_ascii_bytes(p, o);
              o += plain;
              p += plain;
            }
#endif
            continue;
          }
          const size_t second_taken = ~second >> 31;
          o = put_character(second_row_cell, second, after_byte, o) + 2 + 4 * second_taken;
          p += 3 + second_taken;
          after_byte = second_taken;
          continue;
        }
      }
      const uint32_t word = load_le32(p);
      const uint32_t row_cell = three_byte_jis0208_bytes(word, starts, row_cells);
      if (row_cell == 0) {
        // An ASCII byte before a character, where the run begins in the
        // JIS X 0208 state: ESC ( B and the byte, the character next time.
        const uint32_t first = word & 0xFFu;
        if (after_byte == 0 && first < 0x80 && !is_iso_2022_jp_control(first) &&
            three_byte_jis0208_bytes(word >> 8, starts, row_cells) != 0) {
          store_le32(kToAscii | first << 24, o);
          o += 4;
          p += 1;
          after_byte = 1;
          continue;
        }
#if defined(__SSE2__)
        // The ASCII bytes after a byte taken; the next step takes the
        // character after them, after ESC $ B.
        if (after_byte != 0 && stop - p >= kAsciiStoreLeft) {
          const uint32_t plain = copy_ascii_bytes(p, o);
          if (plain != 0) {
            o += plain;
            p += plain;
            continue;
          }
        }
#endif
        stopped = true;
        break;
      }
      o = put_character(row_cell, word, after_byte, o);
      // SO, SI or ESC: the ASCII state does not write them as themselves.
      if (kIsControl[word >> 24]) {
        o += 2;
        p += 3;
        after_byte = 0;
        stopped = true;
        break;
      }
      const size_t taken = ~word >> 31;
      o += 2 + 4 * taken;
      p += 3 + taken;
      after_byte = taken;
    }
    writer.advance(static_cast<size_t>(o - writer.cursor()));
    if (stopped) break;
  }
  ascii = after_byte != 0;
  return static_cast<size_t>(p - in);
}

// https://encoding.spec.whatwg.org/#iso-2022-jp-encoder
//
// With kWordStep, encode_jis0208_run takes the JIS X 0208 characters and
// the ASCII bytes between two of them (the space between words of Japanese
// text) with their two escapes, as the general path writes them: ESC ( B,
// the bytes, ESC $ B, the character. The plain twin takes the
// characters with encode_pairs and leaves the bytes to the general path.
template <bool kWordStep>
[[gnu::noinline]] bool encode_iso_2022_jp_loop(Bytes text, ByteBuffer& out, bool& unmappable) {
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
      if constexpr (kWordStep) {
        bool ascii = false;
        pos = encode_jis0208_run(in, size, pos, writer, ascii);
        if (pos == kRunOutOfMemory) return false;
        if (ascii) state = State::Ascii;
      } else {
        // Two bytes written for every three read.
        if (!writer.ensure(size - pos)) return false;
        pos = encode_pairs<false>(in, size, pos, writer, jis0208_pair);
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
      if (state != State::Jis0208 && is_iso_2022_jp_control(cp)) {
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
      const uint16_t bytes = jis::jis0208_row_cell(cp, 0x21);
      if (bytes == 0) {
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

}  // namespace

CodecResult encode_iso_2022_jp(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_iso_2022_jp_loop<true>(text, out, unmappable); });
}

CodecResult encode_iso_2022_jp_plain(Bytes text, ByteBuffer& out) {
  return encoder_result(out, [&](bool& unmappable) { return encode_iso_2022_jp_loop<false>(text, out, unmappable); });
}

}  // namespace strictcodec::charset
