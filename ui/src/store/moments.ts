/**
 * Named moments on the page's performance timeline (store ready, a save started and committed), read by the
 * benchmarks through WebDriver. Each name keeps only its latest entry, so a long session does not pile them up.
 */
export function markMoment(name: string): void {
  const perf = globalThis.performance;
  if (!perf || typeof perf.mark !== 'function') return;
  perf.clearMarks?.(name);
  perf.mark(name);
}

export const MOMENT_LOAD_START = 'tolvek:store-load-start';
export const MOMENT_STORE_READY = 'tolvek:store-ready';
export const MOMENT_SAVE_START = 'tolvek:save-start';
export const MOMENT_SAVE_OPEN = 'tolvek:save-open';
export const MOMENT_SAVE_WRITTEN = 'tolvek:save-written';
export const MOMENT_SAVE_COMMITTED = 'tolvek:save-committed';
