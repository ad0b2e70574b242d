import { describe, expect, it } from 'vitest';
import { compactJson, formatJson } from './jsonTokens';

describe('compactJson', () => {
  it.each([
    ['big integer kept', '{ "n": 12345678901234567890 }', '{"n":12345678901234567890}'],
    ['1.0 kept', '[ 1.0 , -0.5e+10 ]', '[1.0,-0.5e+10]'],
    ['escapes kept', '{ "s" : "\\u00e9 \\" \\\\ x" }', '{"s":"\\u00e9 \\" \\\\ x"}'],
    ['duplicate keys kept', '{"a":1, "a":2}', '{"a":1,"a":2}'],
    ['white space inside strings kept', '{"a b": " c \\t "}', '{"a b":" c \\t "}'],
    ['scalars', '  true ', 'true'],
    ['empty containers', '{ "a": [ ], "b": { } }', '{"a":[],"b":{}}'],
    ['nested', '[[1,[2]],{"x":{"y":null}}]', '[[1,[2]],{"x":{"y":null}}]'],
  ])('%s', (_n, input, want) => expect(compactJson(input)).toBe(want));

  it.each([
    ['trailing comma', '{"a":1,}'],
    ['leading zero', '[01]'],
    ['bare word', '{a:1}'],
    ['two values', '1 2'],
    ['unclosed', '{"a":[1}'],
    ['control char in string', '"a\nb"'],
    ['bad escape', '"\\x"'],
    ['short unicode escape', '"\\u12"'],
    ['variable reference', '{"a": {{x}}}'],
    ['empty', '  '],
    ['single quotes', "{'a':1}"],
  ])('invalid: %s', (_n, input) => expect(compactJson(input)).toBeNull());
});

describe('formatJson', () => {
  it('indents by two spaces and keeps tokens as typed', () => {
    expect(formatJson('{"a":[1.0,{"b":12345678901234567890}],"c":{},"d":[],"a":"\\u00e9"}')).toBe(
      '{\n  "a": [\n    1.0,\n    {\n      "b": 12345678901234567890\n    }\n  ],\n  "c": {},\n  "d": [],\n  "a": "\\u00e9"\n}',
    );
  });
  it('matches JSON.stringify layout on ordinary documents', () => {
    const doc = { x: [1, 2, { y: 'z', e: [] }], w: null, t: true, s: 'q"\\' };
    expect(formatJson(JSON.stringify(doc))).toBe(JSON.stringify(doc, null, 2));
  });
  it('gives null for invalid text', () => expect(formatJson('{"a":')).toBeNull());
  it('keeps every code unit, a lone surrogate and non-ASCII text included', () => {
    expect(formatJson('["\ud800x","é€😀"]')).toBe('[\n  "\ud800x",\n  "é€😀"\n]');
  });
});
