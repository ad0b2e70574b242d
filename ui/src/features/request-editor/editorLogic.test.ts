import { describe, expect, it } from 'vitest';
import { HTTP_HEADERS, filterHeaderSuggestions, moveSuggestion } from './HeaderKeyInput';
import { autoHeaderRows } from './HeadersTab';
import { autoFormat } from './BodyTab';
import { appendFromTrailing } from '../variables/editor/VariablesTable';

const kv = (key: string, enabled = true) => ({ id: key, key, value: 'v', enabled });

describe('header suggestions', () => {
  it('has the 128 standard names, sorted, each with a description', () => {
    expect(HTTP_HEADERS).toHaveLength(128);
    expect(new Set(HTTP_HEADERS.map((h) => h.name)).size).toBe(128);
    expect(HTTP_HEADERS.every((h) => h.description.length > 10)).toBe(true);
    expect(HTTP_HEADERS.find((h) => h.name === 'Accept')?.description).toBe('Informs the server about the content types the client can understand.');
    const names = HTTP_HEADERS.map((h) => h.name.toLowerCase());
    expect(names).toEqual([...names].sort((a, b) => a.localeCompare(b, 'en')));
  });
  it('filters by substring without regard to case', () => {
    expect(filterHeaderSuggestions('WEBSOCKET').map((h) => h.name)).toEqual([
      'Sec-WebSocket-Accept', 'Sec-WebSocket-Extensions', 'Sec-WebSocket-Key', 'Sec-WebSocket-Protocol', 'Sec-WebSocket-Version',
    ]);
    expect(filterHeaderSuggestions('')).toHaveLength(128);
  });
  it.each([
    ['ArrowDown', 0, 1], ['ArrowDown', 9, 9], ['ArrowUp', 0, 0], ['PageDown', 2, 7], ['PageDown', 8, 9], ['PageUp', 3, 0], ['Home', 5, 0], ['End', 1, 9], ['a', 1, null],
  ])('%s from %i in 10 gives %s', (key, from, want) => expect(moveSuggestion(key as string, from as number, 10)).toBe(want));
});

describe('automatic header rows', () => {
  it.each([
    [false, false, [], []],
    [true, false, [], ['__auto_cache_control', '__auto_pragma']],
    [true, true, [kv('pragma')], ['__auto_cache_control', '__auto_pellan_cid']],
    [true, false, [kv('Pragma', false)], ['__auto_cache_control', '__auto_pragma']],
    [false, true, [kv('TOLVEK-CORRELATION-ID')], []],
  ])('no-cache %s, correlation %s', (noCache, cid, headers, ids) => {
    expect(autoHeaderRows(headers, noCache, cid).map((r) => r.id)).toEqual(ids);
  });
});

describe('Auto format', () => {
  it.each([
    ['json', '{"a":1.0}', '{\n  "a": 1.0\n}'],
    ['json', '{bad', null],
    ['xml', '<a><b/></a>', '<a>\n  <b/>\n</a>'],
    ['html', '<div><p>x</p></div>', '<div>\n  <p>x</p>\n</div>'],
    ['text', 'x', null],
  ] as const)('%s %s', (sub, text, want) => expect(autoFormat(sub, text)).toBe(want));
});

describe('variables table trailing row', () => {
  it('becomes an enabled default row with the trailing id', () => {
    expect(appendFromTrailing([{ id: 'a', key: 'k', value: 'v' }], 't1', 'value', 'x')).toEqual([
      { id: 'a', key: 'k', value: 'v' },
      { id: 't1', key: '', value: 'x', enabled: true, type: 'default' },
    ]);
  });
});
