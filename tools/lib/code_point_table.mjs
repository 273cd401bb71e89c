// Two-level code point tables for the encoders: code points in blocks of 64,
// an index by cp >> 6 holding each block's offset in a pool of
// deduplicated blocks, and 0 for "no value". The first block of the pool is
// the empty one, so every block without a value shares offset 0.
//
// Kept outside tools/tables/ because gen_tables loads every module there as
// a generator.

export const kBlockBits = 6;
export const kBlockSize = 1 << kBlockBits;

// A pool of blocks shared by several tables (the single-byte encodings
// share one); `add` returns the offset of a block with these values.
export class BlockPool {
  constructor() {
    this.values = new Array(kBlockSize).fill(0);
    this.offsets = new Map([[this.values.join(','), 0]]);
  }

  add(block) {
    const key = block.join(',');
    let offset = this.offsets.get(key);
    if (offset === undefined) {
      offset = this.values.length;
      this.offsets.set(key, offset);
      this.values.push(...block);
    }
    return offset;
  }
}

// Index of a table over code points below `limit` (a multiple of the block
// size) mapping each key of `values` (Map code point -> nonzero value) to
// its value; blocks go into `pool`. Offsets must fit in 16 bits.
export function blockIndex(values, limit, pool) {
  if (limit % kBlockSize !== 0) throw new Error('limit must be a whole number of blocks');
  const index = [];
  for (let start = 0; start < limit; start += kBlockSize) {
    const block = [];
    for (let cp = start; cp < start + kBlockSize; cp++) block.push(values.get(cp) ?? 0);
    index.push(pool.add(block));
  }
  for (const [cp, value] of values) {
    if (cp >= limit || !(value > 0)) throw new Error(`code point table: U+${cp.toString(16)} -> ${value} does not fit`);
  }
  if (pool.values.length - kBlockSize > 0xffff) throw new Error('code point table: block offsets exceed 16 bits');
  return index;
}

// The smallest whole number of blocks covering every key of `values`.
export function limitOf(values) {
  const max = Math.max(-1, ...values.keys());
  return (Math.floor(max / kBlockSize) + 1) * kBlockSize;
}

// C++ for one table with its own pool: `name`Index and `name`Blocks, read
// by lookup_code_point() in src/charset/code_point_table.h. `values` maps
// code points to nonzero values of `type`; `format` writes one value.
export function cppTable(name, values, type, format) {
  const pool = new BlockPool();
  const index = blockIndex(values, limitOf(values), pool);
  const rows = (list, per, fmt) => {
    const out = [];
    for (let i = 0; i < list.length; i += per) out.push('   ' + list.slice(i, i + per).map((v) => ' ' + fmt(v) + ',').join(''));
    return out.join('\n');
  };
  return {
    header: `extern const uint16_t ${name}Index[${index.length}];
extern const ${type} ${name}Blocks[${pool.values.length}];`,
    source: `const uint16_t ${name}Index[${index.length}] = {
${rows(index, 12, String)}
};

const ${type} ${name}Blocks[${pool.values.length}] = {
${rows(pool.values, 12, format)}
};`,
  };
}
