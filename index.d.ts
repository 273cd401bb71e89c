/// <reference types="node" />
/**
 * The error every function throws: `message` says what failed and `code` is
 * the status name ("InvalidArg", "StringExpected", ...). Errors raised by
 * JavaScript code that the library ran (a throwing `toJSON`, say) reach the
 * caller unchanged.
 */
export type StrictcodecError = Error & { code: string; cause?: unknown };

/**
 * Decodes `bytes`, written in the encoding that `label` names, into a string.
 * A byte order mark at the start overrides the label and is dropped.
 * Throws on a label that names no encoding and on malformed input.
 */
export function decode(bytes: Uint8Array, label: string): string;

/**
 * Encodes `text` into the output encoding of the encoding that `label` names
 * (UTF-8 for UTF-8, UTF-16LE, UTF-16BE and replacement).
 * Throws on a label that names no encoding and on a character the encoding
 * cannot represent.
 */
export function encode(text: string, label: string): Buffer;

/**
 * Converts `bytes` from the encoding `fromLabel` names into the output
 * encoding of the one `toLabel` names. Labels naming the same encoding give
 * the bytes back unchanged; otherwise a byte order mark overrides
 * `fromLabel`, malformed input becomes U+FFFD, and the call throws when the
 * target cannot represent a character.
 */
export function encodeWithBuffer(bytes: Uint8Array, fromLabel: string, toLabel: string): Buffer;
