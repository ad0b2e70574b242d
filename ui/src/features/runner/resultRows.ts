// Where each row of a run's results list comes from, without a row object per result: the list is
// the results in run order, with an "Iteration <n>" row before each iteration when there are several.
// Only the iteration starts are kept, so the rows of a run of any length cost what its iterations do.

export interface IterationStart {
  /** Position in the run of the first result of the iteration. */
  position: number;
  iteration: number;
}

export type ListRow = { kind: 'group'; iteration: number } | { kind: 'result'; position: number };

export function rowCount(total: number, starts: readonly IterationStart[], grouped: boolean): number {
  return total + (grouped ? starts.length : 0);
}

/** The row at `index`: a group heading or the result at a position (binary search over the starts). */
export function rowAt(index: number, starts: readonly IterationStart[], grouped: boolean): ListRow {
  if (!grouped || starts.length === 0) return { kind: 'result', position: index };
  // The heading of start k sits at row position + k; find the last heading at or before the row.
  let lo = 0;
  let hi = starts.length - 1;
  let k = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (starts[mid].position + mid <= index) {
      k = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  if (k < 0) return { kind: 'result', position: index };
  if (starts[k].position + k === index) return { kind: 'group', iteration: starts[k].iteration };
  return { kind: 'result', position: index - (k + 1) };
}

/** Adds the start of a new iteration when the result at `position` begins one. */
export function noteIteration(starts: IterationStart[], position: number, iteration: number): void {
  const last = starts.at(-1);
  if (!last || (last.iteration !== iteration && last.position < position)) starts.push({ position, iteration });
}
