export interface ShortcutRow {
  id: string;
  label: string;
  mac: string;
  other: string;
  description: string;
  category: string;
}

/** Rows whose label, either platform's keys, description or category hold the query, any case. */
export function filterShortcuts<T extends ShortcutRow>(rows: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((r) => [r.label, r.mac, r.other, r.description, r.category].some((f) => f.toLowerCase().includes(q)));
}
