import type { HistoryEntry } from '../../model/types';
import { requestMatchesSearch } from '../../model/search';

// History grouped by day. The day is the entry's local date, so the heading ("Today", "Yesterday",
// a long date) always agrees with the entries under it.

export const UNKNOWN_GROUP = 'Unknown';

export interface HistoryGroup {
  /** Local date as YYYY-MM-DD, or "Unknown". */
  key: string;
  heading: string;
  entries: HistoryEntry[];
}

const pad = (n: number) => String(n).padStart(2, '0');

function localKey(d: Date): string {
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The local date of an ISO timestamp, or null when there is none or it cannot be read. */
export function localDateKey(timestamp: string | undefined | null): string | null {
  if (!timestamp) return null;
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return null;
  return localKey(d);
}

export function groupHeading(key: string, now: Date = new Date()): string {
  if (key === UNKNOWN_GROUP) return UNKNOWN_GROUP;
  if (key === localKey(now)) return 'Today';
  const y = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (key === localKey(y)) return 'Yesterday';
  const [yy, mm, dd] = key.split('-').map(Number);
  return new Date(yy, mm - 1, dd).toLocaleDateString(undefined, { year: 'numeric', month: 'long', day: 'numeric' });
}

/** Entries matching the search, grouped by local date, newest date first, "Unknown" last. */
export function groupHistory(entries: readonly HistoryEntry[], search: string, now: Date = new Date()): HistoryGroup[] {
  const byKey = new Map<string, HistoryEntry[]>();
  for (const e of entries) {
    if (!requestMatchesSearch(e, search)) continue;
    const key = localDateKey(e.timestamp) ?? UNKNOWN_GROUP;
    let list = byKey.get(key);
    if (!list) byKey.set(key, (list = []));
    list.push(e);
  }
  const keys = [...byKey.keys()].sort((a, b) => {
    if (a === UNKNOWN_GROUP) return 1;
    if (b === UNKNOWN_GROUP) return -1;
    return a < b ? 1 : a > b ? -1 : 0;
  });
  return keys.map((key) => ({ key, heading: groupHeading(key, now), entries: byKey.get(key)! }));
}

/** Local time as HH:MM, or "" when the timestamp cannot be read. */
export function historyTime(timestamp: string | undefined): string {
  if (!timestamp) return '';
  const d = new Date(timestamp);
  if (Number.isNaN(d.getTime())) return '';
  return `${pad(d.getHours())}:${pad(d.getMinutes())}`;
}
