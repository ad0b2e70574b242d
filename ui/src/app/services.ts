// The one place the page's services are put together: the bridge, the send routine, the composer
// bound to a store, the single send's test-script step, the vault reader, the keychain, the random
// source and the clock. A test builds them with its own parts in the same call.
import { desktopAPI } from '../bridge/desktopApi';
import { pageKeychain } from '../bridge/keychainBridge';
import { platformRandom } from '../request/variables/random';
import { sendPreparedRequest } from '../request/send/sendPreparedRequest';
import type { Composer } from '../request/send/composer';
import type { Services, StoreAccess } from '../store';
import { loadPageComposer, type PageComposerModule } from '../features/send';

export interface ServiceParts extends Partial<Omit<Services, 'compose'>> {
  /** A composer of its own (tests); the page's composer bound to each store when not given. */
  composer?: Composer | ((store: StoreAccess) => Composer);
}

// Composition (variable generators, auth) loads apart from the first screen; once loaded, a send
// starts in the turn of its action.
let composition: PageComposerModule | null = null;
let loading: Promise<PageComposerModule> | null = null;
const loadComposition = () => (loading ??= loadPageComposer().then((m) => (composition = m)));

/** Loads what a send needs, ahead of the first one (after the first paint, and in tests). */
export function preloadServices(): Promise<void> {
  return loadComposition().then(() => undefined);
}

export function createServices(parts: ServiceParts = {}): Services {
  const { composer, ...given } = parts;
  const services: Services = {
    bridge: desktopAPI,
    send: sendPreparedRequest,
    runTestScript: async (input) => (await import('../features/scripts')).runTestScriptForSend(input),
    readVaultSecret: async (name) => (await import('../features/vault')).getVaultSecret(name),
    keychain: pageKeychain,
    random: platformRandom,
    clock: { now: () => Date.now() },
    ...given,
    compose: (store) => {
      if (composer) return typeof composer === 'function' ? composer(store) : composer;
      return composition ? composition.pageComposer(store, services) : loadComposition().then((m) => m.pageComposer(store, services));
    },
  };
  return services;
}
