import { describe, expect, it } from 'vitest';
import { loadStoredBody, previewBanner, previewText } from './largeBody';
import { bytesAsHex, bytesAsLatin1, base64ToBytes } from './bytes';

// A stand-in artifact store reading byte ranges as base64, like the native command.
function store(bytes: Uint8Array) {
  const calls: [number, number][] = [];
  const readSlice = async ({ start, end }: { start: number; end: number }) => {
    const s = Math.min(start, bytes.length);
    const e = Math.min(end, bytes.length);
    calls.push([s, e]);
    const chunk = bytes.subarray(s, e);
    const data = btoa(String.fromCharCode(...chunk));
    return { data, body: data, done: e >= bytes.length, length: e - s, start: s, end: e, ok: true };
  };
  return { readSlice, calls };
}

describe('stored bodies', () => {
  it('decodes a character split across a slice border whole', async () => {
    const text = 'ab€cd€'; // € is three bytes
    const bytes = new TextEncoder().encode(text);
    const { readSlice, calls } = store(bytes);
    const progress: number[] = [];
    const r = await loadStoredBody({ artifactId: 'x', fullSize: bytes.length, readSlice, sliceBytes: 3, onProgress: (p) => progress.push(p), yieldToPage: async () => {} });
    expect(r).toEqual({ status: 'done', text, capped: false });
    expect(calls[0]).toEqual([0, 3]);
    expect(calls[1]).toEqual([3, 6]);
    expect(progress.at(-1)).toBe(100);
    expect(progress).toEqual([...progress].sort((a, b) => a - b));
  });

  it('stops at the cap with a closing note', async () => {
    const bytes = new TextEncoder().encode('x'.repeat(100));
    const { readSlice } = store(bytes);
    const r = await loadStoredBody({ artifactId: 'x', fullSize: 100, readSlice, sliceBytes: 16, cap: 40, yieldToPage: async () => {} });
    expect(r.status === 'done' && r.capped).toBe(true);
    expect(r.status === 'done' && r.text).toBe('x'.repeat(40) + '\n\n// ... [Showing the first 40 B of 100 B.]');
  });

  it('stops silently when the response changes', async () => {
    const { readSlice } = store(new Uint8Array(100));
    let n = 0;
    const r = await loadStoredBody({ artifactId: 'x', fullSize: 100, readSlice, sliceBytes: 10, cancelled: () => ++n > 2, yieldToPage: async () => {} });
    expect(r).toEqual({ status: 'cancelled' });
  });

  it('a failed slice rejects', async () => {
    await expect(loadStoredBody({ artifactId: 'x', fullSize: 10, readSlice: async () => { throw new Error('gone'); } })).rejects.toThrow('gone');
  });

  it('preview texts', () => {
    expect(previewText('{"a"', 12 * 1024 * 1024)).toBe('{"a"\n\n// ... [Preview only — 12.00 MB total. Click "Load full response" to view everything.]');
    expect(previewBanner(12 * 1024 * 1024, 'x'.repeat(512))).toBe('Response is 12.00 MB — showing first 512 B preview only.');
  });
});

describe('bytes', () => {
  it('hex has 16 bytes per line, latin-1 one character per byte', () => {
    const bytes = base64ToBytes(btoa(String.fromCharCode(...Array.from({ length: 18 }, (_, i) => i + 250 - 250 * (i > 5 ? 1 : 0)))));
    expect(bytesAsHex(bytes).split('\n')).toHaveLength(2);
    expect(bytesAsHex(new Uint8Array([0, 15, 255]))).toBe('00 0f ff');
    expect(bytesAsLatin1(new Uint8Array([0x48, 0xe9]))).toBe('Hé');
  });
});
