import { describe, expect, it } from 'vitest';
import { LineDecoder, LineEncoder, UnitLineEncoder } from './lineCoder';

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

/** Lines given to the unit coder as code units, one batch per group, decoded again. */
function unitRoundTrip(groups: string[][], limit?: number, wellFormed = true) {
  const enc = new UnitLineEncoder(wellFormed, limit);
  const dec = new LineDecoder();
  const lines: string[] = [];
  let sent = 0;
  let resets = 0;
  groups.forEach((group, g) => {
    for (const line of group) {
      // Each line inside a bigger buffer, as the formatter hands it over.
      const text = '>>' + line + '<<';
      const units = Uint16Array.from({ length: text.length }, (_, i) => text.charCodeAt(i));
      enc.add(units, 2, 2 + line.length);
    }
    const batch = enc.take(g === groups.length - 1);
    sent += batch.fresh.length;
    if (batch.reset) resets++;
    expect(batch.ids.length).toBe(group.length);
    lines.push(...dec.lines(batch));
  });
  return { lines, sent, resets };
}

describe('lines coded from code units', () => {
  it.each([
    ['repeated and empty lines', [['{', '  "a": 1,', '', '  "a": 1,', '}'], [''], ['}', '{']]],
    ['characters past Latin-1 and surrogate pairs', [['"é€😀"', '"é€😀"', '"😀"'], ['"é€😀"']]],
    ['lines of one character and no batch lines', [['a', 'b', 'a'], [], ['b']]],
    ['lines past the kept length', [['x'.repeat(300), 'x'.repeat(300), 'x'.repeat(256), 'x'.repeat(256)]]],
  ])('%s come back as given', (_name, groups) => {
    expect(unitRoundTrip(groups).lines).toEqual(groups.flat());
    expect(unitRoundTrip(groups, undefined, false).lines).toEqual(groups.flat());
  });

  it('a lone surrogate stays as it is when the lines are not known to be well formed', () => {
    expect(unitRoundTrip([['a\ud800b', 'a\ud800b']], undefined, false).lines).toEqual(['a\ud800b', 'a\ud800b']);
  });

  it('sends a repeated line once, long lines every time, and stays right when the dictionary starts again', () => {
    const rows = Array.from({ length: 1000 }, (_, i) => [`  {`, `    "id": ${i},`, `    "ok": true`, `  },`]).flat();
    const groups = [rows.slice(0, 10), rows.slice(10, 2000), rows.slice(2000)];
    const { lines, sent } = unitRoundTrip(groups);
    expect(lines).toEqual(rows);
    expect(sent).toBe(1000 + 3);
    const long = 'y'.repeat(257);
    expect(unitRoundTrip([[long, long]]).sent).toBe(2);
    // A small dictionary fills inside a batch (the rest of it is sent as new) and starts again after it.
    const small = unitRoundTrip([rows.slice(0, 100), rows.slice(100, 103), rows.slice(103)], 16);
    expect(small.lines).toEqual(rows);
    expect(small.resets).toBe(1);
    expect(small.sent).toBeGreaterThan(1003);
  });
});
