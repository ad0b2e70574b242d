import { describe, expect, it } from 'vitest';
import { parseCsv, parseDataFile, parseJsonData, rowHasWarning, splitCsvLine } from './dataFile';

describe('CSV lines', () => {
  it.each([
    ['a,b,c', ['a', 'b', 'c']],
    ['"x, y",z', ['x, y', 'z']],
    ['"say ""hi""",2', ['say "hi"', '2']],
    ['a,', ['a', '']],
    ['', ['']],
    [' a , b ', [' a ', ' b ']],
    ['"",x', ['', 'x']],
  ])('%j', (line, fields) => expect(splitCsvLine(line)).toEqual(fields));
});

describe('CSV files', () => {
  it('drops the BOM, trims headers, reads LF and CRLF, skips blank lines', () => {
    const r = parseCsv('\uFEFF name , age \r\nann,3\n\r\nbob,4\r\n');
    expect(r.headers).toEqual(['name', 'age']);
    expect(r.rows).toEqual([{ name: 'ann', age: '3' }, { name: 'bob', age: '4' }]);
    expect(r.errors).toEqual([]);
    expect(r.format).toBe('csv');
  });
  it.each([
    ['', [{ rowIndex: 0, message: 'Empty CSV file' }]],
    ['\n  \n', [{ rowIndex: 0, message: 'Empty CSV file' }]],
    ['\n , \n1,2', [{ rowIndex: 1, message: 'No headers found' }]],
  ])('warning for %j', (text, errors) => {
    const r = parseCsv(text);
    expect(r.rows).toEqual([]);
    expect(r.errors).toEqual(errors);
  });
  it('a row of another width warns with its line and still counts', () => {
    const r = parseCsv('a,b\n1\n\n1,2,3\n');
    expect(r.rows).toEqual([{ a: '1', b: '' }, { a: '1', b: '2' }]);
    expect(r.errors).toEqual([
      { rowIndex: 1, message: 'Expected 2 columns, got 1' },
      { rowIndex: 3, message: 'Expected 2 columns, got 3' },
    ]);
    // The second row comes from line 3 (a blank line stands before it): it is the one marked.
    expect([0, 1].map((i) => rowHasWarning(r, i))).toEqual([true, true]);
    const later = parseCsv('a,b\n\n\n1,2\n3\n');
    expect([0, 1].map((i) => rowHasWarning(later, i))).toEqual([false, true]);
  });
});

describe('JSON files', () => {
  it('keys in the order first met, null and missing empty, objects as JSON', () => {
    const r = parseJsonData('[{"a":1,"b":null},{"c":{"x":[1]},"a":true},{"b":"s"}]');
    expect(r.headers).toEqual(['a', 'b', 'c']);
    expect(r.rows).toEqual([
      { a: '1', b: '', c: '' },
      { a: 'true', b: '', c: '{"x":[1]}' },
      { a: '', b: 's', c: '' },
    ]);
    expect(r.errors).toEqual([]);
  });
  it.each([
    ['{"a":1}', 'JSON root must be an array'],
    ['[]', null],
  ])('%s', (text, message) => {
    const r = parseJsonData(text);
    expect(r.rows).toEqual([]);
    expect(r.errors.map((e) => e.message)).toEqual(message ? [message] : []);
  });
  it('unparsable text and elements that are no objects', () => {
    expect(parseJsonData('[1,').errors[0].message).toMatch(/^Invalid JSON: /);
    const r = parseJsonData('[1,{"a":"x"},[2],null]');
    expect(r.rows).toEqual([{ a: 'x' }]);
    expect(r.errors).toEqual([
      { rowIndex: 0, message: 'Row 0 is not an object — skipped' },
      { rowIndex: 2, message: 'Row 2 is not an object — skipped' },
      { rowIndex: 3, message: 'Row 3 is not an object — skipped' },
    ]);
  });
  it('chooses by extension in any case', () => {
    expect(parseDataFile('rows.JSON', '[{"a":1}]').format).toBe('json');
    expect(parseDataFile('rows.txt', 'a\n1').format).toBe('csv');
  });
});
