import { describe, expect, it } from 'vitest';
import { bytesToBase64, bytesToBinary } from './base64';

describe('bytes as text', () => {
  it.each([0, 1, 2, 3, 24_575, 24_576, 24_577, 100_001])('base64 and binary string match the standard encodings for %d bytes', async (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7919) & 255);
    expect(await bytesToBase64(bytes, 0)).toBe(Buffer.from(bytes).toString('base64'));
    expect(bytesToBinary(bytes)).toBe(Buffer.from(bytes).toString('latin1'));
  });
});
