// The entries of the ticked levels, kept up to date as the log grows: an append looks at the new
// entries only, instead of filtering the whole log again.
import type { ConsoleEntry, ConsoleLevel } from '../../store/slices/consoleSlice';

export const LEVELS: ConsoleLevel[] = ['INFO', 'TRACE', 'WARN', 'ERROR'];

export type LevelFilter = Record<ConsoleLevel, boolean>;

/** What the list shows: `count` entries, the i-th being `at(i)`. */
export interface ShownEntries {
  readonly count: number;
  at(i: number): ConsoleEntry;
}

const everyLevel = (levels: LevelFilter) => LEVELS.every((l) => levels[l] !== false);

/**
 * A function from (log, levels) to the shown entries. With every level ticked the log itself is shown.
 * Otherwise it keeps the positions of the shown entries in the log: when the next log starts with the
 * same entries (an append, or entries replaced by an update of the same level) only the new tail is
 * looked at.
 */
export function createShownEntries(): (logs: readonly ConsoleEntry[], levels: LevelFilter) => ShownEntries {
  let source: readonly ConsoleEntry[] | null = null;
  let filter: LevelFilter | null = null;
  let positions: number[] = [];

  const rebuild = (logs: readonly ConsoleEntry[], levels: LevelFilter) => {
    positions = [];
    for (let i = 0; i < logs.length; i++) if (levels[logs[i].level] !== false) positions.push(i);
  };
  // The entries both logs have kept as they were, or replaced without changing level.
  const sameLevels = (prev: readonly ConsoleEntry[], next: readonly ConsoleEntry[]) => {
    if (next.length < prev.length) return false;
    for (let i = 0; i < prev.length; i++) if (prev[i] !== next[i] && prev[i].level !== next[i].level) return false;
    return true;
  };

  return (logs, levels) => {
    if (everyLevel(levels)) {
      source = null;
      filter = null;
      positions = [];
      return { count: logs.length, at: (i) => logs[i] };
    }
    if (source === null || filter !== levels || !sameLevels(source, logs)) rebuild(logs, levels);
    else for (let i = source.length; i < logs.length; i++) if (levels[logs[i].level] !== false) positions.push(i);
    source = logs;
    filter = levels;
    // The positions only ever grow between rebuilds: a view of the first `count` stays right.
    const shown = positions;
    const count = shown.length;
    return { count, at: (i) => logs[shown[i]] };
  };
}
