import { bytesToBase64 } from '../variables/random';

/** RFC 3986 encoding: only letters, digits, "-", ".", "_" and "~" stay; hex in upper case. */
export function percentEncode(text: string): string {
  return encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}

/** Base64 of the text taking each character as one byte; a character above U+00FF throws (the encoder's error). */
export function base64Latin1(text: string): string {
  return btoa(text);
}

export function base64Utf8(text: string): string {
  return bytesToBase64(new TextEncoder().encode(text));
}
