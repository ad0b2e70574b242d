// The users' data is stored under this name, so it stays: renaming it would leave that data behind.
export const DB_NAME = 'Pellan_DB';
/** Dexie's schema version; IndexedDB itself reports ten times this. */
export const DB_VERSION = 2;
export const DB_IDB_VERSION = DB_VERSION * 10;

export const SCHEMA_V1 = {
  collections: 'id, workspaceId, name',
  environments: 'id, name',
  tabs: 'id, workspaceId, requestId, name',
  history: 'id, timestamp, level',
  workspaces: 'id, name',
  settings: 'id',
} as const;

/** Version 2 adds the workspace index of the environments. */
export const SCHEMA_V2 = {
  environments: 'id, workspaceId, name',
} as const;

export const SETTINGS_ROW_ID = 'global';

export const LS_VAULT_KEY_HASH = 'tolvek-vault-key-hash';
export const LS_VAULT_SECRET_KEYS = 'tolvek-vault-secret-keys';

export const FULL_SAVE_DELAY_MS = 500;
export const UI_SAVE_DELAY_MS = 160;
