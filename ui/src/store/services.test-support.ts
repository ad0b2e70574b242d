// Services for a test's own store: each part a stand-in that fails loudly unless the test gives it.
import { createRandom } from '../request/variables/random';
import type { Services } from './services';

const missing = (name: string) => () => {
  throw new Error(`this test gave no ${name}`);
};

export function fakeServices(parts: Partial<Services> = {}): Services {
  return {
    bridge: new Proxy({}, { get: (_t, m) => missing(`bridge.${String(m)}`) }) as Services['bridge'],
    send: missing('send routine') as never,
    compose: missing('composer') as never,
    runTestScript: missing('test-script runner') as never,
    readVaultSecret: async () => null,
    keychain: new Proxy({}, { get: (_t, m) => missing(`keychain.${String(m)}`) }) as Services['keychain'],
    random: createRandom(),
    clock: { now: () => Date.now() },
    ...parts,
  };
}
