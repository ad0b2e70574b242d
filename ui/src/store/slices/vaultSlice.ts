import { createSlice, type PayloadAction } from '@reduxjs/toolkit';

export interface VaultSecretRecord {
  id: string;
  key: string;
  enabled: boolean;
  allowedDomains?: string;
  createdAt?: string;
  updatedAt?: string;
}

export interface VaultState {
  isUnlocked: boolean;
  hasVault: boolean;
  vaultKeyStored: boolean;
  vaultKeyHash: string | null;
  secrets: VaultSecretRecord[];
}

export const initialVaultState: VaultState = {
  isUnlocked: false,
  hasVault: false,
  vaultKeyStored: false,
  vaultKeyHash: null,
  secrets: [],
};

const vaultSlice = createSlice({
  name: 'vault',
  initialState: initialVaultState,
  reducers: {
    setupVault(state, action: PayloadAction<{ vaultKeyHash: string | null; vaultKeyStored: boolean }>) {
      state.hasVault = true;
      state.isUnlocked = true;
      state.vaultKeyHash = action.payload.vaultKeyHash;
      state.vaultKeyStored = action.payload.vaultKeyStored;
      state.secrets = [];
    },
    unlockVault(state) {
      state.isUnlocked = true;
    },
    lockVault(state) {
      state.isUnlocked = false;
    },
    resetVault() {
      return { ...initialVaultState, secrets: [] };
    },
    replaceVaultSecrets(state, action: PayloadAction<VaultSecretRecord[]>) {
      state.secrets = action.payload;
    },
    addVaultSecret(state, action: PayloadAction<VaultSecretRecord>) {
      state.secrets.push(action.payload);
    },
    updateVaultSecret(state, action: PayloadAction<{ id: string; changes: Partial<VaultSecretRecord> }>) {
      const secret = state.secrets.find((s) => s.id === action.payload.id);
      if (!secret) return;
      Object.assign(secret, action.payload.changes, { updatedAt: new Date().toISOString() });
    },
    deleteVaultSecret(state, action: PayloadAction<string>) {
      state.secrets = state.secrets.filter((s) => s.id !== action.payload);
    },
    toggleVaultSecret(state, action: PayloadAction<string>) {
      const secret = state.secrets.find((s) => s.id === action.payload);
      if (!secret) return;
      secret.enabled = !secret.enabled;
      secret.updatedAt = new Date().toISOString();
    },
    setVaultKeyStored(state, action: PayloadAction<boolean>) {
      state.vaultKeyStored = action.payload;
    },
  },
});

export const {
  setupVault,
  unlockVault,
  lockVault,
  resetVault,
  replaceVaultSecrets,
  addVaultSecret,
  updateVaultSecret,
  deleteVaultSecret,
  toggleVaultSecret,
  setVaultKeyStored,
} = vaultSlice.actions;
export default vaultSlice.reducer;
