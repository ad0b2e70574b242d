import { describe, expect, it } from 'vitest';
import { bytesToBase64 } from './base64';

describe('bytesToBase64', () => {
  it.each([0, 1, 2, 3, 24_575, 24_576, 24_577, 100_001])('matches the standard encoding for %d bytes', async (n) => {
    const bytes = Uint8Array.from({ length: n }, (_, i) => (i * 7919) & 255);
    expect(await bytesToBase64(bytes, 0)).toBe(Buffer.from(bytes).toString('base64'));
  });
});
