import { createSecretStore } from '../../persistence/keychainClient';
import { insideApplication } from '../../bridge/ipc';
import { desktopAPI } from '../../bridge/desktopApi';

/** Puts a passphrase into the system keychain; resolves its "{{keychain:…}}" reference. */
export async function storePassphraseInKeychain(value: string): Promise<string> {
  if (!insideApplication()) throw new Error('the keychain is only reachable inside the application');
  return createSecretStore(desktopAPI as unknown as Parameters<typeof createSecretStore>[0])(value);
}
