'use strict';
// Loaded with `bun test --preload`: Bun has no --expose-gc, but its
// Bun.gc(true) runs a full synchronous collection, which is what the tests
// ask of global.gc.
if (typeof globalThis.gc !== 'function') globalThis.gc = () => Bun.gc(true);
