// The order in which a row's competitors take their batches, round by round.
//
// Each round is a fresh shuffle, seeded so that a run can be repeated. The
// batch after `copy` (a row's slices of its expected bytes) often takes two
// to three times as long: V8's background threads free the dead
// ArrayBuffers meanwhile. A fixed rotation, reversed every other round, put
// the same two competitors after `copy` in half the rounds, strictcodec
// among them, and their medians landed on either speed: the 4 KiB
// ISO-2022-JP encode read 13.5 to 21.2 µs in six of ten runs, an
// identical copy of the addon 11.2 to 11.5 µs in the same rounds of every
// run. Shuffled, each competitor comes after each other one about as often,
// and nine runs of that row read the two copies within 1% of each other.
import { prng } from './texts.mjs';

// A function giving each call a new order of `items`.
export function roundOrders(seed = 0x9E3779B9) {
  const random = prng(seed);
  return (items) => {
    const order = [...items];
    for (let i = order.length - 1; i > 0; --i) {
      const j = Math.floor(random() * (i + 1));
      [order[i], order[j]] = [order[j], order[i]];
    }
    return order;
  };
}
