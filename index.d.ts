/// <reference types="node" />
// Types of strictcodec's three functions. Labels are any label of the WHATWG
// Encoding Standard (case and surrounding whitespace ignored); malformed input
// and unmappable characters throw.

/** Decodes `bytes` in the encoding named by `label`. */
export function decode(bytes: Uint8Array, label: string): string;

/** Encodes `text` into the encoding named by `label`. */
export function encode(text: string, label: string): Buffer;

/** Converts `bytes` from the encoding `fromLabel` to the encoding `toLabel`. */
export function encodeWithBuffer(bytes: Uint8Array, fromLabel: string, toLabel: string): Buffer;
