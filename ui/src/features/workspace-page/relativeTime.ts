// "3m ago" texts of the workspace page.

/** Recent activity: "just now", "<n>m ago", "<n>h ago", "<n>d ago". */
export function ago(then: number, now: number, justNow = 'just now'): string {
  const s = Math.max(0, now - then) / 1000;
  if (s < 60) return justNow;
  if (s < 3600) return `${Math.floor(s / 60)}m ago`;
  if (s < 86400) return `${Math.floor(s / 3600)}h ago`;
  return `${Math.floor(s / 86400)}d ago`;
}

/** "Last synced": "Never" without a sync. */
export const lastSyncedText = (lastSync: number | undefined, now: number) => (!lastSync ? 'Never' : ago(lastSync, now, 'Just now'));

/** A commit date relative to now; a date that cannot be read is shown as it is. */
export function commitAge(date: string, now: number): string {
  const t = Date.parse(date.replace(/^(\d{4}-\d{2}-\d{2}) (\d{2}:\d{2}:\d{2}) ([+-]\d{2})(\d{2})$/, '$1T$2$3:$4'));
  return Number.isNaN(t) ? date : ago(t, now);
}

/** "Workspace <n>" with n the number of workspaces plus one. */
export const nextWorkspaceName = (count: number) => `Workspace ${count + 1}`;
