import { describe, expect, it, vi } from 'vitest';
import { formatDuration, kb, localeWhen, optionBadges } from './format';

describe('runner texts', () => {
  it.each([
    [0, '0ms'],
    [999, '999ms'],
    [1000, '1s'],
    [1234, '1s 234ms'],
    [61000, '61s'],
  ])('duration %d is %s', (ms, text) => expect(formatDuration(ms)).toBe(text));
  it('sizes and badges', () => {
    expect(kb(1536)).toBe('1.50 KB');
    expect(optionBadges({ options: { delayMs: 0, retryCount: 0, retryDelayMs: 1000, stopOnFailure: false }, iterationCount: 1, dataFileInfo: null })).toEqual(['No delay', 'No retry']);
    expect(
      optionBadges({ options: { delayMs: 200, retryCount: 2, retryDelayMs: 500, stopOnFailure: true }, iterationCount: 3, dataFileInfo: { name: 'rows.csv', rowCount: 3, format: 'csv' } }),
    ).toEqual(['200ms delay', '2x retry (500ms)', 'Stop on failure', '3 iterations · rows.csv']);
  });
  it('the date text of each run is its own locale text, made once per date', () => {
    const a = new Date(2026, 0, 2, 3, 4, 5);
    const b = new Date(2027, 6, 8, 9, 10, 11);
    const spy = vi.spyOn(Date.prototype, 'toLocaleString');
    expect([localeWhen(a), localeWhen(b), localeWhen(a)]).toEqual([a.toLocaleString(), b.toLocaleString(), a.toLocaleString()]);
    expect(spy.mock.calls.length).toBe(5); // two made by the cache, three by the expectation
    spy.mockRestore();
  });
});
