// Entry of the vault benchmark bundle (built for node by ui_vault_bench.mjs).
export { exportVaultSecrets, importVaultSecrets, deriveBackupKey } from '../ui/src/features/vault/vaultCrypto';
export { resolveVaultReferencesInRequest } from '../ui/src/features/vault/resolveVault';
export { setKeychainBridge } from '../ui/src/bridge/keychainBridge';
export { buildBackup, importBackup, openNewVault } from '../ui/src/features/vault/vaultActions';
export { default as vaultReducer } from '../ui/src/store/slices/vaultSlice';
