import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { buildDocInSlices, DocAssembler, firstSliceDoc, LARGE_TEXT, wrapsLines } from './sliceDoc';

const whole = (text: string) => Text.of(text.split(/\r\n?|\n/));
const build = (text: string, size: number) => buildDocInSlices(text, { stopped: false }, { size, budgetMs: 0, yieldToPage: async () => undefined });

describe('documents built in slices', () => {
  it.each([
    ['short lines', 'a\nbb\nccc\ndddd\n', 4],
    ['a line longer than a slice', 'x'.repeat(50) + '\nend', 8],
    ['"\\r\\n" exactly at a cut inside a long line', 'y'.repeat(7) + '\r\n' + 'z'.repeat(20), 8],
    ['"\\r\\n" line breaks throughout', 'one\r\ntwo\r\nthree\r\n', 5],
    ['lone "\\r" breaks', 'a\rb\rc', 2],
    ['no line break at all', 'q'.repeat(33), 8],
    ['a multi-byte text', '€😀\n'.repeat(10), 3],
  ])('%s: the same lines as the whole text at once', async (_name, text, size) => {
    const doc = await build(text, size);
    const expected = whole(text);
    expect(doc!.lines).toBe(expected.lines);
    expect(doc!.toString()).toBe(expected.toString());
  });

  it('the first slice ends after a line break and holds the first lines', () => {
    const doc = firstSliceDoc('l1\nl2\nl3\nl4\n', 7);
    expect(doc.toString()).toBe('l1\nl2\n');
  });

  it('stops when asked between turns', async () => {
    const stop = { stopped: false };
    const doc = await buildDocInSlices('a\n'.repeat(100), stop, {
      size: 4,
      budgetMs: 0,
      yieldToPage: async () => {
        stop.stopped = true;
      },
    });
    expect(doc).toBeNull();
  });
});

describe('line wrapping of large bodies', () => {
  it.each([
    [true, 10, true],
    [false, 10, false],
    [true, LARGE_TEXT - 1, true],
    [true, LARGE_TEXT, false],
    [false, LARGE_TEXT * 16, false],
  ])('wanted %s, %i characters: wraps %s', (wanted, length, wraps) => {
    expect(wrapsLines(wanted, length)).toBe(wraps);
  });
});

describe('documents assembled from pieces as they arrive', () => {
  const assemble = async (pieces: string[], size: number) => {
    const a = new DocAssembler({ size, budgetMs: 0, yieldToPage: async () => undefined });
    for (const p of pieces) void a.add(p);
    return a.finish();
  };
  const cutAt = (text: string, cuts: number[]) => [...cuts, text.length].map((c, i, all) => text.slice(i ? all[i - 1] : 0, c));
  it.each([
    ['short lines', 'a\nbb\nccc\ndddd\n'],
    ['"\\r\\n" breaks', 'one\r\ntwo\r\nthree\r\nfour'],
    ['lone "\\r" breaks', 'a\rb\r\rc\r'],
    ['a long line', 'x'.repeat(40) + '\n' + 'y'.repeat(25)],
    ['multi-byte text', '€😀\n'.repeat(9) + 'é'],
    ['empty lines', '\n\n\na\n\n'],
  ])('%s: the same lines wherever the pieces and slices are cut', async (_name, text) => {
    const expected = whole(text);
    for (let a = 0; a <= text.length; a++)
      for (let b = a; b <= text.length; b += 2)
        for (const size of [3, 8]) {
          const doc = (await assemble(cutAt(text, [a, b]), size))!;
          expect(doc.toString(), `cuts ${a}, ${b}, slices of ${size}`).toBe(expected.toString());
          expect(doc.lines).toBe(expected.lines);
        }
  });

  it('a large text in many pieces gives a balanced document with every line', async () => {
    const text = Array.from({ length: 200_000 }, (_, i) => `line ${i} €`).join('\n');
    const pieces = cutAt(text, Array.from({ length: 40 }, (_, i) => Math.floor(((i + 1) * text.length) / 41)));
    const doc = (await assemble(pieces, 4096))!;
    expect(doc.lines).toBe(200_000);
    expect(doc.line(123_457).text).toBe('line 123456 €');
    expect(doc.toString()).toBe(text);
    // Balanced: every path from the root is short (32 children a node at most).
    const depth = (t: Text): number => (t.children ? 1 + Math.max(...t.children.map(depth)) : 0);
    expect(depth(doc)).toBeLessThanOrEqual(5);
  });

  it('stopped, it gives no document', async () => {
    const a = new DocAssembler({ budgetMs: 0, yieldToPage: async () => undefined });
    void a.add('a\nb');
    a.stopped = true;
    expect(await a.finish()).toBeNull();
  });
});
