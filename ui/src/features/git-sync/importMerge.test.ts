import { describe, expect, it } from 'vitest';
import { keepLocalSecrets, legacyTime, mergeLegacyRecords } from './importMerge';
import { redactRequest, SECRET_PLACEHOLDER as P } from './redact';
import type { Request } from '../../model/types';

const base = { id: 'r', name: 'n', method: 'GET', params: [], body: { type: 'none' } } as unknown as Request;

describe('secrets the folder holds only as the placeholder come back from the local record', () => {
  const cases: { name: string; local: Record<string, unknown>; file: Record<string, unknown>; want: Record<string, unknown> }[] = [
    {
      name: 'a secret header, matched by id after a teammate reordered the list',
      local: { url: 'u', headers: [{ id: 'a', key: 'Authorization', value: 'Bearer s1' }, { id: 'b', key: 'X', value: '1' }] },
      file: { url: 'u2', headers: [{ id: 'b', key: 'X', value: '2' }, { id: 'a', key: 'Authorization', value: P }] },
      want: { url: 'u2', headers: [{ id: 'b', key: 'X', value: '2' }, { id: 'a', key: 'Authorization', value: 'Bearer s1' }] },
    },
    {
      name: 'a listed query value inside the URL text, other values taken from the file',
      local: { url: 'https://h/p?token=s2&page=1', headers: [] },
      file: { url: `https://h/p?token=${P}&page=2`, headers: [] },
      want: { url: 'https://h/p?token=s2&page=2', headers: [] },
    },
    {
      name: 'the bearer token',
      local: { url: 'u', headers: [], auth: { type: 'bearer', bearer: { token: 's3' } } as Request['auth'] },
      file: { url: 'v', headers: [], auth: { type: 'bearer', bearer: { token: P } } as Request['auth'] },
      want: { url: 'v', headers: [], auth: { type: 'bearer', bearer: { token: 's3' } } as Request['auth'] },
    },
    {
      name: 'a placeholder a teammate added stays: nothing local stands behind it',
      local: { url: 'u', headers: [] },
      file: { url: 'u', headers: [{ id: 'n', key: 'X-Api-Key', value: P }] },
      want: { url: 'u', headers: [{ id: 'n', key: 'X-Api-Key', value: P }] },
    },
  ];
  it.each(cases)('$name', ({ local, file, want }) => {
    const l = { ...base, ...local } as Request;
    expect(keepLocalSecrets({ ...base, ...file }, l, redactRequest(l))).toEqual({ ...base, ...want });
  });
});

describe('the old two-file layout', () => {
  it.each([
    [{ updatedAt: 5 }, 5],
    [{ modifiedAt: '2024-01-02T00:00:00Z' }, Date.parse('2024-01-02T00:00:00Z')],
    [{ ts: 'not a date', lastSync: 9 }, null],
    [{ lastSync: 9 }, 9],
    [{}, null],
  ])('time of %j is %s', (r, t) => expect(legacyTime(r)).toBe(t));

  it('adds new keys, replaces a known one only when both have a time and the file is later', () => {
    const stored = [
      { id: 'a', name: 'A', updatedAt: 10 },
      { id: 'b', name: 'B' },
      { name: 'no id' },
    ];
    const r = mergeLegacyRecords(stored, [
      { id: 'a', name: 'A2', updatedAt: 20 },
      { id: 'b', name: 'B2', updatedAt: 20 },
      { name: 'no id' },
      { name: 'other, no id' },
      { id: 7, name: 'numeric id' },
    ]);
    expect(r.records.map((x) => x.name)).toEqual(['A2', 'B', 'no id', 'other, no id', 'numeric id']);
    expect(r.records[4].id).toBe('7');
    expect([r.added, r.updated]).toEqual([2, 1]);
  });
});
