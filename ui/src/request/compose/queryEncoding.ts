// Query text for the wire: form encoding (a space becomes "+"), except that an escape the user typed
// ("%" and two hex digits) stays as it is.

const formEncode = (s: string) => new URLSearchParams([['', s]]).toString().slice(1);

export function encodeQueryComponent(text: string): string {
  let out = '';
  let last = 0;
  for (const m of text.matchAll(/%[0-9A-Fa-f]{2}/g)) {
    out += formEncode(text.slice(last, m.index)) + m[0];
    last = m.index! + 3;
  }
  return out + formEncode(text.slice(last));
}

/** RFC 3986 encoding: only letters, digits, "-", ".", "_" and "~" stay; hex in upper case. */
export function rfc3986Encode(text: string): string {
  return encodeURIComponent(text).replace(/[!'()*]/g, (c) => '%' + c.charCodeAt(0).toString(16).toUpperCase());
}
