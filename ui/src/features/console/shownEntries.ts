// The entries of the ticked levels, kept up to date as the log grows: an append looks at the new
// entries only, instead of filtering the whole log again.
import type { ConsoleEntry, ConsoleLevel, ConsoleLogView } from '../../store/slices/consoleSlice';

/** The log as the list reads it: the store's view of it that copies nothing, or a plain list. */
type LogEntries = ConsoleLogView;

export const LEVELS: ConsoleLevel[] = ['INFO', 'TRACE', 'WARN', 'ERROR'];

export type LevelFilter = Record<ConsoleLevel, boolean>;

/**
 * What the list shows: `count` entries, the i-th being `at(i)`. `rows` stays the same while the shown
 * entries only gain entries at the end (an entry updated in place keeps its place); it changes whenever
 * earlier entries went, came or moved.
 */
export interface ShownEntries {
  readonly count: number;
  readonly rows: number;
  at(i: number): ConsoleEntry;
}

const everyLevel = (levels: LevelFilter) => LEVELS.every((l) => levels[l] !== false);

/**
 * A function from (log, levels) to the shown entries. With every level ticked the log itself is shown.
 * Otherwise it keeps the positions of the shown entries in the log: when the next log starts with the
 * same entries (an append, or entries replaced by an update of the same level) only the new tail is
 * looked at.
 */
export function createShownEntries(): (logs: LogEntries, levels: LevelFilter) => ShownEntries {
  let source: LogEntries | null = null;
  let filter: LevelFilter | null = null;
  let positions: number[] = [];
  let rows = 0;
  let shownBefore: ShownEntries | null = null;

  const rebuild = (logs: LogEntries, levels: LevelFilter) => {
    positions = [];
    for (let i = 0; i < logs.length; i++) if (levels[logs.at(i)!.level] !== false) positions.push(i);
  };
  // The entries both logs have kept as they were, or replaced without changing level.
  const sameLevels = (prev: LogEntries, next: LogEntries) => {
    if (next.length < prev.length) return false;
    for (let i = 0; i < prev.length; i++) {
      const a = prev.at(i)!;
      const b = next.at(i)!;
      if (a !== b && a.level !== b.level) return false;
    }
    return true;
  };

  // The log only gains entries at its end, updates them in place (same id) or is cleared, so the
  // first and last shown entries keeping their ids means every earlier one did.
  const grown = (before: ShownEntries | null, after: { count: number; at(i: number): ConsoleEntry }) =>
    before !== null &&
    after.count >= before.count &&
    (before.count === 0 || (after.at(0).id === before.at(0).id && after.at(before.count - 1).id === before.at(before.count - 1).id));

  const shownAs = (next: { count: number; at(i: number): ConsoleEntry }): ShownEntries => {
    if (!grown(shownBefore, next)) rows++;
    shownBefore = { count: next.count, rows, at: next.at };
    return shownBefore;
  };

  return (logs, levels) => {
    if (everyLevel(levels)) {
      source = null;
      filter = null;
      positions = [];
      return shownAs({ count: logs.length, at: (i) => logs.at(i)! });
    }
    if (source === null || filter !== levels || !sameLevels(source, logs)) {
      rebuild(logs, levels);
      shownBefore = null;
    } else for (let i = source.length; i < logs.length; i++) if (levels[logs.at(i)!.level] !== false) positions.push(i);
    source = logs;
    filter = levels;
    // The positions only ever grow between rebuilds: a view of the first `count` stays right.
    const shown = positions;
    return shownAs({ count: shown.length, at: (i) => logs.at(shown[i])! });
  };
}
