// How long ago the workspace was last exported to its git folder, as the status bar says it.

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

export function ageText(lastExport: number | null | undefined, now: number): string {
  if (!lastExport) return 'Never';
  const d = Math.max(0, now - lastExport);
  if (d < MINUTE) return 'just now';
  if (d < HOUR) return `${Math.floor(d / MINUTE)}m ago`;
  if (d < DAY) return `${Math.floor(d / HOUR)}h ago`;
  return `${Math.floor(d / DAY)}d ago`;
}

/** The git label and its tooltip while sync is on. */
export function gitStatusText(lastExport: number | null | undefined, now: number): { text: string; tooltip: string } {
  if (!lastExport) return { text: 'Git', tooltip: 'Git sync enabled' };
  const age = ageText(lastExport, now);
  return { text: `Git · ${age}`, tooltip: `Last exported ${age}` };
}

export const GIT_AGE_REFRESH_MS = 60_000;
