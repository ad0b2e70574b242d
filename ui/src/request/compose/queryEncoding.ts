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
