// Pure helpers of the vault table.
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';

export const MASK = '••••••••••••';

/** "just now", "<n>m ago", "<n>h ago", "<n>d ago" under 30 days, else the local date; "—" without a time. */
export function relativeTime(iso: string | undefined, now: number = Date.now()): string {
  if (!iso) return '—';
  const t = Date.parse(iso);
  if (Number.isNaN(t)) return '—';
  const seconds = Math.max(0, (now - t) / 1000);
  if (seconds < 60) return 'just now';
  const minutes = Math.floor(seconds / 60);
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  if (days < 30) return `${days}d ago`;
  return new Date(t).toLocaleDateString();
}

export function filterSecrets(secrets: VaultSecretRecord[], filter: string): VaultSecretRecord[] {
  const f = filter.trim().toLowerCase();
  return f ? secrets.filter((s) => s.key.toLowerCase().includes(f)) : secrets;
}

export const countText = (n: number) => `${n} ${n === 1 ? 'secret' : 'secrets'} stored`;
