// The one place the page's services are put together: the bridge, the send routine and the composer
// bound to a store, the single send's test-script step, the vault reader, the keychain, the random
// source and the clock. A test builds them with its own parts in the same call.
import { desktopAPI } from '../bridge/desktopApi';
import { pageKeychain } from '../bridge/keychainBridge';
import { platformRandom } from '../request/variables/random';
import type { Composer } from '../request/send/composer';
import type { Services, StoreAccess } from '../store';
import { loadSendRoutine, type SendRoutineModule } from '../features/send';

export interface ServiceParts extends Partial<Omit<Services, 'compose'>> {
  /** A composer of its own (tests); the page's composer bound to each store when not given. */
  composer?: Composer | ((store: StoreAccess) => Composer);
}

// The send routine and composition load apart from the first screen; once loaded, a send starts in
// the turn of its action.
let routine: SendRoutineModule | null = null;
let loading: Promise<SendRoutineModule> | null = null;
const loadRoutine = () => (loading ??= loadSendRoutine().then((m) => (routine = m)));

/** Loads what a send needs, ahead of the first one (after the first paint, and in tests). */
export function preloadServices(): Promise<void> {
  return loadRoutine().then(() => undefined);
}

export function createServices(parts: ServiceParts = {}): Services {
  const { composer, ...given } = parts;
  const composerFor = (m: SendRoutineModule) => (store: StoreAccess) =>
    typeof composer === 'function' ? composer(store) : composer ?? m.pageComposer(store, services);
  const services: Services = {
    bridge: desktopAPI,
    runTestScript: async (input) => (await import('../features/scripts')).runTestScriptForSend(input),
    readVaultSecret: async (name) => (await import('../features/vault')).getVaultSecret(name),
    keychain: pageKeychain,
    random: platformRandom,
    clock: { now: () => Date.now() },
    ...given,
    compose: async (store) => composerFor(routine ?? (await loadRoutine()))(store),
    send:
      given.send ??
      ((...args) => {
        const run = (m: SendRoutineModule) => m.sendRoutine(services, composerFor(m))(...args);
        return routine ? run(routine) : loadRoutine().then(run);
      }),
  };
  return services;
}
