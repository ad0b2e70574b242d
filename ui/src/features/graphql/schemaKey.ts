// Cache keys of pasted SDL: "sdl:" + the first 16 hex digits of the text's SHA-256.

/** 31-multiplier string hash in hex, for a page without Web Crypto. */
export function stringHashHex(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) | 0;
  return (h >>> 0).toString(16);
}

export async function sdlCacheKey(text: string, subtle: SubtleCrypto | null | undefined = globalThis.crypto?.subtle): Promise<string> {
  if (!subtle) return 'sdl:' + stringHashHex(text);
  const digest = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(text)));
  let hex = '';
  for (let i = 0; i < 8; i++) hex += digest[i].toString(16).padStart(2, '0');
  return 'sdl:' + hex;
}
