// Views of a binary body's bytes.

export { base64ToBytes } from '../../workers/responseFormat';

/** Each byte as one Latin-1 character. */
export function bytesAsLatin1(bytes: Uint8Array): string {
  return new TextDecoder('latin1').decode(bytes);
}

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));

/** Two-digit lower-case hex bytes separated by spaces, 16 per line. */
export function bytesAsHex(bytes: Uint8Array, limit = Infinity): string {
  const lines: string[] = [];
  const end = Math.min(bytes.length, limit);
  for (let i = 0; i < end; i += 16) {
    const row: string[] = [];
    for (let j = i; j < Math.min(i + 16, end); j++) row.push(HEX[bytes[j]]);
    lines.push(row.join(' '));
  }
  return lines.join('\n');
}
