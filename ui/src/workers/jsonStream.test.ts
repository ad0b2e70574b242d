import { describe, expect, it } from 'vitest';
import { formatJson } from '../model/jsonTokens';
import { JsonStreamFormatter } from './jsonStream';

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
  // Not JSON: each must give null, as the whole-text formatter does.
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
    const whole = formatJson(text, 2);
    expect(inPieces(text, [])).toBe(whole);
    for (let a = 0; a <= text.length; a++) {
      expect(inPieces(text, [a]), `cut at ${a}`).toBe(whole);
      for (let b = a; b <= text.length; b += 3) expect(inPieces(text, [a, b]), `cuts at ${a}, ${b}`).toBe(whole);
    }
  });

  it('a large text in 2 MiB-like pieces matches, and a fault far in is found', () => {
    const rows = Array.from({ length: 20_000 }, (_, i) => `{"id":${i},"name":"item-${i}","note":"café €","n":${i / 7},"ok":${i % 2 === 0},"list":[${i},[],{}]}`);
    const text = '[' + rows.join(',\n') + ']';
    const cuts: number[] = [];
    for (let c = 7; c < text.length; c += 65_537) cuts.push(c);
    expect(inPieces(text, cuts)).toBe(formatJson(text, 2));
    expect(inPieces(text, cuts, true)).toBe(formatJson(text, 2));
    const broken = text.slice(0, text.length - 5_000) + ',,' + text.slice(text.length - 5_000);
    expect(inPieces(broken, cuts)).toBeNull();
  });
});
