import Dexie, { type DexieOptions, type Table } from 'dexie';
import type { Collection, Environment, GitConfig, HistoryEntry } from '../model/types';
import type { Tab } from '../store/slices/tabsSlice';
import type { SettingsState } from '../store/slices/settingsSlice';
import type { VaultSecretRecord } from '../store/slices/vaultSlice';
import { DB_NAME, SCHEMA_V1, SCHEMA_V2 } from './constants';

export type CollectionRow = Collection;
export type EnvironmentRow = Environment;
export type TabRow = Tab & { workspaceId: string };
export type HistoryRow = HistoryEntry;

export interface WorkspaceRow {
  id: string;
  name: string;
  description: string | null;
  locked: boolean;
  gitConfig: GitConfig | null;
  activeTabId?: string | null;
  activeEnvironmentId?: string | null;
  [extra: string]: unknown;
}

export interface VaultRowPart {
  hasVault: boolean;
  vaultKeyStored: boolean;
  vaultKeyHash: string | null;
  secrets: VaultSecretRecord[];
}

export type SettingsRow = Partial<SettingsState> & {
  id: string;
  lastActiveWorkspaceId?: string;
  cookieJar?: unknown | null;
  vault?: VaultRowPart | null;
  [extra: string]: unknown;
};

export class TolvekDatabase extends Dexie {
  collections!: Table<CollectionRow, string>;
  environments!: Table<EnvironmentRow, string>;
  tabs!: Table<TabRow, string>;
  history!: Table<HistoryRow, string>;
  workspaces!: Table<WorkspaceRow, string>;
  settings!: Table<SettingsRow, string>;

  constructor(options?: DexieOptions) {
    super(DB_NAME, options);
    this.version(1).stores(SCHEMA_V1);
    this.version(2).stores(SCHEMA_V2);
  }
}
