import { describe, expect, it } from 'vitest';
import { Text } from '@codemirror/state';
import { buildDocInSlices, firstSliceDoc } from './sliceDoc';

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
