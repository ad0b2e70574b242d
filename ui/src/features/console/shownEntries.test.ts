import { describe, expect, it } from 'vitest';
import type { ConsoleEntry, ConsoleLevel } from '../../store/slices/consoleSlice';
import { createShownEntries, LEVELS, type LevelFilter, type ShownEntries } from './shownEntries';

let n = 0;
const entry = (level: ConsoleLevel, extra: Partial<ConsoleEntry> = {}): ConsoleEntry =>
  Object.freeze({ id: `log-${n}`, timestamp: '00:00:00.000', level, message: `m${n++}`, ...extra });
const filter = (...on: ConsoleLevel[]): LevelFilter => Object.fromEntries(LEVELS.map((l) => [l, on.includes(l)])) as LevelFilter;
const ids = (s: ShownEntries) => Array.from({ length: s.count }, (_, i) => s.at(i).id);
const filtered = (logs: ConsoleEntry[], levels: LevelFilter) => logs.filter((e) => levels[e.level]).map((e) => e.id);

describe('shown entries', () => {
  it('follow the log through appends, updates, clears and filter changes as a full filter would', () => {
    const shownOf = createShownEntries();
    let logs: ConsoleEntry[] = [];
    let levels = filter('INFO', 'ERROR');
    const steps: [string, () => void][] = [
      ['append', () => (logs = [...logs, entry('INFO'), entry('TRACE', { requestId: 'r1' }), entry('ERROR')])],
      ['append one', () => (logs = [...logs, entry('WARN')])],
      ['update keeping the level', () => (logs = logs.map((e) => (e.requestId === 'r1' ? { ...e, statusCode: 200 } : e)))],
      ['tick TRACE', () => (levels = filter('INFO', 'ERROR', 'TRACE'))],
      ['append after the change', () => (logs = [...logs, entry('TRACE'), entry('INFO')])],
      ['an update that changes a level', () => (logs = logs.map((e, i) => (i === 0 ? { ...e, level: 'WARN' } : e)))],
      ['clear', () => (logs = [])],
      ['entries after a clear', () => (logs = [entry('ERROR'), entry('INFO'), entry('WARN'), entry('TRACE'), entry('ERROR')])],
      ['only WARN', () => (levels = filter('WARN'))],
      ['nothing ticked', () => (levels = filter())],
      ['everything ticked', () => (levels = filter(...LEVELS))],
      ['append with everything ticked', () => (logs = [...logs, entry('TRACE')])],
      ['untick INFO again', () => (levels = filter('TRACE', 'WARN', 'ERROR'))],
    ];
    for (const [label, step] of steps) {
      step();
      expect(ids(shownOf(logs, levels)), label).toEqual(filtered(logs, levels));
    }
  });

  it('shows the log itself with every level ticked, and each entry as the log holds it now', () => {
    const shownOf = createShownEntries();
    const logs = [entry('INFO'), entry('TRACE', { requestId: 'r' })];
    const all = shownOf(logs, filter(...LEVELS));
    expect(all.count).toBe(2);
    expect(all.at(1)).toBe(logs[1]);
    const traceOnly = filter('TRACE');
    shownOf(logs, traceOnly);
    const updated = [logs[0], { ...logs[1], statusCode: 204 }];
    const shown = shownOf(updated, traceOnly);
    expect(shown.count).toBe(1);
    expect(shown.at(0)).toBe(updated[1]);
  });

  it('leaves an earlier answer as it was when the log grows', () => {
    const shownOf = createShownEntries();
    const levels = filter('INFO');
    const first = [entry('INFO'), entry('WARN')];
    const before = shownOf(first, levels);
    shownOf([...first, entry('INFO')], levels);
    expect(ids(before)).toEqual([first[0].id]);
  });

  it('keep the same rows while entries are only added at the end or updated in place, and new rows otherwise', () => {
    const shownOf = createShownEntries();
    let logs: ConsoleEntry[] = [entry('INFO'), entry('TRACE', { requestId: 'r1' })];
    let levels = filter(...LEVELS);
    let rows = shownOf(logs, levels).rows;
    const steps: [string, () => void, boolean][] = [
      ['append', () => (logs = [...logs, entry('WARN')]), true],
      ['update in place', () => (logs = logs.map((e) => (e.requestId === 'r1' ? { ...e, statusCode: 200 } : e))), true],
      ['clear', () => (logs = []), false],
      ['entries after the clear', () => (logs = [entry('INFO'), entry('ERROR')]), true],
      ['a clear and more entries than before at once', () => (logs = [entry('INFO'), entry('WARN'), entry('TRACE')]), false],
      ['untick WARN', () => (levels = filter('INFO', 'TRACE', 'ERROR')), false],
      ['append while filtered', () => (logs = [...logs, entry('INFO'), entry('WARN')]), true],
      ['an update that changes a level', () => (logs = logs.map((e, i) => (i === 0 ? { ...e, level: 'WARN' } : e))), false],
      ['tick every level', () => (levels = filter(...LEVELS)), false],
      ['append with every level', () => (logs = [...logs, entry('ERROR')]), true],
    ];
    for (const [label, step, same] of steps) {
      step();
      const next = shownOf(logs, levels).rows;
      expect(next === rows, label).toBe(same);
      rows = next;
    }
  });
});
