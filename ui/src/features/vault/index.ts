// The vault's public entry. The keychain client is loaded on first use.
import type { Request } from '../../model/types';
import type { VaultSecretRecord } from '../../store/slices/vaultSlice';
import { resolveVaultReferencesInRequest, type SecretReader } from './resolveVault';
import { getVaultSecret } from './vaultStore';

export { resolveVaultReferencesInString, resolveVaultReferencesInRequest, hostAllowed } from './resolveVault';
export { migrateOnce as migrateVaultKeysOnce, getVaultSecret } from './vaultStore';

export const loadKeychainClient = () => import('../../persistence/keychainClient');

/** Auth fields holding "{{keychain:…}}" replaced by their secrets before a send. */
export async function resolveKeychainReferences(request: Request): Promise<Request> {
  const client = await loadKeychainClient();
  return client.resolveKeychainReferences(request);
}

interface VaultView {
  isUnlocked: boolean;
  secrets: VaultSecretRecord[];
}

/** Vault references of a request resolved against `targetUrl` (the URL as sent); nothing while locked. */
export async function resolveVaultReferences(
  vault: VaultView | undefined,
  request: Request,
  targetUrl: string,
  readValue: SecretReader = getVaultSecret,
): Promise<{ request: Request; secrets: string[] }> {
  if (!vault?.isUnlocked) return { request, secrets: [] };
  return resolveVaultReferencesInRequest(request, vault.secrets ?? [], targetUrl, readValue);
}
