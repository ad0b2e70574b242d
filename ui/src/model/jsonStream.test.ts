import { describe, expect, it } from 'vitest';
import { JsonStreamFormatter } from './jsonStream';
import { LineDecoder, UnitLineEncoder } from './lineCoder';

function inPieces(text: string, cuts: number[], wellFormed = false): string | null {
  const f = new JsonStreamFormatter(2, wellFormed);
  let out = '';
  let at = 0;
  for (const cut of [...cuts, text.length]) {
    out += f.push(text.slice(at, cut));
    at = cut;
  }
  const rest = f.end();
  return rest === null ? null : out + rest;
}

/** The same, the formatter coding its lines itself (a batch per piece): the lines joined again. */
function linesInPieces(text: string, cuts: number[], wellFormed = false): string | null {
  const coder = new UnitLineEncoder(wellFormed, 8);
  const dec = new LineDecoder();
  const f = new JsonStreamFormatter(2, wellFormed, coder);
  const lines: string[] = [];
  let at = 0;
  for (const cut of [...cuts, text.length]) {
    expect(f.push(text.slice(at, cut))).toBe('');
    lines.push(...dec.lines(coder.take(false)));
    at = cut;
  }
  const rest = f.end();
  if (rest === null) return null;
  expect(rest).toBe('');
  const last = coder.take(true);
  lines.push(...dec.lines(last));
  return lines.join('\n');
}

// What each text must give, written out: the formatter is checked against fixed answers, not against itself.
const EXPECTED: Record<string, string | null> = {
  '{"id":12345678901234567890,"price":1.0,"name":"Tolvek","tags":["a","b"]}':
    '{\n  "id": 12345678901234567890,\n  "price": 1.0,\n  "name": "Tolvek",\n  "tags": [\n    "a",\n    "b"\n  ]\n}',
  '  [ ]  ': '[]',
  '{}': '{}',
  '[{},[],{"a":[]},[[]]]': '[\n  {},\n  [],\n  {\n    "a": []\n  },\n  [\n    []\n  ]\n]',
  '{"k\\"ey":"v\\\\al\\u00e9\\n","e":-0.5e+10,"f":2E-3,"t":true,"n":null,"x":false}':
    '{\n  "k\\"ey": "v\\\\al\\u00e9\\n",\n  "e": -0.5e+10,\n  "f": 2E-3,\n  "t": true,\n  "n": null,\n  "x": false\n}',
  '"just a string"': '"just a string"',
  '-12.5e3': '-12.5e3',
  '0': '0',
  '[1,\n\t2 ,\r\n3]': '[\n  1,\n  2,\n  3\n]',
  '{"€":"😀","nested":{"deep":{"deeper":[1,{"z":"é"}]}}}':
    '{\n  "€": "😀",\n  "nested": {\n    "deep": {\n      "deeper": [\n        1,\n        {\n          "z": "é"\n        }\n      ]\n    }\n  }\n}',
};
const expected = (text: string) => (text in EXPECTED ? EXPECTED[text]! : null);

const TEXTS = [
  '{"id":12345678901234567890,"price":1.0,"name":"Tolvek","tags":["a","b"]}',
  '  [ ]  ',
  '{}',
  '[{},[],{"a":[]},[[]]]',
  '{"k\\"ey":"v\\\\al\\u00e9\\n","e":-0.5e+10,"f":2E-3,"t":true,"n":null,"x":false}',
  '"just a string"',
  '-12.5e3',
  '0',
  '[1,\n\t2 ,\r\n3]',
  '{"€":"😀","nested":{"deep":{"deeper":[1,{"z":"é"}]}}}',
  // Not JSON: each must give null.
  '{"a":1,}',
  '[1 2]',
  '{"a" 1}',
  '01',
  '1.',
  '-',
  '[tru]',
  'truex',
  '{"a":"\\x"}',
  '{"a":"\\u12G4"}',
  '"tab\there"',
  '[1]]',
  '{"a":1}{}',
  '',
  '   ',
  '[',
  '{"a":',
  '"open',
];

describe('JSON re-indented in pieces', () => {
  it.each(TEXTS.map((t) => [t]))('%j: cut anywhere, the same as the whole text at once', (text) => {
    const whole = expected(text);
    expect(inPieces(text, [])).toBe(whole);
    expect(linesInPieces(text, [])).toBe(whole);
    for (let a = 0; a <= text.length; a++) {
      expect(inPieces(text, [a]), `cut at ${a}`).toBe(whole);
      expect(linesInPieces(text, [a]), `lines, cut at ${a}`).toBe(whole);
      for (let b = a; b <= text.length; b += 3) {
        expect(inPieces(text, [a, b]), `cuts at ${a}, ${b}`).toBe(whole);
        expect(linesInPieces(text, [a, b]), `lines, cuts at ${a}, ${b}`).toBe(whole);
      }
    }
  });

  it('a large text in 2 MiB-like pieces matches, and a fault far in is found', () => {
    const rows = Array.from({ length: 20_000 }, (_, i) => `{"id":${i},"name":"item-${i}","note":"café €","n":${i / 7},"ok":${i % 2 === 0},"list":[${i},[],{}]}`);
    const text = '[' + rows.join(',\n') + ']';
    const cuts: number[] = [];
    for (let c = 7; c < text.length; c += 65_537) cuts.push(c);
    // No big numbers, "1.0" or escapes here, so the engine's own formatting is the answer.
    const whole = JSON.stringify(JSON.parse(text), null, 2);
    expect(inPieces(text, cuts)).toBe(whole);
    expect(inPieces(text, cuts, true)).toBe(whole);
    expect(linesInPieces(text, cuts, true)).toBe(whole);
    const broken = text.slice(0, text.length - 5_000) + ',,' + text.slice(text.length - 5_000);
    expect(inPieces(broken, cuts)).toBeNull();
  });
});
