// Which request tab views stay mounted: the most recently active ones, newest first.

export const MOUNTED_VIEWS = 5;

/** Puts the active tab first, drops tabs that are gone and keeps at most `limit`. Same list when unchanged. */
export function touchRecent(recent: readonly string[], activeId: string | null, openIds: ReadonlySet<string>, limit = MOUNTED_VIEWS): string[] {
  const out: string[] = [];
  if (activeId && openIds.has(activeId)) out.push(activeId);
  for (const id of recent) {
    if (out.length >= limit) break;
    if (id !== activeId && openIds.has(id)) out.push(id);
  }
  if (out.length === recent.length && out.every((id, i) => id === recent[i])) return recent as string[];
  return out;
}
