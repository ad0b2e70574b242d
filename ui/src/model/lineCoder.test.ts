import { describe, expect, it } from 'vitest';
import { LineDecoder, LineEncoder } from './lineCoder';

/** The text coded in the given pieces and decoded again: its lines, and the entries sent. */
function roundTrip(pieces: string[], limit?: number) {
  const enc = new LineEncoder(limit);
  const dec = new LineDecoder();
  const lines: string[] = [];
  let sent = 0;
  for (const batch of [...pieces.map((p) => enc.push(p)), enc.end()]) {
    sent += batch.fresh.length;
    lines.push(...dec.lines(batch));
  }
  return { lines, sent };
}

const cut = (text: string, at: number[]) => {
  const out: string[] = [];
  let from = 0;
  for (const i of at) {
    out.push(text.slice(from, i));
    from = i;
  }
  out.push(text.slice(from));
  return out;
};

describe('lines coded by a dictionary', () => {
  const text = '{\r\n  "a": 1,\r\n  "a": 1,\n\n  "b": "é€😀"\r}\r\n' + 'x'.repeat(300) + '\n' + 'x'.repeat(300) + '\r\nend';
  it.each([
    ['one piece', [] as number[]],
    ['"\\r\\n" split between pieces', [text.indexOf('\r') + 1]],
    ['every character its own piece', Array.from({ length: text.length - 1 }, (_, i) => i + 1)],
    ['a lone "\\r" at a piece end', [text.indexOf('\r}') + 1]],
    ['empty pieces', [0, 0, 5, 5]],
  ])('%s: the lines are the editor\'s lines of the text', (_name, at) => {
    expect(roundTrip(cut(text, at)).lines).toEqual(text.split(/\r\n?|\n/));
  });

  it.each([
    ['', ['']],
    ['\n', ['', '']],
    ['a\r', ['a', '']],
    ['a\r\r\nb', ['a', '', 'b']],
  ])('%j gives %j', (t, want) => {
    expect(roundTrip([t]).lines).toEqual(want);
  });

  it('sends a repeated line once, long lines every time, and stays right when the dictionary starts again', () => {
    const rows = Array.from({ length: 1000 }, (_, i) => `  {\n    "id": ${i},\n    "ok": true\n  },`).join('\n');
    const { lines, sent } = roundTrip(cut(rows, [100, 5000, 5001, 20000]));
    expect(lines).toEqual(rows.split('\n'));
    // "  {", "    \"ok\": true", "  }," once each, and one entry per id.
    expect(sent).toBe(1000 + 3);
    const long = 'y'.repeat(257);
    expect(roundTrip([`${long}\n${long}\n`]).sent).toBe(3);
    // A small dictionary starts again many times; the lines stay the same.
    const small = roundTrip(cut(rows, [7, 333, 4000, 4001, 9999]), 16);
    expect(small.lines).toEqual(rows.split('\n'));
    expect(small.sent).toBeGreaterThan(1003);
  });

  it('a batch naming an entry it never sent is refused', () => {
    expect(() => new LineDecoder().lines({ ids: Uint32Array.of(3), fresh: ['a'], reset: false, end: false })).toThrow(/missing/);
  });
});
