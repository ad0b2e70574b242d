// Body bytes for the artifact store: UTF-8 sizes and base64 chunks.
const encoder = new TextEncoder();

/** The body as text: a string unchanged, anything else as its JSON text. */
export function bodyText(body: unknown): string {
  if (typeof body === 'string') return body;
  return JSON.stringify(body) ?? '';
}

export function utf8Length(text: string): number {
  // Counting beats encoding for the common short body.
  let n = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c < 0x80) n += 1;
    else if (c < 0x800) n += 2;
    else if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length && (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
      n += 4;
      i++;
    } else n += 3;
  }
  return n;
}

export function utf8Bytes(text: string): Uint8Array {
  return encoder.encode(text);
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = '';
  const step = 0x8000;
  for (let i = 0; i < bytes.length; i += step) binary += String.fromCharCode(...bytes.subarray(i, i + step));
  return btoa(binary);
}

export function base64Size(data: string): number {
  const clean = data.replace(/\s+/g, '');
  const pad = clean.endsWith('==') ? 2 : clean.endsWith('=') ? 1 : 0;
  return Math.floor((clean.length * 3) / 4) - pad;
}

/** Standard base64 text in pieces of whole 4-character groups, so each piece decodes alone. */
export function* base64Pieces(data: string, piece = 4 * 1024 * 1024): Generator<string> {
  const clean = data.replace(/\s+/g, '');
  for (let i = 0; i < clean.length; i += piece) yield clean.slice(i, i + piece);
}

/** Byte chunks as base64 texts; 3 MiB of bytes per chunk. */
export function* bytesAsBase64Chunks(bytes: Uint8Array, chunk = 3 * 1024 * 1024): Generator<string> {
  for (let i = 0; i < bytes.length; i += chunk) yield bytesToBase64(bytes.subarray(i, i + chunk));
}
