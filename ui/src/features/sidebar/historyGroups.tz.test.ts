// The zone is fixed before anything reads the clock, so local dates differ from the UTC date part;
// it is put back afterwards for whatever runs next in this worker.
const previousTz = process.env.TZ;
process.env.TZ = 'Pacific/Auckland';
import { afterAll, describe, expect, it } from 'vitest';
import { newHttpRequest } from '../../model/defaults';
import type { HistoryEntry } from '../../model/types';
import { groupHistory, historyTime, localDateKey } from './historyGroups';

const entry = (id: string, timestamp: string | undefined, extra: Partial<HistoryEntry> = {}): HistoryEntry =>
  ({ ...newHttpRequest({ id, name: `Req ${id}`, url: `https://h/${id}` }), timestamp, ...extra }) as HistoryEntry;

afterAll(() => {
  if (previousTz === undefined) delete process.env.TZ;
  else process.env.TZ = previousTz;
});

describe('history under a zone far from UTC (Auckland, UTC+13 in December)', () => {
  it('groups by the local date, not the date part of the ISO text', () => {
    // 2026-12-15T20:30Z is 09:30 on the 16th in Auckland; 2026-12-15T09:00Z is 22:00 on the 15th.
    expect(localDateKey('2026-12-15T20:30:00.000Z')).toBe('2026-12-16');
    expect(localDateKey('2026-12-15T09:00:00.000Z')).toBe('2026-12-15');
    expect(historyTime('2026-12-15T20:30:00.000Z')).toBe('09:30');
  });
  it('headings Today / Yesterday / long date, newest first, unknown last, search applied', () => {
    const now = new Date('2026-12-16T01:00:00.000Z'); // 14:00 on the 16th locally
    const list = [
      entry('a', '2026-12-15T20:30:00.000Z'), // today locally
      entry('b', '2026-12-15T09:00:00.000Z'), // yesterday locally
      entry('c', undefined),
      entry('d', '2026-12-10T05:00:00.000Z', { method: 'POST' }),
      entry('e', 'not a date'),
    ];
    const groups = groupHistory(list, '', now);
    expect(groups.map((g) => [g.key, g.entries.map((e) => e.id)])).toEqual([
      ['2026-12-16', ['a']],
      ['2026-12-15', ['b']],
      ['2026-12-10', ['d']],
      ['Unknown', ['c', 'e']],
    ]);
    expect(groups.slice(0, 2).map((g) => g.heading)).toEqual(['Today', 'Yesterday']);
    expect(groups[2].heading).toBe(new Date(2026, 11, 10).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' }));
    expect(groups[2].heading).toMatch(/2026/);
    expect(groupHistory(list, 'post', now).map((g) => g.key)).toEqual(['2026-12-10']);
    expect(groupHistory(list, 'zzz', now)).toEqual([]);
  });
});
