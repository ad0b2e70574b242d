import type { Workspace } from '../model/types';
import type { SettingsState } from '../store/slices/settingsSlice';
import type { VaultState } from '../store/slices/vaultSlice';
import type { CookieJarState } from '../store/slices/cookieJarSlice';
import type { SettingsRow, WorkspaceRow } from './db';
import { SETTINGS_ROW_ID } from './constants';

export function settingsRowFor(
  settings: SettingsState,
  workspaceId: string,
  cookieJar: CookieJarState | undefined,
  vault: VaultState | undefined,
): SettingsRow {
  return {
    ...settings,
    lastActiveWorkspaceId: workspaceId,
    cookieJar: cookieJar?.jarJSON ?? null,
    vault: vault
      ? {
          hasVault: vault.hasVault,
          vaultKeyStored: vault.vaultKeyStored,
          vaultKeyHash: vault.vaultKeyHash,
          secrets: vault.secrets,
        }
      : null,
    id: SETTINGS_ROW_ID,
  };
}

/** The stored form of a workspace; what else the stored row holds is kept. */
export function workspaceRowFor(
  ws: Workspace,
  stored: WorkspaceRow | undefined,
  active: { activeTabId: string | null; activeEnvironmentId: string | null } | null,
  order?: number,
): WorkspaceRow {
  const row: WorkspaceRow = {
    ...(stored ?? {}),
    id: ws.id,
    name: ws.name,
    description: ws.description ?? null,
    locked: ws.locked ?? false,
    gitConfig: ws.gitConfig ?? null,
    activeTabId: active ? active.activeTabId : (stored?.activeTabId ?? null),
    activeEnvironmentId: active ? active.activeEnvironmentId : (stored?.activeEnvironmentId ?? null),
  };
  // The table is keyed by id; the place in the list is kept beside it so a restart shows the same order.
  if (order !== undefined) row.order = order;
  return row;
}

/** Rows in the order the list had when written; rows without a place follow in key order. */
export function orderedWorkspaceRows(rows: readonly WorkspaceRow[]): WorkspaceRow[] {
  const place = (r: WorkspaceRow) => (typeof r.order === 'number' ? r.order : Number.POSITIVE_INFINITY);
  return rows.map((r, i) => ({ r, i })).sort((a, b) => place(a.r) - place(b.r) || a.i - b.i).map((x) => x.r);
}

/** The workspace record held in the store, from its row. */
export function workspaceFromRow(row: WorkspaceRow): Workspace {
  const ws: Workspace = { id: row.id, name: row.name };
  if (row.description !== null && row.description !== undefined) ws.description = row.description;
  if (row.locked !== null && row.locked !== undefined) ws.locked = row.locked === true;
  if (row.gitConfig) ws.gitConfig = row.gitConfig;
  return ws;
}

/** Changes whenever anything stored in the active workspace's row changes. */
export function workspaceSignature(
  ws: Workspace | undefined,
  activeTabId: string | null | undefined,
  activeEnvironmentId: string | null | undefined,
): string {
  return [
    ws?.name ?? '',
    activeTabId ?? 'null',
    activeEnvironmentId ?? 'null',
    JSON.stringify(ws?.gitConfig ?? null),
    ws?.description ?? '',
    String(ws?.locked ?? false),
  ].join('::');
}
