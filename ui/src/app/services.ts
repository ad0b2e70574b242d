// The one place the page's services are put together: the bridge, the send routine and the composer
// bound to a store, the single send's test-script step, the vault reader, the keychain, the random
// source and the clock. A test builds them with its own parts in the same call.
import { desktopAPI } from '../bridge/desktopApi';
import { pageKeychain } from '../bridge/keychainBridge';
import { platformRandom } from '../request/variables/random';
import type { Composer } from '../request/send/composer';
import type { Services, StoreAccess } from '../store';
import { createSendRoutine, pageComposer } from '../features/send';
import { runTestScriptForSend } from '../features/scripts';
import { getVaultSecret } from '../features/vault';

export interface ServiceParts extends Partial<Omit<Services, 'compose'>> {
  /** A composer of its own (tests); the page's composer bound to each store when not given. */
  composer?: Composer | ((store: StoreAccess) => Composer);
}

export function createServices(parts: ServiceParts = {}): Services {
  const { composer, ...given } = parts;
  const services: Services = {
    bridge: desktopAPI,
    runTestScript: runTestScriptForSend,
    readVaultSecret: getVaultSecret,
    keychain: pageKeychain,
    random: platformRandom,
    clock: { now: () => Date.now() },
    ...given,
    compose: (store) => (typeof composer === 'function' ? composer(store) : composer ?? pageComposer(store, services)),
    send: given.send ?? ((...args) => routine(...args)),
  };
  const routine = createSendRoutine(services);
  return services;
}
